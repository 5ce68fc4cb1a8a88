/*
 * Runs the kavra program's forward command on small inputs and judges it from outside, by exit
 * code, standard output and error stream. A TempDir holds the files of a test, and Write returns
 * the path that goes on the command line. The cases fix three outcomes: 0 with a JSON result, 2
 * for a refused sample, file name or command line, and 1 for a path file with unusable text.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::TempDir;

namespace {

TEST(CliForwardTest, PathOnlySampleScoresOne) {
    TempDir dir;
    const auto file = dir.Write("s.json", R"({"path": [[0, 20], [100, 120]]})");
    const auto r = RunKavra({"forward", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("score"), 1.0);
    EXPECT_TRUE(j.at("models").is_array());
    EXPECT_TRUE(j.at("models").empty());
}

// GoogleTest makes name part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in the suite.
struct BadSample {
    const char* name;
    const char* text;
    const char* mustMention;
};

class CliForwardBadInput : public ::testing::TestWithParam<BadSample> {};

TEST_P(CliForwardBadInput, ExitsTwoNamingTheProblem) {
    TempDir dir;
    const auto file = dir.Write("bad.json", GetParam().text);
    const auto r = RunKavra({"forward", file});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find(GetParam().mustMention), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// The first two texts are ordinary literals, so \n is a real line break: the comma missing from
// [100 120] is on the third line, hence bad.json:3:. Indices in messages count from 0, so path[1]
// is the pair [10, "hot"].
INSTANTIATE_TEST_SUITE_P(
    Cases, CliForwardBadInput,
    ::testing::Values(BadSample{"syntax", "{\n  \"path\": [[0, 20],\n  [100 120]]\n}", "bad.json:3:"},
                      BadSample{"truncated", "{\"path\": [[0, 20]", "bad.json:1:"},
                      BadSample{"unknownKey", R"({"path": [[0, 20], [10, 30]], "colour": 1})", "\"colour\""},
                      BadSample{"unknownSampleKey", R"({"path": [[0, 20], [10, 30]], "sample": {"x": 1}})", "\"x\""},
                      BadSample{"emptyPath", R"({"path": []})", "empty"},
                      BadSample{"notAtZero", R"({"path": [[5, 20], [10, 30]]})", "time 0"},
                      BadSample{"descending", R"({"path": [[0, 20], [10, 30], [5, 40]]})", "must not decrease"},
                      BadSample{"notANumber", R"({"path": [[0, 20], [10, "hot"]]})", "path[1] temperature"},
                      BadSample{"unknownModelKind", R"({"path": [[0, 20], [10, 30]], "models": [{"kind": "Zr"}]})",
                                "\"Zr\""},
                      BadSample{"notAnObject", "[1, 2]", "object"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliForwardTest, MissingFileAndUsageErrorsExitTwo) {
    TempDir dir;
    auto r = RunKavra({"forward", (dir.path / "nope.json").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nope.json"), std::string::npos);
    r = RunKavra({"frobnicate"});
    EXPECT_EQ(r.exitCode, 2);
    r = RunKavra({});
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace

namespace {

TEST(CliForwardTest, PathFileIsImportedAndThinned) {
    TempDir dir;
    std::string history;
    // Gives 21 lines, from "100 120" down to "0 20", so the import has to accept times in falling
    // order. The points lie on one straight line.
    for (int t = 100; t >= 0; t -= 5) history += std::to_string(t) + " " + std::to_string(20 + t) + "\n";
    dir.Write("h.txt", history);
    const auto file = dir.Write("s.json", R"({"pathFile": "h.txt"})");
    const auto r = RunKavra({"forward", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out).at("score"), 1.0);
}

TEST(CliForwardTest, PathFileImportMessages) {
    TempDir dir;
    dir.Write("h.txt", "100 20\n0.5 10\n");
    auto r = RunKavra({"forward", dir.Write("s.json", R"({"pathFile": "h.txt"})")});
    // The whole error text is compared here, so one more word on that stream fails the test; the
    // missing file below is matched only in part.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Something is wrong with the text file format\n");
    r = RunKavra({"forward", dir.Write("s2.json", R"({"pathFile": "missing.txt"})")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("missing.txt: No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
