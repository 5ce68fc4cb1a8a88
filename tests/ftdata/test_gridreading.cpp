/*
 * Checks how table text becomes track length and grain age records and how records become text
 * again. Each grid test types cells into a fixture's table, runs a reader, then looks at three
 * places: the returned result, the records in the data object and the computed cells written back
 * into the same table. Skipped rows keep their typed text but lose their computed cells.
 * Calibration and kinetic kind have to be set before a reader runs, since the results depend on
 * them.
 */
#include <gtest/gtest.h>

#include "ftdata/FTGridReading.h"

using namespace kavra;

namespace {

// The data object is constructed from the parameters, so params must stay declared before data.
struct LengthGrid {
    zorvAFTParams params;
    zorvAFTData data{params};
    DataTable table{LengthTableColumns(std::string("Dpar"))};
    LengthGrid() { params.SetKineticKind(0); }
    void Row(int r, const char* length, const char* angle, const char* lo, const char* kpar) {
        table.SetCell(r, ftcol::kLength, length);
        table.SetCell(r, ftcol::kAngle, angle);
        table.SetCell(r, ftcol::kLo, lo);
        table.SetCell(r, ftcol::kKpar, kpar);
    }
};

TEST(CellNumberTest, WholeCellMustBeAFiniteNumber) {
    EXPECT_EQ(CellNumber(" 12.5 "), 12.5);
    EXPECT_EQ(CellNumber("+3"), 3.0);
    EXPECT_EQ(CellNumber("-1e3"), -1000.0);
    // The comma, the trailing letter and the double sign fail because the whole cell has to parse;
    // 1e999 is well formed but overflows a double, so it is refused along with inf and nan.
    for (const char* bad : {"", "  ", "12,5", "12.5x", "abc", "inf", "nan", "1e999", "+-1"})
        EXPECT_FALSE(CellNumber(bad).has_value()) << bad;
}

TEST(ReadLengthGridTest, BadRowIsSkippedAndLaterRowsStillCount) {
    LengthGrid g;
    g.Row(0, "14.1", "30", "16.2", "1.8");
    g.Row(1, "12.x", "40", "16.2", "1.9");
    g.Row(2, "13.5", "70", "16.2", "2.4");
    g.Row(3, "11.0", "", "16.2", "2.0");  // incomplete: left out, and said
    g.Row(4, "15.0", "10", "16.2", "two");
    g.Row(5, "12.0", "50", "16.2", "");  // no kinetic value: no value, not 0
    // Planted in a row that will be skipped, so the check for an empty cell below proves that the
    // reader clears old results.
    g.table.SetCell(3, ftcol::kLc, "stale");
    const GridReadResult r = ReadLengthGrid(g.table, g.data, g.params);
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.skippedRows, (std::vector<int>{1, 3, 4, 5}));
    // Only the empty angle is reported as a missing cell. Row 5 also has an empty cell, its
    // kinetic value, yet it appears among the skipped rows alone.
    EXPECT_EQ(r.missingCells, (std::vector<std::pair<int, int>>{{3, g.table.ColumnIndex(ftcol::kAngle)}}));
    ASSERT_EQ(g.data.Lengths().size(), 2u);
    // Records are packed: index 1 holds grid row 2, because row 1 was skipped. A record index is
    // therefore not a row number.
    EXPECT_EQ(g.data.Lengths()[1].length, 13.5);
    // The kinetic range and the populations follow the new records.
    EXPECT_EQ(g.data.KparMax(), 2.4);
    EXPECT_EQ(g.data.KparMin(), 1.8);
    ASSERT_EQ(g.data.PopulationCount(), 1);
    EXPECT_EQ(g.data.Population(0).lengthIndices.size(), 2u);
    EXPECT_TRUE(g.table.IsEmpty(5, ftcol::kLc));
    // Computed cells: written for read rows, cleared for the others.
    EXPECT_EQ(g.table.Cell(0, ftcol::kLc), FormatGeneral(g.data.Lengths()[0].lengthC, 4));
    EXPECT_TRUE(g.table.IsEmpty(1, ftcol::kLc));
    EXPECT_TRUE(g.table.IsEmpty(3, ftcol::kLc));
    EXPECT_GT(g.data.Lengths()[0].lengthC, g.data.Lengths()[0].length);
    // Exact equality holds only if the reader projects the row's own angle and initial length with
    // the same projection.
    EXPECT_EQ(g.data.Lengths()[0].loC, g.params.Projection().Project(30.0, 16.2));
}

