// The Value Change Dump of the panel's wires (KVSIM_VCD): the SPI lines in every
// mode, the backlight's PWM, where the file ends, its settings, and the demo's
// bring-up decoded by sigrok-cli against the stand-in's trace.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/demo_run.h"
#include "tests/support/sigrok.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

// A VCD read back: the time unit, and every change in file order.
struct Vcd {
    struct Change {
        long long tick;
        std::string wire;
        int level;
    };
    int unit_ns = 0;
    std::vector<std::string> wires;  // in declaration order
    std::vector<Change> changes;     // the starting levels first, at tick 0
    long long end = 0;               // the last timestamp

    // The changes of one wire.
    std::vector<Change> of(const std::string &wire) const {
        std::vector<Change> out;
        for (const Change &c : changes) {
            if (c.wire == wire) {
                out.push_back(c);
            }
        }
        return out;
    }
};

Vcd read_vcd(const std::string &path) {
    Vcd vcd;
    std::ifstream in(path);
    std::map<std::string, std::string> names;  // identifier -> wire
    long long tick = 0, last = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "$timescale") {
            words >> vcd.unit_ns;
            std::string unit;
            words >> unit;
            EXPECT_EQ(unit, "ns") << line;
        } else if (first == "$var") {
            std::string type, id, name;
            int width = 0;
            words >> type >> width >> id >> name;
            EXPECT_EQ(width, 1) << line;
            names[id] = name;
            vcd.wires.push_back(name);
        } else if (!first.empty() && first[0] == '#') {
            tick = std::stoll(first.substr(1));
            EXPECT_GT(tick, last) << "timestamps go forward";
            last = vcd.end = tick;
        } else if (first.size() >= 2 && (first[0] == '0' || first[0] == '1') && names.count(first.substr(1))) {
            vcd.changes.push_back({tick, names[first.substr(1)], first[0] - '0'});
        }
    }
    return vcd;
}

// The bytes on MOSI while CS is low, sampled at the SCLK edges of `mode`, one
// vector per transfer, with the tick chip select fell.
struct Decoded {
    std::vector<std::vector<uint8_t>> transfers;
    std::vector<long long> starts, ends;
};

Decoded sample_spi(const Vcd &vcd, int mode) {
    const int idle = (mode >> 1) & 1;
    const bool sample_on_lead = (mode & 1) == 0;
    Decoded d;
    std::map<std::string, int> level, before_tick;  // now, and before this tick's changes
    long long tick = -1;
    int bits = 0;
    uint8_t byte = 0;
    for (const Vcd::Change &c : vcd.changes) {
        if (c.tick != tick) {
            before_tick = level;
            tick = c.tick;
        }
        if (c.wire == "CS") {
            if (c.level == 0) {
                d.transfers.emplace_back();
                d.starts.push_back(c.tick);
                bits = 0;
            } else if (!d.transfers.empty()) {  // not the starting level
                d.ends.push_back(c.tick);
                EXPECT_EQ(bits % 8, 0) << "chip select rose inside a byte";
            }
        } else if (c.wire == "SCLK" && level["CS"] == 0 && !d.transfers.empty()) {
            EXPECT_NE(level["SCLK"], c.level);
            const bool lead = c.level != idle;
            if (lead == sample_on_lead) {
                byte = static_cast<uint8_t>(byte << 1 | before_tick["MOSI"]);
                if (++bits % 8 == 0) {
                    d.transfers.back().push_back(byte);
                }
            }
        }
        level[c.wire] = c.level;
    }
    return d;
}

// The time unit and the last timestamp of a VCD, without reading its changes.
std::pair<int, long long> vcd_unit_and_end(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    int unit = 0;
    for (std::string line; std::getline(in, line) && line.rfind("$enddefinitions", 0) != 0;) {
        std::sscanf(line.c_str(), "$timescale %d ns $end", &unit);
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(size > 64 ? size - 64 : 0);
    long long end = -1;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#') {
            end = std::stoll(line.substr(1));
        }
    }
    return {unit, end};
}

std::string temporary_file(const std::string &name) {
    static const std::string dir = make_temporary_directory();
    return dir + "/" + name;
}

using Vcd_wires = Sim_test;

