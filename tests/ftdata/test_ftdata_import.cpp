/*
 * Checks the reading of length and age text files into grid tables, and the rules of the table and
 * line reader beneath them. Most tests build the text in memory, describe the receiving model with
 * an FTImportTarget and inspect the returned result: a status, messages, a new table and any
 * settings to change. The importers work on copies, so a result of -1 carries nothing for the
 * caller to apply. The target supplies the kinetic callbacks and says whether stored grains or
 * tracks already fix the kinetic parameter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ftdata/FTDataImport.h"
#include "ftdata/Zorvftdata.h"

using namespace kavra;

namespace {

// The kinetics table's recognition of column titles and its kind names, as the AFT parameters
// will hand them in.
std::int32_t ParseKindOfTitle(std::string_view t) {
    auto starts = [&](std::string_view p) { return importtext::StartsWithNoCase(t, p); };
    if (starts("dpar")) return 0;
    if (starts("cl (a") || starts("cl(a")) return 1;
    if (starts("oh")) return 2;
    if (starts("cl (w") || starts("cl(w")) return 3;
    if (starts("rmr0")) return 4;
    return -1;
}

std::string KindName(std::int32_t kind) {
    static const char* names[] = {"Dpar (µm)", "Cl (apfu)", "OH (apfu)", "Cl (wt. %)", "Rmr0"};
    // The range check matters because -1 is an ordinary kind here, and its "undefined" ends up in
    // the message shown to the user.
    return kind >= 0 && kind < 5 ? names[kind] : "undefined";
}

// Unprojected mean initial length: Dpar 0.283 · x + 15.63, Cl (apfu) 0.544 · x + 16.18.
double InitialLength(std::int32_t kind, double x) {
    return kind == 0 ? 0.283 * x + 15.63 : 0.544 * x + 16.18;
}

// Describes a model without stored grains or tracks whose initial length comes from the kinetic
// value; source 0 would select constantL0 instead. Tests change only the fields they are about.
FTImportTarget Target(std::int32_t kind = 0) {
    FTImportTarget t;
    t.kineticKind = kind;
    t.l0Source = 1;
    t.constantL0 = 16.3;
    t.parseKind = ParseKindOfTitle;
    t.kindName = KindName;
    t.initialLength = InitialLength;
    return t;
}

DataTable EmptyLengths(std::int32_t kind = 0) {
    // A negative kind gives the layout without a kinetic column, in which Lc moves up to take its
    // place.
    return DataTable(LengthTableColumns(kind >= 0 ? std::optional(KindName(kind)) : std::nullopt));
}

std::string Lines(int n, const std::string& text) {
    std::string s;
    for (int i = 0; i < n; ++i) s += text + "\n";
    return s;
}

ImportMessage Warned(std::string_view text) {
    return {ImportMessage::Kind::Warning, std::string(text)};
}

LengthFileImport ImportLengths(const std::string& text, const FTImportTarget& target = Target(),
                               const DataTable& current = EmptyLengths()) {
    std::istringstream in(text);
    return ImportLengthText(in, target, current);
}

AgeFileImport ImportAges(const std::string& text, const FTImportTarget& target = Target()) {
    std::istringstream in(text);
    return ImportAgeText(in, target);
}

const std::string kLengthHeader = "Length\tAngle\tDpar\n";
// rhoD has seven significant digits on purpose, one more than the import keeps.
const std::string kTraditionalHead = "Zeta: Traditional\nzeta\tsigma\trhoD\tNd\n350\t10\t1.234567e6\t2000\n";

// ---- length files ----------------------------------------------------------------------

TEST(LengthImportTest, HeaderMustBeWithinTheFirstTwentyLines) {
    const auto on20 = ImportLengths(Lines(19, "comment") + kLengthHeader + "14.1 30 2.0\n");
    EXPECT_EQ(on20.result, 0);
    EXPECT_TRUE(on20.messages.empty());
    EXPECT_EQ(on20.table.Cell(0, ftcol::kLength), "14.1");

    const auto on21 = ImportLengths(Lines(20, "comment") + kLengthHeader + "14.1 30 2.0\n");
    EXPECT_EQ(on21.result, -1);
    EXPECT_EQ(on21.messages, std::vector{Warned(importmsg::kNoHeader)});
    EXPECT_EQ(on21.table.RowCount(), 0);  // nothing to apply
}

TEST(LengthImportTest, LongLinesCountAsSeveral) {
    // 19 lines, one of them 300 characters long (two lines), push the header to line 21.
    const std::string text = Lines(18, "x") + std::string(300, 'y') + "\n" + kLengthHeader + "14 30 2\n";
    EXPECT_EQ(ImportLengths(text).result, -1);
    // A line of exactly 255 characters is one line, its line end included.
    const std::string exact = Lines(18, "x") + std::string(255, 'y') + "\r\n" + kLengthHeader + "14 30 2\n";
    EXPECT_EQ(ImportLengths(exact).result, 0);
}

TEST(LengthImportTest, HeaderColumnsAndKineticName) {
    struct Case {
        const char* header;
        std::int32_t result;
        std::string_view message;
    };
    // The accepted titles differ only in case, unit, trailing tabs or a carriage return. A header
    // needs three or four tab-separated columns, and it is recognised only when "Length" stands at
    // the very start of the line, which is why a leading space ends in the missing-header message.
    const Case cases[] = {
        {"Length\tAngle\tDpar\t\t", 0, {}},  // trailing tabs do not count
        {"LENGTH\tAngle\tLo\tDpar (µm)", 0, {}},
        {"length\tangle\tdpar\r", 0, {}},  // CR LF line end
        {"Length\tDpar", -1, importmsg::kLengthColumns},
        {"Length\tAngle\tLo\tx\tDpar", -1, importmsg::kLengthColumns},
        {"Length Angle Dpar", -1, importmsg::kLengthColumns},  // spaces do not separate titles
        {"Length\tAngle\tetch pit", -1, importmsg::kInvalidKinetic},
        {"Length\tAngle\t\t\t", -1, importmsg::kLengthColumns},
        {" Length\tAngle\tDpar", -1, importmsg::kNoHeader},
    };
    for (const Case& c : cases) {
        // Four numbers serve both layouts: with three columns the last is ignored, with four the
        // third is Lo and the fourth the kinetic value.
        const auto r = ImportLengths(std::string(c.header) + "\n14 30 2.0 16.5\n");
        EXPECT_EQ(r.result, c.result) << c.header;
        if (c.result == 0)
            EXPECT_TRUE(r.messages.empty()) << c.header;
        else
            EXPECT_EQ(r.messages, std::vector{Warned(c.message)}) << c.header;
    }
}

TEST(LengthImportTest, ThreeColumnsTakeLoFromTheModel) {
    const std::string text = kLengthHeader + "14.1\t30\t2.0\n9.5\t75\t1.5\n";
    // From Kpar: 0.283 · 2.0 + 15.63 = 16.196, shown with 4 digits.
    const auto fromKpar = ImportLengths(text);
    ASSERT_EQ(fromKpar.result, 0);
    EXPECT_EQ(fromKpar.table.Cell(0, ftcol::kLo), "16.2");
    // 0.283 · 1.5 + 15.63 = 16.0545, which four significant digits shorten to 16.05.
    EXPECT_EQ(fromKpar.table.Cell(1, ftcol::kLo), "16.05");
    EXPECT_EQ(fromKpar.table.Cell(1, ftcol::kKpar), "1.5");

    FTImportTarget constant = Target();
    // With source 0 the kinetic value plays no part, so both rows show the constant even though
    // their Dpar values differ.
    constant.l0Source = 0;
    constant.constantL0 = 16.35;
    const auto fixed = ImportLengths(text, constant);
    ASSERT_EQ(fixed.result, 0);
    EXPECT_EQ(fixed.table.Cell(0, ftcol::kLo), "16.35");
    EXPECT_EQ(fixed.table.Cell(1, ftcol::kLo), "16.35");
}

TEST(LengthImportTest, FourColumnsCarryTheirOwnLo) {
    // The target already uses kind 1, so the file's Cl title fits and the file's own Lo is taken
    // instead of InitialLength, which would give 0.544 · 0.95 + 16.18 = 16.70.
    const auto r = ImportLengths("Length\tAngle\tLo\tCl (apfu)\n12.25\t45.5\t16.123456\t0.95\n", Target(1));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.rowsImported, 1);
    EXPECT_EQ(r.table.Cell(0, ftcol::kLength), "12.25");
    EXPECT_EQ(r.table.Cell(0, ftcol::kAngle), "45.5");
    EXPECT_EQ(r.table.Cell(0, ftcol::kLo), "16.12");
    EXPECT_EQ(r.table.Cell(0, ftcol::kKpar), "0.95");
    EXPECT_EQ(r.table.Columns()[3].title, "Cl (apfu)");
}

TEST(LengthImportTest, RowsPastTheImportKeepTheirCells) {
    // Eighty old rows against fifty imported ones: an import overwrites the rows it has data for
    // and does not clear the grid first.
    DataTable grid = EmptyLengths();
    for (int row = 0; row < 80; ++row) {
        grid.SetCell(row, ftcol::kLength, "old" + std::to_string(row));
        grid.SetCell(row, ftcol::kLc, "lc" + std::to_string(row));
    }
    std::string text = kLengthHeader;
    for (int i = 0; i < 50; ++i) text += "13.5 20 2.25\n";
    const auto r = ImportLengths(text, Target(), grid);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.rowsImported, 50);
    EXPECT_EQ(r.table.Cell(49, ftcol::kLength), "13.5");
    EXPECT_EQ(r.table.Cell(49, ftcol::kLc), "lc49");  // recomputed by the grid reading
    for (int row = 50; row < 80; ++row) EXPECT_EQ(r.table.Cell(row, ftcol::kLength), "old" + std::to_string(row));
    EXPECT_EQ(r.table.Cell(80, ftcol::kLength), "");
}

// A data line counts only if it begins with as many numbers as the layout needs; text after them
// does no harm. The first line that falls short ends the data quietly, so the valid row after it
// is not read and the import still succeeds.
TEST(LengthImportTest, DataEndAtTheFirstLineWithoutTheNumbers) {
    const auto r = ImportLengths(kLengthHeader +
                                 "14.0 30 2.0 track A\n"  // words after the numbers are ignored
                                 "+13.0\t60\t1.9e0\n"
                                 "12.5 oops\n"  // one number, then a word: the end
                                 "11.0 20 2.0\n");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.rowsImported, 2);
    EXPECT_EQ(r.table.Cell(1, ftcol::kLength), "13");
    EXPECT_EQ(r.table.Cell(1, ftcol::kKpar), "1.9");
    EXPECT_EQ(r.table.Cell(2, ftcol::kLength), "");

    // Further line forms that end the data: a decimal comma, NaN, infinity, a number beyond single
    // precision (1e39 against about 3.4e38), an empty line and one number too few. Each time the
    // single row before it stays.
    const char* stoppers[] = {"14,5 30 2.0", "nan 30 2.0", "14 30 inf", "14 30 1e39", "", "14 30"};
    for (const char* line : stoppers) {
        const auto s = ImportLengths(kLengthHeader + "14 30 2\n" + line + "\n13 30 2\n");
        EXPECT_EQ(s.result, 0) << line;
        EXPECT_EQ(s.rowsImported, 1) << line;
    }
}

// Surplus lines are dropped without failure, since the grid has a fixed number of rows. The count
// reported is what was stored, not what the file held.
TEST(LengthImportTest, OnlyTwoHundredDataLinesTakeEffect) {
    std::string text = kLengthHeader;
    for (int i = 0; i < 250; ++i) text += std::to_string(10 + i % 7) + " 30 2\n";
    const auto r = ImportLengths(text);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.rowsImported, DataTable::kGridRows);
    EXPECT_EQ(r.table.RowCount(), DataTable::kGridRows);
}

// 14.123456789 is shown with six significant digits, and 2.00000001 becomes exactly 2 in single
// precision. In the same way 0.1 is really 0.100000001, which the short output hides.
TEST(LengthImportTest, ValuesAreReadInSinglePrecision) {
    const auto r = ImportLengths(kLengthHeader + "14.123456789 0.1 2.00000001\n");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.table.Cell(0, ftcol::kLength), "14.1235");
    EXPECT_EQ(r.table.Cell(0, ftcol::kAngle), "0.1");
    EXPECT_EQ(r.table.Cell(0, ftcol::kKpar), "2");
}

TEST(LengthImportTest, KineticParameterMustMatchStoredGrains) {
    // The model uses Cl while the file brings Dpar. Stored grains already have Cl values, so
    // accepting the file would leave grains and tracks with different parameters; it is refused
    // and no new kind is returned.
    FTImportTarget withGrains = Target(1);
    withGrains.hasGrains = true;
    DataTable grid = EmptyLengths(1);
    grid.SetCell(0, ftcol::kLength, "15");
    std::istringstream in(kLengthHeader + "14 30 2\n");
    const auto refused = ImportLengthText(in, withGrains, grid);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.messages, std::vector{Warned(importmsg::kMustMatchAges)});
    EXPECT_FALSE(refused.kineticKind);

    // Without grains the model follows the file.
    const auto changed = ImportLengths(kLengthHeader + "14 30 2\n", Target(1), grid);
    ASSERT_EQ(changed.result, 0);
    EXPECT_EQ(changed.messages,
              (std::vector<ImportMessage>{{ImportMessage::Kind::Information,
                                           "Model kinetic parameter being changed to Dpar (µm) to match input"}}));
    EXPECT_EQ(changed.kineticKind, 0);
    EXPECT_EQ(changed.table.Columns()[3], (DataTable::Column{"kpar", "Dpar (µm)"}));

    // From no kinetic parameter: the kinetic column appears and Lc keeps its cells.
    DataTable plain = EmptyLengths(-1);
    plain.SetCell(0, ftcol::kLc, "15.9");
    const auto fromNone = ImportLengths(kLengthHeader + "14 30 2\n", Target(-1), plain);
    ASSERT_EQ(fromNone.result, 0);
    EXPECT_EQ(fromNone.kineticKind, 0);
    EXPECT_EQ(fromNone.table.ColumnIndex(ftcol::kKpar), 3);
    EXPECT_EQ(fromNone.table.Cell(0, ftcol::kLc), "15.9");
}

TEST(LengthImportTest, FileThatCannotBeOpened) {
    const auto missing = std::filesystem::temp_directory_path() / "kavra-no-such-dir" / "lengths.txt";
    // A file that cannot be opened gives no message for the user; the reason, with the path, goes
    // into errorStreamText only.
    const auto r = ImportLengthFile(missing, Target(), EmptyLengths());
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_NE(r.errorStreamText.find(missing.string()), std::string::npos);
    // A directory exists but cannot be read as text, so it must fail like a missing file and not
    // be taken for an empty one.
    const auto dir = ImportAgeFile(std::filesystem::temp_directory_path(), Target());
    EXPECT_EQ(dir.result, -1);
    EXPECT_FALSE(dir.errorStreamText.empty());
}

TEST(LengthImportTest, ReadsFromAFileWithAByteOrderMark) {
    // The random number in the name keeps parallel test runs from using the same file.
    const auto file =
        std::filesystem::temp_directory_path() / ("kavra_lengths_" + std::to_string(std::random_device{}()) + ".txt");
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // import opens it. The three leading bytes must be skipped, or the line would no longer begin
    // with "Length" and the header would not be found.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << kLengthHeader << "14.5\t30\t2.5\r\n";
    const auto r = ImportLengthFile(file, Target(), EmptyLengths());
    // Removed before the assertions, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    std::filesystem::remove(file);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.table.Cell(0, ftcol::kKpar), "2.5");
}

// ---- age files --------------------------------------------------------------------------

TEST(AgeImportTest, TraditionalFileSetsCalibrationAndRows) {
    // The target already uses Dpar, so the result names no new kind. The line "end" holds no
    // numbers and closes the data, which leaves the row of fives unread.
    FTImportTarget target = Target(0);
    const auto r = ImportAges(Lines(3, "sample 12") + kTraditionalHead +
                                  "Ns\tNi\tDpar\n"
                                  "12\t30\t2.1\n"
                                  "0 18 1.95 note\n"
                                  "end\n"
                                  "5 5 5\n",
                              target);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.zetaMode, kZetaTraditional);
    EXPECT_EQ(r.zetaText, "350");
    EXPECT_EQ(r.sigmaZetaText, "10");
    EXPECT_EQ(r.rhoDText, "1.23457e+06");  // six significant digits
    EXPECT_EQ(r.ndText, "2000");
    // The number is taken from the shortened text and not from the file: 1.234567e6 becomes
    // 1.23457e6, so the value used agrees with the one displayed.
    EXPECT_EQ(r.rhoD, 1.23457e6);
    EXPECT_EQ(r.nd, 2000.0);
    EXPECT_FALSE(r.kineticKind);
    EXPECT_EQ(r.rowsImported, 2);
    EXPECT_EQ(r.table.Cell(0, ftcol::kNs), "12");
    EXPECT_EQ(r.table.Cell(0, ftcol::kNi), "30");
    EXPECT_EQ(r.table.Cell(1, ftcol::kKpar), "1.95");
    EXPECT_EQ(r.table.Cell(2, ftcol::kNs), "");
}

TEST(AgeImportTest, ZetaModeNamesAreMatchedWithCase) {
    struct Case {
        const char* line;
        std::int32_t mode;  // −1: invalid
    };
    // The word before the colon may be in any case, but the mode name must match exactly. When a
    // line holds two names the order of testing decides, not their position: Traditional is found
    // first although Phi stands before it.
    const Case cases[] = {
        {"Zeta: Phi(J2003)", kZetaPhi},
        {"ZETA: phi(j2003)", -1},
        {"zeta:\tLAICPMS ratio", kZetaLaIcpms},
        {"Zeta: LA-ICPMS ratio", -1},
        {"Zeta: Phi(J2003) or Traditional", kZetaTraditional},  // tested in order
        {"Zeta: traditional", -1},
    };
    for (const Case& c : cases) {
        const bool laser = c.mode == kZetaLaIcpms;
        const std::string rest = laser ? "zeta\tsigma\n5\t0.1\nNs\tArea\tPcorr\tsPcorr\tDpar\n3 1e-4 0.01 0.001 2\n"
                                       : "zeta\tsigma\tphi\tsphi\n1 0.02 2e15 2e13\nNs\tNi\tDpar\n3 4 2\n";
        const auto r = ImportAges(std::string(c.line) + "\n" + rest);
        if (c.mode < 0) {
            EXPECT_EQ(r.result, -1) << c.line;
            EXPECT_EQ(r.messages, std::vector{Warned(importmsg::kInvalidZetaMode)}) << c.line;
        } else {
            ASSERT_EQ(r.result, 0) << c.line;
            EXPECT_EQ(r.zetaMode, c.mode) << c.line;
            // LA-ICPMS files give only zeta and its error, so rhoD stays empty. That lets the
            // caller tell "not given" from a value of zero.
            EXPECT_EQ(r.rhoD.has_value(), !laser) << c.line;
        }
    }
}

// Walks through the file in reading order, from the zeta line to the column header, and stops it
// at each stage. Traditional and phi need four calibration values and three columns, LA-ICPMS two
// values and five columns. The third case shows that the line after the mode must be the zeta
// header; a later one is not searched for.
TEST(AgeImportTest, EveryFailureNamesItsProblemAndChangesNothing) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view message;
    };
    const std::string zeta = "Zeta: Traditional\n";
    const Case cases[] = {
        {"no zeta line", Lines(25, "x"), importmsg::kNoHeader},
        {"zeta line on 21", Lines(20, "x") + kTraditionalHead + "Ns\tNi\tDpar\n1 2 3\n", importmsg::kNoHeader},
        {"ends after zeta mode", zeta, importmsg::kNoDataAfterZetaMode},
        {"no zeta header", zeta + "Ns\tNi\tDpar\n", importmsg::kZetaHeaderOrder},
        {"ends after zeta header", zeta + "zeta\tsigma\n", importmsg::kNoDataAfterHeader},
        {"three calibration values", zeta + "zeta\n350 10 1e6\nNs\tNi\tDpar\n", importmsg::kInsufficientZeta},
        {"LA-ICPMS single value", "Zeta: LAICPMS ratio\nzeta\n5\nNs\tArea\tPcorr\tsPcorr\tDpar\n",
         importmsg::kInsufficientZeta},
        {"no column header", kTraditionalHead, importmsg::kNoColumnHeader},
        {"four columns", kTraditionalHead + "Ns\tNi\tx\tDpar\n1 2 3\n", importmsg::kAgeColumns},
        {"LA-ICPMS three columns", "Zeta: LAICPMS ratio\nzeta\n5 0.1\nNs\tNi\tDpar\n1 2 3\n", importmsg::kAgeColumns},
    };
    for (const Case& c : cases) {
        const auto r = ImportAges(c.text);
        EXPECT_EQ(r.result, -1) << c.name;
        EXPECT_EQ(r.messages, std::vector{Warned(c.message)}) << c.name;
        // Nothing to apply: no mode, calibration or table.
        EXPECT_EQ(r.table.RowCount(), 0) << c.name;
        // Calibration texts are returned only on success. Some cases fail after the values were
        // read, so leaving them in the result could make a caller apply half a file.
        EXPECT_TRUE(r.zetaText.empty()) << c.name;
        EXPECT_FALSE(r.kineticKind) << c.name;
    }
}

TEST(AgeImportTest, KineticParameterMustMatchStoredTracks) {
    // The mirror of the length rule: stored tracks fix the kinetic parameter for an age file.
    FTImportTarget withTracks = Target(0);
    withTracks.hasTracks = true;
    const std::string clFile = kTraditionalHead + "Ns\tNi\tCl (apfu)\n12 30 0.9\n";
    const auto refused = ImportAges(clFile, withTracks);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.messages, std::vector{Warned(importmsg::kMustMatchLengths)});
    // The age table is not emptied: the failed import leaves nothing to apply.
    EXPECT_EQ(refused.table.RowCount(), 0);

    const auto changed = ImportAges(clFile, Target(0));
    ASSERT_EQ(changed.result, 0);
    EXPECT_EQ(changed.kineticKind, 1);
    EXPECT_EQ(changed.messages.at(0).kind, ImportMessage::Kind::Information);
    EXPECT_EQ(changed.messages.at(0).text, "Model kinetic parameter being changed to Cl (apfu) to match input");
    EXPECT_EQ(changed.table.Cell(0, ftcol::kKpar), "0.9");

    // A column title that names no kinetic parameter: the model gives up its own.
    const auto none = ImportAges(kTraditionalHead + "Ns\tNi\tetch\n12 30 0.9\n", Target(0));
    ASSERT_EQ(none.result, 0);
    EXPECT_EQ(none.kineticKind, -1);
    EXPECT_EQ(none.messages.at(0).text, "Model kinetic parameter being changed to undefined to match input");
    EXPECT_FALSE(none.table.HasColumn(ftcol::kKpar));
    EXPECT_EQ(none.table.Cell(0, ftcol::kNi), "30");
}

TEST(AgeImportTest, KineticColumnFollowsTheErrorColumns) {
    // Grid columns count from 1 after the row numbers: the kinetic column is
    // 3 + errors + 1 (Traditional, Phi) or 5 + errors + 1 (LA-ICPMS).
    const std::string laser =
        "Zeta: LAICPMS ratio\nzeta\tsigma\n5\t0.1\nNs\tArea\tPcorr\tsPcorr\tDpar\n7\t1.5e-4\t0.012\t0.0004\t2.2\n";
    // For one error column the kinetic column is number 5 (traditional) or 7 (LA-ICPMS), for two
    // it is 6 or 8. Code that addresses it by a fixed number would write into an error column when
    // the mode changes.
    for (std::int32_t mode = 0; mode < 4; ++mode) {
        FTImportTarget target = Target(0);
        target.uncertaintyMode = mode;
        const int errors = ErrorColumnCount(mode);
        const auto t = ImportAges(kTraditionalHead + "Ns\tNi\tDpar\n12 30 2.1\n", target);
        ASSERT_EQ(t.result, 0);
        EXPECT_EQ(t.table.ColumnIndex(ftcol::kKpar) + 1, 3 + errors + 1) << mode;
        const auto l = ImportAges(laser, target);
        ASSERT_EQ(l.result, 0);
        EXPECT_EQ(l.table.ColumnIndex(ftcol::kKpar) + 1, 5 + errors + 1) << mode;
        EXPECT_EQ(l.table.Cell(0, ftcol::kArea), "0.00015");
        EXPECT_EQ(l.table.Cell(0, ftcol::kSigmaPcorr), "0.0004");
        EXPECT_EQ(l.table.Cell(0, ftcol::kKpar), "2.2");
        // An LA-ICPMS import leaves this empty, so it does not overwrite a rhoD the user has
        // entered with nothing.
        EXPECT_FALSE(l.rhoDText);
    }
}

// ---- the table and the text rules ----------------------------------------------------------

TEST(DataTableTest, NewLayoutKeepsCellsByKey) {
    DataTable ages(AgeTableColumns(kZetaTraditional, kUncertainty1SE, KindName(0)));
    EXPECT_EQ(ages.ColumnCount(), 5);
    ages.SetCell(3, ftcol::kNs, "12");
    ages.SetCell(3, ftcol::kError1, "4.1");
    ages.SetCell(3, ftcol::kKpar, "2.05");
    // Changing to the 95% interval adds a second error column and moves the kinetic column from
    // index 4 to 5. Cells are found by key, so 2.05 moves along with it; kept by position it would
    // land under the new error column.
    ages.SetColumns(AgeTableColumns(kZetaTraditional, kUncertainty95Interval, KindName(0)));
    EXPECT_EQ(ages.ColumnIndex(ftcol::kKpar), 5);
    EXPECT_EQ(ages.Cell(3, ftcol::kKpar), "2.05");
    EXPECT_EQ(ages.Cell(3, ftcol::kError1), "4.1");
    EXPECT_EQ(ages.Cell(3, ftcol::kError2), "");  // a new second error column starts empty
    EXPECT_EQ(ages.Columns()[3].title, "95% lo");

    // Bad rows and unknown keys are refused through the return value when writing and read as
    // empty text, so callers need no range check of their own.
    EXPECT_FALSE(ages.SetCell(DataTable::kGridRows, 0, "x"));
    EXPECT_FALSE(ages.SetCell(0, "nothing", "x"));
    EXPECT_EQ(ages.Cell(-1, 0), "");
    ages.ClearRow(3);
    EXPECT_EQ(ages.Cell(3, ftcol::kNs), "");
}

TEST(DataTableTest, KineticValuesSurviveASwitchToNoneAndBack) {
    // Hiding a column must not lose its cells. Without the kinetic column, Lc stands at index 3,
    // where the kinetic values were, and both sets have to stay apart until the column returns
    // under a new title.
    DataTable lengths = EmptyLengths(0);
    lengths.SetCell(0, ftcol::kKpar, "2.05");
    lengths.SetCell(0, ftcol::kLc, "14.9");
    lengths.SetColumns(LengthTableColumns(std::nullopt));
    EXPECT_EQ(lengths.ColumnCount(), 4);
    EXPECT_EQ(lengths.Cell(0, 3), "14.9");  // Lc moved to column 4 without overwriting anything
    lengths.SetColumns(LengthTableColumns(KindName(1)));
    EXPECT_EQ(lengths.Cell(0, ftcol::kKpar), "2.05");
    EXPECT_EQ(lengths.Cell(0, ftcol::kLc), "14.9");

    // A length import into a table without a kinetic column brings the hidden values back
    // for the rows it does not reach.
    lengths.SetCell(5, ftcol::kKpar, "1.75");
    lengths.SetColumns(LengthTableColumns(std::nullopt));
    const auto r = ImportLengths(kLengthHeader + "14 30 2\n", Target(-1), lengths);
    ASSERT_EQ(r.result, 0);
    // Row 0 held 2.05 and is overwritten by the file, while row 5 lies past the import and gets
    // back its hidden value.
    EXPECT_EQ(r.table.Cell(0, ftcol::kKpar), "2");
    EXPECT_EQ(r.table.Cell(5, ftcol::kKpar), "1.75");

    // Clearing reaches hidden cells as well; otherwise old kinetic values would reappear beside
    // new data when the column is shown again.
    lengths.ClearCells();
    lengths.SetColumns(LengthTableColumns(KindName(0)));
    EXPECT_EQ(lengths.Cell(5, ftcol::kKpar), "");
}

TEST(ImportTextTest, ColumnCountAndLastTitle) {
    // Only trailing tabs are dropped. An empty title between two others still counts, as in "a",
    // empty, "b", because it takes up a column in the rows below.
    EXPECT_EQ(importtext::HeaderColumnCount("Length\tAngle\tDpar\t\t"), 3);
    EXPECT_EQ(importtext::HeaderColumnCount("Length"), 1);
    EXPECT_EQ(importtext::HeaderColumnCount("a\t\tb"), 3);
    EXPECT_EQ(importtext::LastTitle("Length\tAngle\tDpar (um)\t\t"), "Dpar (um)");
    EXPECT_EQ(importtext::LastTitle("Rmr0"), "Rmr0");
}

TEST(ImportTextTest, LineEndsAndLongLines) {
    // A carriage return is removed only directly before a line feed; the lone one after "c" stays
    // in the text. The last line has no line end and is cut into pieces of 255, 255 and 600 - 253
    // - 255 = 92 characters, the short rest being returned as a line too.
    std::istringstream in("a\r\nb\n\nc\r" + std::string(600, 'z'));
    importtext::LineReader reader(in);
    std::vector<std::string> lines;
    for (std::string line; reader.Next(line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3].size(), 255u);  // "c\r" and the first 253 z
    EXPECT_EQ(lines[5].size(), 600u - 253 - 255);
}

}  // namespace
