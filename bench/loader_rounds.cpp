// Picture loads side by side: Gui_show_bmp, the plain tiled loader (the yardstick
// of this machine's limit) and the bare file read, on the same 320 x 240 pictures
// into the demo's canvas, interleaved in rounds within this one process, so that
// a busy moment of the machine weighs on every contender of a round alike.
//
// A round times, for every picture kind in turn, a batch of loads of each
// contender, the contenders' order alternating from round to round. Each round's
// figures are printed as one JSON line: CPU seconds per load by "CONTENDER/KIND".
//
//   loader_rounds [ROUNDS [KIND]]  runs ROUNDS rounds (21) of every picture kind,
//                            or of KIND alone (8, rle4, ...), and prints medians and ratios
//   loader_rounds --serve    runs one round for every line "round" on standard
//                            input, until its end: bench/pillow_compare.py drives
//                            it so the Pillow paths take their turn in each round
//
// The loader's own messages go to /dev/null, line-buffered as in the demo, so
// their cost stays in the figures.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/tiled_loader.h"
#include "gui/lcd_gui.h"

namespace {

constexpr int Batch = 16;  // loads timed together

double Cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::array<uint16_t, std::size_t{Panel_width} * Panel_height> Frame{};

// The floor: what the file costs to open, size, read whole and close.
std::vector<uint8_t> Read_buffer(1 << 22);
bool Read_file(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t got = ::read(fd, Read_buffer.data(), Read_buffer.size());
    ::close(fd);
    return got > 0;
}

struct Contender {
    const char *name;
    bool (*load)(const char *path);
};

const std::array<Contender, 3> Contenders = {{
    {"Gui_show_bmp", [](const char *path) { return Gui_show_bmp(path) == 0; }},
    {"tiled", [](const char *path) { return bench::Tiled_load(path, Frame.data()); }},
    {"read", Read_file},
}};

using Round = std::map<std::string, double>;

// Picture kinds timed: every kind, or the one named on the command line.
std::string Only_kind;

Round Run_round(int number) {
    Round round;
    for (const bench::Picture_kind &kind : bench::Picture_kinds) {
        if (!Only_kind.empty() && Only_kind != kind.name) {
            continue;
        }
        const std::string path = bench::Picture_path(kind);
        for (std::size_t i = 0; i < Contenders.size(); ++i) {
            const Contender &c = Contenders[number % 2 == 0 ? i : Contenders.size() - 1 - i];
            c.load(path.c_str());  // the file and the code warm
            const double start = Cpu_seconds();
            bool ok = true;
            for (int k = 0; k < Batch; ++k) {
                ok = c.load(path.c_str()) && ok;
            }
            const double seconds = (Cpu_seconds() - start) / Batch;
            if (!ok) {
                std::cerr << c.name << " failed on " << path << "\n";
                std::exit(1);
            }
            round[std::string(c.name) + "/" + kind.name] = seconds;
        }
    }
    return round;
}

std::string Json(const Round &round) {
    std::ostringstream out;
    out.precision(9);
    out << "{";
    const char *comma = "";
    for (const auto &[name, seconds] : round) {
        out << comma << "\"" << name << "\": " << seconds;
        comma = ", ";
    }
    out << "}";
    return out.str();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print_summary(const std::vector<Round> &rounds, std::ostream &out) {
    out << "picture loads, CPU time per load, medians of " << rounds.size() << " interleaved rounds\n";
    out << "kind   Gui_show_bmp      tiled       read   Gui/tiled (median of round ratios)\n";
    for (const bench::Picture_kind &kind : bench::Picture_kinds) {
        const std::string k = kind.name;
        if (rounds.front().count("tiled/" + k) == 0) {
            continue;
        }
        std::vector<double> gui, tiled, read, ratio;
        for (const Round &r : rounds) {
            gui.push_back(r.at("Gui_show_bmp/" + k));
            tiled.push_back(r.at("tiled/" + k));
            read.push_back(r.at("read/" + k));
            ratio.push_back(gui.back() / tiled.back());
        }
        char line[160];
        std::snprintf(line, sizeof line, "%-5s %10.1f us %7.1f us %7.1f us   %.2f\n", k.c_str(), Median(gui) * 1e6,
                      Median(tiled) * 1e6, Median(read) * 1e6, Median(ratio));
        out << line;
    }
}

}  // namespace

int main(int argc, char **argv) {
    const bool serve = argc == 2 && std::string(argv[1]) == "--serve";
    const int count = argc >= 2 && !serve ? std::atoi(argv[1]) : 21;
    if (argc == 3) {
        Only_kind = argv[2];
    }
    if (argc > 3 || count <= 0) {
        std::cerr << "usage: loader_rounds [ROUNDS [KIND] | --serve]\n";
        return 2;
    }
    // The report goes to the original standard output; the loader's messages to /dev/null.
    const int report_fd = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (report_fd < 0 || null_fd < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0) {
        std::perror("loader_rounds: cannot set up standard output");
        return 1;
    }
    ::close(null_fd);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto report = [&](const std::string &text) {
        const std::string line = text + "\n";
        if (::write(report_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            std::exit(1);
        }
    };

    bench::Write_pictures();
    Image_Init(Frame.data(), Panel_width, Panel_height, 3);
    std::vector<Round> rounds;
    if (serve) {
        std::string command;
        while (std::getline(std::cin, command)) {
            if (command == "round") {
                rounds.push_back(Run_round(static_cast<int>(rounds.size())));
                report(Json(rounds.back()));
            }
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        rounds.push_back(Run_round(i));
    }
    std::ostringstream summary;
    Print_summary(rounds, summary);
    report(summary.str());
    return 0;
}