TEST(ReadLengthGridTest, WithoutKineticParameterValuesAreZero) {
    LengthGrid g;
    g.params.SetKineticKind(-1);
    g.Row(0, "14.1", "30", "16.2", "1.8");
    // The row was typed while the kinetic column existed; the column set is changed afterwards, so
    // 1.8 is in the table but not among the columns being read.
    g.table.SetColumns(LengthTableColumns(std::nullopt));
    ReadLengthGrid(g.table, g.data, g.params);
    ASSERT_EQ(g.data.Lengths().size(), 1u);
    EXPECT_EQ(g.data.Lengths()[0].kpar, 0.0);
    // The typed value is kept out of sight for when a kinetic parameter returns.
    g.table.SetColumns(LengthTableColumns(std::string("Cl (apfu)")));
    EXPECT_EQ(g.table.Cell(0, ftcol::kKpar), "1.8");
}

struct AgeGrid {
    zorvAFTParams params;
    zorvAFTData data{params};
    DataTable table;
    // The table is assigned last because its columns depend on the uncertainty mode. The zeta,
    // sigma and dosimeter values set here form a valid calibration, without which no grain would
    // be read.
    explicit AgeGrid(std::int32_t uncertaintyMode = kUncertainty1SE) {
        params.SetKineticKind(0);
        data.SetUncertaintyMode(uncertaintyMode);
        data.SetZeta(350);
        data.SetSigmaZeta(10);
        data.SetRhoD(1.0e6);
        data.SetNd(2000);
        table = DataTable(AgeTableColumns(kZetaTraditional, uncertaintyMode, std::string("Dpar")));
    }
    void Row(int r, const char* ns, const char* ni, const char* kpar) {
        table.SetCell(r, ftcol::kNs, ns);
        table.SetCell(r, ftcol::kNi, ni);
        table.SetCell(r, ftcol::kKpar, kpar);
    }
};

TEST(ReadAgeGridTest, RowsAreReadAsTheGridTakesThem) {
    AgeGrid g;
    g.Row(0, "12.9", "30", "1.7");  // counts truncated toward zero
    g.Row(1, "5", "0", "1.7");      // no induced tracks
    g.Row(2, "-1", "20", "1.7");    // negative count
    g.Row(3, "x", "20", "1.7");     // not a number
    g.Row(4, "0", "20", "bad");     // kinetic text that is not a number: no value, not 0
    g.Row(5, "", "20", "1.7");      // incomplete: left out quietly
    g.Row(6, "3", "20", "");        // no kinetic value
    g.Row(7, "0", "20", "2.1");
    g.table.SetCell(1, ftcol::kAge, "old");
    const GridReadResult r = ReadAgeGrid(g.table, g.data);
    EXPECT_FALSE(r.calibrationInvalid);
    // Row 5 is absent although it gives no record: an empty count is passed over without a report,
    // unlike the incomplete row in the length grid. Row 7 shows that zero spontaneous tracks are
    // accepted, while zero induced tracks in row 1 are not.
    EXPECT_EQ(r.skippedRows, (std::vector<int>{1, 2, 3, 4, 6}));
    ASSERT_EQ(g.data.Ages().size(), 2u);
    EXPECT_EQ(g.data.Ages()[0].ns, 12);
    EXPECT_EQ(g.data.Ages()[0].ni, 30);
    EXPECT_EQ(g.data.Ages()[1].kpar, 2.1);
    // A minimum of 1.7 also shows that the unreadable and empty kinetic cells did not enter the
    // range as 0.
    EXPECT_EQ(g.data.KparMin(), 1.7);
    EXPECT_TRUE(g.table.IsEmpty(1, ftcol::kAge));
    EXPECT_EQ(g.table.Cell(0, ftcol::kAge), FormatGeneral(g.data.Ages()[0].age, 4));
    EXPECT_EQ(g.table.Cell(0, ftcol::kError1), FormatGeneral(g.data.Ages()[0].errPlus, 3));
}

TEST(ReadAgeGridTest, InvalidCalibrationLeavesNoGrainsUntilValidAgain) {
    AgeGrid g;
    g.Row(0, "50", "100", "1.7");
    g.Row(1, "40", "90", "1.9");
    ReadAgeGrid(g.table, g.data);
    ASSERT_EQ(g.data.Ages().size(), 2u);
    // A copy is needed, since the following reads empty and refill the vector.
    const std::vector<ageType> grains = g.data.Ages();

    // ζ = 0, σζ above ζ, or an edit that is not a number.
    for (int variant = 0; variant < 3; ++variant) {
        g.data.SetZeta(variant == 0 ? 0.0 : 350.0);
        g.data.SetSigmaZeta(variant == 1 ? 400.0 : 10.0);
        // In the last variant the stored zeta and sigma are valid; the false argument alone has to
        // make the calibration invalid.
        const GridReadResult r = ReadAgeGrid(g.table, g.data, variant != 2);
        EXPECT_TRUE(r.calibrationInvalid) << variant;
        EXPECT_EQ(r.records, 0) << variant;
        EXPECT_TRUE(g.data.Ages().empty()) << variant;
        EXPECT_TRUE(g.table.IsEmpty(0, ftcol::kAge));
        EXPECT_TRUE(g.table.IsEmpty(1, ftcol::kError1));
        // The rows themselves stay to be read again.
        EXPECT_EQ(g.table.Cell(1, ftcol::kNs), "40");
    }
    // Valid again: the grains are read with the new calibration.
    g.data.SetZeta(300.0);
    g.data.SetSigmaZeta(10.0);
    ReadAgeGrid(g.table, g.data);
    ASSERT_EQ(g.data.Ages().size(), 2u);
    // Age rises with zeta for the same counts, so going from 350 to 300 must give a younger grain.
    // An unchanged age would mean that the old calibration was still in use.
    EXPECT_LT(g.data.Ages()[0].age, grains[0].age);
    EXPECT_FALSE(g.table.IsEmpty(0, ftcol::kAge));
}

