// Progress of long console runs: drawn on a terminal's stderr, never into stdout, and not at all
// when stderr is a file or with --quiet.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::ShellQuote;
using kavra::test::Slurp;
using kavra::test::TempDir;

namespace {

// Enough paths that the display is drawn at least once (it starts after the first tenth path).
const char* kSample = R"({
  "path": [[0, 20], [100, 120]],
  "models": [{"kind": "Ro", "passive": false, "ro": 0.45, "error": 0.05}],
  "constraints": [
    {"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
    {"timeMax": 60, "timeMin": 40, "tempMin": 60, "tempMax": 120, "halvings": 2}
  ],
  "inverse": {"numPaths": 400}
})";

// Runs kavra with stdout to a file and stderr on a pseudo-terminal (script(1)); returns what the
// terminal showed.
std::string RunOnTerminal(const TempDir& dir, const std::string& args, const std::string& outFile) {
    const std::string inner = ShellQuote(KAVRA_EXE) + " " + args + " >" + ShellQuote(outFile);
    const std::string log = (dir.path / "terminal.log").string();
    const std::string cmd = "script -qec " + ShellQuote(inner) + " " + ShellQuote(log) + " >/dev/null 2>&1 </dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return Slurp(log);
}

}  // namespace

TEST(CliProgressTest, ShownOnATerminalOnlyAndNeverInTheResults) {
    TempDir dir;
    const auto sample = dir.Write("s.json", kSample);
    const auto plain = RunKavra({"invert", sample, "--seed", "5"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err.find("paths tried"), std::string::npos) << "progress in a non-terminal stderr";

    const std::string out = (dir.path / "out.json").string();
    const std::string shown = RunOnTerminal(dir, "invert " + ShellQuote(sample) + " --seed 5", out);
    EXPECT_NE(shown.find("paths tried"), std::string::npos) << shown;
    EXPECT_NE(shown.find("paths/s, time left"), std::string::npos) << shown;
    // The JSON is what a run without a terminal prints, byte for byte.
    EXPECT_EQ(Slurp(out), plain.out);

    const std::string quiet = RunOnTerminal(dir, "invert " + ShellQuote(sample) + " --seed 5 --quiet", out);
    EXPECT_EQ(quiet.find("paths tried"), std::string::npos) << quiet;
    EXPECT_EQ(Slurp(out), plain.out);
}
