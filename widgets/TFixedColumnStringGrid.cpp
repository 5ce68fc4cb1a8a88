/*
 * Keeps a table of number texts behind a table view and lets the user type, copy, cut, paste,
 * delete, undo and redo in it. The grid's own calls count a title row 0 and a row-number column 0,
 * while the model holds data cells from 0, so indices shift by one at each crossing. Typing enters
 * through the model's setData; bulk edits write cells silently and then announce one range. Both
 * leave a step on the undo stack, which ApplyStep replays. Changing the number of columns drops
 * the history, because steps store column numbers.
 */
#include "widgets/TFixedColumnStringGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>
#include <vector>

#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

namespace {

// Edits the grid remembers for Undo, and the cells they may hold together (a few big pastes).
constexpr std::size_t kUndoDepth = 100;
constexpr std::size_t kUndoCells = 2'000'000;

const QColor kMarkedCell(0xff, 0xd6, 0xd6);

// Splits clipboard text into rows of items, at most `maxRows` rows (one more tells the caller that
// there was more). TAB separates items; LF, CR LF and a lone CR end a row; a NUL ends the text.
QList<QStringList> SplitRows(QStringView text, int maxRows) {
    // Scans once, with `start` at the first character of the current item. For "1\t2\r\n3" the TAB
    // closes "1", the CR closes "2" and its row, the LF is skipped, and "3" is left for the code
    // after the loop.
    QList<QStringList> rows;
    QStringList items;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n && rows.size() <= maxRows; ++i) {
        const QChar ch = text[i];
        if (ch == u'\t') {
            items.push_back(text.sliced(start, i - start).toString());
            start = i + 1;
        } else if (ch == u'\n' || ch == u'\r' || ch == QChar(0)) {
            items.push_back(text.sliced(start, i - start).toString());
            rows.push_back(std::move(items));
            items = QStringList();
            if (ch == QChar(0)) return rows;
            // Skipping the LF of a CR LF pair keeps it from ending a second, empty row.
            if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    // The last row may lack a line end. "1\t" leaves one item pending and gives the row {"1", ""};
    // text ending in a line end leaves nothing pending and adds no row. When the loop stopped at
    // the row limit, i < n and the rest is left out.
    if (i >= n && (start < n || !items.isEmpty())) {
        items.push_back(text.sliced(start).toString());
        rows.push_back(std::move(items));
    }
    // Blank lines at the end are what editors leave after the last row, not rows of data.
    while (!rows.isEmpty() && rows.back().size() == 1 && rows.back().front().trimmed().isEmpty()) rows.pop_back();
    return rows;
}

// A pasted number as the grid keeps it: every digit the source had, the user's decimal separator.
QString PastedNumberText(double value) {
    return FieldText(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

// The cells behind the view: data rows and columns only (the titles are the horizontal header,
// the row numbers the vertical one), in one flat vector so that thousands of rows cost nothing.
class TFixedColumnGridModel final : public QAbstractTableModel {
public:
    // One cell's text on both sides of an edit. The coordinates are the grid's, counted from 1, so
    // subtract one from each before calling Text or SetText.
    struct TCellChange {
        int col, row;  // grid coordinates
        QString before, after;
    };
    // Everything one Undo or Redo moves across. Both row counts include the title row. A step may
    // have no changes and still matter: pasting blank items below the last row only makes the grid
    // longer.
    struct TUndoStep {
        int rowCountBefore = 0, rowCountAfter = 0;
        std::vector<TCellChange> changes;
    };

    // The vectors are sized from cols_ and rows_, which works because those two members are
    // declared before them and so are initialised first, already raised to at least 0.
    TFixedColumnGridModel(TFixedColumnStringGrid* grid, int dataCols, int dataRows)
        : grid_(grid),
          cols_(std::max(dataCols, 0)),
          rows_(std::max(dataRows, 0)),
          cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_)),
          titles_(static_cast<std::size_t>(cols_)),
          readOnly_(static_cast<std::size_t>(cols_), false) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols_; }

    // A cell's mark wins over the read-only tint, so an invalid cell in a read-only column still
    // shows as invalid. The tooltip is the reason stored with the mark.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int c = index.column(), r = index.row();
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return Text(c, r);
            case Qt::TextAlignmentRole:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            case Qt::BackgroundRole:
                if (marks_.contains(Key(c, r))) return kMarkedCell;
                if (readOnly_[static_cast<std::size_t>(c)]) return grid_->palette().color(QPalette::Window);
                return {};
            case Qt::ToolTipRole: {
                const auto it = marks_.constFind(Key(c, r));
                return it == marks_.constEnd() ? QVariant() : QVariant(*it);
            }
            default:
                return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!readOnly_[static_cast<std::size_t>(index.column())]) f |= Qt::ItemIsEditable;
        return f;
    }

    // Only the view's cell editor comes here: a user edit.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole || readOnly_[static_cast<std::size_t>(index.column())])
            return false;
        const QString text = value.toString();
        const int c = index.column(), r = index.row();
        // Closing the editor without changing the text succeeds, but leaves no undo step and sends
        // no signal.
        if (Text(c, r) == text) return true;
        TUndoStep step;
        step.rowCountBefore = step.rowCountAfter = rows_ + 1;  // the grid counts its title row
        step.changes.push_back({c + 1, r + 1, Text(c, r), text});
        SetText(c, r, text);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        // The step is stored before the edit is announced, so a slot that answers the signal by
        // asking CanUndo already sees it.
        PushUndo(std::move(step));
        grid_->UserEditedCell(c + 1, r + 1, text);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal) {
            if (role == Qt::DisplayRole && section >= 0 && section < cols_)
                return titles_[static_cast<std::size_t>(section)];
            return {};
        }
        if (role == Qt::DisplayRole) return QString::number(section + 1);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    // Data coordinates (0-based, no titles or row numbers); no signal.
    const QString& Text(int c, int r) const { return cells_[Offset(c, r)]; }
    // Writes without telling the view. The caller must follow up with CellsChanged or dataChanged,
    // which lets a bulk edit send one signal for its whole range.
    void SetText(int c, int r, const QString& text) { cells_[Offset(c, r)] = text; }
    // An inverted range means that nothing changed. Callers start their bounds at INT_MAX and 0
    // and widen them for each written cell, so an edit that wrote nothing ends here before an
    // index is built.
    void CellsChanged(int c0, int r0, int c1, int r1) {
        if (c0 > c1 || r0 > r1) return;
        emit dataChanged(index(r0, c0), index(r1, c1), {Qt::DisplayRole, Qt::EditRole});
    }
    void DecorationChanged(int c, int r) { emit dataChanged(index(r, c), index(r, c), {Qt::BackgroundRole}); }

    int Cols() const { return cols_; }
    int Rows() const { return rows_; }

    // Cells are stored row after row, so resizing the vector adds or drops rows at the end without
    // moving the others. rows_ must change between the begin and end calls, because the view reads
    // the row count when the end call notifies it.
    void SetRows(int rows) {
        rows = std::max(rows, 0);
        if (rows == rows_) return;
        const auto stride = static_cast<std::size_t>(cols_);
        if (rows > rows_) {
            beginInsertRows(QModelIndex(), rows_, rows - 1);
            cells_.resize(stride * static_cast<std::size_t>(rows));
            rows_ = rows;
            endInsertRows();
        } else {
            beginRemoveRows(QModelIndex(), rows, rows_ - 1);
            cells_.resize(stride * static_cast<std::size_t>(rows));
            cells_.shrink_to_fit();
            rows_ = rows;
            endRemoveRows();
        }
    }

    // Data column `c` (0-based) gets an empty column before it.
    void InsertColumnAt(int c, const QString& title) {
        // After clamping, c == cols_ appends the column on the right.
        c = std::clamp(c, 0, cols_);
        beginInsertColumns(QModelIndex(), c, c);
        // For c = 1 among three columns, the new columns 0, 1, 2, 3 take the old 0, none, 1, 2.
        // This must run before ++cols_, because Offset finds the old cells by the old width.
        Relayout(cols_ + 1, [c](int newCol) { return newCol < c ? newCol : newCol == c ? -1 : newCol - 1; });
        titles_.insert(titles_.begin() + c, title);
        readOnly_.insert(readOnly_.begin() + c, false);
        ++cols_;
        endInsertColumns();
    }

    void RemoveColumnAt(int c) {
        if (c < 0 || c >= cols_) return;
        beginRemoveColumns(QModelIndex(), c, c);
        // For c = 1 among three columns, the new columns 0 and 1 take the old 0 and 2. As with
        // insertion, cols_ keeps the old width until the cells have moved.
        Relayout(cols_ - 1, [c](int newCol) { return newCol < c ? newCol : newCol + 1; });
        titles_.erase(titles_.begin() + c);
        readOnly_.erase(readOnly_.begin() + c);
        --cols_;
        endRemoveColumns();
    }

    void SetCols(int cols) {
        cols = std::max(cols, 0);
        if (cols > cols_) {
            beginInsertColumns(QModelIndex(), cols_, cols - 1);
            // The lambda reads cols_ while it still holds the old count, so columns from there on
            // start empty.
            Relayout(cols, [this](int newCol) { return newCol < cols_ ? newCol : -1; });
            titles_.resize(static_cast<std::size_t>(cols));
            readOnly_.resize(static_cast<std::size_t>(cols), false);
            cols_ = cols;
            endInsertColumns();
        } else if (cols < cols_) {
            beginRemoveColumns(QModelIndex(), cols, cols_ - 1);
            Relayout(cols, [](int newCol) { return newCol; });
            titles_.resize(static_cast<std::size_t>(cols));
            readOnly_.resize(static_cast<std::size_t>(cols));
            cols_ = cols;
            endRemoveColumns();
        }
    }

    const QString& Title(int c) const { return titles_[static_cast<std::size_t>(c)]; }
    void SetTitle(int c, const QString& title) {
        titles_[static_cast<std::size_t>(c)] = title;
        emit headerDataChanged(Qt::Horizontal, c, c);
    }

    bool ReadOnly(int c) const { return readOnly_[static_cast<std::size_t>(c)]; }
    void SetReadOnly(int c, bool readOnly) {
        if (readOnly_[static_cast<std::size_t>(c)] == readOnly) return;
        readOnly_[static_cast<std::size_t>(c)] = readOnly;
        if (rows_ > 0) emit dataChanged(index(0, c), index(rows_ - 1, c), {Qt::BackgroundRole});
    }

    // An empty reason removes the mark. Repeating the same reason, or unmarking an unmarked cell,
    // returns before the view is asked to repaint.
    void Mark(int c, int r, const QString& reason) {
        if (reason.isEmpty()) {
            if (marks_.remove(Key(c, r)) == 0) return;
        } else {
            // The lookup creates an empty entry for a cell not yet marked. The reason is not empty
            // here, so a new entry always differs from it and gets stored and shown.
            QString& tip = marks_[Key(c, r)];
            if (tip == reason) return;
            tip = reason;
        }
        DecorationChanged(c, r);
    }
    bool Marked(int c, int r) const { return marks_.contains(Key(c, r)); }
    void ClearMarks() {
        if (marks_.isEmpty()) return;
        marks_.clear();
        // One signal for the whole table replaces one for each mark that was removed.
        if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1), {Qt::BackgroundRole});
    }

    void ClearCells() {
        for (QString& s : cells_) s.clear();
        CellsChanged(0, 0, cols_ - 1, rows_ - 1);
    }

    // A new edit makes the undone steps meaningless, since they were taken from cells that have
    // now moved on, so the redo stack is emptied.
    void PushUndo(TUndoStep step) {
        undo_.push_back(std::move(step));
        redo_.clear();
        std::size_t cells = 0;
        for (const TUndoStep& s : undo_) cells += s.changes.size();
        // Drops the oldest steps until both limits hold, but keeps the newest even if it alone is
        // over the cell limit. Three steps of 900,000 cells make 2,700,000; dropping one leaves
        // 1,800,000, which fits.
        while (undo_.size() > 1 && (undo_.size() > kUndoDepth || cells > kUndoCells)) {
            cells -= undo_.front().changes.size();
            undo_.erase(undo_.begin());
        }
    }
    void ForgetHistory() {
        undo_.clear();
        redo_.clear();
    }

    // The newest step is at the back of each stack. The grid moves steps between the two directly
    // when it undoes or redoes.
    std::vector<TUndoStep> undo_, redo_;
    // The text of grid cell (0, 0), held apart because the model has no column for the row
    // numbers.
    QString corner_;

