# make        build the demo
# make run    build and start the demo (on the virtual panel when no lgpio is installed, in a window when a display can be reached)
# make test   build everything with AddressSanitizer and UndefinedBehaviorSanitizer and run every test
# make soak   run the demo on the stand-in for 1,000 cycles with each fault, optimised and with the sanitizers, and under memory limits
# make docs   the reference manual of the public headers (Doxygen) into build/docs/reference
# make python the Python module (import kavrendol) into build/python/python
# make bench  build optimised and run the benchmarks
# make glyphs draw both fonts on the virtual panel into docs/glyphs.png
# make shots  one cycle from the virtual panel: docs/scene.png, docs/picture.png and the animated docs/cycle.gif,
#             docs/scene-text.png, the scene with a line of outline text (tools/text_scene), and a card on
#             each panel of the family, docs/panels/<name>.png
# make wire   the bring-up on the panel's wires, from the virtual panel's VCD, into docs/wire.png
# make fuzz   build the picture loader's fuzz target with clang and run it for about a minute,
#             then the picture module's targets (one per decoder) for 20 seconds each
# make mirror build kavrendol-mirror (an X display or a framebuffer live on the panel) into build/release/mirror
# make test-arm  cross-build for the Pi's arm64 and armhf, run every test in qemu-user, compare the demo's frames
# make test-loaded  make test RUNS times (10) while LOAD compile jobs (15) load the machine; says which runs failed
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# CI treats warnings as errors.
ifneq ($(CI),)
  WERROR := -DKV_WERROR=ON
endif

# tools/need-packages keeps apt's whole output here.
export NEED_PACKAGES_LOG ?= $(abspath $(BUILD))/need-packages.log

RUN_DIR := $(abspath $(BUILD)/run)
PANEL_PNG := $(RUN_DIR)/panel.png
# On a PC, the virtual panel's window (SDL2) and GIF recording (giflib,
# libimagequant); a board build needs none of them.
SIM_PACKAGES := libsdl2-dev libgif-dev libimagequant-dev
# The outside tools of the watch tests: an X server and a screenshot, a terminal
# multiplexer, an image decoder, and an X client library to close the window.
WATCH_TEST_PACKAGES := xvfb imagemagick tmux python3-pil python3-xlib
# The picture module (picture/) on a PC: libpng, and libjpeg-turbo and libwebp for
# its JPEG and WebP pictures (without them it builds and says which formats it lacks).
PICTURE_PACKAGES := libpng-dev libjpeg62-turbo-dev libwebp-dev
# The Python module (python/, pybind11) and what its tests use: numpy, Pillow,
# pytest, and luma.core, luma.lcd and luma.emulator to compare with.
PYTHON_PACKAGES := python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pil python3-pytest \
  python3-luma.core python3-luma.lcd python3-luma.emulator
# The mirror's X source (XShm, XDamage, XFixes); without them it builds with the
# framebuffer source alone.
MIRROR_PACKAGES := libx11-dev libxext-dev libxdamage-dev libxfixes-dev
CONFIGURE_RELEASE = cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)

.PHONY: all run test soak bench glyphs shots fuzz clean docs mirror python

all:
	$(CONFIGURE_RELEASE)
	cmake --build $(BUILD)/release -j $(JOBS) --target kavrendol

# The mirror beside the demo, with the X source when its libraries are there.
mirror:
	$(CONFIGURE_RELEASE)
	cmake --build $(BUILD)/release -j $(JOBS) --target kavrendol-mirror
	@echo "The mirror: $(abspath $(BUILD)/release/mirror/kavrendol-mirror) (--help tells its options)"

