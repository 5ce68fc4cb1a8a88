#pragma once
// Runs the real console program and captures what it prints.

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kavra::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("kavra_cli_" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        const auto p = path / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `exe args...` with optional standard input; stdout and stderr go to files. `prefix` is
// shell text put before the command (limits, a time-out).
inline RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& input = {},
                            const std::string& prefix = {}) {
    TempDir io;
    std::string cmd = prefix + ShellQuote(exe);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    const auto in = io.Write("stdin", input);
    cmd += " <" + ShellQuote(in) + " >" + ShellQuote((io.path / "out").string()) + " 2>" +
           ShellQuote((io.path / "err").string());
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(io.path / "out");
    r.err = Slurp(io.path / "err");
    return r;
}

inline RunResult RunKavra(const std::vector<std::string>& args) {
    return RunProgram(KAVRA_EXE, args);
}

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Runs kavra with its memory bounded: under an address-space limit of `limitMb` (not in a
// sanitizer build, whose shadow memory alone reserves terabytes of address space), so a huge
// allocation fails instead of succeeding, and killed after `killAfterSeconds` so a hang ends
// as a failed run (exit code -1) rather than a stuck test.
inline RunResult RunKavraBounded(const std::vector<std::string>& args, int limitMb = 1024, int killAfterSeconds = 30) {
    std::string prefix;
    if (!kSanitizedBuild) prefix += "ulimit -v " + std::to_string(limitMb * 1024) + " && ";
    prefix += "exec timeout -s KILL " + std::to_string(killAfterSeconds) + " ";
    return RunProgram(KAVRA_EXE, args, {}, prefix);
}

}  // namespace kavra::test