private:
    // The row fills the upper 32 bits and the column the lower: row 2, column 3 gives 2 ×
    // 4294967296 + 3 = 8589934595. Going through quint32 keeps the column out of the row's half.
    static qint64 Key(int c, int r) { return (static_cast<qint64>(r) << 32) | static_cast<quint32>(c); }
    // With four columns, row 2 and column 1 give 2 × 4 + 1 = 9. Nothing is checked here; callers
    // must pass a cell that exists under the current cols_ and rows_.
    std::size_t Offset(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
    }

    // Lays the cells out for `newCols` columns; `source(newCol)` is the old column or −1 (empty).
    template <class Source>
    void Relayout(int newCols, Source source) {
        // A change of width shifts every row after the first, so the cells are rebuilt in a second
        // vector. The old texts are moved, not copied, which requires that `source` names each old
        // column at most once.
        std::vector<QString> cells(static_cast<std::size_t>(newCols) * static_cast<std::size_t>(rows_));
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < newCols; ++c) {
                const int from = source(c);
                if (from >= 0 && from < cols_)
                    cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(newCols) +
                          static_cast<std::size_t>(c)] = std::move(cells_[Offset(from, r)]);
            }
        cells_ = std::move(cells);
    }

    TFixedColumnStringGrid* grid_;
    int cols_, rows_;
    std::vector<QString> cells_;
    std::vector<QString> titles_;
    std::vector<bool> readOnly_;
    // Holds marked cells alone, by Key, with the reason shown as tooltip.
    QHash<qint64, QString> marks_;
};

