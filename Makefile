# make        build the demo
# make run    build and start the demo (on the virtual panel when no lgpio is installed)
# make test   build everything with AddressSanitizer and UndefinedBehaviorSanitizer and run every test
# make bench  build optimised and run the benchmarks
# make test-arm  cross-build for the Pi's arm64 and armhf, run every test in qemu-user, compare the demo's frames
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# CI treats warnings as errors.
ifneq ($(CI),)
  WERROR := -DKV_WERROR=ON
endif

RUN_DIR := $(abspath $(BUILD)/run)
PANEL_PNG := $(RUN_DIR)/panel.png

.PHONY: all run test bench clean

all:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)/release -j $(JOBS) --target kavrendol

run: all
	@mkdir -p $(RUN_DIR)
	@if grep -qx sim $(BUILD)/release/backend.txt; then \
	  echo "Virtual panel: every frame is written to $(PANEL_PNG) (Ctrl-C stops the demo)"; \
	fi
	@cd $(RUN_DIR) && KVSIM_PNG="$${KVSIM_PNG:-$(PANEL_PNG)}" KVSIM_PNG_ROTATE="$${KVSIM_PNG_ROTATE:-90}" \
	  $(abspath $(BUILD)/release/kavrendol)

test:
	cmake -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_LGPIO=SIM $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DKV_LGPIO=SIM -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON $(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)/bench -j $(JOBS)
	for b in $(BUILD)/bench/bench/bench_*; do $$b; done

clean:
	rm -rf $(BUILD)

# Installs what it needs from Debian's packages first (docs/cross-builds.md).
.PHONY: test-arm
test-arm:
	BUILD=$(BUILD) JOBS=$(JOBS) KV_WERROR=$(if $(CI),ON,OFF) tools/test-arm