TEST(ReadAgeGridTest, NinetyFivePercentCells) {
    AgeGrid plusMinus(kUncertainty95PlusMinus);
    plusMinus.Row(0, "50", "100", "1.7");
    plusMinus.Row(1, "0", "20", "1.7");
    ReadAgeGrid(plusMinus.table, plusMinus.data);
    const ageType& a = plusMinus.data.Ages()[0];
    EXPECT_EQ(plusMinus.table.Cell(0, ftcol::kError1), "-" + FormatGeneral(a.errMinus, 3));
    EXPECT_EQ(plusMinus.table.Cell(0, ftcol::kError2), "+" + FormatGeneral(a.errPlus, 3));
    // A grain without spontaneous tracks has no downward error, but the sign is still written in
    // front of the zero.
    EXPECT_EQ(plusMinus.table.Cell(1, ftcol::kError1), "-0");

    AgeGrid interval(kUncertainty95Interval);
    interval.Row(0, "50", "100", "1.7");
    interval.Row(1, "0", "20", "1.7");
    ReadAgeGrid(interval.table, interval.data);
    const ageType& b = interval.data.Ages()[0];
    // With counted tracks the stored errors are distances from the age, so the bounds are formed
    // by subtracting and adding before the result is rounded.
    EXPECT_EQ(interval.table.Cell(0, ftcol::kError1), FormatGeneral(b.age - b.errMinus, 3));
    EXPECT_EQ(interval.table.Cell(0, ftcol::kError2), FormatGeneral(b.age + b.errPlus, 3));
    // Without counted tracks the stored values are the bounds already.
    const ageType& c = interval.data.Ages()[1];
    EXPECT_EQ(interval.table.Cell(1, ftcol::kError2), FormatGeneral(c.errPlus, 3));

    // Four digits from 1000 Ma on.
    ageType old;
    // A nonzero count makes the errors count as distances: 1234.5 - 11 = 1223.5, shown as 1224.
    // Three digits could not show that.
    old.ns = 1000;
    old.age = 1234.5;
    old.errMinus = 11.0;
    old.errPlus = 12.0;
    EXPECT_EQ(FormatAgeRow(old, kUncertainty95Interval).error1, "1224");
}

TEST(WriteTablesTest, FullPrecisionGivesBackEveryRecord) {
    AgeGrid g;
    g.Row(0, "50", "100", "1.7123456789");
    ReadAgeGrid(g.table, g.data);
    // The long decimals would be lost by display rounding, so exact equality after reading back
    // depends on full precision. The track goes straight into the data, without passing through a
    // grid.
    tlType t = MakeTrack(14.123456789, 33.3333333, 16.05, 1.987654321, nullptr);
    g.data.Lengths().push_back(t);

    DataTable lengths, ages;
    WriteLengthTable(lengths, g.data, LengthTableColumns(std::string("Dpar")), TablePrecision::Full);
    WriteAgeTable(ages, g.data, AgeTableColumns(kZetaTraditional, kUncertainty1SE, std::string("Dpar")),
                  TablePrecision::Full);
    zorvAFTParams params;
    params.SetKineticKind(0);
    zorvAFTData back(params);
    // Ages are computed again on reading, so the second data object needs the same calibration for
    // whole grain records to compare equal.
    back.SetZeta(350);
    back.SetSigmaZeta(10);
    back.SetRhoD(1.0e6);
    back.SetNd(2000);
    ReadLengthGrid(lengths, back, params);
    ReadAgeGrid(ages, back);
    ASSERT_EQ(back.Lengths().size(), 1u);
    EXPECT_EQ(back.Lengths()[0].length, t.length);
    EXPECT_EQ(back.Lengths()[0].angle, t.angle);
    EXPECT_EQ(back.Lengths()[0].kpar, t.kpar);
    EXPECT_EQ(back.Ages(), g.data.Ages());

    // The desktop's display digits round.
    WriteLengthTable(lengths, g.data, LengthTableColumns(std::string("Dpar")), TablePrecision::Display);
    EXPECT_EQ(lengths.Cell(0, ftcol::kLength), "14.12");
    EXPECT_EQ(lengths.Cell(0, ftcol::kAngle), "33.3");
}

}  // namespace