# On the virtual panel: a window asked for when a display is named (DISPLAY or
# WAYLAND_DISPLAY), else a word on the other ways to watch it. The stand-in says
# itself whether the window opened (on a terminal, that it did; else why not).
run:
	$(CONFIGURE_RELEASE)
	@if grep -qx sim $(BUILD)/release/backend.txt; then \
	  tools/need-packages --for "make run on the virtual panel: its window (SDL2) and GIF recording" $(SIM_PACKAGES) \
	  && $(CONFIGURE_RELEASE) >/dev/null; fi
	cmake --build $(BUILD)/release -j $(JOBS) --target kavrendol
	@mkdir -p $(RUN_DIR)
	@cp assets/fruits8.bmp $(RUN_DIR)/fruits8.bmp
	@window="$${KVSIM_WINDOW:-}"; \
	if [ -z "$$window" ] && { [ -n "$${DISPLAY:-}" ] || [ -n "$${WAYLAND_DISPLAY:-}" ]; }; then window=1; fi; \
	if grep -qx sim $(BUILD)/release/backend.txt; then \
	  echo "Virtual panel: every frame is written to $(PANEL_PNG) (Ctrl-C stops the demo)"; \
	  if [ -n "$$window" ] && [ "$$window" != 0 ]; then :; \
	  elif [ -z "$${KVSIM_TERM:-}" ]; then \
	    echo "No display here. To watch the panel: KVSIM_TERM=<another terminal's tty, see 'tty' there> make run"; \
	    echo "draws it in that terminal; KVSIM_GIF=run.gif make run records it as an animated GIF in $(RUN_DIR)."; \
	  fi; \
	fi; \
	cd $(RUN_DIR) && KVSIM_PNG="$${KVSIM_PNG:-$(PANEL_PNG)}" KVSIM_VIEW_ROTATE="$${KVSIM_VIEW_ROTATE:-$${KVSIM_PNG_ROTATE:-90}}" \
	  KVSIM_WINDOW="$${window:-0}" $(abspath $(BUILD)/release/kavrendol)

CONFIGURE_TEST = cmake -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_LGPIO=SIM $(WERROR) $(CMAKE_FLAGS)

# Outside tools some tests use; a test whose tool cannot be installed skips.
TEST_TOOLS := sigrok-cli
# The glyph generator's FreeType, built with the tests, and the fonts it renders
# for the test that regenerates the glyph tables.
GLYPH_PACKAGES := libfreetype-dev
GLYPH_FONTS := fonts-dejavu-core fonts-noto-cjk
# The tests make their folders in a temporary folder of their own, which must be
# empty again when they end.
TEST_TMP := $(abspath $(BUILD)/test/tmp)
test:
	tools/need-packages --for "make test: the virtual panel's window and GIF libraries, and the watch tests' X server, screenshot, tmux, Pillow and X client library" \
	  $(SIM_PACKAGES) $(WATCH_TEST_PACKAGES)
	@tools/need-packages --for "make test: the picture module's JPEG and WebP libraries, and numpy for its tests' references" \
	  $(PICTURE_PACKAGES) python3-numpy \
	  || echo "make test: could not install $(PICTURE_PACKAGES) python3-numpy: the picture module builds without the formats missing"
	@tools/need-packages --for "make test: the Python module (pybind11) and its tests (pytest, numpy, Pillow, luma)" \
	  $(PYTHON_PACKAGES) \
	  || echo "make test: could not install $(PYTHON_PACKAGES): the Python module and its tests are left out"
	@tools/need-packages --for "make test: the mirror's X source (XShm, XDamage, XFixes)" $(MIRROR_PACKAGES) \
	  || echo "make test: could not install $(MIRROR_PACKAGES): the mirror is built with its framebuffer source alone"
	@tools/need-packages --for "make test: sigrok-cli decodes the stand-in's wire recording (VCD) in its tests" $(TEST_TOOLS) \
	  || echo "make test: could not install $(TEST_TOOLS): the tests that need them will be skipped"
	@tools/need-packages --for "make test: the glyph generator (FreeType) and the fonts it renders, to regenerate the glyph tables" \
	  $(GLYPH_PACKAGES) $(GLYPH_FONTS) \
	  || echo "make test: could not install $(GLYPH_PACKAGES) $(GLYPH_FONTS): the glyph generator's test will be skipped"
	$(CONFIGURE_TEST)
	cmake --build $(BUILD)/test -j $(JOBS)
	@rm -rf $(TEST_TMP) && mkdir -p $(TEST_TMP)
	cd $(BUILD)/test && TMPDIR=$(TEST_TMP) ctest --output-on-failure -j $(JOBS)
	@left=$$(ls -A $(TEST_TMP)); if [ -n "$$left" ]; then \
	  echo "The tests left this in their temporary folder $(TEST_TMP):"; echo "$$left"; exit 1; fi

