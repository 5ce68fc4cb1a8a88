// The data grid: typing, selection from the headers, clearing with row compaction, the
// spreadsheet clipboard text, pastes that grow the grid, one re-read per operation, undo, and the
// main window's Edit actions on the grid and on its cell editor.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/TFixedColumnStringGrid.h"

namespace {

using Grid = TFixedColumnStringGrid;

// Data cells as "a,b,c|d,e,f": rows top to bottom, columns left to right.
QString Dump(const Grid& grid) {
    // Row 0 and column 0 hold the titles and the row numbers, so both loops start at 1 and a dump
    // shows data cells only. A blank grid built with 3 columns and 4 rows has 2 by 3 data cells
    // and dumps as ",|,|,".
    QStringList rows;
    for (int r = 1; r < grid.RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < grid.ColCount(); ++c) cells.push_back(grid.Cell(c, r));
        rows.push_back(cells.join(u','));
    }
    return rows.join(u'|');
}

// Writes a Dump() string back from cell (1, 1). Cells the string does not reach stay as they are,
// and an empty string returns early because split() would give one row with one empty item.
// SetCell neither notifies nor enters the undo history, so a test can fill a grid and still count
// only its own edits.
void Fill(Grid& grid, const QString& dump) {
    if (dump.isEmpty()) return;
    const QStringList rows = dump.split(u'|');
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(u',');
        for (int c = 0; c < cells.size(); ++c) grid.SetCell(c + 1, r + 1, cells[c]);
    }
}

// Ten rows of a 5-column grid holding "r.c".
void FillTen(Grid& grid) {
    // The text names the cell's original place: "6.2" was written in row 6, column 2. After a
    // deletion, the text found in a row therefore tells which row moved there.
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c < grid.ColCount(); ++c) grid.SetCell(c, r, QStringLiteral("%1.%2").arg(r).arg(c));
}

// Order is left, top, right, bottom in grid coordinates, where the first data cell is (1, 1). {1,
// 3, 5, 4} is thus rows 3 to 4 across columns 1 to 5.
QList<int> Sel(const Grid& grid) {
    const Grid::TGridRect s = grid.Selection();
    return {s.left, s.top, s.right, s.bottom};
}

// Model indexes count data cells from 0 while the grid's own calls count the title row and number
// column too, hence the + 1. Model row 2, column 1 comes back as {2, 3}, column first.
QList<int> Current(const Grid& grid) {
    return {grid.currentIndex().column() + 1, grid.currentIndex().row() + 1};
}

// Gives the middle of the row's header section in viewport coordinates, so mouse events made from
// it must go to the header's viewport() and not to the header itself. Grid row r is header section
// r - 1.
QPoint RowHeaderPoint(const Grid& grid, int row) {
    const QHeaderView* h = grid.verticalHeader();
    return {h->width() / 2, h->sectionViewportPosition(row - 1) + h->sectionSize(row - 1) / 2};
}

QPoint ColHeaderPoint(const Grid& grid, int col) {
    const QHeaderView* h = grid.horizontalHeader();
    return {h->sectionViewportPosition(col - 1) + h->sectionSize(col - 1) / 2, h->height() / 2};
}

// The cell editor is found through the keyboard focus, so this works only while the window is
// active. The result is null when nothing has the focus or when the focus is on something other
// than a line edit, such as the grid itself; callers check it before sending keys.
QLineEdit* OpenEditor() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

}  // namespace

// Each test builds its grid with MakeGrid(), acts on it through keys, mouse or direct calls, and
// then compares the cells, the selection and the notifications gathered in notes_. A test that
// expects a message box installs its own ScriptedPrompts first.
class DataGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Grid> grid_;
    // A typed cell is recorded with its place and text, as in "2,3,14.5". Operations on many
    // cells, and undo, arrive as the single entry "0,0,", which names no cell.
    QStringList notes_;  // "col,row,text" of every change notification

    // The counts include the title row and the number column, so the defaults give 5 data columns
    // and 200 data rows. A second call destroys the earlier grid, and references to it with it.
    // The connection is made before the grid is shown, so notes_ starts empty and misses nothing
    // later.
    Grid& MakeGrid(int cols = 6, int rows = 201) {
        grid_ = std::make_unique<Grid>(nullptr, cols, rows);
        notes_.clear();
        connect(grid_.get(), &Grid::SetEditText, this, [this](int c, int r, const QString& text) {
            notes_.push_back(QStringLiteral("%1,%2,%3").arg(c).arg(r).arg(text));
        });
        grid_->resize(600, 400);
        grid_->show();
        grid_->activateWindow();
        grid_->setFocus();
        // QVERIFY holds a bare return and cannot be used in a function that returns a reference,
        // so a window that stays inactive gives only a warning here. Tests that need the focus
        // then fail where they look for the editor.
        if (!QTest::qWaitForWindowActive(grid_.get())) qWarning("grid window not active");
        return *grid_;
    }

    // Types `text` into the current cell and presses Enter, as a user does.
    void Type(Grid& grid, const QString& text) {
        // The first character goes to the grid, which opens the editor and takes that character as
        // the start of the text; the rest goes to the editor. For "14.5" the grid gets '1' and the
        // editor "4.5". The text must not be empty, and its first character must exist in Latin-1.
        QTest::keyClick(&grid, text[0].toLatin1());
        QLineEdit* editor = OpenEditor();
        // A failed check leaves Type() only. The failure is recorded, but the calling test runs
        // on.
        QVERIFY(editor);
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits with the event loop running, since the editor may commit and close through a
        // queued call. Reading the cell before that could still show the old text.
        QTRY_VERIFY(!grid.IsEditing());
    }

