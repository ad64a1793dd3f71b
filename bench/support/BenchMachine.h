#pragma once
// What every benchmark program says about the machine it ran on, and the medians of
// alternating runs. Benchmarks here run on machines where other work goes on: a figure is only
// read against the load it was taken under, and a comparison only from runs taken in turn.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

struct MachineLoad {
    double oneMinute = 0, fiveMinutes = 0;
    long cores = 1;
    // More runnable work than half the cores: other work competes for the processors.
    bool high() const { return oneMinute > static_cast<double>(cores) / 2; }
};

inline MachineLoad machineLoad() {
    MachineLoad load;
    std::ifstream in("/proc/loadavg");
    in >> load.oneMinute >> load.fiveMinutes;
    load.cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    return load;
}

// One line, e.g. "machine load at start: 5.47 (1 min), 7.02 (5 min) on 8 cores: HIGH, ...".
inline void printMachineLoad(const char* when, const MachineLoad& load = machineLoad()) {
    std::printf("machine load %s: %.2f (1 min), %.2f (5 min) on %ld cores%s\n", when, load.oneMinute, load.fiveMinutes,
                load.cores, load.high() ? ": HIGH, other work is running; read ratios, not absolute figures" : "");
}

// The load at the start again, below the program's summary where the bench script collects it,
// and the load now.
inline void printMachineLoadAtStartAndEnd(const MachineLoad& atStart) {
    printMachineLoad("at start", atStart);
    printMachineLoad("at end");
}

// A program with no summary of its own: the registered benchmarks between the two loads.
inline int runBenchmarksBetweenMachineLoads() {
    const auto atStart = machineLoad();
    printMachineLoad("at start", atStart);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printMachineLoadAtStartAndEnd(atStart);
    return 0;
}

// The scheduler's CPU seconds of each thread of this process, by thread id, with its name
// ("main" for the calling thread).
struct ThreadTimes {
    std::map<std::string, std::pair<std::string, double>> byTid;  // tid -> (name, seconds)
};

inline ThreadTimes threadTimes() {
    ThreadTimes t;
    const std::string self = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm"), statFile(task.path() / "schedstat");
        std::string comm;
        unsigned long long ns = 0;
        if (!std::getline(commFile, comm) || !(statFile >> ns)) continue;
        const std::string tid = task.path().filename().string();
        t.byTid[tid] = {tid == self ? "main" : comm, static_cast<double>(ns) / 1e9};
    }
    return t;
}

// CPU seconds spent between two snapshots, summed by thread name (threads that came and went
// in between are counted from zero).
inline std::map<std::string, double> cpuByThreadName(const ThreadTimes& before, const ThreadTimes& after) {
    std::map<std::string, double> spent;
    for (const auto& [tid, entry] : after.byTid) {
        auto it = before.byTid.find(tid);
        const double start = it == before.byTid.end() ? 0 : it->second.second;
        if (entry.second - start > 0) spent[entry.first] += entry.second - start;
    }
    return spent;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The position of each of `count` contenders in round `round`: the order turns by one each
// round, so that no contender always runs first (warm caches) or last (a load building up).
inline std::vector<int> alternatingOrder(int count, int round) {
    std::vector<int> order;
    order.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order.push_back((i + round) % count);
    return order;
}

// The program's arguments with "--benchmark_repetitions=N" and random interleaving added unless
// the caller chose repetitions: every benchmark then runs N times, its runs interleaved with the
// others' (alternating runs), and the reports take the median. Null-terminated, for
// benchmark::Initialize; the strings live as long as the process.
inline std::vector<char*> withInterleavedRepetitions(int argc, char** argv, int repetitions) {
    std::vector<char*> args(argv, argv + argc);
    bool chosen = false;
    for (int i = 1; i < argc; ++i) chosen = chosen || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) {
        static std::string count, interleave = "--benchmark_enable_random_interleaving=true";
        count = "--benchmark_repetitions=" + std::to_string(repetitions);
        args.push_back(count.data());
        args.push_back(interleave.data());
    }
    args.push_back(nullptr);
    return args;
}

// The console reporter's options for a reporter of the program's own: colour only when the
// caller did not turn it off (--benchmark_color=false) and the output is a terminal, as the
// library's own reporter decides (a reporter built by hand would otherwise always colour).
inline benchmark::ConsoleReporter::OutputOptions consoleOptions(int argc, char** argv) {
    bool colour = ::isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_color=", 0) != 0) continue;
        const std::string value = arg.substr(18);
        colour = value == "true" || value == "yes" || value == "1" || (value == "auto" && ::isatty(STDOUT_FILENO));
    }
    return colour ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// "1.23" or "-" when either side is missing.
inline std::string ratioText(double ours, double theirs) {
    if (ours <= 0 || theirs <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ours / theirs);
    return text;
}

}  // namespace bench_support