TEST_F(Vcd_wires, TransfersInEverySpiModeAtTheSetClockMostSignificantBitFirst) {
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE("SPI mode " + std::to_string(mode));
        sim::reset();
        const std::string path = temporary_file("mode" + std::to_string(mode) + ".vcd");
        ASSERT_TRUE(sim::start_vcd(path, 1));
        lgGpiochipOpen(0);
        const int spi = lgSpiOpen(0, 0, 1'000'000, mode);  // 1 us a bit
        ASSERT_GE(spi, 0);
        lgSpiWrite(spi, "\xA5\x3C", 2);
        lgSpiWrite(spi, "\x81", 1);  // straight after: chip select still rises between
        lguSleep(0.001);
        lgSpiWrite(spi, "\x00\xFF", 2);
        sim::end_vcd();

        const Vcd vcd = read_vcd(path);
        EXPECT_EQ(vcd.wires, (std::vector<std::string>{"RST", "DC", "BL", "CS", "SCLK", "MOSI"}));
        EXPECT_EQ(vcd.unit_ns, 100);  // the coarsest unit that still shows an eighth of a bit
        const Decoded d = sample_spi(vcd, mode);
        ASSERT_EQ(d.transfers.size(), 3u);
        EXPECT_EQ(d.transfers[0], (std::vector<uint8_t>{0xA5, 0x3C}));
        EXPECT_EQ(d.transfers[1], (std::vector<uint8_t>{0x81}));
        EXPECT_EQ(d.transfers[2], (std::vector<uint8_t>{0x00, 0xFF}));
        // Each transfer fills its bit times on the stand-in's clock and no more.
        EXPECT_EQ(d.starts, (std::vector<long long>{0, 160, 10240}));
        ASSERT_EQ(d.ends.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const long long bits = static_cast<long long>(d.transfers[i].size()) * 8;
            EXPECT_EQ(d.ends[i], d.starts[i] + bits * 10 - 1) << "chip select rises an eighth of a bit early";
        }
        // The clock idles at its polarity, and runs at 1 MHz: a pulse per bit.
        const std::vector<Vcd::Change> sclk = vcd.of("SCLK");
        ASSERT_EQ(sclk.size(), 1 + 2 * 40u);
        EXPECT_EQ(sclk.front().level, (mode >> 1) & 1);
        EXPECT_EQ(sclk.back().level, (mode >> 1) & 1);
        EXPECT_EQ(sclk[1].tick, 3);  // a quarter bit after chip select, rounded
        EXPECT_EQ(sclk[3].tick - sclk[1].tick, 10);
    }
}

