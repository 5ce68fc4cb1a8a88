/*
 * Stores a grid as one row-major vector of strings and parks the columns that leave the layout in
 * hidden_. Access by key goes through ColumnIndex to the access by position, which checks the
 * bounds. Whatever changes the row count or the row order must treat cells_ and hidden_ alike,
 * since a hidden column holds one cell per row and SetColumns indexes it by row when it returns.
 * The free functions supply the column layouts of the length and age tables and the number format.
 */
#include "ftdata/DataTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ftdata/Zorvftdata.h"

namespace kavra {

namespace {

const std::string& EmptyText() {
    // Cell returns a reference, so the empty result needs an object that outlives the call; a
    // temporary would leave the caller with a dangling reference.
    static const std::string empty;
    return empty;
}

}  // namespace

// Members initialise in the order they are declared, so columns_ and rows_ are final when the size
// of cells_ is worked out. A negative row count becomes 0.
DataTable::DataTable(std::vector<Column> columns, int rows)
    : columns_(std::move(columns)),
      rows_(std::max(rows, 0)),
      cells_(static_cast<std::size_t>(rows_) * columns_.size()) {}

int DataTable::ColumnIndex(std::string_view key) const {
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].key == key) return static_cast<int>(c);
    return -1;
}

const std::string& DataTable::Cell(int row, int column) const {
    // An unknown key arrives here as column -1 and so reads as empty.
    if (row < 0 || row >= rows_ || column < 0 || column >= ColumnCount()) return EmptyText();
    return cells_[static_cast<std::size_t>(row) * columns_.size() + static_cast<std::size_t>(column)];
}

const std::string& DataTable::Cell(int row, std::string_view key) const {
    return Cell(row, ColumnIndex(key));
}

bool DataTable::SetCell(int row, int column, std::string text) {
    if (row < 0 || row >= rows_ || column < 0 || column >= ColumnCount()) return false;
    // With 4 columns, row 2, column 1 is element 2 * 4 + 1 = 9.
    cells_[static_cast<std::size_t>(row) * columns_.size() + static_cast<std::size_t>(column)] = std::move(text);
    return true;
}

bool DataTable::SetCell(int row, std::string_view key, std::string text) {
    return SetCell(row, ColumnIndex(key), std::move(text));
}

void DataTable::ClearRow(int row) {
    for (int c = 0; c < ColumnCount(); ++c) SetCell(row, c, {});
}

void DataTable::ClearCells() {
    for (std::string& cell : cells_) cell.clear();
    hidden_.clear();
}

void DataTable::SetColumns(std::vector<Column> columns) {
    // The new table is built aside because the old columns, cells and hidden columns are still
    // read below; the closing assignment replaces them together.
    DataTable moved(std::move(columns), rows_);
    moved.CopyCellsFrom(*this);
    // Hidden columns that come back, then columns that leave.
    for (HiddenColumn& h : hidden_) {
        const int c = moved.ColumnIndex(h.key);
        if (c < 0) {
            moved.hidden_.push_back(std::move(h));
            continue;
        }
        for (int r = 0; r < rows_; ++r) moved.SetCell(r, c, std::move(h.cells[static_cast<std::size_t>(r)]));
    }
    for (int c = 0; c < ColumnCount(); ++c) {
        const std::string& key = columns_[static_cast<std::size_t>(c)].key;
        // Skipping the keys that stay keeps a key from being visible and hidden at once.
        if (moved.HasColumn(key)) continue;
        HiddenColumn h{key, {}};
        h.cells.reserve(static_cast<std::size_t>(rows_));
        for (int r = 0; r < rows_; ++r) h.cells.push_back(Cell(r, c));
        moved.hidden_.push_back(std::move(h));
    }
    *this = std::move(moved);
}

void DataTable::SetRowCount(int rows) {
    rows = std::max(rows, 0);
    // Rows lie one after another, so resizing at the end drops or adds whole rows without shifting
    // the others. This holds only while the number of columns stays the same.
    cells_.resize(static_cast<std::size_t>(rows) * columns_.size());
    for (HiddenColumn& h : hidden_) h.cells.resize(static_cast<std::size_t>(rows));
    rows_ = rows;
}