namespace {

// The in-place editor: right-aligned like the cells; a multi-cell paste into it goes to the grid.
class TGridCellDelegate final : public QStyledItemDelegate {
public:
    explicit TGridCellDelegate(TFixedColumnStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The grid sees the editor's keys before the editor does, which is how its eventFilter can
        // take over a paste of several cells.
        if (editor) editor->installEventFilter(grid_);
        return editor;
    }

private:
    TFixedColumnStringGrid* grid_;
};

// A single line end is enough: "5\r\n", as a spreadsheet may copy one cell, counts as several
// cells and goes through the grid's paste.
bool HoldsSeveralCells(const QString& text) {
    return text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r');
}

}  // namespace

// The counts include the title row and the row-number column, so 5 columns and 101 rows make a
// model of 4 by 100. Counts below 1 are raised to 1, which leaves no data cells.
TFixedColumnStringGrid::TFixedColumnStringGrid(QWidget* parent, int colCount, int rowCount)
    : QTableView(parent),
      model_(std::make_unique<TFixedColumnGridModel>(this, std::max(colCount, 1) - 1,
                                                     std::clamp(rowCount, 1, kMaxDataRows + 1) - 1)) {
    setModel(model_.get());
    setItemDelegate(new TGridCellDelegate(this));
    // The selection is one block of cells, which lets copy, paste and delete work on the single
    // rectangle that Selection returns.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(true);
    // Fixed row heights keep scrolling and pasting thousands of rows instant.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->setMinimumSectionSize(fontMetrics().height() + 2);
    QHeaderView* cols = horizontalHeader();
    cols->setSectionResizeMode(QHeaderView::Interactive);
    cols->setDefaultSectionSize(std::max(64, fontMetrics().horizontalAdvance(QStringLiteral("0.000000")) + 12));
    cols->setHighlightSections(true);
    // Starting with a current cell gives keys and pastes a place to go before the first click.
    if (model_->Rows() > 0 && model_->Cols() > 0) setCurrentIndex(model_->index(0, 0));
}

