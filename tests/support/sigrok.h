#pragma once
// sigrok-cli (Debian's sigrok-cli, installed by `make test`) run on a VCD with
// protocol decoders, and its annotations read back.
#include <cstdint>
#include <string>
#include <vector>

// One annotation: the samples it spans, the decoder instance that made it
// ("spi-1"), and its text.
struct Sigrok_annotation {
    uint64_t start = 0, end = 0;
    std::string decoder;
    std::string text;
};

struct Sigrok_run {
    int status = -1;
    std::vector<Sigrok_annotation> annotations;
    std::string errors;  // what sigrok-cli said on standard error
};

// Empty when sigrok-cli is installed with the VCD input and every named decoder;
// otherwise why it cannot be used.
std::string sigrok_missing(const std::vector<std::string> &decoders);

// Runs `sigrok-cli -i vcd_path -I vcd` with `arguments` (decoders and their
// annotation filter) and sample numbers on every annotation, in the background;
// wait() collects it.
class Sigrok_job {
public:
    Sigrok_job(const std::string &vcd_path, const std::vector<std::string> &arguments, const std::string &scratch);
    Sigrok_job(const Sigrok_job &) = delete;
    Sigrok_job &operator=(const Sigrok_job &) = delete;
    ~Sigrok_job();
    Sigrok_run wait();

private:
    int pid_ = -1;
    std::string out_path_, err_path_;
};

// The annotations of one decoder instance, in sample order.
std::vector<Sigrok_annotation> annotations_of(const Sigrok_run &run, const std::string &decoder);