namespace {

// Cells of `width` per row: rows [row, row + count) leave (remove) or arrive empty (insert); the
// total stays.
void MoveRows(std::vector<std::string>& cells, std::size_t width, int rows, int row, int count, bool remove) {
    if (width == 0 || row < 0 || row >= rows || count <= 0) return;
    count = std::min(count, rows - row);
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * width);
    const auto span = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(count) * width);
    // Rows A B C D E with row 1 and count 2: removing rotates to A D E B C and clears the last
    // two, giving A D E _ _. Inserting rotates to the same order but clears rows 1 and 2, giving A
    // _ _ B C.
    if (remove)
        std::rotate(first, first + span, cells.end());
    else
        std::rotate(first, cells.end() - span, cells.end());
    // The rows that arrived are empty.
    const auto empty = remove ? cells.end() - span : first;
    std::for_each(empty, empty + span, [](std::string& s) { s.clear(); });
}

}  // namespace

void DataTable::RemoveRows(int row, int count) {
    MoveRows(cells_, columns_.size(), rows_, row, count, true);
    // A hidden column is a vector of its own, hence a width of 1.
    for (HiddenColumn& h : hidden_) MoveRows(h.cells, 1, rows_, row, count, true);
}

void DataTable::InsertRows(int row, int count) {
    MoveRows(cells_, columns_.size(), rows_, row, count, false);
    for (HiddenColumn& h : hidden_) MoveRows(h.cells, 1, rows_, row, count, false);
}

void DataTable::CopyCellsFrom(const DataTable& other) {
    for (int c = 0; c < ColumnCount(); ++c) {
        const int from = other.ColumnIndex(columns_[static_cast<std::size_t>(c)].key);
        if (from < 0) continue;
        for (int r = 0; r < std::min(rows_, other.rows_); ++r) SetCell(r, c, other.Cell(r, from));
    }
}

std::vector<DataTable::Column> LengthTableColumns(std::optional<std::string> kparName) {
    std::vector<DataTable::Column> columns = {{std::string(ftcol::kLength), "Length"},
                                              {std::string(ftcol::kAngle), "Angle"},
                                              {std::string(ftcol::kLo), "Lo"}};
    if (kparName) columns.push_back({std::string(ftcol::kKpar), std::move(*kparName)});
    columns.push_back({std::string(ftcol::kLc), "Lc"});
    return columns;
}

std::vector<DataTable::Column> AgeTableColumns(int zetaMode, int uncertaintyMode, std::optional<std::string> kparName) {
    std::vector<DataTable::Column> columns = {{std::string(ftcol::kNs), "Ns"}};
    if (zetaMode == kZetaLaIcpms) {
        columns.push_back({std::string(ftcol::kArea), "Area (cm²)"});
        columns.push_back({std::string(ftcol::kPcorr), "Pcorr"});
        columns.push_back({std::string(ftcol::kSigmaPcorr), "s(Pcorr)"});
    } else {
        columns.push_back({std::string(ftcol::kNi), "Ni"});
    }
    columns.push_back({std::string(ftcol::kAge), "Age (Ma)"});
    // An unknown mode falls to the ±1 SE title. The second error column exists only in the two 95%
    // modes.
    switch (uncertaintyMode) {
        case kUncertainty2SE:
            columns.push_back({std::string(ftcol::kError1), "±2 SE"});
            break;
        case kUncertainty95PlusMinus:
            columns.push_back({std::string(ftcol::kError1), "-95%"});
            columns.push_back({std::string(ftcol::kError2), "+95%"});
            break;
        case kUncertainty95Interval:
            columns.push_back({std::string(ftcol::kError1), "95% lo"});
            columns.push_back({std::string(ftcol::kError2), "95% hi"});
            break;
        default:
            columns.push_back({std::string(ftcol::kError1), "±1 SE"});
            break;
    }
    if (kparName) columns.push_back({std::string(ftcol::kKpar), std::move(*kparName)});
    return columns;
}

std::string FormatGeneral(double value, int significantDigits) {
    char buf[64];
    // General format drops trailing zeros, so 16.30 at 4 digits gives 16.3. Text that does not fit
    // the buffer comes back empty.
    const auto res =
        std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, std::max(significantDigits, 1));
    if (res.ec != std::errc()) return {};
    return std::string(buf, res.ptr);
}

}  // namespace kavra