TFixedColumnStringGrid::~TFixedColumnStringGrid() {
    // The view lets go of the model before the model goes.
    setModel(nullptr);
}

int TFixedColumnStringGrid::ColCount() const {
    return model_->Cols() + 1;
}

int TFixedColumnStringGrid::RowCount() const {
    return model_->Rows() + 1;
}

void TFixedColumnStringGrid::SetColCount(int colCount) {
    colCount = std::max(colCount, 1);
    if (colCount == ColCount()) return;
    model_->SetCols(colCount - 1);
    // Steps name their cells by column number, and after this those numbers may point outside the
    // grid or at other data.
    model_->ForgetHistory();
}

void TFixedColumnStringGrid::SetRowCount(int rowCount) {
    // The lower limit of 1 is the title row, the upper one the title row plus the permitted data
    // rows.
    rowCount = std::clamp(rowCount, 1, kMaxDataRows + 1);
    if (rowCount == RowCount()) return;
    // Undo steps know the row count they need and restore it; columns are another matter.
    model_->SetRows(rowCount - 1);
}

void TFixedColumnStringGrid::InsertColumn(int col, const QString& title) {
    // col == ColCount() is allowed and appends a column. RemoveColumn refuses that value, because
    // it needs a column that exists.
    if (col < 1 || col > ColCount()) return;
    model_->InsertColumnAt(col - 1, title);
    model_->ForgetHistory();
    FitColumnToTitle(col);
}

void TFixedColumnStringGrid::RemoveColumn(int col) {
    if (col < 1 || col >= ColCount()) return;
    model_->RemoveColumnAt(col - 1);
    model_->ForgetHistory();
}

// Reads titles, row numbers and data through one pair of coordinates; anything outside the grid
// reads as empty.
QString TFixedColumnStringGrid::Cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
    if (row == 0) return col == 0 ? model_->corner_ : model_->Title(col - 1);
    if (col == 0) return QString::number(row);
    return model_->Text(col - 1, row - 1);
}

// For the program's own writes: it leaves no undo step, sends no SetEditText and also writes to
// read-only columns. Calls outside the grid are ignored.
void TFixedColumnStringGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
    if (row == 0) {
        if (col == 0) {
            model_->corner_ = text;
        } else if (model_->Title(col - 1) != text) {
            model_->SetTitle(col - 1, text);
            FitColumnToTitle(col);
        }
        return;
    }
    if (col == 0) return;  // row numbers follow the rows
    if (model_->Text(col - 1, row - 1) == text) return;
    model_->SetText(col - 1, row - 1, text);
    model_->CellsChanged(col - 1, row - 1, col - 1, row - 1);
}

void TFixedColumnStringGrid::SetColumnTitles(const QStringList& titles) {
    // The column count is set first so that each title has a column to go to. Surplus columns on
    // the right go with their data, while those that stay keep theirs.
    SetColCount(static_cast<int>(titles.size()) + 1);
    for (int c = 1; c < ColCount(); ++c) SetCell(c, 0, titles[c - 1]);
}

// The title row and rows outside the grid count as empty. A cell holding only spaces does not,
// since its text is not trimmed.
bool TFixedColumnStringGrid::RowEmpty(int row) const {
    if (row < 1 || row >= RowCount()) return true;
    for (int c = 0; c < model_->Cols(); ++c)
        if (!model_->Text(c, row - 1).isEmpty()) return false;
    return true;
}