# A thousand display cycles of every fault, optimised and with the sanitizers;
# then the optimised demo under address-space limits from 5,000 to 9,000 KB (the
# window's up to 200 MB), with each output on, and under file-size limits.
# Both builds run on the stand-in, whatever the machine has: on a Pi with lgpio
# installed the demo of `make` would drive the real panel and never end.
SOAK_BUILD := $(BUILD)/soak
soak:
	tools/need-packages --for "make soak: the memory scan's runs with the window (SDL2, Xvfb) and the GIF (giflib, libimagequant)" \
	  $(SIM_PACKAGES) xvfb
	cmake -S . -B $(SOAK_BUILD) -DCMAKE_BUILD_TYPE=Release -DKV_LGPIO=SIM -DKV_BUILD_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target kavrendol
	$(CONFIGURE_TEST)
	cmake --build $(BUILD)/test -j $(JOBS) --target kavrendol
	python3 tests/soak.py $(SOAK_BUILD)/kavrendol $(BUILD)/test/kavrendol assets/fruits8.bmp
	python3 tests/memory_scan.py $(SOAK_BUILD)/kavrendol assets/fruits8.bmp

# The benchmarks run in $(BUILD)/bench/run, where they write their pictures and a
# JSON report each. Each benchmark is repeated and reported by its median (the
# machine may be shared); the picture loaders side by side (loader_rounds driven
# by bench/pillow_compare.py) run interleaved in LOADER_ROUNDS rounds.
BENCH_DIR := $(abspath $(BUILD)/bench)
BENCH_FLAGS ?= --benchmark_repetitions=7 --benchmark_min_time=0.1
LOADER_ROUNDS ?= 31
bench:
	tools/need-packages --for "make bench: Google Benchmark, Pillow, numpy and matplotlib for the loaders side by side and their chart, GNU time for the peak memory, the virtual panel's window libraries and Xvfb for the window's benchmark" \
	  libbenchmark-dev python3-pil python3-numpy python3-matplotlib time $(SIM_PACKAGES) xvfb
	@tools/need-packages --for "make bench: the Python module and luma.lcd to compare it with" $(PYTHON_PACKAGES) \
	  || echo "make bench: could not install $(PYTHON_PACKAGES): the Python module's benchmark is left out"
	@tools/need-packages --for "make bench: the mirror's X source and its benchmark's X client library" $(MIRROR_PACKAGES) python3-xlib \
	  || echo "make bench: could not install $(MIRROR_PACKAGES) python3-xlib: the mirror's benchmark is left out"
	@tools/need-packages --for "make bench: the picture module's JPEG and WebP libraries, and TurboJPEG's decode the JPEG's is set beside" \
	  $(PICTURE_PACKAGES) libturbojpeg0-dev \
	  || echo "make bench: could not install $(PICTURE_PACKAGES) libturbojpeg0-dev: the picture benchmarks of the libraries missing are left out"
	@tools/need-packages --for "make bench: outline text's benchmark (FreeType and the fonts it draws)" $(GLYPH_PACKAGES) $(GLYPH_FONTS) \
	  || echo "make bench: could not install $(GLYPH_PACKAGES) $(GLYPH_FONTS): outline text's benchmark is left out"
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DKV_LGPIO=SIM -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)/bench -j $(JOBS)
	@mkdir -p $(BENCH_DIR)/run
	@# The picture benchmarks' photo (JPEG) and PNG.
	/usr/bin/python3 bench/picture_files.py $(BENCH_DIR)/run
	@# The window's benchmark needs a display: a virtual one when there is none. The
	@# benchmarks give the stand-in no setting: KVSIM_WINDOW=0 keeps the window it
	@# would then open by itself closed.
	@cd $(BENCH_DIR)/run && export KVSIM_WINDOW=0 && if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then x="xvfb-run -a -s '-screen 0 1280x1024x24'"; else x=; fi; \
	for b in $(BENCH_DIR)/bench/bench_*; do \
	  eval $$x $$b $(BENCH_FLAGS) --benchmark_out=$$(basename $$b).json || exit 1; echo; done
	@# The Python module against its targets, beside the C++ conversion and sprite.
	@if [ -d $(BENCH_DIR)/python/kavrendol ]; then cd $(BENCH_DIR)/run && /usr/bin/python3 $(abspath bench/bench_python.py) \
	  --module-dir $(BENCH_DIR)/python --sprite $(BENCH_DIR)/bench/sprite/sprite --paste-bench $(BENCH_DIR)/bench/bench_paste; fi
	@# The wire benchmark's pushes against their limit, charted into docs/.
	cd $(BENCH_DIR)/run && /usr/bin/python3 $(abspath bench/wire_chart.py) bench_wire.json $(abspath docs/wire-updates.png)
	@# Gui_show_bmp, the plain tiled loader and Pillow in interleaved rounds; the chart
	@# goes into docs/. numpy as a user runs it, without the OpenBLAS core overrides
	@# some machines here set.
	cd $(BENCH_DIR)/run && env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 $(abspath bench/pillow_compare.py) \
	  $(BENCH_DIR)/bench/loader_rounds --rounds $(LOADER_ROUNDS) --json loader_rounds.json --chart $(abspath docs/picture-loads.png)
	bench/peak_memory.sh $(BENCH_DIR)/kavrendol $(BENCH_DIR)/memory
	@# The mirror on Xvfb: an idle desktop, an xclock-like change, a full-screen change each frame.
	@if grep -qx 'x=ON' $(BENCH_DIR)/mirror/sources.txt 2>/dev/null; then cd $(BENCH_DIR)/run && \
	  /usr/bin/python3 $(abspath bench/mirror_sources.py) $(BENCH_DIR)/mirror/kavrendol-mirror --json mirror.json; fi
	@# Gui_show_picture beside the bare decodes and Pillow, and its peak memory.
	@if [ -x $(BENCH_DIR)/bench/picture_memory ]; then cd $(BENCH_DIR)/run && /usr/bin/python3 $(abspath bench/picture_compare.py) \
	  bench_picture.json $(BENCH_DIR)/bench/picture_memory $(BENCH_DIR)/run; fi

