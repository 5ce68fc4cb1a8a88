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

// Runs `exe args...` with optional standard input; stdout and stderr go to files.
inline RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                            const std::string& input = {}) {
    TempDir io;
    std::string cmd = ShellQuote(exe);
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

}  // namespace kavra::test
