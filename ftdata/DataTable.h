#pragma once
// The editing copy of the measured data: rows of text cells under keyed columns, as the input
// frame's grids show them. The import fills it and the grid reading turns it into records, so
// the desktop grids and the console share one set of rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavra {

class DataTable {
public:
    // key identifies the column's content whatever its position; title is what the grid shows.
    struct Column {
        std::string key;
        std::string title;
        bool operator==(const Column&) const = default;
    };

    // The data rows of a fission-track grid.
    static constexpr int kGridRows = 200;

    DataTable() = default;
    explicit DataTable(std::vector<Column> columns, int rows = kGridRows);

    int RowCount() const { return rows_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<Column>& Columns() const { return columns_; }
    // -1 when the table has no such column.
    int ColumnIndex(std::string_view key) const;
    bool HasColumn(std::string_view key) const { return ColumnIndex(key) >= 0; }

    // Rows and columns count from 0. Cells outside the table read as empty and ignore writes,
    // as a grid ignores text beyond its last column.
    const std::string& Cell(int row, int column) const;
    const std::string& Cell(int row, std::string_view key) const;
    bool SetCell(int row, int column, std::string text);
    bool SetCell(int row, std::string_view key, std::string text);
    bool IsEmpty(int row, std::string_view key) const { return Cell(row, key).empty(); }

    void ClearRow(int row);
    // Empties every cell, those of hidden columns too.
    void ClearCells();
    // A new column layout: columns whose key stays keep their cells wherever they move to. A
    // column that leaves the layout keeps its cells out of sight, and gets them back when it
    // returns (the kinetic values survive a switch to no kinetic parameter and back); other new
    // columns start empty.
    void SetColumns(std::vector<Column> columns);
    // More or fewer rows; the rows that stay keep their cells.
    void SetRowCount(int rows);
    // Whole rows moved as a grid moves them, the row count kept: RemoveRows drops `count` rows at
    // `row` and appends as many empty ones; InsertRows puts `count` empty rows at `row` and drops
    // as many from the end. Hidden columns move with their rows.
    void RemoveRows(int row, int count);
    void InsertRows(int row, int count);
    // Copies the cells of the other table's rows and columns that this one also has, by key.
    void CopyCellsFrom(const DataTable& other);
    bool operator==(const DataTable&) const = default;

private:
    std::vector<Column> columns_;
    int rows_ = 0;
    std::vector<std::string> cells_;  // row-major
    struct HiddenColumn {
        std::string key;
        std::vector<std::string> cells;
        bool operator==(const HiddenColumn&) const = default;
    };
    std::vector<HiddenColumn> hidden_;
};

// Column keys of the length and age tables.
namespace ftcol {
inline constexpr std::string_view kLength = "length";
inline constexpr std::string_view kAngle = "angle";
inline constexpr std::string_view kLo = "lo";
inline constexpr std::string_view kKpar = "kpar";
inline constexpr std::string_view kLc = "lc";
inline constexpr std::string_view kNs = "ns";
inline constexpr std::string_view kNi = "ni";
inline constexpr std::string_view kArea = "area";
inline constexpr std::string_view kPcorr = "pcorr";
inline constexpr std::string_view kSigmaPcorr = "sigmaPcorr";
inline constexpr std::string_view kAge = "age";
inline constexpr std::string_view kError1 = "error1";  // the single error, or the lower one
inline constexpr std::string_view kError2 = "error2";  // the upper error of the 95 % modes
}  // namespace ftcol

// Length table: Length, Angle, Lo, the kinetic parameter (when one is chosen, titled with its
// name), Lc.
std::vector<DataTable::Column> LengthTableColumns(std::optional<std::string> kparName);
// Age table: Ns, Ni (Traditional, Phi) or Ns, Area, Pcorr, s(Pcorr) (LA-ICPMS); Age; one or two
// error columns by uncertainty mode; the kinetic parameter when one is chosen.
std::vector<DataTable::Column> AgeTableColumns(int zetaMode, int uncertaintyMode, std::optional<std::string> kparName);

// A number in general format with the given significant digits, point as decimal separator
// whatever the locale (15.3, 0.000123, 1e+06).
std::string FormatGeneral(double value, int significantDigits);

}  // namespace kavra