# The Python module alone, optimised, into $(BUILD)/python/python/kavrendol.
python:
	tools/need-packages --for "make python: the Python module (pybind11, Python's headers) and the picture module (libpng)" \
	  python3-dev pybind11-dev python3-pybind11 libpng-dev
	cmake -S . -B $(BUILD)/python -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_PYTHON=ON $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)/python -j $(JOBS) --target kv_python
	@echo "The module: PYTHONPATH=$(abspath $(BUILD)/python/python) /usr/bin/python3 examples/python/clock.py"

# The reference manual: Doxygen over the public headers and docs/api.md, into
# $(BUILD)/docs/reference (index.html). In CI a warning, such as something public
# left undocumented, fails it.
docs:
	tools/need-packages --for "make docs: Doxygen writes the reference manual" doxygen
	cmake -S . -B $(BUILD)/docs -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)/docs --target docs
	@echo "The reference manual: $(abspath $(BUILD)/docs/reference/index.html)"

glyphs:
	cmake -S . -B $(BUILD)/tools -DKV_LGPIO=SIM $(CMAKE_FLAGS)
	cmake --build $(BUILD)/tools -j $(JOBS) --target glyph_sheet
	$(BUILD)/tools/tools/glyph_sheet docs/glyphs.png

# One cycle of the demo in virtual time on the stand-in, turned upright: its two
# frames as PNGs and the whole cycle as a GIF (the clock's end, 6.5 s, falls in the
# pause after the picture, so the picture is shown its three seconds).
SHOTS_DIR := $(abspath $(BUILD)/shots)
shots:
	tools/need-packages --for "make shots: the GIF recording of the cycle (giflib, libimagequant)" libgif-dev libimagequant-dev
	cmake -S . -B $(BUILD)/sim -DCMAKE_BUILD_TYPE=Release -DKV_LGPIO=SIM -DKV_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)/sim -j $(JOBS) --target kavrendol
	rm -rf $(SHOTS_DIR) && mkdir -p $(SHOTS_DIR) && cp assets/fruits8.bmp $(SHOTS_DIR)/
	cd $(SHOTS_DIR) && KVSIM_SECONDS=6.5 KVSIM_VIRTUAL_TIME=1 KVSIM_VIEW_ROTATE=90 KVSIM_PNG='frame-{frame}.png' \
	  KVSIM_GIF=cycle.gif $(abspath $(BUILD)/sim/kavrendol)
	cp $(SHOTS_DIR)/frame-1.png docs/scene.png
	cp $(SHOTS_DIR)/frame-2.png docs/picture.png
	cp $(SHOTS_DIR)/cycle.gif docs/cycle.gif
	tools/need-packages --for "make shots: the scene with outline text (FreeType, DejaVu, Noto CJK)" $(GLYPH_PACKAGES) $(GLYPH_FONTS)
	cmake -S . -B $(BUILD)/tools -DKV_LGPIO=SIM $(CMAKE_FLAGS)
	cmake --build $(BUILD)/tools -j $(JOBS) --target text_scene
	$(BUILD)/tools/tools/text_scene docs/scene-text.png
	@# A card on each module of the family on the virtual panel, for README's table.
	cmake --build $(BUILD)/tools -j $(JOBS) --target panel_cards
	mkdir -p docs/panels && $(BUILD)/tools/tools/panel_cards docs/panels

