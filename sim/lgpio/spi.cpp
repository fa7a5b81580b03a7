// SPI devices 0.0 (the panel's chip select) and 0.1: opening, transfers and
// their wire time, and the frames they complete.
#include "sim/lgpio/state.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace sim {

// A device's first transfer at a clock above what the controller's writes are
// specified for, in the trace after the call: the panel still takes the bytes.
void note_clock_limit(int handle) {
    State &s = state();
    Handle &h = s.handles[handle];
    const double limit = s.panel.module().write_clock_limit;
    if (h.clock_noted || h.spi.baud <= limit) {
        return;
    }
    h.clock_noted = true;
    if (s.trace) {
        std::fprintf(s.trace, "panel: SPI clock %.3f MHz above the controller's %.3f MHz write limit\n", h.spi.baud / 1e6,
                     limit / 1e6);
    }
}

void frame_done() {
    State &s = state();
    ++s.frames;
    ++s.sent_frames;
    if (s.trace) {
        std::fprintf(s.trace, "frame %llu\n", static_cast<unsigned long long>(s.frames));
        s.check_trace();
    }
    tell([](Listener &l, const Moment &m) { l.frame(m); });
    if (s.settings.exit_after_frames != 0 && s.sent_frames >= s.settings.exit_after_frames) {
        end_process();
    }
}

// Only KVSIM_FRAMES and the trace tell frames that did not reach the panel.
bool counting_sent() {
    const State &s = state();
    return s.settings.exit_after_frames != 0 || s.trace != nullptr;
}

// The bytes of a transfer as the program sent them, into `sent`; the windows they
// fill are frames that did not reach the panel (`why`), told in the trace and
// counted for KVSIM_FRAMES. With `reached`, the panel took them as sent and has
// counted them itself: `sent` only keeps in step.
void sent_transfer(const char *bytes, int count, bool reached, const char *why) {
    State &s = state();
    if (bytes == nullptr || count <= 0 || (reached && !s.sent) || !counting_sent() || s.sent_out_of_memory) {
        return;
    }
    if (!s.sent) {
        try {
            s.sent = std::make_unique<Panel_model>(s.panel);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "kvsim: out of memory: frames that do not reach the panel are not counted\n");
            s.sent_out_of_memory = true;
            return;
        }
        s.sent->set_reset_line(true);  // what was sent counts, reset or not
    }
    const uint64_t before = s.sent->windows_filled();
    s.sent->receive(s.asked_data_command != 0, reinterpret_cast<const uint8_t *>(bytes),
                    static_cast<std::size_t>(count));
    if (s.sent->has_observed_waits()) {
        s.sent->take_observed_waits();  // the panel's own waits are those traced
    }
    for (uint64_t i = before; !reached && i < s.sent->windows_filled(); ++i) {
        ++s.sent_frames;
        if (s.trace) {
            std::fprintf(s.trace, "panel: frame %llu sent did not reach the panel: %s\n",
                         static_cast<unsigned long long>(s.sent_frames), why);
            s.check_trace();
        }
        if (s.settings.exit_after_frames != 0 && s.sent_frames >= s.settings.exit_after_frames) {
            end_process();
        }
    }
}

// A level the program asked of the reset or data/command line, whether or not
// the call could drive it: a reset asked restarts what `sent` models.
void note_asked_level(int gpio, int level) {
    State &s = state();
    if (gpio == Data_command_line) {
        s.asked_data_command = level != 0;
    } else if (gpio == Reset_line) {
        const int high = level != 0;
        if (s.sent && high && !s.asked_reset) {
            s.sent->set_reset_line(false);
            s.sent->set_reset_line(true);
        }
        s.asked_reset = high;
    }
}

std::vector<uint16_t> shown() {
    std::vector<uint16_t> out;
    state().panel.shown(backlight_lit(), out);
    return out;
}

uint64_t frames() { return state().frames; }

