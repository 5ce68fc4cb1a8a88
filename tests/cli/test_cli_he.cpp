// `kavra forward` with (U-Th)/He models: the reference ages through the JSON keys, the refused
// combinations, and zoning files.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::RunResult;
using kavra::test::TempDir;
using nlohmann::json;

namespace {

// One finished run. The parsed output stays a null JSON value unless the exit code was 0, and at()
// on null throws, so tests assert the exit code before they read it.
struct Forward {
    RunResult run;
    json out;
};

// Writes the text as sample.json in the caller's directory, next to any zoning file the test has
// put there. A second call with the same directory overwrites the first sample, which is harmless
// because its run has already ended.
Forward RunSample(const TempDir& dir, const std::string& text) {
    Forward f;
    f.run = RunKavra({"forward", dir.Write("sample.json", text)});
    if (f.run.exitCode == 0) f.out = json::parse(f.run.out);
    return f;
}

// The path comes with its own outer brackets, but models is the bare inside of an array: one
// object, or several separated by commas. That is how a test runs several grains through one
// history.
std::string Sample(const std::string& path, const std::string& models) {
    return R"({"path": )" + path + R"(, "models": [)" + models + "]}";
}

// 100 Ma at -20 °C, cold enough that nearly all helium stays, so the ages expected from it without
// ejection come out just under 100.
const std::string kColdHold = "[[0, -20], [100, -20]]";

// The two ages are equal in the cases with alphaMode 0, where there is no ejection to correct for.
// They part with alphaMode 1: 83.93 uncorrected against about 99 corrected.
struct AgeCase {
    const char* name;
    std::string path;
    std::string model;
    double uncorrected;
    double corrected;
};

class HeReferenceAges : public ::testing::TestWithParam<AgeCase> {};

TEST_P(HeReferenceAges, ThroughTheJsonKeys) {
    TempDir dir;
    const auto f = RunSample(dir, Sample(GetParam().path, GetParam().model));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    const json& m = f.out.at("models").at(0);
    EXPECT_EQ(m.at("kind"), "He");
    EXPECT_TRUE(m.at("valid").get<bool>());
    EXPECT_NEAR(m.at("ageUncorrected").get<double>(), GetParam().uncorrected, 0.005);
    EXPECT_NEAR(m.at("ageCorrected").get<double>(), GetParam().corrected, 0.005);
}

// On the cold hold the ages close in on 100 as precision rises: 98.47, 99.23, 99.61. ColdBest
// leaves the key out and so also pins the default. The two ejection cases share one uncorrected
// age and differ only in alphaCorrection, which moves the corrected age from 98.99 to 99.09.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeReferenceAges,
    ::testing::Values(
        AgeCase{"ColdGood", kColdHold, R"({"kind": "He", "alphaMode": 0, "precision": 0})", 98.47, 98.47},
        AgeCase{"ColdBetter", kColdHold, R"({"kind": "He", "alphaMode": 0, "precision": 1})", 99.23, 99.23},
        AgeCase{"ColdBest", kColdHold, R"({"kind": "He", "alphaMode": 0})", 99.61, 99.61},
        AgeCase{"EjectionOrsbeck", kColdHold, R"({"kind": "He", "alphaMode": 1, "precision": 0})", 83.93, 98.99},
        AgeCase{"EjectionFarley", kColdHold, R"({"kind": "He", "alphaMode": 1, "precision": 0, "alphaCorrection": 1})",
                83.93, 99.09},
        AgeCase{"LinearCooling", "[[0, 20], [50, 120]]",
                R"({"kind": "He", "alphaMode": 0, "precision": 0, "radius": 60})", 18.37, 18.37}),
    [](const auto& info) { return std::string(info.param.name); });

