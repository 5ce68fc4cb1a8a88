// Golden tests of the index-temperature tool: prompts on the console, a parameter file in, a
// tab-separated table out.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"

#ifdef KAVRABENCH_EXE

using kavra::test::RunProgram;
using kavra::test::TempDir;

namespace {

// Console output is compared byte for byte. The missing-input test expects this prompt alone and
// the missing-folder test expects both, so the input file has to be opened between the two
// prompts.
const char* const kPromptIn = "Enter the name of the file with model parameters\n";
const char* const kPromptOut = "Enter the name for output file\n";
// Sixteen columns, which the tests address by index: 0 is the name, 1 and 2 are rmr0 and kappa, 3
// to 5 the TF values, 6 to 8 TC, 9 to 11 TA and 12 to 15 the lengths. A column added or moved here
// shifts the indices used below.
const char* const kHeader =
    "Model\trmr0\tkappa\tTF,100\tTF,30\tTF,10\tTC,1\tTC,10\tTC,100\tTA,1\tTA,10\tTA,"
    "100\tLvrolC\tLvrolJ\tlVrolMean\tlFC\n";

// The second annealing model of the main program as a fanning Arrhenius record.
const char* const kDurango = "durango 0 0 0 1 -4.87 0.000168 -28.12 0 0.35 2.7\n";
// Differs from kDurango only in the second number, the caxis column of the input header. That
// lowers the temperatures (TF,100 from 96.77 to 88.81) but leaves the four lengths as they are.
const char* const kDurangoCaxis = "durangoC 0 1 0 1 -4.87 0.000168 -28.12 0 0.35 2.7\n";
// A rate-constant record: six numbers only.
const char* const kRateConstant = "rate 2 0 0 1 7.5 0.5 47.8 16.3\n";
// Type 3 carries eight numbers after type and caxis, as types 0 and 1 do; only the type 2 record
// above stops at six.
const char* const kLogLength = "loglen 3 0 0 1 16.3 -2.382 1e-4 -10 0.001 1\n";
const char* const kCurvilinear = "curvi 1 1 0.812176 0.187824 -19.844 0.38951 -51.253 -7.6423 -0.12327 -11.988\n";
// g(r) held at that of r = 0.95: tracks never shorten below the cut-off.
const char* const kNeverAnneals = "never 0 0 0 1 -1.87 1e-12 -28.12 0 0.35 2.7\n";

// The flag tells a file that was never created from one that is empty, since output is an empty
// string in both cases.
struct BenchRun {
    kavra::test::RunResult run;
    bool outputExists = false;
    std::string output;
};

// Writes the parameter file, then answers the two prompts through standard input, one path per
// line and input path first. The output file is read only if it exists, so a failed run can still
// be examined by the caller.
BenchRun RunBench(const TempDir& dir, const std::string& inputText, const std::string& outName = "out.txt") {
    const auto in = dir.Write("params.txt", inputText);
    const std::string out = (dir.path / outName).string();
    BenchRun r;
    r.run = RunProgram(KAVRABENCH_EXE, {}, in + "\n" + out + "\n");
    r.outputExists = std::filesystem::exists(out);
    if (r.outputExists) r.output = kavra::test::Slurp(out);
    return r;
}

// Splits the table into cells and drops the first line without checking it, so the exact header is
// left to the tests that compare whole output. An empty last cell would not be counted: getline
// yields one cell for "a" followed by a tab.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(KavrabenchTest, DurangoRecordReproducesTheIndexValues) {
    TempDir dir;
    const auto r =
        RunBench(dir, std::string("Model type caxis rmr0 kappa c0 c1 c2 c3 c4 c5\n") + kDurango + kDurangoCaxis);
    // Standard error is added to the failure message, so that a failed run shows its own reason
    // before the test stops.
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    ASSERT_TRUE(r.outputExists);
    // TF 96.77 / 103.88 / 110.62, TC,10 113.18 and TA,10 128.25, the four benchmark lengths, and TF,100
    // 88.81 for c-axis projected lengths.
    EXPECT_EQ(r.output,
              std::string(kHeader) +
                  "durango\t0.0000\t1.0000\t96.77\t103.88\t110.62\t98.31\t113.18\t129.37\t113.59\t128.25\t144.04"
                  "\t0.9418\t0.9453\t0.9436\t0.9441\n"
                  "durangoC\t0.0000\t1.0000\t88.81\t95.78\t102.36\t82.72\t96.73\t112.09\t105.41\t119.76\t135.22"
                  "\t0.9418\t0.9453\t0.9436\t0.9441\n");
    // The console repeats each record in a shorter form than the file: rmr0, kappa and the last
    // length, lFC (0.9441 here), are left out, and a progress line comes before each record.
    EXPECT_EQ(r.run.out,
              std::string(kPromptIn) + kPromptOut +
                  "Calculating benchmark functions\n"
                  "durango\t96.77\t103.88\t110.62\t98.31\t113.18\t129.37\t113.59\t128.25\t144.04\t0.9418\t0.9453"
                  "\t0.9436\n"
                  "Calculating benchmark functions\n"
                  "durangoC\t88.81\t95.78\t102.36\t82.72\t96.73\t112.09\t105.41\t119.76\t135.22\t0.9418\t0.9453"
                  "\t0.9436\n");
    EXPECT_EQ(r.run.err, "");
}