// What a device answers on MISO: nothing drives it on chip select 0 (the panel's
// module leaves it unconnected), and a floating MISO reads as zeros.
// KVSIM_SPI1_REPLY's bytes answer chip select 1's transfers in turn, from its
// first byte again after its last.
void spi_reply(int channel, char *rx, int count) {
    State &s = state();
    if (channel != 1 || s.spi1_reply.empty()) {
        std::memset(rx, 0, static_cast<std::size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i) {
        rx[i] = static_cast<char>(s.spi1_reply[s.spi1_replied++ % s.spi1_reply.size()]);
    }
}

// One transfer of `count` bytes on an SPI device: `txBuf` sent (zeros when null),
// the device's answer kept in `rxBuf` (when not null), as lgSpiWrite, lgSpiRead
// and lgSpiXfer make it. A write with no buffer, and a read with none, return
// the count and send nothing, as the library does.
int spi_transfer(const char *function, int handle, const char *txBuf, char *rxBuf, int count) {
    const bool write_only = std::strcmp(function, "lgSpiWrite") == 0;
    const bool read_only = std::strcmp(function, "lgSpiRead") == 0;
    const Op op = write_only ? Op::spi_write : Op::other;
    std::vector<char> zeros;
    catch_up();
    State &s = state();
    int result = count;
    const Handle *h = nullptr;
    if (count <= 0 || count > Spi_most_bytes) {
        result = LG_BAD_SPI_COUNT;
    } else if ((h = find_handle(handle, Handle::Kind::spi)) == nullptr) {
        result = LG_BAD_HANDLE;
    } else if ((write_only && txBuf == nullptr) || (read_only && rxBuf == nullptr)) {
        // The library returns the count and sends nothing.
        return record_call(op, result, {double(handle), double(count)}, nullptr, 0, "no buffer: nothing sent",
                                function);
    } else if (count > Spidev_buffer) {
        result = LG_SPI_XFER_FAILED;  // the kernel refuses it; nothing goes out
    } else {
        if (txBuf == nullptr) {
            zeros.assign(static_cast<std::size_t>(count), 0);
            txBuf = zeros.data();
        }
        const Spi_device &d = h->spi;
        if (rxBuf != nullptr) {
            spi_reply(d.channel, rxBuf, count);
        }
        const bool to_panel = d.channel == Panel_chip_select;
        s.panel.set_time(s.clock);
        const double start = s.clock;
        s.clock += count * 8.0 / d.baud;
        // The controller samples in SPI mode 0 (mode 3 works too); other modes
        // shift every bit and the panel sees noise, modelled as nothing received.
        // Chip select 1 leaves the panel deselected.
        const int mode = d.flags & 3;
        const bool received = to_panel && (mode == 0 || mode == 3);
        const auto *bytes = reinterpret_cast<const uint8_t *>(txBuf);
        // Whether the panel takes the bytes as the program sent them: not in reset,
        // the data/command line at the level the program last asked of it.
        const bool in_reset = s.panel.in_reset();
        const bool reached = !in_reset && line_level(Data_command_line) == s.asked_data_command;
        uint64_t filled = 0;
        if (received) {
            const uint64_t before = s.panel.windows_filled();
            s.panel.receive(line_level(Data_command_line) != 0, bytes, static_cast<std::size_t>(count));
            filled = s.panel.windows_filled() - before;
        }
        if (to_panel) {
            const Wire_transfer sent{start, d.baud, mode, bytes, static_cast<std::size_t>(count), received};
            tell([&](Listener &l, const Moment &m) { l.transfer(m, sent); });
        }
        if (received) {
            record_call(op, result, {double(handle), double(count)}, txBuf, count, {}, function);
            note_clock_limit(handle);
            for (uint64_t i = 0; i < filled; ++i) {
                frame_done();
            }
            sent_transfer(txBuf, count, reached,
                               in_reset ? "the panel was held in reset (GPIO 22 low)"
                                        : "the data/command line (GPIO 25) was not at the level asked");
            end_at_seconds_limit();
            return result;
        }
    }
    record_call(op, result, {double(handle), double(count)}, txBuf, result > 0 ? count : 0, {}, function);
    const char *why = result == LG_BAD_HANDLE       ? "no SPI device is open at that handle"
                      : result == LG_BAD_SPI_COUNT   ? "a transfer takes 1 to 65536 bytes"
                      : result == LG_SPI_XFER_FAILED ? "spidev takes at most 4096 bytes a transfer"
                      : h->spi.channel != Panel_chip_select ? "it went to chip select 1, not the panel's 0"
                                                      : "sent in SPI mode 1 or 2, which the panel does not read";
    sent_transfer(txBuf, count, false, why);
    end_at_seconds_limit();
    return result;
}

}  // namespace sim

using sim::Op;

extern "C" {

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
    sim::State &s = sim::state();
    // The device is opened and set up before a handle is taken from the pool.
    int result = LG_SPI_OPEN_FAILED;
    if (spiDev == 0 && ((spiChan == 0 && s.spidev00) || (spiChan == 1 && s.spidev01))) {
        if (spiBaud == 0) {
            result = LG_SPI_IOCTL_FAILED;  // spidev refuses a speed of 0
        } else if (sim::free_handle() < 0) {
            result = LG_NO_HANDLE;
        } else {
            // A negative speed reaches the kernel as a huge unsigned one, which it
            // clamps to the device's fastest.
            const int baud = spiBaud < 0 ? sim::Spi_fastest : spiBaud;
            sim::Handle h{sim::Handle::Kind::spi};
            h.spi = {spiDev, spiChan, baud, spiFlags};
            result = sim::new_handle(h);
            if (spiChan == sim::Panel_chip_select) {
                sim::tell([&](sim::Listener &l, const sim::Moment &m) { l.spi_opened(m, baud, spiFlags & 3); });
            }
        }
    }
    return sim::log_call(Op::spi_open, result, spiDev, spiChan, spiBaud, spiFlags);
}

int lgSpiWrite(int handle, const char *txBuf, int count) {
    return sim::spi_transfer("lgSpiWrite", handle, txBuf, nullptr, count);
}

// A transfer that sends nothing but zeros (MOSI held low) and keeps what comes
// back; with no buffer, the library sends nothing.
int lgSpiRead(int handle, char *rxBuf, int count) {
    return sim::spi_transfer("lgSpiRead", handle, nullptr, rxBuf, count);
}

int lgSpiXfer(int handle, const char *txBuf, char *rxBuf, int count) {
    return sim::spi_transfer("lgSpiXfer", handle, txBuf, rxBuf, count);
}

int lgSpiClose(int handle) {
    return sim::log_call(Op::spi_close, sim::close_handle(handle, sim::Handle::Kind::spi), handle);
}

}  // extern "C"
