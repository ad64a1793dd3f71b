#pragma once
// Runs this benchmark program again (or another program: the application itself) as a child
// that measures one thing: a measurement made in a fresh process starts from the application's
// own memory and threads, not from what earlier measurements left behind. The child prints its figures on its standard
// output; its standard error (the application's log) goes to "<data folder>.log", so the log never mixes with them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench_support {

struct ChildOutput {
    bool ok = false;  // started, and exited with status 0
    std::string output;
};

// The monotonic clock in milliseconds, for a child's own timings.
inline double monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A field of this process's /proc/self/status in kB ("VmHWM:", the peak resident set, or
// "VmRSS:", the present one); 0 when it is not there.
inline double statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr);
    return 0;
}

// Runs `program` with `args` and TVAPP_DATA_DIR set to `dataDir`, waiting for it to end.
// `justBeforeSpawn`, when given, runs right before the child starts (a clock reading).
inline ChildOutput runProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& dataDir, const std::function<void()>& justBeforeSpawn = {}) {
    ChildOutput run;
    int out[2];
    if (::pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string log = dataDir + ".log";
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::setenv("TVAPP_DATA_DIR", dataDir.c_str(), 1);
    if (justBeforeSpawn) justBeforeSpawn();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// runProgram of this program (/proc/self/exe).
inline ChildOutput runThisProgram(const std::vector<std::string>& args, const std::string& dataDir,
                                  const std::function<void()>& justBeforeSpawn = {}) {
    return runProgram(std::filesystem::read_symlink("/proc/self/exe").string(), args, dataDir, justBeforeSpawn);
}

}  // namespace bench_support