void TFixedColumnStringGrid::SetColumnReadOnly(int col, bool readOnly) {
    if (col < 1 || col >= ColCount()) return;
    model_->SetReadOnly(col - 1, readOnly);
}

bool TFixedColumnStringGrid::ColumnReadOnly(int col) const {
    return col >= 1 && col < ColCount() && model_->ReadOnly(col - 1);
}

void TFixedColumnStringGrid::MarkCellInvalid(int col, int row, const QString& reason) {
    // Titles and row numbers cannot carry a mark.
    if (col < 1 || row < 1 || col >= ColCount() || row >= RowCount()) return;
    model_->Mark(col - 1, row - 1, reason);
}

void TFixedColumnStringGrid::ClearCellMarks() {
    model_->ClearMarks();
}

bool TFixedColumnStringGrid::CellMarked(int col, int row) const {
    return col >= 1 && row >= 1 && model_->Marked(col - 1, row - 1);
}

// Sizes, titles and read-only flags stay. Read-only columns are cleared too, and with the history
// gone the clearing cannot be undone.
void TFixedColumnStringGrid::ClearAll() {
    model_->ClearCells();
    model_->ClearMarks();
    model_->ForgetHistory();
}

// The first corner is the anchor and the second becomes the current cell. The corners may come in
// any order, and values outside the data cells are pulled in to the nearest one.
void TFixedColumnStringGrid::SetSelection(int left, int top, int right, int bottom) {
    if (model_->Cols() == 0 || model_->Rows() == 0) return;
    const auto col = [this](int c) { return std::clamp(c, 1, ColCount() - 1) - 1; };
    const auto row = [this](int r) { return std::clamp(r, 1, RowCount() - 1) - 1; };
    const QModelIndex anchor = model_->index(row(top), col(left));
    const QModelIndex current = model_->index(row(bottom), col(right));
    QItemSelectionModel* selection = selectionModel();
    // NoUpdate moves the current cell without touching the selection; the next call then replaces
    // the selection with the block.
    selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(anchor, current), QItemSelectionModel::ClearAndSelect);
    scrollTo(current);
}

// With nothing selected, the current cell stands for a selection of one, so the edit commands
// still have a target.
TFixedColumnStringGrid::TGridRect TFixedColumnStringGrid::Selection() const {
    TGridRect rect;
    const QItemSelection selection = selectionModel() ? selectionModel()->selection() : QItemSelection();
    if (selection.isEmpty()) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            rect.left = rect.right = current.column() + 1;
            rect.top = rect.bottom = current.row() + 1;
        }
        return rect;
    }
    // Starting from the opposite extremes lets the first range set all four sides; later ranges
    // can only widen the rectangle.
    rect.left = rect.top = INT_MAX;
    rect.right = rect.bottom = 0;
    for (const QItemSelectionRange& range : selection) {
        rect.left = std::min(rect.left, range.left() + 1);
        rect.top = std::min(rect.top, range.top() + 1);
        rect.right = std::max(rect.right, range.right() + 1);
        rect.bottom = std::max(rect.bottom, range.bottom() + 1);
    }
    return rect;
}

QList<QStringList> TFixedColumnStringGrid::SplitClipboardText(const QString& text) {
    return SplitRows(text, INT_MAX - 1);
}

// An open editor copies its own selected text. Otherwise the block becomes TAB-separated text with
// CR LF between rows and none after the last, so two by two cells give "1\t2\r\n3\t4".
void TFixedColumnStringGrid::DoCopy() {
    if (auto* editor = qobject_cast<QLineEdit*>(OpenEditor())) {
        editor->copy();
        return;
    }
    if (model_->Cols() == 0 || model_->Rows() == 0) return;
    const TGridRect sel = Selection();
    QString text;
    for (int r = sel.top; r <= sel.bottom; ++r) {
        if (r > sel.top) text += QStringLiteral("\r\n");
        for (int c = sel.left; c <= sel.right; ++c) {
            if (c > sel.left) text += u'\t';
            text += Cell(c, r);
        }
    }
    QApplication::clipboard()->setText(text);
}

void TFixedColumnStringGrid::DoCut() {
    if (auto* editor = qobject_cast<QLineEdit*>(OpenEditor())) {
        editor->cut();
        return;
    }
    // Copying comes first because deleting empties the very cells that are selected.
    DoCopy();
    DoDelete();
}