# The bring-up's VCD from the virtual panel, decoded by sigrok-cli and drawn.
WIRE_DIR := $(abspath $(BUILD)/wire)
.PHONY: wire
wire:
	tools/need-packages sigrok-cli python3-pil fonts-dejavu-core
	cmake -S . -B $(BUILD)/sim -DCMAKE_BUILD_TYPE=Release -DKV_LGPIO=SIM -DKV_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)/sim -j $(JOBS) --target kavrendol
	rm -rf $(WIRE_DIR) && mkdir -p $(WIRE_DIR) && cp assets/fruits8.bmp $(WIRE_DIR)/
	cd $(WIRE_DIR) && KVSIM_FRAMES=1 KVSIM_VIRTUAL_TIME=1 KVSIM_VCD=wires.vcd $(abspath $(BUILD)/sim/kavrendol) >/dev/null
	/usr/bin/python3 tools/wire_picture.py $(WIRE_DIR)/wires.vcd docs/wire.png

fuzz:
	@tools/need-packages --for "make fuzz: the picture module's decoders (libpng, libjpeg-turbo, libwebp)" \
	  $(PICTURE_PACKAGES) \
	  || echo "make fuzz: could not install them: the picture fuzz targets of the formats missing are left out"
	bash fuzz/run

clean:
	rm -rf $(BUILD)

# Installs what it needs from Debian's packages first (docs/cross-builds.md).
.PHONY: test-arm
test-arm:
	BUILD=$(BUILD) JOBS=$(JOBS) KV_WERROR=$(if $(CI),ON,OFF) tools/test-arm

# The suite on a loaded machine: make test RUNS times while LOAD compile jobs of
# tools/test-loaded's own run beside it (logs in $(BUILD)/test-loaded/).
RUNS ?= 10
LOAD ?= 15
.PHONY: test-loaded
test-loaded:
	BUILD=$(BUILD) JOBS=$(JOBS) tools/test-loaded $(RUNS) $(LOAD)