// The measured age of 83.93 is the uncorrected age this same grain gives in EjectionOrsbeck, so
// the fit must be almost perfect. Had the fit used the corrected age of 98.99, the gap would be
// 15.06, or more than seven times the error of 2, and the gof would be near 0.
TEST(CliHe, EjectionCaseReportsRetentionAndFit) {
    TempDir dir;
    const auto f = RunSample(
        dir, Sample(kColdHold, R"({"kind": "He", "alphaMode": 1, "precision": 0, "age": 83.93, "error": 2})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    const json& m = f.out.at("models").at(0);
    EXPECT_NEAR(m.at("ftAll").get<double>(), 0.847, 0.0005);
    EXPECT_LT(m.at("ftU235").get<double>(), m.at("ftU238").get<double>());  // longer stopping distance
    // The fit compares uncorrected ages.
    EXPECT_GT(m.at("gof").get<double>(), 0.99);
    // With a single model the sample's score is that model's gof, so the two numbers must agree
    // exactly and not just closely.
    EXPECT_EQ(f.out.at("score"), m.at("gof"));
    // The measured age converted as the model converts its own.
    EXPECT_NEAR(m.at("measuredCorrectedAge").get<double>(), 98.99, 0.05);
    // The node count belongs to precision 0. Radii are given as fractions of the grain radius, so
    // the last one is exactly 1 at the rim, whatever the grain's size.
    EXPECT_EQ(m.at("profile").size(), 130u);
    EXPECT_EQ(m.at("profileRadius").back(), 1.0);
}

// At 250 °C up to the present the grain keeps next to no helium. Both ages must then fall to about
// 0, and each profile value must still lie between 0 and 1.
TEST(CliHe, HotGrainHasNoAgeAndAnUprightProfile) {
    TempDir dir;
    const auto f = RunSample(dir, Sample("[[0, 250], [100, 250]]", R"({"kind": "He", "precision": 0})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    const json& m = f.out.at("models").at(0);
    EXPECT_LT(m.at("ageUncorrected").get<double>(), 0.01);
    EXPECT_LT(m.at("ageCorrected").get<double>(), 0.01);
    for (const auto& v : m.at("profile")) {
        EXPECT_GE(v.get<double>(), 0.0);
        EXPECT_LE(v.get<double>(), 1.0);
    }
}

// Five models share one run because default names depend on the models before them: the second
// unnamed apatite becomes "He Apatite 2", while a name given in the sample is kept as it stands.
// Calibration 4 is "Other", the one that accepts mineral, activationEnergy and the diffusivity
// keys.
TEST(CliHe, CalibrationsMineralsAndNames) {
    TempDir dir;
    const auto f = RunSample(dir, Sample(kColdHold, R"({"kind": "He", "calibration": 3},
        {"kind": "He", "calibration": 4, "mineral": 1, "activationEnergy": 40, "diffusivityForm": 2,
         "diffusivity": 1.5, "alphaMode": 1},
        {"kind": "He", "calibration": 4, "mineral": 3, "name": "mine"},
        {"kind": "He"}, {"kind": "He"})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    const json& models = f.out.at("models");
    EXPECT_EQ(models[0].at("name"), "He Zircon");
    EXPECT_EQ(models[1].at("name"), "He Titanite");
    // Titanite under "Other" still has stopping distances, so alphaMode 1 takes effect and some
    // helium is lost by ejection.
    EXPECT_LT(models[1].at("ftAll").get<double>(), 1.0);
    EXPECT_EQ(models[2].at("name"), "mine");
    EXPECT_EQ(models[2].at("ftAll"), 1.0);  // "Other" has no stopping distances: alpha off
    EXPECT_EQ(models[3].at("name"), "He Apatite");
    EXPECT_EQ(models[4].at("name"), "He Apatite 2");
}

// Times count back from the present. The grain sits at 10 °C from 100 to 46 Ma, is at 300 °C from
// 45 to 41 Ma, and is back at 10 °C by 40 Ma. The hot spell wipes out what came before, so the
// onset has to fall at the cooling that ends it, between 35 and 41.
TEST(CliHe, PassiveModelSeesTheHistorySinceOnset) {
    TempDir dir;
    const auto f = RunSample(dir, Sample("[[0, 10], [40, 10], [41, 300], [45, 300], [46, 10], [100, 10]]",
                                         R"({"kind": "He", "precision": 0}, {"kind": "He", "passive": true})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    const json& active = f.out.at("models").at(0);
    const double onset = active.at("onsetAge").get<double>();
    EXPECT_EQ(active.at("sensitiveAge").get<double>(), onset);
    EXPECT_GT(onset, 35.0);
    EXPECT_LT(onset, 41.0);
    // Cut at the onset, the passive grain is younger than the onset.
    EXPECT_LT(f.out.at("models").at(1).at("ageUncorrected").get<double>(), onset);
}

// sample is the complete JSON text built by Sample(), not just the model, and mustMention is the
// part of the message that tells the user which key or value to change.
struct Refused {
    const char* name;
    std::string sample;
    const char* mustMention;
};

class CliHeRefused : public ::testing::TestWithParam<Refused> {};

// A refused sample prints nothing on standard output, so a script that reads the JSON can't take a
// half-finished result for a good one.
TEST_P(CliHeRefused, ExitsTwoSayingWhat) {
    TempDir dir;
    const auto f = RunSample(dir, GetParam().sample);
    EXPECT_EQ(f.run.exitCode, 2) << f.run.out;
    EXPECT_NE(f.run.err.find(GetParam().mustMention), std::string::npos) << f.run.err;
    EXPECT_TRUE(f.run.out.empty());
}

// The z.txt named in two cases isn't written by this suite, yet the expected messages concern the
// combination of keys, so that check can't wait for the file to be opened. An empty uZoning still
// counts as given. alphaOnOther asks for ejection outright and is refused, whereas the same
// mineral without alphaMode runs with alpha off in CalibrationsMineralsAndNames.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliHeRefused,
    ::testing::Values(
        Refused{"unknownKey", Sample(kColdHold, R"({"kind": "He", "uranium": 3})"), "\"uranium\""},
        Refused{"calibrationIndex", Sample(kColdHold, R"({"kind": "He", "calibration": 5})"), "\"calibration\""},
        Refused{"mineralNotOther", Sample(kColdHold, R"({"kind": "He", "mineral": 2})"), "\"Other\" calibration"},
        Refused{"energyNotOther", Sample(kColdHold, R"({"kind": "He", "calibration": 1, "activationEnergy": 30})"),
                "\"activationEnergy\""},
        Refused{"formOutOfList", Sample(kColdHold, R"({"kind": "He", "calibration": 4, "diffusivityForm": 4})"),
                "\"diffusivityForm\""},
        Refused{"alphaOnOther", Sample(kColdHold, R"({"kind": "He", "calibration": 4, "mineral": 3, "alphaMode": 2})"),
                "no alpha stopping distances"},
        Refused{"precision", Sample(kColdHold, R"({"kind": "He", "precision": 3})"), "\"precision\""},
        Refused{"notAnInteger", Sample(kColdHold, R"({"kind": "He", "alphaMode": 1.5})"), "\"alphaMode\""},
        Refused{"profileShape", Sample(kColdHold, R"({"kind": "He", "uZoning": [[0, 1], [0.5, 2]]})"), "\"uZoning\""},
        Refused{"profilePair", Sample(kColdHold, R"({"kind": "He", "thZoning": [[0, 1, 2], [1, 2]]})"),
                "thZoning\"[0]"},
        Refused{"fileWithoutZoning", Sample(kColdHold, R"({"kind": "He", "zoningFile": "z.txt"})"), "\"zoned\": true"},
        Refused{"fileAndProfiles",
                Sample(kColdHold, R"({"kind": "He", "zoned": true, "zoningFile": "z.txt", "uZoning": []})"),
                "not both"},
        Refused{"missingZoningFile", Sample(kColdHold, R"({"kind": "He", "zoned": true, "zoningFile": "none.txt"})"),
                "none.txt"},
        Refused{"damageModel", Sample(kColdHold, R"({"kind": "He", "damageModel": 3})"), "\"damageModel\""},
        Refused{"damageUnknownName",
                Sample(kColdHold, R"({"kind": "He", "damageModel": 1, "damageParameters": {"D0": 1}})"),
                "\"D0\": not a parameter of RDAAM"},
        Refused{"damageOtherModelsName",
                Sample(kColdHold, R"({"kind": "He", "damageModel": 1, "damageParameters": {"Ba": 1e-18}})"),
                "\"Ba\": a parameter of ZRDAAM, not of RDAAM"},
        Refused{"damageWithoutModel", Sample(kColdHold, R"({"kind": "He", "damageParameters": {"C0": 0.4}})"),
                "\"damageModel\" to 1"},
        Refused{"damageNotAnObject", Sample(kColdHold, R"({"kind": "He", "damageModel": 2, "damageParameters": [1]})"),
                "\"damageParameters\""},
        Refused{"damageValueNotANumber",
                Sample(kColdHold, R"({"kind": "He", "damageModel": 2, "damageParameters": {"phi": "3"}})"), "\"phi\""},
        Refused{"rmr0OutOfRange", Sample(kColdHold, R"({"kind": "He", "damageModel": 1, "rmr0": 1})"), "rmr0"},
        Refused{"damageNotPositive",
                Sample(kColdHold, R"({"kind": "He", "damageModel": 1, "damageParameters": {"D0L": 0}})"), "D0L"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliHe, DamageKineticsThroughTheKeys) {
    TempDir dir;
    // Steady cooling of 1 °C per Ma, from 120 °C to 0 °C, keeps the grain for a long time at
    // temperatures where it loses only part of its helium, so the kinetics show clearly in the
    // age.
    const std::string slow = "[[0, 0], [120, 120]]";
    // The RDAAM check case: 4 ppm U, 60 µm, rmr0 0.79, L = 8.1 µm, no ejection: 43.6 Ma within 1 %.
    const auto f = RunSample(dir, Sample(slow, R"({"kind": "He", "damageModel": 1, "rmr0": 0.79,
        "damageParameters": {"L": 8.1e-4}, "radius": 60, "uPpm": 4, "thPpm": 0, "alphaMode": 0},
        {"kind": "He", "damageModel": 1, "uPpm": 150, "thPpm": 0, "name": "rich"},
        {"kind": "He", "damageModel": 2, "uPpm": 300, "thPpm": 100},
        {"kind": "He", "uPpm": 10, "thPpm": 40})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    const json& models = f.out.at("models");
    const json& check = models.at(0);
    EXPECT_EQ(check.at("name"), "He Apatite RDAAM");
    EXPECT_EQ(check.at("damageModel"), 1);
    // L is given in centimetres: 8.1e-4 cm is the 8.1 µm of the check case. The tolerance of 0.436
    // is 1 % of 43.6.
    EXPECT_NEAR(check.at("ageUncorrected").get<double>(), 43.6, 0.436);
    EXPECT_NEAR(check.at("eU").get<double>(), 4.0, 1e-9);
    EXPECT_GT(check.at("effectiveTrackDensity").get<double>(), 0.0);
    // The damage measure depends on the model: RDAAM reports effectiveTrackDensity and ZRDAAM
    // annealedDose, each without the other's key.
    EXPECT_FALSE(check.contains("annealedDose"));
    EXPECT_GT(check.at("diffusivity20C").get<double>(), 0.0);
    // More damage traps more helium.
    const json& rich = models.at(1);
    EXPECT_EQ(rich.at("name"), "rich");
    // The rich grain has 150 ppm U against 4, or 37.5 times as much. Asking for a factor of 10
    // leaves room for the other parameters that differ between the two.
    EXPECT_GT(rich.at("effectiveTrackDensity").get<double>(), 10 * check.at("effectiveTrackDensity").get<double>());
    EXPECT_LT(rich.at("diffusivity20C").get<double>(), check.at("diffusivity20C").get<double>());
    const json& zircon = models.at(2);
    EXPECT_EQ(zircon.at("name"), "He Zircon ZRDAAM");
    // Thorium counts towards eU with the weight 0.235, so 300 ppm U and 100 ppm Th make 323.5.
    EXPECT_NEAR(zircon.at("eU").get<double>(), 300 + 0.235 * 100, 1e-7);
    EXPECT_GT(zircon.at("annealedDose").get<double>(), 1e14);
    EXPECT_FALSE(zircon.contains("effectiveTrackDensity"));
    // The fixed calibration reports as it always did.
    for (const char* key : {"damageModel", "eU", "diffusivity20C"}) EXPECT_FALSE(models.at(3).contains(key)) << key;
}

// The second grain takes its U and Th from the defaults, which the flat profiles of 10 and 40 have
// to match. If those defaults change, the profiles must follow.
TEST(CliHe, ZoningProfilesFromKeys) {
    TempDir dir;
    const auto f = RunSample(dir, Sample(kColdHold, R"({"kind": "He", "alphaMode": 0, "precision": 0, "zoned": true,
        "uZoning": [[0, 10], [1, 10]], "thZoning": [[0, 40], [1, 40]]},
        {"kind": "He", "alphaMode": 0, "precision": 0})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    // A flat profile at the uniform values gives the uniform grain's ages.
    const json& models = f.out.at("models");
    EXPECT_NEAR(models[0].at("ageUncorrected").get<double>(), models[1].at("ageUncorrected").get<double>(), 1e-4);
}

TEST(CliHe, ZoningFileImport) {
    TempDir dir;
    dir.Write("z.txt", "Depth U Th\n0 10 40\n20 10 40\n40 10 40\n60 10 40\n");
    // The closing brace is left off so that each run below can add further keys before it closes
    // the object.
    const std::string model = R"({"kind": "He", "alphaMode": 0, "precision": 0, "zoned": true, "zoningFile": "z.txt")";
    // The file's radius differs: the model keeps its own and says so.
    auto f = RunSample(dir, Sample(kColdHold, model + "}"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    EXPECT_NE(f.run.err.find("the radius in the file is 60; the model radius stays 100"), std::string::npos)
        << f.run.err;
    // The same age as the uniform ColdGood grain, since the zoning in the file is flat.
    EXPECT_NEAR(f.out.at("models")[0].at("ageUncorrected").get<double>(), 98.47, 0.005);
    // The same radius given in the sample: nothing to say.
    f = RunSample(dir, Sample(kColdHold, model + R"(, "radius": 60})"));
    ASSERT_EQ(f.run.exitCode, 0) << f.run.err;
    EXPECT_TRUE(f.run.err.empty()) << f.run.err;
}

TEST(CliHe, BadZoningFilesShowTheImportMessage) {
    TempDir dir;
    // Each text breaks one rule for the rows: a depth given twice, a depth that goes back from 30
    // to 20, and a value that isn't a number. The heading line in the third isn't the trouble, as
    // ZoningFileImport reads a file that has one.
    const char* bad[] = {"0 1 1\n0 1 1\n", "0 1 1\n30 1 1\n20 1 1\n", "depth\n0 1 1\n10 x 1\n"};
    for (const char* text : bad) {
        dir.Write("z.txt", text);
        const auto f = RunSample(
            dir, Sample(kColdHold, R"({"kind": "He", "precision": 0, "zoned": true, "zoningFile": "z.txt"})"));
        // Bad contents give 1, whereas a zoning file that can't be found gives 2, as in
        // CliHeRefused.
        EXPECT_EQ(f.run.exitCode, 1) << text;
        EXPECT_NE(f.run.err.find("Something is wrong with the text file format\n"), std::string::npos) << f.run.err;
        EXPECT_TRUE(f.run.out.empty());
    }
}

}  // namespace