// Works in two passes: the text is first turned into a list of writes, stopping at the first item
// that is not a number, and then the list is applied as one undo step. Only the top left corner of
// the selection matters; its size does not limit the paste.
void TFixedColumnStringGrid::DoPaste() {
    const QString text = QApplication::clipboard()->text();
    if (QWidget* open = OpenEditor()) {
        auto* editor = qobject_cast<QLineEdit*>(open);
        if (editor && !HoldsSeveralCells(text)) {
            editor->paste();
            return;
        }
        // Cells copied from a spreadsheet belong in the grid, not in one cell's text.
        commitData(open);
        // The typed text has just been committed, so it keeps its own undo step. NoHint keeps
        // closeEditor from moving down, which would shift the place where the paste starts.
        closeEditor(open, QAbstractItemDelegate::NoHint);
    }
    if (model_->Cols() == 0 || model_->Rows() == 0) return;
    // SplitRows may return one row beyond the limit, which is enough to notice below that rows
    // were left over.
    const QList<QStringList> rows = SplitRows(text, kMaxDataRows);
    if (rows.isEmpty()) return;

    const TGridRect sel = Selection();
    const int startCol = sel.left, topRow = sel.top, colCount = ColCount();
    int row = topRow, maxCol = startCol;
    bool tooMany = false;
    struct TWrite {
        int col, row;
        QString text;
    };
    std::vector<TWrite> writes;
    writes.reserve(static_cast<std::size_t>(rows.size()) * static_cast<std::size_t>(std::max(colCount - startCol, 1)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        row = topRow + static_cast<int>(i);
        // Grid rows run from 1 to kMaxDataRows. Stepping back leaves `row` on the last row that
        // fits, for the selection afterwards.
        if (row > kMaxDataRows) {
            tooMany = true;
            --row;
            break;
        }
        int col = startCol;
        bool stop = false;
        for (const QString& item : rows[i]) {
            maxCol = std::max(maxCol, col);
            // Items that fall on a read-only column or past the right edge are passed over unread.
            // They still use up a column, so the items after them stay aligned, and text among
            // them does not end the paste.
            if (col < colCount && !model_->ReadOnly(col - 1)) {
                const QString trimmed = item.trimmed();
                QString cellText;
                // A blank item is written as an empty cell, so it clears what was there.
                if (!trimmed.isEmpty()) {
                    const TypedNumberResult number = ParseUserNumber(trimmed);
                    if (!number.value) {
                        // Text that is not a number ends the paste; a row it begins is not part of it.
                        if (col == startCol) --row;
                        // Numbers before the text stay: "1\t2\n3\tx\n4" writes 1, 2 and 3, and the
                        // second row counts as pasted. Had that row begun with x, the paste would
                        // end with the first row.
                        stop = true;
                        break;
                    }
                    cellText = PastedNumberText(*number.value);
                }
                writes.push_back({col, row, std::move(cellText)});
            }
            ++col;
        }
        if (stop) break;
    }
    // If the very first item is text, `row` has stepped above the starting row; this brings it
    // back.
    row = std::max(row, topRow);

    TFixedColumnGridModel::TUndoStep step;
    step.rowCountBefore = RowCount();
    int lastRow = 0;
    for (const TWrite& w : writes) lastRow = std::max(lastRow, w.row);
    busy_ = true;
    // Grid row numbers equal data row counts, so a write to grid row 12 needs exactly 12 data rows
    // and no adjustment by one. Growth follows the writes, so rows whose items were all passed
    // over add nothing.
    if (lastRow >= RowCount()) model_->SetRows(lastRow);
    step.rowCountAfter = RowCount();
    step.changes.reserve(writes.size());
    int c0 = INT_MAX, r0 = INT_MAX, c1 = 0, r1 = 0;
    for (TWrite& w : writes) {
        QString before = model_->Text(w.col - 1, w.row - 1);
        // Unchanged cells stay out of the step, so pasting the same data again does not add to the
        // history.
        if (before == w.text) continue;
        c0 = std::min(c0, w.col);
        r0 = std::min(r0, w.row);
        c1 = std::max(c1, w.col);
        r1 = std::max(r1, w.row);
        // The model takes its copy before the text is moved into the undo step; in the other order
        // it would store a moved-from string.
        model_->SetText(w.col - 1, w.row - 1, w.text);
        step.changes.push_back({w.col, w.row, std::move(before), std::move(w.text)});
    }
    model_->CellsChanged(c0 - 1, r0 - 1, c1 - 1, r1 - 1);
    busy_ = false;

    // The far corner is passed first, so the whole pasted block is selected while the current cell
    // stays where the paste began.
    SetSelection(std::min(maxCol, colCount - 1), row, startCol, topRow);
    if (tooMany) {
        QApplication::beep();
        Prompts().Message(
            this, QMessageBox::Warning, QStringLiteral("Paste"),
            QStringLiteral("The grid holds at most %1 rows: the rows beyond were not pasted.").arg(kMaxDataRows));
    }
    // A grid that merely grew still needs a step, or Undo could not take the new rows away.
    if (step.changes.empty() && step.rowCountAfter == step.rowCountBefore) return;
    model_->PushUndo(std::move(step));
    // Cell (0, 0) stands for a change of many cells; an edit typed into one cell is announced with
    // that cell's own coordinates.
    emit SetEditText(0, 0, Cell(0, 0));
}

void TFixedColumnStringGrid::DoDelete() {
    if (QWidget* open = OpenEditor()) {
        if (auto* editor = qobject_cast<QLineEdit*>(open)) {
            // In an open editor the selected characters go, or the whole text when none are
            // selected; the grid's cells are left alone.
            if (editor->hasSelectedText())
                editor->del();
            else
                editor->clear();
        }
        return;
    }
    if (model_->Cols() == 0 || model_->Rows() == 0) return;
    const TGridRect sel = Selection();
    TFixedColumnGridModel::TUndoStep step;
    step.rowCountBefore = step.rowCountAfter = RowCount();
    // `before` refers to the cell itself, so it must be copied into the step before SetText
    // overwrites it.
    const auto write = [&](int c, int r, const QString& text) {
        const QString& before = model_->Text(c - 1, r - 1);
        if (before == text) return;
        step.changes.push_back({c, r, before, text});
        model_->SetText(c - 1, r - 1, text);
    };
    busy_ = true;
    // A selection reaching from the first data column to the last means whole rows. In a grid with
    // one data column every selection does.
    if (sel.left == 1 && sel.right == ColCount() - 1) {
        // Whole rows: the rows below close the gap; the grid keeps its length.
        const int n = sel.bottom - sel.top + 1;
        // With six data rows and rows 2 and 3 selected, rows 2 to 4 take the texts of 4 to 6, and
        // 5 and 6 become empty. Going from top to bottom reads each source row before it is
        // overwritten. Read-only columns move too, so that rows stay whole.
        for (int r = sel.top; r < RowCount(); ++r)
            for (int c = 1; c < ColCount(); ++c)
                write(c, r, r + n < RowCount() ? model_->Text(c - 1, r + n - 1) : QString());
        // Everything from the first deleted row down may have shifted, so the range runs to the
        // end of the grid.
        model_->CellsChanged(0, sel.top - 1, model_->Cols() - 1, model_->Rows() - 1);
    } else {
        // Computed columns are the frame's to clear.
        for (int r = sel.top; r <= sel.bottom; ++r)
            for (int c = sel.left; c <= sel.right; ++c)
                if (!model_->ReadOnly(c - 1)) write(c, r, QString());
        model_->CellsChanged(sel.left - 1, sel.top - 1, sel.right - 1, sel.bottom - 1);
    }
    busy_ = false;
    if (step.changes.empty()) return;
    model_->PushUndo(std::move(step));
    emit SetEditText(0, 0, Cell(0, 0));
}

bool TFixedColumnStringGrid::CanUndo() const {
    return !model_->undo_.empty();
}

bool TFixedColumnStringGrid::CanRedo() const {
    return !model_->redo_.empty();
}

void TFixedColumnStringGrid::Undo() {
    ApplyStep(true);
}

void TFixedColumnStringGrid::Redo() {
    ApplyStep(false);
}

void TFixedColumnStringGrid::ClearUndo() {
    model_->ForgetHistory();
}

// Takes the newest step off one stack, puts it on the other and writes its `before` or `after`
// texts. It never goes through PushUndo, which would empty the redo stack.
void TFixedColumnStringGrid::ApplyStep(bool backwards) {
    auto& from = backwards ? model_->undo_ : model_->redo_;
    auto& to = backwards ? model_->redo_ : model_->undo_;
    if (from.empty()) return;
    // The typed text is dropped, not committed: a commit would add a new step and clear the redo
    // stack in the middle of this call.
    if (QWidget* open = OpenEditor()) closeEditor(open, QAbstractItemDelegate::RevertModelCache);
    to.push_back(std::move(from.back()));
    from.pop_back();
    // The reference points into the stack the step was moved to, so nothing may be pushed there
    // until the step has been applied.
    const TFixedColumnGridModel::TUndoStep& step = to.back();
    busy_ = true;
    const int rows = backwards ? step.rowCountBefore : step.rowCountAfter;
    // Grow first so that every cell exists, shrink last so that nothing is written past the end.
    if (rows > RowCount()) model_->SetRows(rows - 1);
    int c0 = INT_MAX, r0 = INT_MAX, c1 = 0, r1 = 0;
    const auto apply = [&](const TFixedColumnGridModel::TCellChange& change) {
        if (change.col >= ColCount() || change.row >= RowCount()) return;
        model_->SetText(change.col - 1, change.row - 1, backwards ? change.before : change.after);
        c0 = std::min(c0, change.col);
        r0 = std::min(r0, change.row);
        c1 = std::max(c1, change.col);
        r1 = std::max(r1, change.row);
    };
    // Undo runs through the changes from last to first, so a cell listed twice would end with its
    // earliest text.
    if (backwards)
        std::for_each(step.changes.rbegin(), step.changes.rend(), apply);
    else
        std::for_each(step.changes.begin(), step.changes.end(), apply);
    if (rows < RowCount()) model_->SetRows(rows - 1);
    // Undoing a paste that wrote only rows 11 to 13 and grew the grid from 10 data rows shrinks it
    // back to 10. The last changed row is then cut to 10, above the first at 11, and the check
    // below skips signal and selection.
    r1 = std::min(r1, RowCount() - 1);
    if (c0 <= c1 && r0 <= r1) {
        model_->CellsChanged(c0 - 1, r0 - 1, c1 - 1, r1 - 1);
        SetSelection(c0, r0, c1, r1);
    }
    busy_ = false;
    emit SetEditText(0, 0, Cell(0, 0));
}

void TFixedColumnStringGrid::UserEditedCell(int col, int row, const QString& text) {
    emit SetEditText(col, row, text);
}

// Returns null unless a cell is being edited. The editor need not be a QLineEdit, which is why
// callers cast the result and test it.
QWidget* TFixedColumnStringGrid::OpenEditor() const {
    if (state() != QAbstractItemView::EditingState) return nullptr;
    return indexWidget(currentIndex());
}

void TFixedColumnStringGrid::FitColumnToTitle(int col) {
    // Columns are only ever widened here, so a width the user has enlarged survives a new title.
    // Needs col of at least 1, as the header counts from 0.
    const int wanted = fontMetrics().horizontalAdvance(Cell(col, 0)) + 16;
    if (horizontalHeader()->sectionSize(col - 1) < wanted) horizontalHeader()->resizeSection(col - 1, wanted);
}

void TFixedColumnStringGrid::MoveDown() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    int row = current.row() + 1;  // grid row of the current cell
    if (row == RowCount() - 1) {
        // Typing down a column past the last row keeps going; an empty last row stays the last.
        if (RowEmpty(row) || RowCount() > kMaxDataRows) return;
        // The added row makes no undo step of its own. If 10 data rows were there when the last
        // one was typed into, that edit's step recorded a count of 11, so undoing it also removes
        // the row added here.
        model_->SetRows(model_->Rows() + 1);
    }
    ++row;
    SetSelection(current.column() + 1, row, current.column() + 1, row);
}