private slots:
    void init() {
        QLocale::setDefault(QLocale::c());
        // The clipboard is shared by the whole process, so text copied by one test or data row
        // would otherwise be there for the next.
        QApplication::clipboard()->clear();
    }
    void cleanup() {
        grid_.reset();
        // Runs after a failed test too, so the German locale set by one test does not reach the
        // number parsing of those that follow. The grid goes first, while its test's locale is
        // still in force.
        QLocale::setDefault(QLocale::c());
    }

    void typedCellNotifiesOnceAndEnterMovesDown() {
        Grid& grid = MakeGrid();
        grid.SetCell(2, 3, QStringLiteral("3"));
        // Records the text the grid hands to the editor when it opens. It must be the old "3",
        // although the typed '1' then replaces it.
        QStringList opened;
        connect(&grid, &Grid::GetEditText, this, [&](int c, int r, const QString& t) {
            opened.push_back(QStringLiteral("%1,%2,%3").arg(c).arg(r).arg(t));
        });
        grid.SetSelection(2, 3, 2, 3);
        Type(grid, QStringLiteral("14.5"));
        QCOMPARE(notes_, QStringList{"2,3,14.5"});  // typing replaces the old text
        QCOMPARE(opened, QStringList{"2,3,3"});
        QCOMPARE(grid.Cell(2, 3), QStringLiteral("14.5"));
        QCOMPARE(Current(grid), (QList<int>{2, 4}));
        // Enter without typing moves on too; Escape gives the edit up.
        QTest::keyClick(&grid, Qt::Key_Return);
        // The first Enter committed row 3 and moved to row 4; this one, with no editor open, moves
        // on to row 5 without a notification. The count of 1 checked below covers this step and
        // the Escape.
        QCOMPARE(Current(grid), (QList<int>{2, 5}));
        QTest::keyClick(&grid, '9');
        QVERIFY(OpenEditor());
        QTest::keyClick(OpenEditor(), Qt::Key_Escape);
        QTRY_VERIFY(!grid.IsEditing());
        QCOMPARE(grid.Cell(2, 5), QString());
        QCOMPARE(notes_.size(), 1);
        // Computed columns take no typing.
        grid.SetColumnReadOnly(5, true);
        // Column 5 is the last data column of the default grid. The key must open no editor at
        // all, so there is no text to refuse later.
        grid.SetSelection(5, 1, 5, 1);
        QTest::keyClick(&grid, '5');
        QVERIFY(!grid.IsEditing());
        QCOMPARE(grid.Cell(5, 1), QString());
        QCOMPARE(notes_.size(), 1);
    }

    // With 4 rows the last data row is 3. Enter there adds a row only once the row holds
    // something, so repeated Enter on a blank last row cannot lengthen the grid. After "12" and
    // "13" there are five data rows, the last one blank and ready for typing.
    void enterOnTheLastRowGrowsTheGridOnlyWhenTheRowHoldsData() {
        Grid& grid = MakeGrid(3, 4);
        grid.SetSelection(1, 3, 1, 3);
        QTest::keyClick(&grid, Qt::Key_Return);  // empty last row: stays
        QCOMPARE(grid.RowCount(), 4);
        QCOMPARE(Current(grid), (QList<int>{1, 3}));
        Type(grid, QStringLiteral("12"));
        QCOMPARE(grid.RowCount(), 5);
        QCOMPARE(grid.Cell(0, 4), QStringLiteral("4"));
        QCOMPARE(Current(grid), (QList<int>{1, 4}));
        Type(grid, QStringLiteral("13"));
        QCOMPARE(Dump(grid), QStringLiteral(",|,|12,|13,|,"));
    }

    // Expected selections are for a grid of 5 data columns and 10 data rows: a row click spans
    // columns 1 to 5, a column click rows 1 to 10. Dragging backwards gives the same ordered
    // rectangle, so rows 6 to 4 come back as {1, 4, 5, 6}.
    void headerClicksSelectRowsAndColumns_data() {
        QTest::addColumn<QString>("press");  // "row" or "col" header, or "corner"
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");  // dragged to
        QTest::addColumn<QList<int>>("selection");
        QTest::newRow("one row") << "row" << 3 << 3 << QList<int>{1, 3, 5, 3};
        QTest::newRow("rows dragged down") << "row" << 3 << 5 << QList<int>{1, 3, 5, 5};
        QTest::newRow("rows dragged up") << "row" << 6 << 4 << QList<int>{1, 4, 5, 6};
        QTest::newRow("one column") << "col" << 2 << 2 << QList<int>{2, 1, 2, 10};
        QTest::newRow("columns dragged") << "col" << 4 << 2 << QList<int>{2, 1, 4, 10};
        QTest::newRow("corner") << "corner" << 0 << 0 << QList<int>{1, 1, 5, 10};
    }
    void headerClicksSelectRowsAndColumns() {
        QFETCH(QString, press);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, selection);
        Grid& grid = MakeGrid(6, 11);
        // Starts from a cell outside most of the expected rectangles, so a click that did nothing
        // cannot pass and one that merely extended the old selection shows up.
        grid.SetSelection(3, 7, 3, 7);
        if (press == QLatin1String("corner")) {
            // The corner button is an internal child of QTableView with no accessor, so it is
            // looked up by type.
            auto* corner = grid.findChild<QAbstractButton*>();
            QVERIFY(corner);
            QTest::mouseClick(corner, Qt::LeftButton);
            QCOMPARE(Current(grid), (QList<int>{1, 1}));
        } else {
            QHeaderView* header = press == QLatin1String("row") ? grid.verticalHeader() : grid.horizontalHeader();
            const auto at = [&](int i) {
                return press == QLatin1String("row") ? RowHeaderPoint(grid, i) : ColHeaderPoint(grid, i);
            };
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at(from));
            if (to != from) {
                // The event is built by hand to state that the left button is held during the
                // move, which the header needs to go on with a drag selection. The button argument
                // itself is NoButton, since no button changed state.
                QMouseEvent move(QEvent::MouseMove, at(to), header->viewport()->mapToGlobal(at(to)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(header->viewport(), &move);
            }
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at(to));
        }
        QCOMPARE(Sel(grid), selection);
    }

    void clearing_data() {
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("computedCol");   // a read-only column, 0 for none
        QTest::addColumn<QStringList>("rows");  // expected rows 1 … 10, one string each
        // Builds ten expected rows from the original row numbers, with 0 for a blank row. The
        // order {1, 2, 5, ...} says that row 3 now holds what FillTen wrote as "5.1" to "5.5".
        const auto ten = [](std::initializer_list<int> order) {
            QStringList rows;
            for (int r : order)
                rows.push_back(r == 0 ? QStringLiteral(",,,,") : QStringLiteral("%1.1,%1.2,%1.3,%1.4,%1.5").arg(r));
            return rows;
        };
        // Rows 3-4 taken out: 5-10 move up, the grid keeps its length.
        QTest::newRow("whole rows") << QList<int>{1, 3, 5, 4} << 0 << ten({1, 2, 5, 6, 7, 8, 9, 10, 0, 0});
        // The corners are given right to left, so {5, 1, 1, 1} is still the whole of row 1. When
        // full rows are removed, a read-only column has to move along, or its values would end up
        // beside the wrong rows.
        QTest::newRow("whole rows, computed column moves with its row")
            << QList<int>{5, 1, 1, 1} << 5 << ten({2, 3, 4, 5, 6, 7, 8, 9, 10, 0});
        QTest::newRow("every cell") << QList<int>{1, 1, 5, 10} << 0 << ten({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        QStringList block = ten({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        // A selection narrower than the grid empties cells in place and moves no rows. The corners
        // {3, 3, 2, 2} mean columns 2 to 3 and rows 2 to 3, which are block[1] and block[2]
        // because the list counts from 0.
        block[1] = QStringLiteral("2.1,,,2.4,2.5");
        block[2] = QStringLiteral("3.1,,,3.4,3.5");
        QTest::newRow("a block") << QList<int>{3, 3, 2, 2} << 0 << block;
        // With column 3 read-only, the same rectangle empties column 2 only; "2.3" and "3.3" stay.
        block[1] = QStringLiteral("2.1,,2.3,2.4,2.5");
        block[2] = QStringLiteral("3.1,,3.3,3.4,3.5");
        QTest::newRow("a block over a computed column") << QList<int>{2, 2, 3, 3} << 3 << block;
    }
    void clearing() {
        QFETCH(QList<int>, selection);
        QFETCH(int, computedCol);
        QFETCH(QStringList, rows);
        Grid& grid = MakeGrid(6, 13);
        FillTen(grid);
        if (computedCol) grid.SetColumnReadOnly(computedCol, true);
        grid.SetSelection(selection[0], selection[1], selection[2], selection[3]);
        QTest::keyClick(&grid, Qt::Key_Delete);
        // The grid has 12 data rows and the table lists ten, so two blank rows are added to the
        // expectation. They also show that removed rows are made up for at the end and the length
        // stays 13.
        rows += QStringList{",,,,", ",,,,"};
        QCOMPARE(Dump(grid), rows.join(u'|'));
        QCOMPARE(grid.RowCount(), 13);
        // One entry for the whole operation, however many cells or rows it touched. A listener
        // that re-reads the grid on each notification does so once.
        QCOMPARE(notes_, QStringList{"0,0,"});
    }

    void clearAllFromCodeIsSilentAndForgetsTheHistory() {
        Grid& grid = MakeGrid(3, 4);
        Type(grid, QStringLiteral("1"));
        // Type() has just recorded its own change, which must go before the silence of ClearAll()
        // can be checked. It also put an entry in the undo history, so CanUndo() being false below
        // proves that the history was dropped.
        notes_.clear();
        grid.SetCell(2, 2, QStringLiteral("x"));
        grid.MarkCellInvalid(2, 2, QStringLiteral("not a number"));
        grid.ClearAll();
        QCOMPARE(Dump(grid), QStringLiteral(",|,|,"));
        QVERIFY(!grid.CellMarked(2, 2));
        QVERIFY(!grid.CanUndo());
        QVERIFY(notes_.isEmpty());
    }

    void copyGivesTabsAndCrLfWithoutAFinalLineEnd() {
        Grid& grid = MakeGrid(5, 4);
        Fill(grid, QStringLiteral("x,a,b,c|x,d,,f"));
        grid.SetSelection(2, 1, 4, 2);
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\tb\tc\r\nd\t\tf"));
        // With nothing selected, the current cell.
        grid.selectionModel()->clearSelection();
        // Model index (1, 3) is row 2, column 4 of the grid, the cell holding "f". NoUpdate moves
        // the current cell without selecting it, which would otherwise turn this into an ordinary
        // copy of a selection.
        grid.selectionModel()->setCurrentIndex(grid.model()->index(1, 3), QItemSelectionModel::NoUpdate);
        grid.DoCopy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("f"));
    }

    // Blank lines are dropped at the end of the text but kept inside it, where they stand for an
    // empty row. A last line holding just a tab is not blank: it is a row of two empty items,
    // shown as ",".
    void clipboardTextSplitsLikeASpreadsheet_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rows");  // items joined by ',', rows by '|'
        QTest::newRow("CR LF") << "1\t2\r\n3\t4\r\n"
                               << "1,2|3,4";
        QTest::newRow("LF") << "1\t2\n3\t4"
                            << "1,2|3,4";
        QTest::newRow("lone CR") << "1\r2\r3"
                                 << "1|2|3";
        QTest::newRow("blank lines at the end") << "5\r\n\r\n\n"
                                                << "5";
        QTest::newRow("empty items") << "1\t\t3\n\t"
                                     << "1,,3|,";
        QTest::newRow("blank line inside") << "1\n\n2"
                                           << "1||2";
        // The NUL is appended as a QChar so that it is part of the string. Everything behind it is
        // dropped, here the line with "3".
        QTest::newRow("NUL ends the text") << QStringLiteral("1\t2") + QChar(0) + QStringLiteral("\n3") << "1,2";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void clipboardTextSplitsLikeASpreadsheet() {
        QFETCH(QString, text);
        QFETCH(QString, rows);
        QStringList got;
        for (const QStringList& items : Grid::SplitClipboardText(text)) got.push_back(items.join(u','));
        QCOMPARE(got.join(u'|'), rows);
    }

    void paste_data() {
        QTest::addColumn<QString>("before");  // data cells of a 3 × 3 grid
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("at");  // col, row
        QTest::addColumn<int>("computedCol");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("selection");
        const QList<int> a11{1, 1};
        QTest::newRow("block with CR LF") << ""
                                          << "1.5\t2\r\n3\t4\r\n"
                                          << a11 << 0 << "1.5,2,|3,4,|,," << QList<int>{1, 1, 2, 2};
        QTest::newRow("LF rows, no final line end")
            << ""
            << "1\t2\n3\t4" << QList<int>{2, 2} << 0 << ",,|,1,2|,3,4" << QList<int>{2, 2, 3, 3};
        QTest::newRow("lone CR rows") << ""
                                      << "1\r2\r3" << a11 << 0 << "1,,|2,,|3,," << QList<int>{1, 1, 1, 3};
        // Accepted numbers are written in the grid's own form, so "-1e-7" becomes "-1e-07", but no
        // digits are lost: 0.123456789 is not cut to six.
        QTest::newRow("full precision kept")
            << ""
            << "0.123456789\t123456\t-1e-7" << a11 << 0 << "0.123456789,123456,-1e-07|,,|,," << QList<int>{1, 1, 3, 1};
        QTest::newRow("blanks around numbers") << ""
                                               << " 7 \t 8" << a11 << 0 << "7,8,|,,|,," << QList<int>{1, 1, 2, 1};
        // An empty item and a missing item differ. In the second line the item before the tab
        // empties column 1, while column 3, for which the line has no item, keeps its 9.
        QTest::newRow("empty item empties its cell")
            << "9,9,9|9,9,9|9,9,9"
            << "1\t\t3\n\t5" << a11 << 0 << "1,,3|,5,9|9,9,9" << QList<int>{1, 1, 3, 2};
        QTest::newRow("text starting a row ends the paste before it")
            << ""
            << "1\t2\nx\t4" << a11 << 0 << "1,2,|,,|,," << QList<int>{1, 1, 2, 1};
        QTest::newRow("text inside a row ends the paste there")
            << ""
            << "1\t2\n3\tx\t5" << a11 << 0 << "1,2,|3,,|,," << QList<int>{1, 1, 2, 2};
        QTest::newRow("a title row pastes nothing")
            << ""
            << "Length\tAngle\n1\t2" << a11 << 0 << ",,|,,|,," << QList<int>{1, 1, 1, 1};
        QTest::newRow("digit grouping refused") << ""
                                                << "1,234" << a11 << 0 << ",,|,,|,," << QList<int>{1, 1, 1, 1};
        QTest::newRow("columns beyond the last skipped")
            << ""
            << "1\t2\t3\n4\t5\t6" << QList<int>{2, 1} << 0 << ",1,2|,4,5|,," << QList<int>{2, 1, 3, 2};
        // Items that fall on a read-only column are passed over before they are judged as numbers,
        // so "-12.5 Ma" does not stop the paste. The selection still spans the column.
        QTest::newRow("computed column skipped, whatever it holds")
            << "9,9,9"
            << "1\t-12.5 Ma\t3" << a11 << 2 << "1,9,3|,,|,," << QList<int>{1, 1, 3, 1};
    }
    void paste() {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QList<int>, at);
        QFETCH(int, computedCol);
        QFETCH(QString, after);
        QFETCH(QList<int>, selection);
        // Installed before the paste so that the message is recorded instead of waiting for a
        // click. The scope is declared after the prompts it refers to and is therefore destroyed
        // before them.
        ScriptedPrompts prompts;
        TScopedPrompts scope(prompts);
        Grid& grid = MakeGrid(4, 4);
        Fill(grid, before);
        const QString initial = Dump(grid);
        if (computedCol) grid.SetColumnReadOnly(computedCol, true);
        grid.SetSelection(at[0], at[1], at[0], at[1]);
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Dump(grid), after);
        QCOMPARE(Sel(grid), selection);
        QCOMPARE(Current(grid), at);  // the focus on the first pasted cell
        QCOMPARE(grid.RowCount(), 4);
        // A paste that changes no cell must not notify. The table has no column for this; the
        // count follows from comparing the expected result with the grid before the paste.
        QCOMPARE(notes_.size(), after == initial ? 0 : 1);
        if (!notes_.isEmpty()) QCOMPARE(notes_.front(), QStringLiteral("0,0,"));
        // A paste that stops at text says where, and how many lines it left out.
        const QMap<QString, QString> stops{
            {QStringLiteral("text starting a row ends the paste before it"),
             QStringLiteral(
                 "Pasting stopped at \"x\" on line 2, which is not a number: 1 of the 2 lines was not pasted.")},
            {QStringLiteral("text inside a row ends the paste there"),
             QStringLiteral("Pasting stopped at \"x\" on line 2, which is not a number: line 2 was pasted in part.")},
            {QStringLiteral("a title row pastes nothing"),
             QStringLiteral(
                 "Pasting stopped at \"Length\" on line 1, which is not a number: 2 of the 2 lines were not pasted.")},
            {QStringLiteral("digit grouping refused"),
             QStringLiteral("Pasting stopped at \"1,234\" on line 1, which is not a number: 1 of the 1 lines was not "
                            "pasted.")}};
        // The messages are keyed by the data row's name, so renaming such a row in paste_data
        // means renaming its key above too. Rows without a key must produce no message.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QCOMPARE(prompts.MessageTexts(), stops.contains(tag) ? QStringList{stops[tag]} : QStringList{});
    }

    void pasteUsesTheUsersDecimalSeparator() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ScriptedPrompts prompts;
        TScopedPrompts scope(prompts);
        Grid& grid = MakeGrid(4, 4);
        QApplication::clipboard()->setText(QStringLiteral("1,5\t0,123456789\n2.5"));
        grid.DoPaste();
        // "2.5" has a digit-group separator in this locale: the paste ends before its row, and
        // says so.
        QCOMPARE(grid.Cell(1, 1), QStringLiteral("1,5"));
        QCOMPARE(grid.Cell(2, 1), QStringLiteral("0,123456789"));
        QCOMPARE(grid.Cell(1, 2), QString());
        QCOMPARE(prompts.MessageTexts(),
                 QStringList{QStringLiteral(
                     "Pasting stopped at \"2.5\" on line 2, which is not a number: 1 of the 2 lines was not pasted.")});
        // The copy uses the same decimal comma as the paste, so text copied from the grid can be
        // pasted back under the same locale.
        grid.SetSelection(1, 1, 2, 1);
        grid.DoCopy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1,5\t0,123456789"));
    }

    void pasteBeyondTheLastRowAddsNumberedRows() {
        Grid& grid = MakeGrid(3, 4);  // 2 columns, 3 rows
        // The spy counts insertions, not rows. Three lines pasted at row 2 need rows 2 to 4, one
        // more than the grid has, and the missing rows must be added in a single step.
        QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
        QApplication::clipboard()->setText(QStringLiteral("1\t2\t3\t4\r\n5\t6\t7\t8\r\n9\t10\t11\t12\r\n"));
        grid.SetSelection(1, 2, 1, 2);
        grid.DoPaste();
        QCOMPARE(grid.RowCount(), 5);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(Dump(grid), QStringLiteral(",|1,2|5,6|9,10"));
        QCOMPARE(grid.Cell(0, 4), QStringLiteral("4"));
        QCOMPARE(grid.model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("4"));
        QCOMPARE(Sel(grid), (QList<int>{1, 2, 2, 4}));
        QCOMPARE(Current(grid), (QList<int>{1, 2}));
        QCOMPARE(notes_, QStringList{"0,0,"});
        // Rows trimmed from code leave the paste undoable.
        grid.SetRowCount(3);
        // The grid now has 2 data rows, fewer than the paste wrote. Undo has to bring back the 3
        // rows from before the paste, blank again, and not count back from the present length.
        grid.Undo();
        QCOMPARE(grid.RowCount(), 4);
        QCOMPARE(Dump(grid), QStringLiteral(",|,|,"));
    }

    void pasteStopsAtTheRowLimitWithAMessage() {
        ScriptedPrompts prompts;
        TScopedPrompts scope(prompts);
        Grid& grid = MakeGrid(2, 201);
        QString text;
        text.reserve(3 * (Grid::kMaxDataRows + 10));
        // Ten lines more than the grid may hold. Rows up to the limit are still pasted; the rest
        // is left out with one message that names the limit. RowCount() ends one above
        // kMaxDataRows because it counts the title row.
        for (int i = 0; i < Grid::kMaxDataRows + 10; ++i) text += QStringLiteral("1\n");
        QApplication::clipboard()->setText(text);
        grid.DoPaste();
        QCOMPARE(grid.RowCount(), Grid::kMaxDataRows + 1);
        QCOMPARE(grid.Cell(1, Grid::kMaxDataRows), QStringLiteral("1"));
        QCOMPARE(prompts.messages.size(), std::size_t{1});
        QVERIFY(prompts.messages[0].text.contains(QString::number(Grid::kMaxDataRows)));
        QCOMPARE(notes_.size(), 1);
    }

    void copyAndPasteRoundTrip() {
        Grid& grid = MakeGrid(6, 21);
        Fill(grid, QStringLiteral("14.2,35.1,16.3,1.85,|13,,15.9,,|12.75,60,16,1.7,"));
        grid.SetSelection(1, 1, 4, 3);
        grid.DoCopy();
        const QString copied = QApplication::clipboard()->text();
        grid.SetSelection(2, 11, 2, 11);
        // The 4 by 3 block copied from (1, 1) lands at (2, 11), a shift of one column and ten
        // rows, which the comparison below adds to each source cell.
        grid.DoPaste();
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) QCOMPARE(grid.Cell(c + 1, r + 10), grid.Cell(c, r));
        grid.DoCopy();  // the pasted block is selected
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    void pasteOfTwoThousandRowsIsOneChange() {
        Grid& grid = MakeGrid(6, 201);
        QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
        QString text;
        for (int i = 1; i <= 2000; ++i)
            text += QStringLiteral("%1\t%2\t16.3\t1.8\r\n").arg(10.0 + i / 1000.0).arg(i % 90);
        QApplication::clipboard()->setText(text);
        grid.SetSelection(1, 1, 1, 1);
        grid.DoPaste();
        QCOMPARE(notes_, QStringList{"0,0,"});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(grid.RowCount(), 2001);
        QCOMPARE(grid.Cell(1, 2000), QStringLiteral("12"));
        QCOMPARE(grid.Cell(2, 1999), QStringLiteral("19"));
        QCOMPARE(Sel(grid), (QList<int>{1, 1, 4, 2000}));
    }

    void undoTakesBackOneEditAtATime_data() {
        QTest::addColumn<QString>("edit");
        for (const char* edit : {"typed", "paste", "paste growing rows", "cut", "clear", "clear rows"})
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }
    void undoTakesBackOneEditAtATime() {
        QFETCH(QString, edit);
        Grid& grid = MakeGrid(4, 6);
        Fill(grid, QStringLiteral("1,2,3|4,5,6|7,8,9|10,11,12"));
        // Goes into the current cell of a new grid, (1, 1), and replaces the "1" from Fill(). It
        // is the first undo entry and the edit under test is the second, so one undo must not
        // reach it.
        Type(grid, QStringLiteral("0.5"));  // an earlier edit that must survive
        const QString before = Dump(grid);
        if (edit == QLatin1String("typed")) {
            grid.SetSelection(2, 2, 2, 2);
            Type(grid, QStringLiteral("42"));
        } else if (edit.startsWith(QLatin1String("paste"))) {
            QApplication::clipboard()->setText(QStringLiteral("7\t7\n7\t7\n7\t7"));
            // Three lines from row 4 need row 6, but 6 rows including the titles end at row 5, so
            // this case grows the grid. From row 1 the same text fits. Undo and redo then have to
            // restore the row count as well as the cells.
            const int row = edit.endsWith(QLatin1String("rows")) ? 4 : 1;
            grid.SetSelection(2, row, 2, row);
            grid.DoPaste();
        } else if (edit == QLatin1String("cut")) {
            grid.SetSelection(1, 2, 2, 3);
            QTest::keyClick(&grid, Qt::Key_X, Qt::ControlModifier);
        } else if (edit == QLatin1String("clear")) {
            grid.SetSelection(3, 1, 2, 4);
            grid.DoDelete();
        } else {
            grid.SetSelection(1, 2, 3, 3);
            grid.DoDelete();
        }
        const QString after = Dump(grid);
        const int rowsAfter = grid.RowCount();
        QVERIFY(after != before);
        notes_.clear();
        QVERIFY(grid.CanUndo());
        QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Dump(grid), before);
        QCOMPARE(grid.RowCount(), 6);
        QCOMPARE(notes_, QStringList{"0,0,"});
        QTest::keyClick(&grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Dump(grid), after);
        QCOMPARE(grid.RowCount(), rowsAfter);
        // The redo above put the edit back, so the first undo removes it again and the second
        // reaches the typed "0.5". Cell (1, 1) returns to "1" and the history is empty, since
        // Fill() left no entry.
        grid.Undo();
        grid.Undo();  // the earlier typed cell
        QCOMPARE(grid.Cell(1, 1), QStringLiteral("1"));
        QCOMPARE(grid.RowCount(), 6);
        QVERIFY(!grid.CanUndo());
    }

    void columnsInsertedAndRemovedFromCodeKeepTheirData() {
        Grid& grid = MakeGrid(5, 3);
        grid.SetColumnTitles({"Length", "Angle", "Lo", "Lc"});
        grid.SetColumnReadOnly(4, true);
        Fill(grid, QStringLiteral("14,30,16,13.5|12,60,16,11.9"));
        grid.InsertColumn(4, QStringLiteral("Dpar"));  // the kinetic column arrives before "Lc"
        QCOMPARE(grid.ColCount(), 6);
        QCOMPARE(grid.ColumnTitle(4), QStringLiteral("Dpar"));
        QCOMPARE(grid.ColumnTitle(5), QStringLiteral("Lc"));
        // The read-only flag belongs to the column and not to its number: it was set on 4 and must
        // be found on 5 after the insertion, leaving the new column open for typing.
        QVERIFY(grid.ColumnReadOnly(5) && !grid.ColumnReadOnly(4));
        QCOMPARE(Dump(grid), QStringLiteral("14,30,16,,13.5|12,60,16,,11.9"));
        grid.RemoveColumn(4);
        QCOMPARE(Dump(grid), QStringLiteral("14,30,16,13.5|12,60,16,11.9"));
        grid.SetColCount(5);  // unchanged: nothing happens
        QCOMPARE(grid.ColumnTitle(4), QStringLiteral("Lc"));
        QVERIFY(notes_.isEmpty());
    }

    void refusedCellsAreMarked() {
        Grid& grid = MakeGrid(3, 4);
        grid.MarkCellInvalid(2, 3, QStringLiteral("not a number"));
        // Grid cell (2, 3), column first, is model index (2, 1), row first and counted from 0. The
        // mark is read through the tool tip and background roles, which is how a view gets it.
        const QModelIndex index = grid.model()->index(2, 1);
        QVERIFY(grid.CellMarked(2, 3));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("not a number"));
        QVERIFY(index.data(Qt::BackgroundRole).isValid());
        // An empty reason takes the mark off, and the tool tip must then be no value at all rather
        // than an empty string.
        grid.MarkCellInvalid(2, 3, QString());
        QVERIFY(!grid.CellMarked(2, 3));
        QVERIFY(!index.data(Qt::ToolTipRole).isValid());
    }

    void marksMoveWithDeletedRowsAndBackWithUndo() {
        Grid& grid = MakeGrid(6, 11);
        FillTen(grid);
        grid.MarkCellInvalid(2, 6, QStringLiteral("not a number"));
        grid.MarkCellInvalid(1, 3, QStringLiteral("not a number"));
        // Each entry is {direction, first row, count}, with -1 for removed and 1 for inserted.
        // Data kept beside the grid by row number can follow the rows through these two signals.
        QList<QList<int>> moves;
        connect(&grid, &Grid::RowsRemoved, this, [&](int top, int n) { moves.push_back({-1, top, n}); });
        connect(&grid, &Grid::RowsInserted, this, [&](int top, int n) { moves.push_back({1, top, n}); });
        // Spans all the data columns, which is what makes the deletion remove rows 3 and 4 instead
        // of emptying their cells. Rows below move up by two, so the mark from row 6 is looked for
        // in row 4.
        grid.SetSelection(1, 3, grid.ColCount() - 1, 4);
        grid.DoDelete();
        // Row 6 is now row 4 and carries its mark; the deleted row 3 took its own.
        QCOMPARE(grid.Cell(2, 4), QStringLiteral("6.2"));
        QVERIFY(grid.CellMarked(2, 4));
        QVERIFY(!grid.CellMarked(2, 6));
        QVERIFY(!grid.CellMarked(1, 3));
        grid.Undo();
        QVERIFY(grid.CellMarked(2, 6));
        QVERIFY(!grid.CellMarked(2, 4));
        grid.Redo();
        QVERIFY(grid.CellMarked(2, 4));
        QCOMPARE(moves, (QList<QList<int>>{{-1, 3, 2}, {1, 3, 2}, {-1, 3, 2}}));
        // Clearing cells moves nothing.
        grid.SetSelection(1, 1, 2, 2);
        // Covers columns 1 to 2 of 5, so the cells are emptied in place and the list of moves must
        // stay at three.
        grid.DoDelete();
        QCOMPARE(moves.size(), 3);
    }

    // The main window's Cut, Copy, Paste and Clear on a grid in a document, and on its cell editor.
    void mainWindowEditActions() {
        QTemporaryDir dir;
        // Both redirections come before the main form is created, so that neither it nor its
        // documents use the settings of the person running the tests. The temporary directory is
        // declared before the form and therefore outlives it.
        QStandardPaths::setTestModeEnabled(true);
        TMainForm::SetPreferencesFileLocation(dir.filePath(QStringLiteral("kavraprefs.dat")));
        ScriptedPrompts prompts;
        TScopedPrompts scope(prompts);
        auto form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        form->NewDocument();
        // Made without a parent: addTab() below hands it to the page control, which deletes it
        // with the document. Only a plain pointer is kept here.
        auto* grid = new Grid(nullptr, 4, 11);
        QStringList notes;
        connect(grid, &Grid::SetEditText, this,
                [&](int c, int r, const QString&) { notes.push_back(QStringLiteral("%1,%2").arg(c).arg(r)); });
        form->ActiveDocument()->PageControl()->addTab(grid, QStringLiteral("Data"));
        form->ActiveDocument()->PageControl()->setCurrentWidget(grid);
        Fill(*grid, QStringLiteral("1,2,3|4,5,6"));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        const auto act = [&](const char* name) {
            auto* action = form->findChild<QAction*>(QString::fromLatin1(name));
            // A lambda that returns a pointer cannot use QVERIFY, so a missing action ends the
            // program here and names itself, instead of failing later on a null pointer.
            if (!action) qFatal("no action %s", name);
            return action;
        };
        for (const char* edit : {"EditCut1", "EditCopy1", "EditPaste1", "EditDelete1"})
            QVERIFY2(act(edit)->isEnabled(), edit);

        grid->SetSelection(1, 1, 2, 2);
        act("EditCopy1")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1\t2\r\n4\t5"));
        act("EditCut1")->trigger();
        QCOMPARE(Dump(*grid), QStringLiteral(",,3|,,6|,,|,,|,,|,,|,,|,,|,,|,,"));
        grid->SetSelection(2, 5, 2, 5);
        act("EditPaste1")->trigger();
        QCOMPARE(Dump(*grid), QStringLiteral(",,3|,,6|,,|,,|,1,2|,4,5|,,|,,|,,|,,"));
        act("EditDelete1")->trigger();  // the pasted block is selected
        QCOMPARE(Dump(*grid), QStringLiteral(",,3|,,6|,,|,,|,,|,,|,,|,,|,,|,,"));
        // Cut, paste and delete give one notification each; the copy gives none.
        QCOMPARE(notes.size(), 3);

        // With the cell editor open the actions work on its text, still enabled.
        grid->SetSelection(1, 3, 1, 3);
        QTest::keyClick(grid, '1');
        QLineEdit* editor = OpenEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("2.5"));
        QVERIFY(act("EditCopy1")->isEnabled());
        // The editor holds "12.5" and its first two characters are selected. Copy takes "12",
        // delete leaves ".5" with the cursor at the start, and paste puts "12" back there. The
        // grid's cell stays empty meanwhile, since nothing has been committed.
        editor->setSelection(0, 2);
        act("EditCopy1")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12"));
        act("EditDelete1")->trigger();
        QCOMPARE(editor->text(), QStringLiteral(".5"));
        act("EditPaste1")->trigger();
        QCOMPARE(editor->text(), QStringLiteral("12.5"));
        QCOMPARE(grid->Cell(1, 3), QString());
        // Cells on the clipboard go to the grid: the editor's text is kept, then the block pasted.
        QApplication::clipboard()->setText(QStringLiteral("7\t8\n9\t10"));
        // The clipboard now holds two lines of two items, too much for a single cell. The editor
        // first commits "12.5" to (1, 3), then the block is pasted from that same cell and
        // overwrites it with 7.
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(!grid->IsEditing());
        QCOMPARE(Dump(*grid), QStringLiteral(",,3|,,6|7,8,|9,10,|,,|,,|,,|,,|,,|,,"));
        QCOMPARE(notes.size(), 5);  // the typed cell, then the paste
        // The commit and the paste are separate undo steps, so one undo removes the block and
        // shows the "12.5" that had been typed.
        grid->Undo();
        QCOMPARE(grid->Cell(1, 3), QStringLiteral("12.5"));
        for (TSampleChildForm* doc : form->Documents()) doc->Document().SetModified(false);
    }
};

// Supplies main() with a QApplication, which has to exist before the first widget, and runs the
// private slots with their _data tables. The moc output is included after it because a Q_OBJECT
// class defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(DataGridTest)
#include "test_datagrid.moc"
