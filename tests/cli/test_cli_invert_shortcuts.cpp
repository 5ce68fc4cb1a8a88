#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::Slurp;
using kavra::test::TempDir;

namespace {

// The benchmark's reference run, shortened: AFT with two Dpar populations, He at "Best" with
// redistribution, a passive %Ro, four boxes. Most of its paths are given up after the AFT model;
// giving them up must change nothing the run prints or stores, for either worker count.
TEST(CliInvertShortcutsTest, TheReferenceRunGivesTheSameWithAndWithoutShortcuts) {
    const std::string sample =
        (std::filesystem::path(KAVRA_SOURCE_DIR) / "bench" / "data" / "reference-sample.json").string();
    TempDir dir;
    for (const char* seed : {"7", "11"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        const std::string full = (dir.path / (std::string("full-") + seed + ".kvr")).string();
        const auto reference = RunKavra(
            {"invert", sample, "--paths", "240", "--seed", seed, "--threads", "1", "-q", "--no-shortcuts", "-o", full});
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        const auto j = nlohmann::json::parse(reference.out);
        // The comparison means something only if some paths count and the best moves on.
        EXPECT_GT(j.at("acceptable").get<int>() + j.at("good").get<int>(), 0);
        EXPECT_GT(j.at("bestScore").get<double>(), 0.05);
        for (const char* threads : {"1", "2"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            const std::string out = (dir.path / (std::string("fast-") + seed + "-" + threads + ".kvr")).string();
            const auto fast =
                RunKavra({"invert", sample, "--paths", "240", "--seed", seed, "--threads", threads, "-q", "-o", out});
            ASSERT_EQ(fast.exitCode, 0) << fast.err;
            EXPECT_EQ(fast.out, reference.out);
            EXPECT_EQ(Slurp(out), Slurp(full));
        }
    }
}

}  // namespace
