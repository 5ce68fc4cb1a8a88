/*
 * Runs the console program's forward command on sample descriptions holding one AFT model, then
 * checks its exit code, standard output and standard error. The input is either the example from
 * the source tree or JSON written into a TempDir, next to the text files it names. Exit code 0
 * comes with JSON results, 1 means the content of a data file was rejected, and 2 means the
 * description was refused or a file could not be opened. The first test checks ranges and
 * relations between results, and the last one pins exact figures. The tests share only constant
 * inputs, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::TempDir;
using nlohmann::json;

namespace {

// The path comes from a build-time macro, so finding the example doesn't rely on where the test is
// started. AftJsonInputsTest reads the same example, so an edit to it affects both tests.
const std::filesystem::path kExample = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples" / "apatite-sample.json";

std::string Lengths() {
    return "Length\tAngle\tDpar\n14.1\t30\t1.8\n13.2\t60\t1.9\n12.5\t75\t2.0\n15.0\t20\t1.7\n";
}

// `kinetic` replaces only the last column heading; the grain values stay as they are. Changing the
// heading is enough to provoke the mismatch with length data read under Dpar.
std::string Ages(const char* kinetic = "Dpar") {
    return std::string("Zeta: Traditional\nzeta\tsz\trhoD\tNd\n350\t8\t1.2e6\t4500\nNs\tNi\t") + kinetic +
           "\n30\t90\t1.8\n25\t80\t1.9\n";
}

TEST(CliAftTest, ExampleSampleGivesSensibleResultsWithFits) {
    const auto r = RunKavra({"forward", kExample.string()});
    // An assertion rather than an expectation: after a failed run there may be no JSON, and
    // json::parse would throw and hide the message in r.err.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json j = json::parse(r.out);
    ASSERT_EQ(j.at("models").size(), 1u);
    const json& m = j.at("models")[0];
    EXPECT_EQ(m.at("kind"), "AFT");
    EXPECT_EQ(m.at("name"), "AFT");
    EXPECT_EQ(m.at("passive"), false);
    // With a single model in the sample, the overall score has to equal that model's own fit.
    EXPECT_EQ(j.at("score").get<double>(), m.at("gof").get<double>());
    EXPECT_GT(m.at("gof").get<double>(), 0.05);  // an acceptable fit
    EXPECT_GT(m.at("resampledPoints").get<int>(), 100);

    const json& pops = m.at("populations");
    ASSERT_EQ(pops.size(), 2u);
    int tracks = 0, grains = 0;
    // Both start at the neutral end of their range: fits can't exceed 1.0, so the running minimum
    // can begin there, and ages are above 0.
    double oldest = 0.0, lowestFit = 1.0;
    for (std::size_t k = 0; k < pops.size(); ++k) {
        const json& p = pops[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(p.at("index"), static_cast<int>(k));
        const double age = p.at("ftAge");
        EXPECT_GT(age, 50.0);
        EXPECT_LT(age, 110.0);
        EXPECT_GE(p.at("oldestTrackAge").get<double>(), age * 0.9);
        EXPECT_GT(p.at("meanLength").get<double>(), 11.0);
        EXPECT_LT(p.at("meanLength").get<double>(), 15.0);
        EXPECT_GT(p.at("lengthSd").get<double>(), 1.0);
        EXPECT_LT(p.at("lengthSd").get<double>(), 3.0);
        // Both curves have 81 points, so index 80 is the last one, where the cumulative curve must
        // have reached 1.
        ASSERT_EQ(p.at("lengthPdf").size(), 81u);
        ASSERT_EQ(p.at("lengthCdf").size(), 81u);
        EXPECT_NEAR(p.at("lengthCdf")[80].get<double>(), 1.0, 1e-12);
        for (const char* fit : {"lengthGOF", "ageGOF"}) {
            EXPECT_GE(p.at(fit).get<double>(), 0.0);
            EXPECT_LE(p.at(fit).get<double>(), 1.0);
            lowestFit = std::min(lowestFit, p.at(fit).get<double>());
        }
        const json& meas = p.at("measured");
        tracks += meas.at("tracks").get<int>();
        grains += meas.at("grains").get<int>();
        const double pooled = meas.at("pooledAge");
        EXPECT_GT(pooled, 50.0);
        EXPECT_LT(pooled, 110.0);
        EXPECT_GT(meas.at("pooledAgePlus").get<double>(), 0.0);
        EXPECT_TRUE(meas.at("passesChiSquare").get<bool>());
        EXPECT_GT(meas.at("meanLength").get<double>(), 11.0);
        // The model's age within a few standard errors of the pooled age.
        EXPECT_LT(std::fabs(age - pooled), 4.0 * meas.at("pooledAgePlus").get<double>());
        oldest = std::max(oldest, p.at("oldestTrackAge").get<double>());
    }
    // Totals over both populations, so a track or grain that is dropped or counted twice shows up
    // here.
    EXPECT_EQ(tracks, 200);
    EXPECT_EQ(grains, 22);
    // The model's fit is the worst of four values: length and age fit for each of two populations.
    // One poor fit therefore can't be averaged away.
    EXPECT_DOUBLE_EQ(m.at("gof").get<double>(), lowestFit);
    EXPECT_DOUBLE_EQ(m.at("sensitiveAge").get<double>(), oldest);
    // The more resistant population keeps older tracks.
    EXPECT_GT(pops[1].at("ftAge").get<double>(), pops[0].at("ftAge").get<double>());
    EXPECT_GT(pops[1].at("kpar").get<double>(), pops[0].at("kpar").get<double>());
}

TEST(CliAftTest, ImportMessagesGoToStandardErrorAsWorded) {
    TempDir dir;
    dir.Write("nohead.txt", "14.1\t30\t1.8\n");
    dir.Write("lengths.txt", Lengths());
    dir.Write("cl.txt", "Length\tAngle\tCl (apfu)\n14.1\t30\t0.1\n");
    dir.Write("ages.txt", Ages());
    dir.Write("ages-cl.txt", Ages("Cl (apfu)"));
    struct Case {
        const char* model;
        int exitCode;
        const char* err;
    };
    // The messages are compared whole, line ends included, so one extra warning fails the case.
    // The notice about changing the kinetic parameter isn't an error in itself: alone it goes with
    // exit code 0, and only the mismatch after it gives 1.
    const Case cases[] = {
        {R"({"kind": "AFT", "lengthFile": "nohead.txt"})", 1,
         "Problem with file: no header row found in first 20 lines.\n"},
        {R"({"kind": "AFT", "lengthFile": "lengths.txt", "ageFile": "ages-cl.txt"})", 1,
         "Kinetic parameter must match that for length data already entered\n"},
        // Lengths are read before ages: the length file sets the kinetic parameter the ages must match.
        {R"({"kind": "AFT", "ageFile": "ages.txt", "lengthFile": "cl.txt"})", 1,
         "Model kinetic parameter being changed to Cl (apfu) to match input\n"
         "Kinetic parameter must match that for length data already entered\n"},
        {R"({"kind": "AFT", "lengthFile": "cl.txt"})", 0,
         "Model kinetic parameter being changed to Cl (apfu) to match input\n"},
        {R"({"kind": "AFT", "lengthFile": "lengths.txt", "ageFile": "ages.txt"})", 0, ""},
    };
    for (const Case& c : cases) {
        // Each case overwrites s.json. The data files are named without a directory and RunKavra
        // doesn't change the working directory, so they must be looked up beside the sample file.
        const auto file =
            dir.Write("s.json", std::string(R"({"path": [[0, 20], [100, 120]], "models": [)") + c.model + "]}");
        const auto r = RunKavra({"forward", file});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.model << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.model;
        EXPECT_EQ(r.out.empty(), c.exitCode != 0) << c.model;
    }
}

TEST(CliAftTest, FileThatCannotBeOpenedIsAUsageError) {
    TempDir dir;
    const auto file = dir.Write(
        "s.json", R"({"path": [[0, 20], [100, 120]], "models": [{"kind": "AFT", "lengthFile": "gone.txt"}]})");
    const auto r = RunKavra({"forward", file});
    // An unopenable file gives 2, unlike nohead.txt above, which opens but has unusable content
    // and gives 1.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("gone.txt"), std::string::npos) << r.err;
}

TEST(CliAftTest, RefusedAndInvalidKeysExitTwoSayingWhy) {
    TempDir dir;
    struct Case {
        const char* model;
        const char* mustMention;
    };
    // Key names are expected with their quotation marks, so "angle" must appear as a quoted key
    // and not merely as a word in the text. The other fragments fix only part of the wording,
    // leaving the rest of the message free to change.
    const Case cases[] = {
        {R"({"kind": "AFT", "kparKind": -1})", "refused"},
        {R"({"kind": "AFT", "populations": [{"modelled": false}]})", "only modelled population"},
        {R"({"kind": "AFT", "populations": [{}, {}, {"modelled": true}]})", "refused"},
        {R"({"kind": "AFT", "annealingModel": 1, "caxisProjection": true})", "c-axis"},
        {R"({"kind": "AFT", "annealingModel": 7})", "annealingModel"},
        {R"({"kind": "AFT", "dividers": [2.0, 1.5]})", "ascending"},
        {R"({"kind": "AFT", "colour": 1})", "\"colour\""},
        {R"({"kind": "AFT", "lengths": [{"length": 14}]})", "\"angle\""},
        {R"({"kind": "AFT", "ages": [{"ns": 3, "area": 1e-4}]})", "\"ni\""},
        {R"({"kind": "AFT", "annealingModel": 1, "kparKind": -1, "lengths": [{"length": 14, "angle": 3, "kpar": 2}]})",
         "no kinetic parameter"},
    };
    for (const Case& c : cases) {
        const auto file =
            dir.Write("s.json", std::string(R"({"path": [[0, 20], [100, 120]], "models": [)") + c.model + "]}");
        const auto r = RunKavra({"forward", file});
        EXPECT_EQ(r.exitCode, 2) << c.model;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.model << "\n" << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CliAftTest, DataGivenInTheSampleAreTakenAtFullPrecision) {
    TempDir dir;
    // The counts make the expected error easy to follow: 1/50 + 1/100 + 1/2000 gives 0.02 + 0.01 +
    // 0.0005, and (10/350) squared adds about 0.0008. The square root is about 0.177, so two
    // standard errors are about 35% of the pooled age.
    const auto file = dir.Write("s.json", R"({"path": [[0, 20], [100, 120]], "models": [{"kind": "AFT",
        "caxisProjection": true, "lengthGOFMethod": 0, "uncertaintyMode": 1,
        "zeta": 350, "sigmaZeta": 10, "rhoD": 1e6, "nd": 2000,
        "lengths": [{"length": 14.123456789, "angle": 0, "kpar": 2.0}, {"length": 13.0, "angle": 0, "lo": 16.5, "kpar": 2.0}],
        "ages": [{"ns": 50, "ni": 100, "kpar": 2.0}],
        "populations": [{"kpar": 2.0, "l0": 16.51}]}]})");
    const auto r = RunKavra({"forward", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json p = json::parse(r.out).at("models")[0].at("populations")[0];
    // Tracks along the c-axis keep their length: the mean of the two, unrounded.
    EXPECT_DOUBLE_EQ(p.at("measured").at("meanLength").get<double>(), (14.123456789 + 13.0) / 2.0);
    // The Part's projected example: Dpar 2.0, Lo 16.51 µm on the cooling path.
    EXPECT_NEAR(p.at("ftAge").get<double>(), 77.18, 0.005);
    // The tolerance is half a unit in the last digit given, so the result must round to 14.273.
    EXPECT_NEAR(p.at("meanLength").get<double>(), 14.273, 0.0005);
    EXPECT_NEAR(p.at("lengthSd").get<double>(), 1.400, 0.0005);
    // Compared exactly: the given l0 must come back unchanged, without rounding.
    EXPECT_EQ(p.at("l0"), 16.51);
    // "2 SE": the stored error is twice the standard error.
    EXPECT_NEAR(p.at("measured").at("pooledAgePlus").get<double>(),
                2.0 * p.at("measured").at("pooledAge").get<double>() *
                    std::sqrt(0.02 + 0.01 + 0.0005 + std::pow(10.0 / 350.0, 2)),
                1e-9);
}

}  // namespace
