#pragma once
// The spreadsheet-like grid in which measured data are typed, pasted, copied and cleared (track
// lengths, single-grain ages). Cells are addressed as (col, row) with the titles in row 0 and the
// row numbers in column 0: data cells are rows 1 … RowCount() − 1 and columns 1 … ColCount() − 1.
//
// The owning frame hooks SetEditText and re-reads the grid from it. A cell the user typed sends
// it once for that cell; every operation on many cells (paste, cut, clear, undo) sends it exactly
// once when done, for cell (0, 0), never once per cell. Writes from code (SetCell, ClearAll,
// column and row changes) send nothing, so a frame can fill the grid and write its computed
// columns back from inside its SetEditText handler.

#include "widgets/EditTarget.h"

#include <QStringList>
#include <QTableView>
#include <memory>

class TFixedColumnGridModel;

class TFixedColumnStringGrid : public QTableView, public TEditTarget {
    Q_OBJECT

public:
    // Data rows a paste may grow the grid to; the paste stops there.
    static constexpr int kMaxDataRows = 100000;

    // `colCount` and `rowCount` count the title row and the row-number column, as ColCount() and
    // RowCount() do: (6, 201) is five data columns and 200 data rows.
    explicit TFixedColumnStringGrid(QWidget* parent = nullptr, int colCount = 2, int rowCount = 2);
    ~TFixedColumnStringGrid() override;

    // Shape. Data kept in the cells that remain; new cells are empty. No notification. A paste
    // past the last row appends rows: read RowCount(), not a fixed number of rows.
    int ColCount() const;
    int RowCount() const;
    void SetColCount(int colCount);
    void SetRowCount(int rowCount);
    // Column `col` (≥ 1) and everything right of it move one to the right; `col` starts empty with
    // `title`. RemoveColumn drops `col` and moves the columns right of it one to the left.
    void InsertColumn(int col, const QString& title = QString());
    void RemoveColumn(int col);

    // Cell texts. Row 0 holds the column titles, column 0 the row numbers (read only, "1", "2", …).
    // SetCell from code: no notification, no undo step.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    QString ColumnTitle(int col) const { return Cell(col, 0); }
    void SetColumnTitle(int col, const QString& title) { SetCell(col, 0, title); }
    // Titles of columns 1, 2, …; the column count becomes titles.size() + 1.
    void SetColumnTitles(const QStringList& titles);
    // A data row holding nothing but empty cells.
    bool RowEmpty(int row) const;

    // Computed columns the frame writes back: the user cannot type into them, paste skips them (the
    // item is consumed whatever it holds) and clearing leaves them to the frame. Shown shaded.
    void SetColumnReadOnly(int col, bool readOnly);
    bool ColumnReadOnly(int col) const;

    // A cell whose text the frame refused (tinted, `reason` as its tooltip); an empty reason clears
    // the mark. Marks stay with their cell position until cleared.
    void MarkCellInvalid(int col, int row, const QString& reason);
    void ClearCellMarks();
    bool CellMarked(int col, int row) const;

    // Every data cell becomes empty; no notification. Forgets the undo history.
    void ClearAll();

    // Selection: anchor (left, top), current cell (right, bottom), in any order. Selection() gives
    // the spanned rectangle as {left, top, right, bottom} with left ≤ right and top ≤ bottom (the
    // current cell alone when nothing is selected).
    void SetSelection(int left, int top, int right, int bottom);
    struct TGridRect {
        int left = 1, top = 1, right = 1, bottom = 1;
    };
    TGridRect Selection() const;

    // The edit operations of the pop-up menu and the main window. With the in-place cell editor
    // open they act on the editor's text instead.
    void DoCopy();
    void DoCut();
    void DoPaste();
    void DoDelete();

    // The last user edit of the grid (a typed cell, a paste, a cut, a clear) taken back; one
    // notification for cell (0, 0). Column changes and ClearAll from code forget the history.
    bool CanUndo() const;
    void Undo();
    bool CanRedo() const;
    void Redo();
    void ClearUndo();

    // Clipboard text split into rows of items: TAB between items, LF, CR LF or a lone CR between
    // rows; line ends after the last row are dropped.
    static QList<QStringList> SplitClipboardText(const QString& text);

    // The in-place cell editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // True only while a multi-cell operation writes its cells; SetEditText is never sent then.
    bool IsBusy() const { return busy_; }

    // TEditTarget
    void CutToClipboard() override { DoCut(); }
    void CopyToClipboard() override { DoCopy(); }
    void PasteFromClipboard() override { DoPaste(); }
    void DeleteSelection() override { DoDelete(); }

public slots:
    // Every data cell, the current cell on (1, 1) (the corner button).
    void selectAll() override;

signals:
    // The user changed cell (col, row) to `text`; (0, 0) after an operation on many cells.
    void SetEditText(int col, int row, const QString& text);
    // The in-place editor opened on cell (col, row) holding `text`.
    void GetEditText(int col, int row, const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TFixedColumnGridModel;

    QWidget* OpenEditor() const;
    void UserEditedCell(int col, int row, const QString& text);
    bool HandleEditKey(QKeyEvent* event);
    void ApplyStep(bool backwards);
    void MoveDown();
    void FitColumnToTitle(int col);

    std::unique_ptr<TFixedColumnGridModel> model_;
    bool busy_ = false;
};
