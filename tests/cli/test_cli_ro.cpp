/*
 * Checks the vitrinite reflectance model through the console's forward command. One test runs the
 * model class directly on the same path and expects the same numbers in the JSON; the others cover
 * the extremes of conversion, a passive model and wrongly written keys.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ro/Zorvrothermalmodel.h"
#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::TempDir;

namespace {

TEST(CliRoTest, ForwardReportsTheModelValueAndFit) {
    TempDir dir;
    const auto file = dir.Write("ro.json", R"({"path": [[0, 20], [10, 100], [50, 10]],
        "models": [{"kind": "Ro", "name": "Vitrinite", "passive": false, "ro": 0.6, "error": 0.08}]})");
    const auto r = RunKavra({"forward", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    const auto& m = j.at("models").at(0);
    // The same measured values and path as in the JSON go straight into the model, so the
    // comparisons below can ask for exact equality instead of a tolerance.
    kavra::zorvRoThermalModel expected;
    expected.SetMeasuredRo(0.6);
    expected.SetMeasuredRoError(0.08);
    expected.CalculateOnPath({{0, 20}, {10, 100}, {50, 10}});
    EXPECT_EQ(m.at("kind"), "Ro");
    EXPECT_EQ(m.at("name"), "Vitrinite");
    EXPECT_EQ(m.at("passive"), false);
    EXPECT_EQ(m.at("state"), 1);
    EXPECT_EQ(m.at("ro").get<double>(), static_cast<double>(expected.Calculator().Ro()));
    EXPECT_EQ(m.at("gof").get<double>(), expected.GetGOF());
    // With a single active model the total score is just that model's fit.
    EXPECT_EQ(j.at("score").get<double>(), expected.GetGOF());
    EXPECT_EQ(m.at("sensitiveAge"), 0.0);
}

TEST(CliRoTest, FullyConvertedAndUntouchedVitrinite) {
    TempDir dir;
    // A constant 500 °C has to end near 4.69 and a constant -50 °C near 0.20. Neither sample gives
    // a measured value, so the model must report its result without one.
    const auto hot =
        dir.Write("hot.json", R"({"path": [[0, 500], [100, 500]], "models": [{"kind": "Ro", "passive": false}]})");
    auto r = RunKavra({"forward", hot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(nlohmann::json::parse(r.out).at("models").at(0).at("ro").get<double>(), 4.69, 0.005);
    const auto cold =
        dir.Write("cold.json", R"({"path": [[0, -50], [100, -50]], "models": [{"kind": "Ro", "passive": false}]})");
    r = RunKavra({"forward", cold});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(nlohmann::json::parse(r.out).at("models").at(0).at("ro").get<double>(), 0.20, 0.005);
}

TEST(CliRoTest, APassiveModelAloneIsNotCalculated) {
    TempDir dir;
    const auto file = dir.Write("p.json", R"({"path": [[0, 20], [100, 120]],
        "models": [{"kind": "Ro", "ro": 0.6, "error": 0.08}]})");
    const auto r = RunKavra({"forward", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // The sample leaves out "passive", so this also fixes the default as true; state is then -1,
    // against 1 for a calculated model.
    EXPECT_EQ(j.at("models").at(0).at("passive"), true);
    EXPECT_EQ(j.at("models").at(0).at("state"), -1);
    EXPECT_EQ(j.at("score"), 1.0) << "nothing constrains it";
}

TEST(CliRoTest, BadRoKeys) {
    TempDir dir;
    // An unknown key, text in place of a number, and 1 in place of true. The message must name
    // both the key and the model's index.
    for (const auto& [text, mention] :
         {std::pair{R"({"path": [[0, 20], [10, 30]], "models": [{"kind": "Ro", "vitrinite": 1}]})", "\"vitrinite\""},
          std::pair{R"({"path": [[0, 20], [10, 30]], "models": [{"kind": "Ro", "ro": "high"}]})", "\"ro\""},
          std::pair{R"({"path": [[0, 20], [10, 30]], "models": [{"kind": "Ro", "passive": 1}]})", "\"passive\""}}) {
        const auto file = dir.Write("bad.json", text);
        const auto r = RunKavra({"forward", file});
        EXPECT_EQ(r.exitCode, 2) << text;
        EXPECT_NE(r.err.find(mention), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("models[0]"), std::string::npos) << r.err;
    }
}

}  // namespace