TEST(KavrabenchTest, HeaderOnlyOrEmptyInputGivesTheHeaderLine) {
    // The first line is skipped whatever it holds. The third text ends in numbers and has no line
    // end, yet must not be taken for a record, and an empty file has no first line at all.
    for (const std::string input : {"Model type caxis\n", "", "a header without a line end 0 0 0"}) {
        TempDir dir;
        const auto r = RunBench(dir, input);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
        EXPECT_EQ(r.output, kHeader) << input;
        EXPECT_EQ(r.run.out, std::string(kPromptIn) + kPromptOut);
    }
}

TEST(KavrabenchTest, RateConstantRecordTakesSixNumbers) {
    TempDir dir;
    // Records may wrap over lines: any white space separates them.
    const auto r =
        RunBench(dir, std::string("header\n") + kRateConstant + "durango 0 0\n0 1 -4.87 0.000168 -28.12 0 0.35 2.7");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const auto rows = Rows(r.output);
    // Two rows show that exactly six numbers were taken after type and caxis. Reading a seventh
    // for "rate" would run into the word "durango" and spoil the second record, which also ends
    // without a line feed.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "rate");
    // The size is asserted before cells 3 and 15 are read, because indexing past the end of a
    // vector is undefined.
    ASSERT_EQ(rows[1].size(), 16u);
    EXPECT_EQ(rows[1][0], "durango");
    EXPECT_EQ(rows[1][3], "96.77");
    EXPECT_EQ(rows[1][15], "0.9441");
}

TEST(KavrabenchTest, TotalAnnealingTemperatureFallsWithHoldingTimeForEveryType) {
    TempDir dir;
    const auto r = RunBench(dir, std::string("header\n") + kDurango + kCurvilinear + kRateConstant + kLogLength);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const auto rows = Rows(r.output);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 16u) << row[0];
        const double tf100 = std::stod(row[3]);
        const double tf30 = std::stod(row[4]);
        const double tf10 = std::stod(row[5]);
        // Columns 3 to 5 are TF,100, TF,30 and TF,10, so the longest holding time must give the
        // lowest temperature: 96.77 < 103.88 < 110.62 for durango. A "nan" cell would fail as
        // well, since stod reads it as NaN and every ordered comparison with NaN is false.
        EXPECT_LT(tf100, tf30) << row[0];
        EXPECT_LT(tf30, tf10) << row[0];
        // Faster cooling closes and anneals at higher temperatures.
        EXPECT_LT(std::stod(row[6]), std::stod(row[7])) << row[0];
        EXPECT_LT(std::stod(row[10]), std::stod(row[11])) << row[0];
        // Columns 12 to 15 are lengths relative to an unannealed track, so they lie above 0 and
        // may reach 1 but not pass it.
        for (int k = 12; k < 16; ++k) {
            const double l = std::stod(row[static_cast<std::size_t>(k)]);
            EXPECT_GT(l, 0.0) << row[0];
            EXPECT_LE(l, 1.0) << row[0];
        }
    }
    // Row 1 is the curvilinear record; its 0.812176 and 0.187824 are printed to four decimals.
    EXPECT_EQ(rows[1][1], "0.8122");
    EXPECT_EQ(rows[1][2], "0.1878");
}

TEST(KavrabenchTest, ModelThatNeverAnnealsEndsWithNoTemperature) {
    TempDir dir;
    const auto r = RunBench(dir, std::string("header\n") + kNeverAnneals + kDurango);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const auto rows = Rows(r.output);
    ASSERT_EQ(rows.size(), 2u);
    // Columns 6 to 11 hold the TC and TA temperatures. A search that finds no temperature must end
    // and print "nan" instead of running on or failing the program.
    for (int k = 6; k < 12; ++k) EXPECT_EQ(rows[0][static_cast<std::size_t>(k)], "nan") << k;
    EXPECT_EQ(rows[0][12], "0.9499");
    EXPECT_EQ(rows[1][4], "103.88") << "the next record is still calculated";
}

TEST(KavrabenchTest, MalformedRecordUsesWhatWasReadAndStops) {
    TempDir dir;
    // Type, caxis, rmr0, kappa and the first coefficient are read before "oops" stops the reader.
    const auto r = RunBench(dir, std::string("header\nbad 0 0 0 1 -4.87 oops -28.12 0 0.35 2.7\n") + kDurango);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const auto rows = Rows(r.output);
    // The broken record still gives a row, but the valid durango record after it is not reached,
    // and the exit code stays 0.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "bad");
}

TEST(KavrabenchTest, InputFileThatCannotBeOpened) {
    TempDir dir;
    const std::string missing = (dir.path / "missing.txt").string();
    const std::string out = (dir.path / "out.txt").string();
    const auto r = RunProgram(KAVRABENCH_EXE, {}, missing + "\n" + out + "\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err, missing + ": No such file or directory\n");
    // Both names are already waiting on standard input, yet only the first prompt appears: the
    // program stops before asking for the second name, so no output file is left behind.
    EXPECT_EQ(r.out, kPromptIn);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(KavrabenchTest, OutputFileThatCannotBeCreated) {
    TempDir dir;
    const std::string out = (dir.path / "no-such-folder" / "out.txt").string();
    const auto in = dir.Write("params.txt", std::string("header\n") + kDurango);
    const auto r = RunProgram(KAVRABENCH_EXE, {}, in + "\n" + out + "\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err, out + ": No such file or directory\n");
    // The input opens, so both prompts are shown. No "Calculating" line follows, which means the
    // output file is opened before the first record is worked on.
    EXPECT_EQ(r.out, std::string(kPromptIn) + kPromptOut);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace

#endif  // KAVRABENCH_EXE