void TFixedColumnStringGrid::selectAll() {
    QTableView::selectAll();
    // The current cell goes to the top left without disturbing the selection just made.
    if (model_->Rows() > 0 && model_->Cols() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

bool TFixedColumnStringGrid::event(QEvent* event) {
    // Undo and Redo typed in the grid are the grid's own (its cells), not the window's.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt send the key on as an ordinary key press, which
        // keyPressEvent hands to HandleEditKey. The keys tested here must match the undo and redo
        // keys there.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void TFixedColumnStringGrid::keyPressEvent(QKeyEvent* event) {
    // Keys the cell editor left alone come here too; they are not the grid's to act on.
    if (state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The grid's own keys are tried before the base class, which could otherwise open an editor
    // for them, since any key may start editing.
    if (HandleEditKey(event)) return;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        MoveDown();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        DoDelete();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Returns false for a key that is no edit command, so the caller can try it further. A recognised
// key is used up even if the command had nothing to do, such as Undo with no history.
bool TFixedColumnStringGrid::HandleEditKey(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy))
        DoCopy();
    else if (event->matches(QKeySequence::Cut))
        DoCut();
    else if (event->matches(QKeySequence::Paste))
        DoPaste();
    else if (event->matches(QKeySequence::Delete))
        DoDelete();
    else if (event->matches(QKeySequence::Undo))
        Undo();
    else if (event->matches(QKeySequence::Redo) ||
             (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier))
        Redo();
    else
        return false;
    event->accept();
    return true;
}

// Receives events of the viewport as well as of cell editors. Whatever is not a multi-cell paste
// must reach the base class, which does its own work on them.
bool TFixedColumnStringGrid::eventFilter(QObject* watched, QEvent* event) {
    // The cell editor: a paste of several cells goes to the grid.
    if (watched != viewport() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste) && HoldsSeveralCells(QApplication::clipboard()->text())) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();  // keep the key from the window's Paste action: handled here
                return true;
            }
            // DoPaste closes the editor being watched here, so the event must end with this call
            // and not travel on to it.
            DoPaste();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

bool TFixedColumnStringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The state is noted beforehand because the base call may return true without opening an
    // editor. GetEditText goes out only when editing really begins, with the text as it was before
    // the edit.
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened && !wasEditing && state() == QAbstractItemView::EditingState)
        emit GetEditText(index.column() + 1, index.row() + 1, model_->Text(index.column(), index.row()));
    return opened;
}

void TFixedColumnStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The base class closes the editor first, so the grid has left the editing state before the
    // current cell moves. DoPaste and ApplyStep close editors with other hints and so stay on
    // their cell.
    QTableView::closeEditor(editor, hint);
    // Enter in the editor: the value is in, go on down the column as in any spreadsheet.
    if (hint == QAbstractItemDelegate::SubmitModelCache) MoveDown();
}
