/*
 * Runs forward and invert with --csv and holds the tables they write against the JSON that the
 * same run prints. ReadCsv splits a table into records of text cells and Number turns one cell
 * into a double, so the numeric checks compare values and not spellings. The checks shared by both
 * commands form one parameterised test fed with CsvCommand rows; the damage columns, the run's own
 * tables and a folder that cannot be made have separate tests. Tables and JSON are read only after
 * the exit status has been checked, because a failed run leaves nothing to compare.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::Slurp;
using kavra::test::TempDir;

namespace {

const std::string kExamples = std::string(KAVRA_SOURCE_DIR) + "/examples/";

// The records of a CSV file without quoted cells (the example results hold none).
std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& file) {
    std::vector<std::vector<std::string>> records;
    std::istringstream in(Slurp(file));
    // Lines end at '\n' alone, so a '\r' in the text would stay in the last cell and make Number
    // fail there.
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream fields(line);
        while (std::getline(fields, cell, ',')) cells.push_back(cell);
        // getline gives no field after a final comma: "a,b," would yield two cells, and the third,
        // empty one is added here to keep the column count right. The empty() test comes first
        // because back() needs at least one character.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        records.push_back(std::move(cells));
    }
    return records;
}

// from_chars ignores the locale and stops at the first character that cannot belong to the number.
// The end pointer therefore shows whether the whole cell was used: "1.5 " stops before the space
// and is reported.
double Number(const std::string& cell) {
    double v = 0.0;
    const auto r = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    EXPECT_EQ(r.ptr, cell.data() + cell.size()) << "not a C-locale number: " << cell;
    return v;
}

// The name doubles as the console command and the test's name, so it must be unique and made of
// letters and digits. The files must exist after the run; extra ones are not reported.
struct CsvCommand {
    const char* name;
    std::vector<std::string> args;  // after the command and sample
    const char* sample;
    std::vector<const char*> files;
};

class CliCsvTest : public ::testing::TestWithParam<CsvCommand> {};

// He models under damage kinetics add eU, the present-day damage and D at 20 °C, as forward prints
// them; the fixed calibration's table keeps its columns.
TEST(CliCsvDamage, HeTablesCarryTheDamageColumns) {
    TempDir dir;
    const auto r = RunKavra({"forward", kExamples + "he-damage-sample.json", "--csv", dir.path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = nlohmann::json::parse(r.out);
    // Both arrays are indexed by model: the third model reports an annealed dose where the first
    // two report a track density.
    const char* damageColumn[] = {"effective_track_density_per_cm2", "effective_track_density_per_cm2",
                                  "annealed_dose_alpha_per_g"};
    const char* damageKey[] = {"effectiveTrackDensity", "effectiveTrackDensity", "annealedDose"};
    for (int i = 0; i < 3; ++i) {
        // File names count models from 1 and the JSON array from 0, so i = 0 pairs model-1-he.csv
        // with models[0].
        const auto table = ReadCsv(dir.path / ("model-" + std::to_string(i + 1) + "-he.csv"));
        ASSERT_EQ(table.size(), 2u);
        ASSERT_EQ(table[0].size(), 11u);
        EXPECT_EQ(table[0][8], "eU_ppm");
        EXPECT_EQ(table[0][9], damageColumn[i]);
        EXPECT_EQ(table[0][10], "diffusivity_20C_cm2_per_s");
        const auto& m = out.at("models").at(static_cast<std::size_t>(i));
        // Exact equality holds only if the table and the JSON both keep enough digits to read back
        // as the same double; a rounded cell fails.
        EXPECT_EQ(Number(table[1][8]), m.at("eU").get<double>());
        EXPECT_EQ(Number(table[1][9]), m.at(damageKey[i]).get<double>());
        EXPECT_EQ(Number(table[1][10]), m.at("diffusivity20C").get<double>());
    }
    // A second folder, so that the first run's model-1-he.csv cannot stand in for this one.
    TempDir fixed;
    ASSERT_EQ(RunKavra({"forward", kExamples + "he-ro-sample.json", "--csv", fixed.path.string()}).exitCode, 0);
    EXPECT_EQ(ReadCsv(fixed.path / "model-1-he.csv").at(0).size(), 8u);
}

// --csv adds files and changes nothing the command prints.
TEST_P(CliCsvTest, WritesTablesAndPrintsTheSameJson) {
    const CsvCommand& c = GetParam();
    TempDir dir;
    std::vector<std::string> plain{c.name, kExamples + c.sample};
    plain.insert(plain.end(), c.args.begin(), c.args.end());
    std::vector<std::string> withCsv = plain;
    // Neither level exists yet, so the command has to create both.
    const auto folder = dir.path / "results" / "new";
    withCsv.insert(withCsv.end(), {"--csv", folder.string()});
    const auto a = RunKavra(plain);
    const auto b = RunKavra(withCsv);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Two separate runs can match to the byte only if they draw the same paths, hence the fixed
    // --seed in the invert row.
    EXPECT_EQ(a.out, b.out);
    for (const char* f : c.files) EXPECT_TRUE(std::filesystem::is_regular_file(folder / f)) << f;
    EXPECT_EQ(ReadCsv(folder / "path.csv").at(0), (std::vector<std::string>{"time_Ma", "temperature_C"}));

    const auto j = nlohmann::json::parse(b.out);
    const auto models = ReadCsv(folder / "models.csv");
    // The heading is record 0, so model i is in record i + 1.
    ASSERT_EQ(models.size(), 1 + j.at("models").size());
    for (std::size_t i = 0; i < j.at("models").size(); ++i) {
        EXPECT_EQ(models[i + 1].at(1), j["models"][i]["kind"].get<std::string>());
        EXPECT_EQ(Number(models[i + 1].at(6)), j["models"][i]["gof"].get<double>());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliCsvTest,
    ::testing::Values(
        CsvCommand{"forward", {}, "he-ro-sample.json", {"path.csv", "models.csv", "model-1-he.csv", "model-2-ro.csv"}},
        CsvCommand{"invert",
                   {"--seed", "3", "--paths", "10", "--ending", "acceptable", "-q"},
                   "inverse-sample.json",
                   {"path.csv", "models.csv", "model-1-aft.csv", "model-1-aft-lengths.csv", "run.csv", "envelopes.csv",
                    "best-path.csv", "paths.csv"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliCsvRunTest, RunTablesMatchTheJsonResults) {
    TempDir dir;
    const auto r = RunKavra({"invert", kExamples + "inverse-sample.json", "--seed", "7", "--paths", "12", "--ending",
                             "acceptable", "-q", "--csv", dir.path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);

    const auto run = ReadCsv(dir.path / "run.csv");
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1][1], std::to_string(j["pathsTried"].get<int>()));
    // Compared in single precision, so digits beyond a float do not count.
    EXPECT_EQ(static_cast<float>(Number(run[1][4])), static_cast<float>(j["bestScore"].get<double>()));

    const auto best = ReadCsv(dir.path / "best-path.csv");
    ASSERT_EQ(best.size(), 1 + j["bestPath"].size());
    for (std::size_t i = 0; i < j["bestPath"].size(); ++i) {
        EXPECT_EQ(Number(best[i + 1][0]), j["bestPath"][i][0].get<double>());
        EXPECT_EQ(Number(best[i + 1][1]), j["bestPath"][i][1].get<double>());
    }

    const auto env = ReadCsv(dir.path / "envelopes.csv");
    const auto& acc = j["envelopes"]["acceptable"];
    ASSERT_EQ(env.size(), 1 + acc.size() + j["envelopes"]["good"].size());
    // Without acceptable points, env[1] would be a good record or lie past the end.
    ASSERT_FALSE(acc.empty());
    EXPECT_EQ(env[1][0], "acceptable");

    // Every stored path once, with its score; the best score is among them.
    const auto paths = ReadCsv(dir.path / "paths.csv");
    // A path fills several records that share the id in cell 0; the set counts it once.
    std::set<std::string> ids;
    float top = 0.0f;
    for (std::size_t i = 1; i < paths.size(); ++i) {
        ids.insert(paths[i][0]);
        top = std::max(top, static_cast<float>(Number(paths[i][2])));
    }
    EXPECT_EQ(ids.size(), j["good"].get<std::size_t>() + j["acceptable"].get<std::size_t>());
    EXPECT_EQ(top, static_cast<float>(j["bestScore"].get<double>()));
}

TEST(CliCsvRunTest, AFolderThatCannotBeMadeStopsBeforeAnyWork) {
    TempDir dir;
    // A regular file stands where the parent folder would be, so "/sub" cannot be created under
    // it.
    const auto blocker = dir.Write("file", "x");
    for (const char* command : {"forward", "invert"}) {
        const auto r = RunKavra({command, kExamples + "inverse-sample.json", "--csv", blocker + "/sub"});
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_TRUE(r.out.empty()) << command;
        EXPECT_NE(r.err.find("--csv"), std::string::npos) << r.err;
    }
}

}  // namespace
