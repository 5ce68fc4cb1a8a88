/*
 * Runs the kavra program's invert command, which draws random thermal histories through constraint
 * boxes, and checks the JSON result, the messages and the exit code. Most runs fix the seed,
 * because the central promise is that output depends on the sample, the options and the seed but
 * not on the number of worker threads. Other cases cover how a run ends, the shape of the
 * envelopes and the input that is refused. Status and exit code are separate: status 2 can come
 * with exit code 0, 1 or 2, depending on why the run stopped.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::TempDir;

namespace {

// The boxes run from the present back in time, and the first pins the present day at time 0. The
// expected numbers below follow from this text: 120 paths tried, and the 2 and 3 halvings that set
// how many points a path has. Change them together.
const char* kSample = R"({
  "path": [[0, 20], [100, 120]],
  "models": [{"kind": "Ro", "passive": false, "ro": 0.45, "error": 0.05}],
  "constraints": [
    {"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
    {"timeMax": 60, "timeMin": 40, "tempMin": 60, "tempMax": 120, "halvings": 2},
    {"timeMax": 120, "timeMin": 100, "tempMin": 5, "tempMax": 30, "halvings": 3, "randomizer": 2,
     "segmentType": 0, "imposeMaxRate": true, "maxRate": 8}
  ],
  "inverse": {"numPaths": 120, "subsegmentSpacing": 0}
})";

// The first two runs leave the worker count to the program, the next two set it to 1 and 2. Whole
// outputs are compared as text, so anything that varies from run to run, such as a time taken or
// the thread count, must stay out of the JSON.
TEST(CliInvertTest, ASeededRunIsReproducibleForEveryWorkerCount) {
    TempDir dir;
    const auto file = dir.Write("s.json", kSample);
    const auto a = RunKavra({"invert", file, "--seed", "7"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const auto b = RunKavra({"invert", file, "--seed", "7"});
    EXPECT_EQ(a.out, b.out);
    const auto one = RunKavra({"invert", file, "--seed", "7", "--threads", "1"});
    const auto two = RunKavra({"invert", file, "--seed", "7", "--threads", "2"});
    EXPECT_EQ(a.out, one.out);
    EXPECT_EQ(one.out, two.out);
    const auto other = RunKavra({"invert", file, "--seed", "8"});
    EXPECT_NE(a.out, other.out);

    const auto j = nlohmann::json::parse(a.out);
    // Status 1 means the run reached its ending condition, here the 120 paths of numPaths.
    EXPECT_EQ(j.at("status"), 1);
    EXPECT_EQ(j.at("seed"), 7);
    EXPECT_EQ(j.at("pathsTried"), 120);
    EXPECT_LE(j.at("good").get<int>() + j.at("acceptable").get<int>(), 120);
    EXPECT_GT(j.at("good").get<int>(), 0);
    EXPECT_GT(j.at("bestScore").get<double>(), 0.5);
    // One point for the present day, then each later box adds two to the power of its halvings: 4
    // for 2 halvings and 8 for 3, which makes 13 points.
    ASSERT_EQ(j.at("bestPath").size(), 1u + 4 + 8);
    EXPECT_EQ(j.at("bestPath").at(0).at(0), 0.0);
    const auto& good = j.at("envelopes").at("good");
    // Each envelope sample is a triple of time, highest temperature and lowest temperature, so the
    // second value may not be below the third.
    ASSERT_EQ(good.size(), 200u);
    for (const auto& p : good) {
        ASSERT_EQ(p.size(), 3u);
        EXPECT_GE(p.at(1).get<double>(), p.at(2).get<double>());
    }
    // The model shows the best fit.
    EXPECT_EQ(static_cast<float>(j.at("models").at(0).at("gof").get<double>()),
              static_cast<float>(j.at("bestScore").get<double>()));
}

TEST(CliInvertTest, DamageKineticsRunTheSameForEveryWorkerCount) {
    // An apatite He age under RDAAM and under the fixed calibration: the workers calculate with
    // the kinetics (other fits), and every worker count finds the same.
    auto sample = [](int kinetics) {
        // The kinetics number is the only difference between the two samples: 1 selects RDAAM and
        // 0 the fixed calibration.
        return std::string(R"({"path": [[0, 20], [100, 120]],
          "models": [{"kind": "He", "precision": 0, "uPpm": 60, "thPpm": 20, "age": 40, "error": 4,
                      "damageModel": )") +
               std::to_string(kinetics) + R"(}],
          "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
                          {"timeMax": 100, "timeMin": 80, "tempMin": 60, "tempMax": 140, "halvings": 1}],
          "inverse": {"numPaths": 30, "subsegmentSpacing": 0}})";
    };
    TempDir dir;
    const auto rdaam = dir.Write("rdaam.json", sample(1));
    // One worker against two under RDAAM: state shared between workers in the damage calculation
    // would show up as a difference in the text.
    const auto one = RunKavra({"invert", rdaam, "--seed", "5", "--threads", "1"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const auto two = RunKavra({"invert", rdaam, "--seed", "5", "--threads", "2"});
    EXPECT_EQ(one.out, two.out);
    const auto fixed = RunKavra({"invert", dir.Write("fixed.json", sample(0)), "--seed", "5", "--threads", "2"});
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    const auto a = nlohmann::json::parse(one.out);
    const auto b = nlohmann::json::parse(fixed.out);
    // Sample and seed are otherwise the same, so equal best scores would mean that the workers had
    // ignored damageModel.
    EXPECT_NE(a.at("bestScore"), b.at("bestScore"));
    EXPECT_EQ(a.at("models").at(0).at("damageModel"), 1);
    EXPECT_EQ(static_cast<float>(a.at("models").at(0).at("gof").get<double>()),
              static_cast<float>(a.at("bestScore").get<double>()));
}

// With --ending good, --paths counts good paths and not paths tried. The run has to stop at
// exactly 5 even though two workers are calculating, so a path finished after the fifth good one
// must not be counted.
TEST(CliInvertTest, EndingOptionsOverrideTheSample) {
    TempDir dir;
    const auto file = dir.Write("s.json", kSample);
    const auto r = RunKavra({"invert", file, "--seed", "3", "--ending", "good", "--paths", "5", "--threads", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("status"), 1);
    EXPECT_EQ(j.at("endingCondition"), 1);
    EXPECT_EQ(j.at("good"), 5);
    EXPECT_GE(j.at("pathsTried").get<int>(), 5);
}

// The second box can't be reached: from at most 22 °C at time 0 to at least 120 °C takes 98
// degrees within 10 Ma, or 9.8 per Ma against an allowed 1.
TEST(CliInvertTest, ConstraintsThatAllowNoPath) {
    TempDir dir;
    const auto file = dir.Write("s.json", R"({"path": [[0, 20], [10, 30]],
      "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
                      {"timeMax": 10, "timeMin": 9, "tempMin": 120, "tempMax": 125, "imposeMaxRate": true,
                       "maxRate": 1}],
      "inverse": {"numPaths": 10}})");
    const auto r = RunKavra({"invert", file, "--seed", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Your constraints make it impossible to generate random path."), std::string::npos) << r.err;
    // Unlike a refused sample, this run still prints its JSON, with status 2 and no paths tried,
    // so the output is parsed in spite of exit code 2.
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("status"), 2);
    EXPECT_EQ(j.at("pathsTried"), 0);
}

// The %Ro model has no measured value, so no path can become acceptable and a run that waits for 3
// acceptable ones would never end. The program warns and then gives up at a limit, 3000 for the 3
// paths wanted.
TEST(CliInvertTest, WarnsOfModelsThatFitNothingAndLimitsEndlessRuns) {
    TempDir dir;
    const auto file = dir.Write("s.json", R"({"path": [[0, 20], [10, 30]],
      "models": [{"kind": "Ro", "passive": false}],
      "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
                      {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80}]})");
    const auto r = RunKavra({"invert", file, "--seed", "1", "--ending", "acceptable", "--paths", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("warning: The model \"%Ro\" has no measured value"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3000 paths"), std::string::npos) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("status"), 2);
    EXPECT_EQ(j.at("pathsTried"), 3000);
    EXPECT_EQ(j.at("acceptable"), 0);

    // An explicit --max-tried takes the place of the built-in limit, and stopping there also
    // counts as not having reached the goal, hence exit code 1.
    const auto limited = RunKavra({"invert", file, "--seed", "1", "--ending", "good", "--max-tried", "25"});
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(limited.out).at("pathsTried"), 25);
}

// Terminate at a fixed point (as the N-th path is drawn): every path drawn is recorded, the same
// for every worker count, and the run ends as terminated without a problem.
TEST(CliInvertTest, ATerminatedRunRecordsEveryPathDrawn) {
    TempDir dir;
    const auto file = dir.Write("s.json", kSample);
    // The goal of 5000 is far above 37, so the run can't end by itself before the termination
    // takes hold.
    const auto one = RunKavra({"invert", file, "--seed", "3", "--paths", "5000", "--terminate-after", "37"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const auto three =
        RunKavra({"invert", file, "--seed", "3", "--paths", "5000", "--terminate-after", "37", "--threads", "3"});
    EXPECT_EQ(one.out, three.out);
    const auto j = nlohmann::json::parse(one.out);
    // Status 2 tells that the goal wasn't reached, but the exit code is 0, because ending a run on
    // request is no error.
    EXPECT_EQ(j.at("status"), 2);
    EXPECT_EQ(j.at("pathsTried"), 37);
    // A negative count is refused as a usage error and not read as "no limit".
    EXPECT_EQ(RunKavra({"invert", file, "--terminate-after", "-1"}).exitCode, 2);
}

// Boxes that let the oldest point move: the acceptable paths may all end younger than the good
// ones, and their envelope still has its 200 samples at k·tMax/199.
TEST(CliInvertTest, EnvelopesAlwaysHaveTwoHundredSamples) {
    TempDir dir;
    const auto file = dir.Write("s.json", R"({
      "path": [[0, 20], [100, 120]],
      "models": [{"kind": "Ro", "passive": false, "ro": 0.7, "error": 0.3}],
      "constraints": [
        {"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
        {"timeMax": 60, "timeMin": 40, "tempMin": 40, "tempMax": 90, "segmentType": 1, "halvings": 1},
        {"timeMax": 120, "timeMin": 110, "tempMin": 90, "tempMax": 140, "segmentType": 1, "halvings": 1}],
      "inverse": {"numPaths": 60}})");
    // Which set reaches further back depends on the paths drawn, so several seeds are tried to
    // meet different situations.
    for (const char* seed : {"21", "22", "23", "24", "25"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        const auto r = RunKavra({"invert", file, "--seed", seed});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        // Both sets share one time axis, so its end is the largest time found in either. Taking it
        // from one set alone would fail whenever that set ends younger than the other.
        double tMax = 0.0;
        for (const char* set : {"acceptable", "good"})
            for (const auto& e : j.at("envelopes").at(set)) tMax = std::max(tMax, e.at(0).get<double>());
        for (const char* set : {"acceptable", "good"}) {
            const auto& env = j.at("envelopes").at(set);
            // A set that no path fell into has no envelope at all, which is allowed; otherwise it
            // must have the full 200 samples.
            if (env.empty()) continue;
            ASSERT_EQ(env.size(), 200u) << set;
            // Times are compared exactly, so the expression has to multiply before it divides, as
            // k * tMax / 199. The last sample must be tMax itself, free of any rounding from that
            // formula.
            for (std::size_t k = 0; k < env.size(); ++k)
                EXPECT_EQ(env[k].at(0).get<double>(), k == 199 ? tMax : static_cast<double>(k) * tMax / 199)
                    << set << k;
        }
    }
}

// extraArgs go on the command line after the file, and each text in mentions has to appear
// somewhere in the error stream, in any order.
struct BadInvert {
    const char* name;
    const char* constraints;  // JSON text of "constraints" and anything after it
    std::vector<std::string> extraArgs;
    std::vector<std::string> mentions;
};

class CliInvertBadInput : public ::testing::TestWithParam<BadInvert> {};

TEST_P(CliInvertBadInput, ExitsTwoNamingTheConstraintAndValue) {
    TempDir dir;
    // The case's text goes in just before the closing brace, so it can end its constraints array
    // and carry on with an "inverse" object, as numPathsZero does, or leave constraints out
    // altogether.
    const std::string text = std::string(R"({"path": [[0, 20], [10, 30]], )") + GetParam().constraints + "}";
    const auto file = dir.Write("s.json", text);
    std::vector<std::string> args{"invert", file};
    args.insert(args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
    const auto r = RunKavra(args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_TRUE(r.out.empty()) << r.out;
    for (const auto& m : GetParam().mentions) EXPECT_NE(r.err.find(m), std::string::npos) << m << " in " << r.err;
}

// This has to be a macro: the compiler joins neighbouring string literals into one, which it can't
// do with a variable. It fills index 0 of the array, so the box under test is reported as
// constraints[1].
#define PRESENT R"({"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22})"

// Several cases sit right at a limit that valid samples here approach: randomizer 2 is accepted
// and 3 refused, segment type 0 is accepted and -1 refused. The endingCondition and endingOption
// cases have no constraints either, yet their own mistake must be named. onlyThePresent shows what
// is reported when nothing else is wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliInvertBadInput,
    ::testing::Values(
        BadInvert{"halvings",
                  R"("constraints": [)" PRESENT
                  R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80, "halvings": 6}])",
                  {},
                  {"constraints[1]", "\"halvings\"", "6"}},
        BadInvert{"randomizer",
                  R"("constraints": [)" PRESENT
                  R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80, "randomizer": 3}])",
                  {},
                  {"constraints[1]", "randomizer 3"}},
        BadInvert{"segmentType",
                  R"("constraints": [)" PRESENT
                  R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80, "segmentType": -1}])",
                  {},
                  {"constraints[1]", "segment type -1"}},
        BadInvert{"presentDayNotAtZero",
                  R"("constraints": [{"timeMax": 5, "timeMin": 0, "tempMin": 18, "tempMax": 22}])",
                  {},
                  {"constraints[0]", "time 0", "5 Ma"}},
        BadInvert{"negativeTime",
                  R"("constraints": [)" PRESENT R"(, {"timeMax": 50, "timeMin": -4, "tempMin": 60, "tempMax": 80}])",
                  {},
                  {"constraints[1]", "\"timeMin\"", "-4"}},
        BadInvert{"zeroRate",
                  R"("constraints": [)" PRESENT
                  R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80, "imposeMaxRate": true,
                     "maxRate": 0}])",
                  {},
                  {"constraints[1]", "\"maxRate\""}},
        BadInvert{"missingBound",
                  R"("constraints": [)" PRESENT R"(, {"timeMax": 50, "tempMin": 60, "tempMax": 80}])",
                  {},
                  {"constraints[1]", "\"timeMin\""}},
        BadInvert{"unknownKey",
                  R"("constraints": [)" PRESENT
                  R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80, "colour": 1}])",
                  {},
                  {"constraints[1]", "\"colour\""}},
        BadInvert{
            "numPathsZero", R"("constraints": [)" PRESENT R"(], "inverse": {"numPaths": 0})", {}, {"numPaths", "0"}},
        BadInvert{"endingCondition", R"("inverse": {"endingCondition": 4})", {}, {"endingCondition", "4"}},
        BadInvert{"pathsOption",
                  R"("constraints": [)" PRESENT R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80}])",
                  {"--paths", "0"},
                  {"--paths", "0"}},
        BadInvert{"threadsOption",
                  R"("constraints": [)" PRESENT R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80}])",
                  {"--threads", "0"},
                  {"--threads"}},
        BadInvert{"endingOption", R"("inverse": {})", {"--ending", "soon"}, {"--ending"}},
        BadInvert{"onlyThePresent", R"("inverse": {})", {}, {"at least one constraint besides the present-day box"}},
        BadInvert{"outputNotADocument",
                  R"("constraints": [)" PRESENT R"(, {"timeMax": 50, "timeMin": 40, "tempMin": 60, "tempMax": 80}])",
                  {"-o", "out.txt"},
                  {"out.txt", "written as a .kvr file"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
