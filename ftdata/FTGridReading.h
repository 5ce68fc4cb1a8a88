#pragma once
// Reading the length and age tables into the AFT data, as the input frame does after every edit:
// each usable row becomes a record, the computed cells (projected length, age and errors) are
// written back, and the kinetic range and populations follow.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "aft/Zorvaftparams.h"
#include "ftdata/DataTable.h"
#include "ftdata/Zorvaftdata.h"

namespace kavra {

struct GridReadResult {
    std::int32_t records = 0;
    // Rows (from 0) that hold input but could not be used; their computed cells are cleared.
    std::vector<int> skippedRows;
    // Lengths only: the empty cells (row from 0, table column) that left a row with input out.
    std::vector<std::pair<int, int>> missingCells;
    // Ages only: the calibration was not valid, so the data hold no grains.
    bool calibrationInvalid = false;
};

// The number a cell holds: the whole text, blanks around it allowed, a point as decimal
// separator whatever the locale; nothing for an empty cell or text that is not a finite number.
std::optional<double> CellNumber(std::string_view text);

// Rebuilds the tracks from the rows with a length, an angle and an Lo. A row whose cells are not
// numbers, that has a length or an angle but misses another of the three, or without a kinetic value in a kinetic
// column that holds values, is skipped and reported, and the rows after it are still read (a kinetic column empty
// throughout gives 0). Ends with the data's UpdateKparRange.
GridReadResult ReadLengthGrid(DataTable& table, zorvAFTData& data, const zorvAFTParams& params);

// Rebuilds the grains from the rows with counts (LA-ICPMS: Ns, area, Pcorr, σ(Pcorr)), with the
// data's calibration. When the kinetic column holds values, a row needs its own too (skipped and
// reported without one). calibrationNumeric is false when a calibration edit does not hold a number.
// Without a valid calibration every computed cell is cleared and the data hold no grains.
// Ends with the data's UpdateKparRange.
GridReadResult ReadAgeGrid(DataTable& table, zorvAFTData& data, bool calibrationNumeric = true);

// The computed cells of one grain as the grid shows them: the age, then one or two error cells.
struct AgeCells {
    std::string age, error1, error2;
};
AgeCells FormatAgeRow(const ageType& grain, std::int32_t uncertaintyMode);

// How many significant digits a table gets from the records: the desktop's display digits, or
// enough to give back every value exactly.
enum class TablePrecision { Display, Full };

// Fills the tables from the records, as the frame shows a model's data: lengths (length, angle,
// Lo, kinetic value) and grains (counts or laser values, kinetic value). Tables are laid out
// anew with the given columns; the computed cells are left for the grid reading.
void WriteLengthTable(DataTable& table, const zorvFTData& data, std::vector<DataTable::Column> columns,
                      TablePrecision precision);
void WriteAgeTable(DataTable& table, const zorvFTData& data, std::vector<DataTable::Column> columns,
                   TablePrecision precision);
// A value as a table cell under the given precision (significant digits for Display).
std::string CellText(double value, int displayDigits, TablePrecision precision);

}  // namespace kavra