TEST_F(Vcd_wires, BacklightPwmEdgesAtTheRequestedFrequencyDutyOffsetAndCycles) {
    const std::string path = temporary_file("pwm.vcd");
    ASSERT_TRUE(sim::start_vcd(path, 1));
    ASSERT_TRUE(sim::start_vcd(path, 1));  // started again: the first one leaves the file to it
    const int chip = lgGpiochipOpen(0);
    ASSERT_GE(lgTxPwm(chip, 24, 1000, 90, 0, 0), 0);  // from time 0, high first
    lguSleep(0.0025);
    ASSERT_GE(lgTxPwm(chip, 24, 0, 0, 0, 0), 0);  // stopped during a high phase
    const int stopped = sim::line_level(24);  // the line's own level: low, or the pull-up of an open drain
    lguSleep(0.0005);
    ASSERT_GE(lgTxPwm(chip, 24, 500, 25, 500, 2), 0);  // two cycles, half a millisecond late
    lguSleep(0.01);
    sim::end_vcd();

    const Vcd vcd = read_vcd(path);
    EXPECT_EQ(vcd.unit_ns, 1);  // no SPI clock to go by
    std::vector<std::pair<long long, int>> edges;
    for (const Vcd::Change &c : vcd.of("BL")) {
        edges.emplace_back(c.tick, c.level);
    }
    std::vector<std::pair<long long, int>> expected = {{0, 1}, {900'000, 0}, {1'000'000, 1}, {1'900'000, 0}, {2'000'000, 1}};
    if (stopped == 0) {
        expected.insert(expected.end(), {{2'500'000, 0}, {3'500'000, 1}});
    }
    expected.insert(expected.end(), {{4'000'000, 0}, {5'500'000, 1}, {6'000'000, 0}});  // then low
    EXPECT_EQ(edges, expected);
    EXPECT_EQ(vcd.end, 13'000'000);  // the clock when it was ended
}

// Requests with cycles queue: each starts where the one before it ended.
TEST_F(Vcd_wires, BacklightPwmQueuedCyclesFollowOneAnother) {
    const std::string path = temporary_file("queue.vcd");
    ASSERT_TRUE(sim::start_vcd(path, 1));
    const int chip = lgGpiochipOpen(0);
    ASSERT_EQ(lgTxPwm(chip, 24, 1000, 50, 0, 2), 9);
    ASSERT_EQ(lgTxPwm(chip, 24, 500, 25, 0, 1), 8);
    lguSleep(0.01);
    sim::end_vcd();
    std::vector<std::pair<long long, int>> edges;
    for (const Vcd::Change &c : read_vcd(path).of("BL")) {
        edges.emplace_back(c.tick, c.level);
    }
    const std::vector<std::pair<long long, int>> expected = {
        {0, 1}, {500'000, 0}, {1'000'000, 1}, {1'500'000, 0}, {2'000'000, 1}, {2'500'000, 0}};
    EXPECT_EQ(edges, expected);
}

// The demo with its VCD on: the file ends at the frame asked for, the program's
// output and the trace stay as they are, and unusable settings are named.
TEST(Vcd_demo, EndsAtItsFrameAndChangesNothingElse) {
    const Demo_run plain = run_demo(2, {}, {{"fruits8.bmp", KV_SOURCE_DIR "/assets/fruits8.bmp"}});
    ASSERT_EQ(plain.status, 0);
    // The time of each frame's end, from the trace's pauses and transfers.
    struct Case {
        std::string frames;  // KVSIM_VCD_FRAMES
        int frame;           // the frame at which the VCD ends
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", 1, ""},
        {"2", 2, ""},
        {"9", 2, ""},  // the run ends first: the file is still complete
        {"0", 1, "kvsim: KVSIM_VCD_FRAMES=\"0\" ignored"},
        {"-2", 1, "kvsim: KVSIM_VCD_FRAMES=\"-2\" ignored"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("KVSIM_VCD_FRAMES=" + c.frames);
        const std::string path = temporary_file("demo" + c.frames + ".vcd");
        const Demo_run run = run_demo(2, {{"KVSIM_VCD", path}, {"KVSIM_VCD_FRAMES", c.frames}},
                                      {{"fruits8.bmp", KV_SOURCE_DIR "/assets/fruits8.bmp"}});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.output, plain.output);
        EXPECT_EQ(run.trace, plain.trace);
        if (c.message.empty()) {
            EXPECT_EQ(run.errors, "");
        } else {
            EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        }
        // Where the trace says the frame was complete.
        double clock = 0;
        double baud = 0;
        int frame = 0;
        double frame_end = -1;
        for (const std::string &line : run.trace) {
            double seconds = 0;
            int handle = 0, count = 0, result = 0, b = 0;
            if (std::sscanf(line.c_str(), "lguSleep(%lf)", &seconds) == 1 && seconds > 0) {
                clock += seconds;
            } else if (std::sscanf(line.c_str(), "lgSpiOpen(%*d, %*d, %d, %*d) = %d", &b, &result) == 2 && result >= 0) {
                baud = b;
            } else if (std::sscanf(line.c_str(), "lgSpiWrite(%d, %d)", &handle, &count) == 2 &&
                       std::sscanf(line.substr(line.rfind(" = ")).c_str(), " = %d", &result) == 1 && result > 0) {
                clock += count * 8.0 / baud;
            } else if (std::sscanf(line.c_str(), "frame %d", &frame) == 1 && frame == c.frame) {
                frame_end = clock;
            }
        }
        const auto [unit, end] = vcd_unit_and_end(path);
        ASSERT_EQ(unit, 10);
        EXPECT_EQ(end, std::llround(frame_end * 1e8));
        fs::remove(path);
    }
}

TEST(Vcd_demo, AnUnwritablePathIsNamedAndTheRunGoesOn) {
    // A folder cannot be opened; a full device fails at the first write.
    for (const std::string &path : {make_temporary_directory(), std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        const Demo_run run = run_demo(2, {{"KVSIM_VCD", path}});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.errors.find("kvsim: cannot write the VCD " + path), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("kvsim:"), run.errors.rfind("kvsim:")) << "one line: " << run.errors;
        EXPECT_TRUE(fs::exists(fs::path(run.directory) / "frame-2.png"));
    }
}

// ---- The bring-up as sigrok-cli decodes it, against the trace ----------------

// What the trace says went over the wires, on the stand-in's clock.
struct Trace_wires {
    struct Transfer {
        double start;
        bool data;  // the data/command line was high
        std::size_t length;
        uint32_t hash;               // FNV-1a of the bytes
        std::vector<uint8_t> bytes;  // the bytes, when the trace shows them
    };
    std::vector<Transfer> transfers;
    std::map<int, std::vector<double>> edges;  // GPIO -> times its level changed
    double pwm_start = -1, pwm_frequency = 0, pwm_duty = 0;
    double end = 0;  // the end of the first frame
};

// Reads only the lines it knows; a handle is whatever the open returned.
Trace_wires read_trace(const std::vector<std::string> &lines) {
    Trace_wires t;
    double clock = 0;
    std::map<int, double> baud;  // SPI handle -> bit/s
    std::map<int, int> level;    // GPIO -> level (undriven lines read low)
    auto set_level = [&](int gpio, int value) {
        value = value != 0;
        if (level[gpio] != value) {
            t.edges[gpio].push_back(clock);
        }
        level[gpio] = value;
    };
    for (const std::string &line : lines) {
        const std::size_t equals = line.rfind(" = ");
        int result = 0;
        const bool has_result = equals != std::string::npos && std::sscanf(line.c_str() + equals, " = %d", &result) == 1;
        double seconds = 0, frequency = 0, duty = 0;
        int a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(line.c_str(), "lguSleep(%lf)", &seconds) == 1) {
            clock += seconds > 0 ? seconds : 0;
        } else if (!has_result || result < 0) {
            continue;
        } else if (std::sscanf(line.c_str(), "lgSpiOpen(%d, %d, %d, %d)", &a, &b, &c, &d) == 4) {
            baud[result] = c;
        } else if (std::sscanf(line.c_str(), "lgGpioClaimOutput(%d, %d, %d, %d)", &a, &b, &c, &d) == 4) {
            set_level(c, d);
        } else if (std::sscanf(line.c_str(), "lgGpioWrite(%d, %d, %d)", &a, &b, &c) == 3) {
            set_level(b, c);
        } else if (std::sscanf(line.c_str(), "lgTxPwm(%d, %d, %lf, %lf", &a, &b, &frequency, &duty) == 4 && b == 24) {
            t.pwm_start = clock;
            t.pwm_frequency = frequency;
            t.pwm_duty = duty;
        } else if (std::sscanf(line.c_str(), "lgSpiWrite(%d, %d)", &a, &b) == 2 && result > 0 && baud.count(a)) {
            Trace_wires::Transfer x{clock, level[25] != 0, static_cast<std::size_t>(b), 0, {}};
            const std::size_t open = line.find(" [");
            const std::size_t close = line.find(']', open);
            const std::string inside = open == std::string::npos ? "" : line.substr(open + 2, close - open - 2);
            unsigned long length = 0;
            unsigned hash = 0;
            if (std::sscanf(inside.c_str(), "%lu bytes, fnv1a %x", &length, &hash) == 2) {
                x.hash = hash;
            } else {
                std::istringstream hex(inside);
                for (unsigned v = 0; hex >> std::hex >> v;) {
                    x.bytes.push_back(static_cast<uint8_t>(v));
                }
                x.hash = sim::fnv1a(x.bytes.data(), x.bytes.size());
            }
            t.transfers.push_back(std::move(x));
            clock += b * 8.0 / baud[a];
        } else {
            continue;
        }
    }
    return t;
}

std::vector<uint8_t> hex_bytes(const std::string &text) {
    std::vector<uint8_t> out;
    std::istringstream hex(text);
    for (unsigned v = 0; hex >> std::hex >> v;) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

TEST(Vcd_decoded, BySigrokTheBringUpIsTheTracesBytesAtTheTracesTimes) {
    const std::string missing = sigrok_missing({"spi", "st7735", "counter", "pwm"});
    if (!missing.empty()) {
        GTEST_SKIP() << missing << ": the VCD is not decoded";
    }
    const Demo_run run = run_demo(1, {{"KVSIM_VCD", "wires.vcd"}}, {{"fruits8.bmp", KV_SOURCE_DIR "/assets/fruits8.bmp"}});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string vcd_path = run.directory + "/wires.vcd";
    const Trace_wires trace = read_trace(run.trace);
    ASSERT_GT(trace.transfers.size(), 300u);

    // Both decodings at once: the ST7735 decoder stops the whole session when it
    // meets a command it does not know, so it runs on its own.
    Sigrok_job wires(vcd_path,
                     {"-P", "spi:clk=SCLK:mosi=MOSI:cs=CS", "-P", "counter:data=RST", "-P", "counter:data=DC",
                      "-P", "pwm:data=BL", "-A", "spi=mosi-transfer,counter=edge_count,pwm"},
                     run.directory + "/wires");
    Sigrok_job commands(vcd_path, {"-P", "st7735:cs=CS:clk=SCLK:mosi=MOSI:dc=DC", "-A", "st7735=command"},
                        run.directory + "/commands");
    const Sigrok_run decoded = wires.wait();
    const Sigrok_run st7735 = commands.wait();
    ASSERT_EQ(decoded.status, 0) << decoded.errors;

    const double unit = vcd_unit_and_end(vcd_path).first * 1e-9;  // seconds a sample
    const double tolerance = 1.5 * unit;

    // Every transfer's bytes in order, starting where the trace's clock says.
    const std::vector<Sigrok_annotation> spi = annotations_of(decoded, "spi-1");
    ASSERT_EQ(spi.size(), trace.transfers.size());
    for (std::size_t i = 0; i < spi.size(); ++i) {
        const Trace_wires::Transfer &want = trace.transfers[i];
        const std::vector<uint8_t> got = hex_bytes(spi[i].text);
        ASSERT_EQ(got.size(), want.length) << "transfer " << i;
        ASSERT_EQ(sim::fnv1a(got.data(), got.size()), want.hash) << "transfer " << i;
        ASSERT_NEAR(spi[i].start * unit, want.start, tolerance) << "transfer " << i;
    }

    // The reset pulse and every data/command change, at the trace's times.
    for (const auto &[decoder, gpio] : {std::pair<std::string, int>{"counter-1", 22}, {"counter-2", 25}}) {
        const std::vector<Sigrok_annotation> edges = annotations_of(decoded, decoder);
        const std::vector<double> &want = trace.edges.at(gpio);
        ASSERT_EQ(edges.size(), want.size()) << "GPIO " << gpio;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            EXPECT_NEAR(edges[i].end * unit, want[i], tolerance) << "GPIO " << gpio << " edge " << i;
        }
    }
    ASSERT_FALSE(trace.edges.at(22).empty());
    EXPECT_NEAR(trace.edges.at(22).front(), 0.2, 1e-9);  // held low through two pauses of 0.1 s

    // The backlight: every period at the requested frequency and duty, counted
    // from the request.
    const std::vector<Sigrok_annotation> pwm = annotations_of(decoded, "pwm-1");
    ASSERT_GT(pwm.size(), 100u);
    const double period = 1 / trace.pwm_frequency;
    for (const Sigrok_annotation &a : pwm) {
        const double cycles = (a.start * unit - trace.pwm_start) / period;
        EXPECT_NEAR(cycles, std::round(cycles), 1e-5) << a.text;
        if (a.text.back() == '%') {
            EXPECT_NEAR(std::atof(a.text.c_str()), trace.pwm_duty, 1e-3) << a.text;
        } else {
            // "1000.0 μs"
            const double scale = a.text.find("ms") != std::string::npos ? 1e-3 : a.text.find("ns") != std::string::npos ? 1e-9 : 1e-6;
            EXPECT_NEAR(std::atof(a.text.c_str()) * scale, period, 1e-9) << a.text;
        }
    }

    // The ST7735 decoder's commands are the bytes the trace sent with DC low, as
    // far as its table of commands reaches (ST7789 commands such as B7 end it).
    std::vector<uint8_t> sent_commands;
    for (const Trace_wires::Transfer &t : trace.transfers) {
        if (!t.data) {
            sent_commands.insert(sent_commands.end(), t.bytes.begin(), t.bytes.end());
        }
    }
    std::vector<uint8_t> decoded_commands;
    for (const Sigrok_annotation &a : annotations_of(st7735, "st7735-1")) {
        decoded_commands.push_back(hex_bytes(a.text).at(0));
    }
    ASSERT_GE(decoded_commands.size(), 8u) << st7735.errors;
    ASSERT_LE(decoded_commands.size(), sent_commands.size());
    EXPECT_EQ(decoded_commands, std::vector<uint8_t>(sent_commands.begin(), sent_commands.begin() + decoded_commands.size()));
    if (decoded_commands.size() < sent_commands.size()) {
        std::printf("the ST7735 decoder stopped after %zu of %zu commands: %s\n", decoded_commands.size(),
                    sent_commands.size(), st7735.errors.substr(0, st7735.errors.find('\n')).c_str());
    }
}

}  // namespace
