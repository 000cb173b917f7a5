#pragma once

// Runs the built program as a user would: in a folder of its own, in a session of its own
// (so no form can draw on the terminal of whoever runs the tests), with the given bytes as
// standard input, and gives back its exit status and what it wrote to standard output and
// standard error.

#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

// Whether the program is built with a sanitizer, whose memory is no measure of its own (and
// which cannot run under a small limit on memory): g++ and clang say so in their own ways.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RK_SANITIZED 1
#endif
#endif
#ifndef RK_SANITIZED
#define RK_SANITIZED 0
#endif

namespace test_support {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    long peak_kib = 0;  // the program's peak resident memory
};

struct RunOptions {
    std::string input;
    // Folders put before PATH (a stand-in lp, say).
    std::string path_prefix;
    // The file-size limit in bytes, -1 for none. SIGXFSZ keeps its default action: the
    // program must not die of it.
    long file_size_limit = -1;
    // Run as the user nobody (root bypasses file permissions).
    bool as_nobody = false;
    // NAME=value pairs added to the environment.
    std::vector<std::string> environment;
    // Run on one processor only, where the program translates without helper threads.
    bool one_cpu = false;
};

#ifdef RK_FAULT_PRELOAD
// The environment that preloads the fault library (see fault_preload.cpp) with the faults.
inline std::vector<std::string> with_faults(std::vector<std::string> faults) {
    faults.push_back(std::string("LD_PRELOAD=") + RK_FAULT_PRELOAD);
    // A program built with the address sanitizer wants its runtime first; the fault library
    // goes before it all the same.
    faults.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1");
    return faults;
}
#endif

inline RunResult run_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args, const RunOptions& options) {
    std::string input_path = dir + "/.stdin";
    write_file(input_path, options.input);
    std::string output_path = dir + "/.stdout";
    std::string error_path = dir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setsid();
        if (!freopen(input_path.c_str(), "rb", stdin) ||
            !freopen(output_path.c_str(), "wb", stdout) ||
            !freopen(error_path.c_str(), "wb", stderr)) {
            _exit(127);
        }
        if (!options.path_prefix.empty()) {
            std::string path = options.path_prefix + ":" + (getenv("PATH") ? getenv("PATH") : "");
            setenv("PATH", path.c_str(), 1);
        }
        for (const std::string& pair : options.environment) putenv(strdup(pair.c_str()));
        if (options.one_cpu) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(124);
        }
        signal(SIGXFSZ, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (options.file_size_limit >= 0) {
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.as_nobody) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
            if (access(program.c_str(), X_OK) != 0) _exit(125);
        }
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    RunResult run;
    run.peak_kib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_file(output_path);
    run.err = read_file(error_path);
    unlink(input_path.c_str());
    unlink(output_path.c_str());
    unlink(error_path.c_str());
    return run;
}

#ifdef RK_PROGRAM
// Runs the built rk in dir with the arguments; standard input is the given bytes.
inline RunResult run_rk(const std::string& dir, const std::vector<std::string>& args,
                        const std::string& input = "", const std::string& path_prefix = "",
                        long file_size_limit = -1, bool as_nobody = false) {
    RunOptions options;
    options.input = input;
    options.path_prefix = path_prefix;
    options.file_size_limit = file_size_limit;
    options.as_nobody = as_nobody;
    return run_program(RK_PROGRAM, dir, args, options);
}
#endif

// Runs a bash script in dir with $RK naming the program; standard error is kept apart.
inline RunResult run_script(const std::string& program, const std::string& dir,
                            const std::string& script, const RunOptions& options = {}) {
    RunOptions with_rk = options;
    with_rk.environment.push_back("RK=" + program);
    return run_program("/bin/bash", dir, {"-c", script}, with_rk);
}

}  // namespace test_support
