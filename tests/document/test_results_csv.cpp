/*
 * Checks the export of a document's path, models and run results as CSV, from single cells up to
 * files in a folder. Most tests build a small document, take its tables, format them and parse the
 * text back with a small reader, so they compare cell values and not layout. A locale with comma
 * decimals is installed around the number-sensitive tests to show that the output does not depend
 * on the global locale. Run tables appear only after paths have been recorded in the document's
 * modeler.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <sstream>

#include "document/KavraDocument.h"
#include "document/ResultsCsv.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

// A comma decimal point and dot digit groups, as in much of Europe.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream that follows this locale prints 1234567 as 1.234.567, which
    // the CSV must not contain.
    std::string do_grouping() const override { return "\3"; }
};

// Installs the comma locale for the lifetime of the object and puts the previous one back in the
// destructor, so a test that returns early from a failed ASSERT does not change the locale for
// later tests. The std::locale object owns the facet made with new.
class CommaLocale {
public:
    CommaLocale() : previous_(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal))) {}
    ~CommaLocale() { std::locale::global(previous_); }

private:
    std::locale previous_;
};

// Splits CSV text into records of cells, undoing the quoting.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // Starting with one record that holds one empty cell keeps `records.back().back()` valid from
    // the first character on.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, and the extra
            // increment skips its second half. This check has to come before the one for a closing
            // quote, or the cell would end at the first of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                records.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                records.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\n') {
            // Opens a record that already has one empty cell; the 1 is a cell count, not a value.
            records.emplace_back(1);
        } else {
            records.back().back() += c;
        }
    }
    // The newline that ends the last row has opened one record too many. Dropping it makes "a\n"
    // one record and an empty text none.
    if (records.back() == std::vector<std::string>(1)) records.pop_back();
    return records;
}

// Reads a cell with std::from_chars, which ignores the locale, and requires the number to fill the
// whole cell, so "1,5" fails at the comma. An empty cell passes that check but returns NaN, which
// equals nothing and so fails the caller's comparison.
double ReadC(const std::string& cell) {
    double v = std::numeric_limits<double>::quiet_NaN();
    const auto r = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    EXPECT_EQ(r.ptr, cell.data() + cell.size()) << cell;
    return v;
}

// The pointer refers into `tables` and is valid only while that vector lives unchanged. Null means
// that the export has no such table, which some tests expect.
const CsvTable* Find(const std::vector<CsvTable>& tables, const std::string& name) {
    for (const auto& t : tables)
        if (t.fileName == name) return &t;
    return nullptr;
}

struct NumberCase {
    double value;
    const char* text;
};

TEST(ResultsCsvTest, NumbersAreCLocaleAndReadBackExactly) {
    CommaLocale comma;
    const NumberCase cases[] = {{0.0, "0"},          {1.5, "1.5"},           {-2.25e-10, "-2.25e-10"},
                                {0.1, "0.1"},        {1234567.0, "1234567"}, {1e300, "1e+300"},
                                {120.125, "120.125"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CsvNumber(c.value), c.text);
        EXPECT_EQ(ReadC(CsvNumber(c.value)), c.value);
    }
    const double awkward = 2.0 / 3.0;
    EXPECT_EQ(ReadC(CsvNumber(awkward)), awkward);
    // Widened to double, 0.1f would print as 0.10000000149011612. The short text shows that a
    // float is written with the digits a float needs.
    EXPECT_EQ(CsvNumber(0.1f), "0.1");
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(CsvNumber(bad), "") << bad;
}

TEST(ResultsCsvTest, TextIsQuotedOnlyWhenItMustBe) {
    const std::pair<const char*, const char*> cases[] = {{"AFT", "AFT"},
                                                         {"He, zircon", "\"He, zircon\""},
                                                         {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                                         {"two\nlines", "\"two\nlines\""},
                                                         {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(CsvText(in), out);
    // One cell holds a comma, one a quote and one nothing, so the round trip covers both reasons
    // for quoting and a blank at the end of a row.
    CsvTable t{"t.csv", {"name", "value"}, {{"a,b", "1"}, {"c\"d", ""}}};
    const auto records = ParseCsv(FormatCsv(t));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"name", "value"}));
    EXPECT_EQ(records[1], (std::vector<std::string>{"a,b", "1"}));
    EXPECT_EQ(records[2], (std::vector<std::string>{"c\"d", ""}));
}

TEST(ResultsCsvTest, DocumentTablesHoldPathAndModelResults) {
    CommaLocale comma;
    KavraDocument doc;
    auto ro = std::make_unique<zorvRoThermalModel>();
    ro->SetPassive(false);
    ro->SetMeasuredRo(0.62);
    ro->SetMeasuredRoError(0.06);
    // The document owns the model from here on; the reference serves to compare the exported cells
    // with the live model.
    auto& model = static_cast<zorvRoThermalModel&>(doc.AddModel(std::move(ro)));
    doc.RenameModel(0, "Ro, well 3");
    doc.SetPath({{0.0, 15.0}, {30.5, 40.25}, {95.0, 140.0}});

    const auto tables = ResultsCsvTables(doc);
    const CsvTable* path = Find(tables, "path.csv");
    ASSERT_NE(path, nullptr);
    const auto pathRecords = ParseCsv(FormatCsv(*path));
    ASSERT_EQ(pathRecords.size(), 4u);
    EXPECT_EQ(pathRecords[0], (std::vector<std::string>{"time_Ma", "temperature_C"}));
    EXPECT_EQ(ReadC(pathRecords[2][0]), 30.5);
    EXPECT_EQ(ReadC(pathRecords[2][1]), 40.25);

    const auto models = ParseCsv(FormatCsv(*Find(tables, "models.csv")));
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[1][1], "Ro");
    EXPECT_EQ(models[1][2], "Ro, well 3");
    EXPECT_EQ(models[1][5], "yes");
    EXPECT_EQ(ReadC(models[1][6]), model.GetGOF());

    const CsvTable* roTable = Find(tables, "model-1-ro.csv");
    ASSERT_NE(roTable, nullptr);
    const auto ro1 = ParseCsv(FormatCsv(*roTable));
    ASSERT_EQ(ro1.size(), 2u);
    EXPECT_EQ(ro1[0][0], "model_ro_percent");
    // Narrowing the parsed value to float allows an exact comparison with the calculator's result.
    EXPECT_EQ(static_cast<float>(ReadC(ro1[1][0])), model.Calculator().Ro());
    EXPECT_EQ(ReadC(ro1[1][2]), 0.62);
    // No run yet: no run tables.
    EXPECT_EQ(Find(tables, "run.csv"), nullptr);
    EXPECT_EQ(Find(tables, "paths.csv"), nullptr);
}

TEST(ResultsCsvTest, ModelWithoutResultOrDataLeavesCellsBlank) {
    KavraDocument doc;
    auto ro = std::make_unique<zorvRoThermalModel>();  // no measured %Ro
    ro->SetPassive(false);
    doc.AddModel(std::move(ro));
    doc.SetPath({{0.0, 20.0}});  // one point: nothing can be calculated
    const auto tables = ResultsCsvTables(doc);
    const auto models = ParseCsv(FormatCsv(*Find(tables, "models.csv")));
    EXPECT_EQ(models[1][4], "no");
    EXPECT_EQ(models[1][5], "no");
    EXPECT_EQ(models[1][6], "");
    const auto roRecords = ParseCsv(FormatCsv(*Find(tables, "model-1-ro.csv")));
    // The row is still written, with all five cells blank, so a lack of results does not change
    // the shape of the table.
    EXPECT_EQ(roRecords[1], std::vector<std::string>(5));
}

TEST(ResultsCsvTest, RunTablesScoreEveryStoredPath) {
    KavraDocument doc;
    auto ro = std::make_unique<zorvRoThermalModel>();
    ro->SetPassive(false);
    ro->SetMeasuredRo(0.6);
    ro->SetMeasuredRoError(0.1);
    doc.AddModel(std::move(ro));
    doc.SetPath({{0.0, 20.0}, {100.0, 120.0}});
    zorvInverseModeler& m = doc.Modeler();
    m.ResetForRun();
    const std::vector<TTPath> tried = {
        {{0.0, 20.0}, {100.0, 110.0}}, {{0.0, 20.0}, {50.0, 150.0}, {100.0, 60.0}}, {{0.0, 20.0}, {100.0, 20.0}}};
    std::vector<float> scores;
    for (const TTPath& p : tried) {
        // Scores are kept as float, the precision in which they are recorded, so the check further
        // down can use exact equality.
        scores.push_back(static_cast<float>(doc.EvaluatePath(p)));
        m.RecordPathResult(scores.back(), p);
    }
    m.SetStatus(kStatusCompleted);
    doc.SetEnvelopes(m.ComputeEnvelopes());
    const auto tables = ResultsCsvTables(doc);

    const auto run = ParseCsv(FormatCsv(*Find(tables, "run.csv")));
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1][0], "completed");
    EXPECT_EQ(run[1][1], "3");
    EXPECT_EQ(static_cast<float>(ReadC(run[1][4])), static_cast<float>(m.BestScore()));

    const auto paths = ParseCsv(FormatCsv(*Find(tables, "paths.csv")));
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0], (std::vector<std::string>{"path", "class", "score", "point", "time_Ma", "temperature_C"}));
    std::size_t stored = 0;
    std::string last;
    for (std::size_t r = 1; r < paths.size(); ++r) {
        // A path takes one row per point, so a new path starts where the first cell changes. Three
        // rows numbered 1, 1, 2 would count as two paths.
        if (paths[r][0] != last) ++stored;
        last = paths[r][0];
        const float score = static_cast<float>(ReadC(paths[r][2]));
        EXPECT_TRUE(paths[r][1] == (score >= kGoodScore ? "good" : "acceptable")) << r;
        // Scored again, the path gets the score the run recorded.
        bool known = false;
        for (float s : scores) known = known || s == score;
        EXPECT_TRUE(known) << paths[r][2];
    }
    EXPECT_EQ(stored, m.GoodPaths().size() + m.AcceptablePaths().size());
    EXPECT_GT(stored, 0u);

    const auto best = ParseCsv(FormatCsv(*Find(tables, "best-path.csv")));
    // One header row plus one row for each point of the best path.
    ASSERT_EQ(best.size(), m.BestPath().size() + 1);
    EXPECT_EQ(ReadC(best[1][1]), m.BestPath()[0].temperature);
    const auto env = ParseCsv(FormatCsv(*Find(tables, "envelopes.csv")));
    EXPECT_EQ(env.size(), 1 + doc.Envelopes().acceptable.size() + doc.Envelopes().good.size());
}

TEST(ResultsCsvTest, WritesEveryTableIntoANewFolderAndReportsAFolderItCannotMake) {
    std::random_device rd;
    const auto root = std::filesystem::temp_directory_path() / ("kavra_csv_" + std::to_string(rd()));
    KavraDocument doc;
    doc.SetPath({{0.0, 20.0}, {10.0, 60.0}});
    const auto written = WriteResultsCsv(doc, (root / "a" / "b").string());
    ASSERT_TRUE(written.ok) << written.message;
    // With no run recorded, only the two tables that do not depend on one are written.
    ASSERT_EQ(written.files.size(), 2u);  // path and models
    // Binary mode keeps line ends as they are, so the comparison also fixes a bare newline as the
    // row end.
    std::ifstream in(root / "a" / "b" / "path.csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "time_Ma,temperature_C\n0,20\n10,60\n");

    // A plain file already has the folder's name, so the folder cannot be made and the export has
    // to report failure.
    std::ofstream(root / "file") << "x";
    const auto refused = WriteResultsCsv(doc, (root / "file").string());
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("file"), std::string::npos);
    std::filesystem::remove_all(root);
}

}  // namespace
