// The AFT input frame and its populations window: typing and pasting into both grids with the
// computed columns written back, the imports and their messages, numbers typed under three
// locales, shown values never stored back, dividers placed, dragged and deleted with the mouse,
// and a document entered through the frame saved, reopened and compared with the console's.

#include <qcustomplot.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "ftdata/ui/Aftinputframe.h"
#include "ftdata/ui/Aftoutputframe1.h"
#include "ftdata/ui/Aftpopsform.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/TFixedColumnStringGrid.h"

using kavra::zorvAFTThermalModel;

namespace {

// KAVRA_SOURCE_DIR is a string macro that must be defined when this file is built. The tests count
// on the contents of the example files: 200 tracks beginning with length 14.23 in
// apatite-lengths.txt, and 22 grains beginning with 72 spontaneous tracks in apatite-ages.txt.
const std::filesystem::path kExamples = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";

QString Examples(const char* name) {
    return QString::fromStdString((kExamples / name).string());
}

// What the grid sends when the user types a cell.
void TypeCell(TFixedColumnStringGrid* grid, int col, int row, const QString& text) {
    // The text has to be in the cell before the signal goes out, so that a slot reading the grid
    // finds the new value and not the old one.
    grid->SetCell(col, row, text);
    emit grid->SetEditText(col, row, text);
}

// (col, row) is the top left cell of the pasted block; tabs in the text move one column right and
// line ends one row down. The text travels through the application's clipboard, so whatever was
// there before is replaced.
void Paste(TFixedColumnStringGrid* grid, int col, int row, const QString& text) {
    QApplication::clipboard()->setText(text);
    grid->SetSelection(col, row, col, row);
    grid->DoPaste();
}

// A file that cannot be opened gives the same empty array as an empty file, so the callers first
// check that the save or conversion that should have written it succeeded.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each test gets a new form with one AFT model from init() and drives that model's input frame as
// a user would: text into grid cells and edits, clicks, keys, mouse events. It then checks three
// places against each other: what the frame shows, what the model's Data() and Params() hold, and
// what a saved file brings back. The scripted prompts and the temporary directory are shared by
// all tests; the form, the model and the frame are not.
class AFTInputFrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    // Borrowed from form_ and set again by init(). It must not be used once cleanup() has reset
    // the form.
    zorvAFTThermalModel* aft_ = nullptr;
    // The input frame of aft_, borrowed in the same way and good for one test.
    TAFTInputFrame* frame_ = nullptr;
    // Stands in for the file and message dialogs: nextFile is the answer to the next file
    // question, and messages and fileTitles record what was asked or said. init() clears the two
    // records but not nextFile, so a test that sets nextFile empties it before it ends.
    ScriptedPrompts prompts_;
    // Keeps prompts_ in place of the real dialogs from initTestCase() to cleanupTestCase(). It
    // refers to prompts_ and so has to go first.
    std::unique_ptr<TScopedPrompts> scoped_;
    // Removed with its contents when the test object is destroyed. Tests share it, so a file name
    // used twice means the same file.
    QTemporaryDir dir_;

    // WriteOnly truncates, so the rows of importErrors() can reuse "bad.txt" without leftovers of
    // a longer text. The file is closed when f goes out of scope, before a caller can open the
    // returned path.
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(text);
        return path;
    }
    // The box has "-none-" at index 0, so kind -1 is index 0 and kind 0 is index 1.
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user;
    // that is why it is emitted by hand.
    void SetKind(int kind) {
        frame_->KPar1ComboBox()->setCurrentIndex(kind + 1);
        emit frame_->KPar1ComboBox()->activated(kind + 1);
    }
    // The keys arrive one at a time, so the field also passes through the shorter texts: "350" is
    // first "3", then "35". Whatever listens to the edit sees these values too, which setText()
    // would not show.
    void TypeEdit(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    // The values are those of the example calibration: zeta 350 ± 8, with 1200000 stored as 1.2e6.
    // Grain ages need a valid zeta, so tests that type grains mostly call this before filling the
    // age grid.
    void TypeCalibration() {
        TypeEdit(frame_->ZetaEdit(), QStringLiteral("350"));
        TypeEdit(frame_->SigZetaEdit(), QStringLiteral("8"));
        TypeEdit(frame_->RhoDEdit(), QStringLiteral("1200000"));
        TypeEdit(frame_->NumDEdit(), QStringLiteral("4500"));
    }
    // The grid's "Lc" column.
    int LcColumn() const { return frame_->LengthDataGrid()->ColCount() - 1; }
    // An annealing model with or without kinetic populations.
    void ChooseAnnealingModel(bool populations) {
        // The list is searched from the front and the first model with the wanted support is
        // taken. The choice matters because a model with kinetic populations refuses kinetic
        // parameter "-none-", while one without them accepts it.
        const auto& models = aft_->Params().AnnealingModels();
        for (int i = 0; i < models.Count(); ++i)
            if (models.Model(i).populationSupport == populations) {
                frame_->AnnealModelComboBox()->setCurrentIndex(i);
                emit frame_->AnnealModelComboBox()->activated(i);
                return;
            }
        // QFAIL marks the running test as failed and returns from this helper, not from the test
        // that called it.
        QFAIL("no such annealing model");
    }
    // A model that counts the document's calculations.
    TestModel* AddCounter() {
        // The path goes in before the counter exists, so its own calculation is not counted.
        // Callers still read the count after this method returns and compare with that base, since
        // adding the model may calculate as well.
        form_->Chart()->SetPath({{0, 15}, {40, 70}, {100, 130}});
        form_->UpdatePathFromChart();
        auto counter = std::make_unique<TestModel>(kavra::ModelKind::AFT, "Counter");
        // Taken before the move, after which the unique_ptr is null. The form owns the counter
        // from then on.
        TestModel* added = counter.get();
        form_->AddModel(std::move(counter));
        return added;
    }
    // Sent to the grid as a key press, so the test goes through the grid's own key handling and
    // not through a direct call of an undo method.
    static void UndoKey(TFixedColumnStringGrid* grid) { QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier); }
    static void RedoKey(TFixedColumnStringGrid* grid) { QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier); }
    // Length rows 1 … n (length 10 + row, angle 30, Lo 16, kinetic 1 + row / 10) or grain rows
    // (Ns 10·row, Ni 100, kinetic 1 + row / 10), typed.
    void TypeRows(bool ages, int n) {
        // A kinetic parameter must be chosen before this is called; without one, the column worked
        // out below would be a different one, such as Lo in the length grid.
        TFixedColumnStringGrid* grid = ages ? frame_->AgeDataGrid() : frame_->LengthDataGrid();
        // The kinetic column is the last one in the age grid and the last but one in the length
        // grid, where "Lc" follows it. With Dpar chosen and a single error column, both grids have
        // 6 columns, giving column 5 for ages and 4 for lengths.
        const int kpar = grid->ColCount() - (ages ? 1 : 2);
        for (int r = 1; r <= n; ++r) {
            if (ages) {
                TypeCell(grid, 1, r, QString::number(10 * r));
                TypeCell(grid, 2, r, QStringLiteral("100"));
            } else {
                TypeCell(grid, 1, r, QString::number(10 + r));
                TypeCell(grid, 2, r, QStringLiteral("30"));
                TypeCell(grid, 3, r, QStringLiteral("16"));
            }
            // Dividing by 10.0 keeps the fraction: row 3 gets 1.3, where an integer division would
            // give 1.
            TypeCell(grid, kpar, r, QString::number(1 + r / 10.0));
        }
    }
    // The first input of every record: lengths, or spontaneous counts.
    std::vector<double> Firsts(bool ages) const {
        // The order is that of the stored records. A grid row that makes no record is simply
        // absent, so the size tells how many rows were accepted.
        std::vector<double> v;
        if (ages)
            for (const auto& g : aft_->Data().Ages()) v.push_back(g.ns);
        else
            for (const auto& t : aft_->Data().Lengths()) v.push_back(t.length);
        // Spontaneous counts are integers in the data and become doubles here, so that one
        // comparison serves both grids.
        return v;
    }
    // Returns null when the frame opened no window, as happens without data; callers check the
    // pointer before using it.
    TAFTPopsForm* OpenPops() {
        frame_->PopulationsButton()->click();
        TAFTPopsForm* pops = frame_->PopsWindow();
        if (pops) {
            // A fixed size gives the same pixel positions on each run, whatever size the window
            // would take by itself.
            pops->resize(678, 471);
            // The replot lays the axes out for the new size at once. Without it KparToPixel()
            // could answer from the old layout and mouse events would land beside their target.
            pops->DefinePopsChart()->replot();
        }
        return pops;
    }
    // A point in the middle of the length half of the chart, which is axis rect 1. The cast drops
    // the fraction of a pixel, so a divider placed here can differ a little from kpar; the tests
    // therefore compare with a tolerance of 0.05.
    QPoint LengthPanelPoint(TAFTPopsForm* pops, double kpar) const {
        QCPAxisRect* rect = pops->DefinePopsChart()->axisRects().at(1);
        return QPoint(static_cast<int>(pops->KparToPixel(kpar)), rect->center().y());
    }
    // held is the state of the buttons after the event: the left button for a press and for a move
    // while dragging, none for a release. sendEvent() delivers before it returns, so the result
    // can be checked on the next line.
    static void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        // Qt gives a move event no button of its own, as no button changed; the one being held is
        // in the separate buttons argument.
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

private slots:
    // Runs once before the first test. The prompts are replaced here, before any form exists, so
    // that no test can stop at a real dialog waiting for an answer.
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        QVERIFY(dir_.isValid());
        scoped_ = std::make_unique<TScopedPrompts>(prompts_);
    }
    void cleanupTestCase() { scoped_.reset(); }

    // Runs before each test function and before each row of a data-driven one, so rows do not see
    // each other's input.
    void init() {
        // numbersTypedUnderLocales() changes the default locale and leaves it so. Without the
        // reset, "14.5" typed by a later test could be refused.
        QLocale::setDefault(QLocale::c());
        prompts_.messages.clear();
        prompts_.fileTitles.clear();
        form_ = std::make_unique<TSampleChildForm>();
        // AddModel() hands back the model it was given, and that is known to be an AFT model, so a
        // static_cast is enough. The frame's type is less certain, and its cast below is checked.
        aft_ = static_cast<zorvAFTThermalModel*>(form_->AddModel(kavra::MakeNewAFTModel(kavra::zorvPrefs{})));
        QVERIFY(aft_);
        frame_ = dynamic_cast<TAFTInputFrame*>(aft_->InputFrame());
        QVERIFY(frame_);
    }
    // Ends the form and with it the model and frame. Both raw pointers are stale until the next
    // init().
    void cleanup() { form_.reset(); }

    // Covers one row typed cell by cell. With Dpar chosen the length columns are 1 length, 2
    // angle, 3 Lo, 4 Dpar and 5 the computed "Lc"; column 0 holds no data.
    void typedLengthRowsComputeLc() {
        SetKind(0);
        TFixedColumnStringGrid* grid = frame_->LengthDataGrid();
        QCOMPARE(grid->ColCount(), 6);
        QCOMPARE(grid->ColumnTitle(4), QStringLiteral("Dpar (µm)"));
        QCOMPARE(grid->ColumnTitle(5), QStringLiteral("Lc"));
        // A length without an angle stores nothing and leaves "Lc" empty.
        TypeCell(grid, 1, 1, QStringLiteral("14.5"));
        TypeCell(grid, 3, 1, QStringLiteral("16.3"));
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(0));
        QVERIFY(grid->Cell(5, 1).isEmpty());
        TypeCell(grid, 2, 1, QStringLiteral("40"));
        TypeCell(grid, 4, 1, QStringLiteral("1.8"));
        // Length, angle and Lo together make the record. The Dpar typed last changes that same
        // record and does not add a second one.
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(1));
        QCOMPARE(aft_->Data().Lengths()[0].length, 14.5);
        QCOMPARE(aft_->Data().Lengths()[0].kpar, 1.8);
        QVERIFY(!grid->Cell(5, 1).isEmpty());
        // The cell shows the projected length shortened by FormatGeneral(…, 4), so the stored
        // value goes through the same formatting before the two are compared as numbers.
        QCOMPARE(grid->Cell(5, 1).toDouble(), std::stod(kavra::FormatGeneral(aft_->Data().Lengths()[0].lengthC, 4)));
        QVERIFY(grid->ColumnReadOnly(5));
        QVERIFY(form_->IsModified());
        // Text that is not a number is marked and the stored length stays.
        TypeCell(grid, 1, 1, QStringLiteral("14,9"));
        // Under the C locale the comma is not a decimal sign. The refused text stays in the cell
        // with a mark, and the record goes on holding 14.5 until a valid number is typed.
        QVERIFY(grid->CellMarked(1, 1));
        QCOMPARE(aft_->Data().Lengths()[0].length, 14.5);
        TypeCell(grid, 1, 1, QStringLiteral("14.9"));
        QVERIFY(!grid->CellMarked(1, 1));
        QCOMPARE(aft_->Data().Lengths()[0].length, 14.9);
    }

    void pastedRowsAreReadOnce() {
        SetKind(0);
        TestModel* counter = AddCounter();
        // Read after AddCounter(), so that calculations caused by setting up the counter are part
        // of the base and the paste has to add exactly one.
        const int calculations = counter->calculations;
        TFixedColumnStringGrid* grid = frame_->LengthDataGrid();
        // The fields are length, angle, Lo and Dpar. The text ends with a line end, as
        // spreadsheets send it, and that must not add a fourth record.
        Paste(grid, 1, 1, QStringLiteral("14.2\t30\t16.2\t1.7\r\n13.1\t60\t16.2\t2.6\r\n12.0\t80\t16.2\t2.4\r\n"));
        // One reading and one calculation for the whole paste, not one per cell.
        QCOMPARE(counter->calculations, calculations + 1);
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(3));
        for (int r = 1; r <= 3; ++r) QVERIFY2(!grid->Cell(LcColumn(), r).isEmpty(), qPrintable(QString::number(r)));
        QCOMPARE(aft_->Data().Lengths()[2].kpar, 2.4);
        QVERIFY(frame_->PopulationsButton()->isEnabled());
    }

    // A paste larger than the grid has to make the grid grow and keep grid, table and data in
    // step.
    void pasteOf2000LengthRows() {
        SetKind(0);
        TFixedColumnStringGrid* grid = frame_->LengthDataGrid();
        QString text;
        // The values repeat but stay in valid ranges: lengths 10 to 15.9, angles 0 to 89, kinetic
        // values 1.5 to 2.4. Row i = 75, for example, has length 11.5, angle 75 and kinetic value
        // 2.
        for (int i = 0; i < 2000; ++i)
            text +=
                QStringLiteral("%1\t%2\t16.2\t%3\r\n").arg(10 + (i % 60) * 0.1).arg(i % 90).arg(1.5 + (i % 10) * 0.1);
        Paste(grid, 1, 1, text);
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(2000));
        // RowCount() of the grid includes the header row, so 2000 tracks need at least 2001 rows.
        // The model's table has no header, hence the difference of one checked below.
        QVERIFY(grid->RowCount() >= 2001);
        QVERIFY(!grid->Cell(LcColumn(), 2000).isEmpty());
        QCOMPARE(aft_->LengthTable().RowCount(), grid->RowCount() - 1);
        // The model calculates over all of them.
        form_->Chart()->SetPath({{0, 15}, {40, 70}, {100, 130}});
        form_->UpdatePathFromChart();
        // With no divider there is one population, and it must hold the index of each of the 2000
        // tracks.
        QCOMPARE(aft_->Data().Population(0).lengthIndices.size(), std::size_t(2000));
    }

    void typedAgesWithCalibration() {
        SetKind(0);
        // The calibration comes first so that the age of a grain can be computed as soon as its
        // counts are typed.
        TypeCalibration();
        QCOMPARE(aft_->Data().GetZeta(), 350.0);
        // The text "1200000" and the stored 1.2e6 are the same number exactly, so no tolerance is
        // needed.
        QCOMPARE(aft_->Data().GetRhoD(), 1.2e6);
        TFixedColumnStringGrid* grid = frame_->AgeDataGrid();
        QCOMPARE(grid->ColumnTitle(3), QStringLiteral("Age (Ma)"));
        TypeCell(grid, 1, 1, QStringLiteral("72"));
        TypeCell(grid, 2, 1, QStringLiteral("159"));
        // With one error column the age columns are 1 and 2 for the counts, 3 for the age, 4 for
        // its error and 5 for Dpar. Columns 3 and 4 are computed, so typing skips them.
        TypeCell(grid, 5, 1, QStringLiteral("2.67"));
        QCOMPARE(aft_->Data().Ages().size(), std::size_t(1));
        // Both computed cells are written back: the age in column 3 and its error in column 4.
        QVERIFY(!grid->Cell(3, 1).isEmpty());
        QVERIFY(!grid->Cell(4, 1).isEmpty());
        QCOMPARE(aft_->Data().Ages()[0].kpar, 2.67);
        // A pasted block too, with 12.9 counted as 12 spontaneous tracks.
        Paste(grid, 1, 2, QStringLiteral("12.9\t40\t\t\t1.59\r\n"));
        QCOMPARE(aft_->Data().Ages().size(), std::size_t(2));
        QCOMPARE(aft_->Data().Ages()[1].ns, 12);
        QVERIFY(!grid->Cell(3, 2).isEmpty());
        // Two error columns under "95% +/-", the kinetic value moving with them.
        frame_->AgeUncModeComboBox()->setCurrentIndex(2);
        // The mode with separate lower and upper errors needs one more column, so Dpar moves from
        // 5 to 6. The value 2.67 has to move with its title, or it would be read as an error.
        emit frame_->AgeUncModeComboBox()->activated(2);
        QCOMPARE(grid->ColCount(), 7);
        QCOMPARE(grid->ColumnTitle(6), QStringLiteral("Dpar (µm)"));
        QCOMPARE(grid->Cell(6, 1), QStringLiteral("2.67"));
        QVERIFY(grid->Cell(4, 1).startsWith(QLatin1Char('-')));
        QVERIFY(grid->Cell(5, 1).startsWith(QLatin1Char('+')));
        // The zeta mode cannot change under stored grains.
        QVERIFY(!frame_->ZetaModeComboBox()->isEnabled());
        // ζ = 0 clears every computed age cell.
        TypeEdit(frame_->ZetaEdit(), QStringLiteral("0"));
        QVERIFY(grid->Cell(3, 1).isEmpty());
    }

    // Both imports go through the buttons here and so through the file prompts; importErrors()
    // calls the import methods directly.
    void importsFillTheGrids() {
        // No kinetic parameter yet: the file's Dpar column brings one, and says so.
        ChooseAnnealingModel(false);
        // Possible since the annealing model chosen above has no kinetic populations; one that has
        // them would refuse "-none-" and the starting point would be lost.
        SetKind(-1);
        QCOMPARE(aft_->Params().KparKind(), -1);
        prompts_.messages.clear();
        // nextFile is empty at this point, which the prompts take as a cancelled dialog. The title
        // is recorded even so.
        frame_->ImportLengthsButton()->click();  // cancelled: nothing happens
        QCOMPARE(prompts_.fileTitles.value(0), QStringLiteral("Specify length file"));
        QVERIFY(prompts_.messages.empty());
        prompts_.nextFile = Examples("apatite-lengths.txt");
        frame_->ImportLengthsButton()->click();
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(200));
        QCOMPARE(prompts_.messages.size(), std::size_t(1));
        QCOMPARE(prompts_.messages[0].text,
                 QStringLiteral("Model kinetic parameter being changed to Dpar (µm) to match input"));
        QCOMPARE(aft_->Params().KparKind(), 0);
        // Kind 0 is item 1 of the box, since "-none-" comes first. The file changed the kind, so
        // the box has to follow without a user's choice.
        QCOMPARE(frame_->KPar1ComboBox()->currentIndex(), 1);
        QCOMPARE(frame_->LengthDataGrid()->Cell(1, 1), QStringLiteral("14.23"));
        QVERIFY(!frame_->LengthDataGrid()->Cell(LcColumn(), 200).isEmpty());
        prompts_.nextFile = Examples("apatite-ages.txt");
        frame_->ImportAgesButton()->click();
        QCOMPARE(prompts_.fileTitles.last(), QStringLiteral("Specify age file"));
        QCOMPARE(aft_->Data().Ages().size(), std::size_t(22));
        // The age file brings its own calibration. It must reach the edits as well as the model,
        // and rhoD appears in short form: 1200000 is shown as "1.2e+06".
        QCOMPARE(frame_->ZetaEdit()->text(), QStringLiteral("350"));
        QCOMPARE(frame_->RhoDEdit()->text(), QStringLiteral("1.2e+06"));
        // Row 22 is the last grain; its computed age shows that the calibration was in place when
        // the rows were read.
        QVERIFY(!frame_->AgeDataGrid()->Cell(3, 22).isEmpty());
        QVERIFY(frame_->PopulationsButton()->isEnabled());
        // nextFile outlives the test, and an answer left here would be given to a later test that
        // expects a cancelled dialog.
        prompts_.nextFile.clear();
    }

    // Each row is a file that must be refused with one exact message. The age rows follow the file
    // from top to bottom: zeta mode, calibration header, calibration values, column header,
    // kinetic parameter. Each one is correct up to the point it tests.
    void importErrors_data() {
        QTest::addColumn<bool>("ages");
        QTest::addColumn<bool>("grainsFirst");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QByteArray twentyOne;
        for (int i = 0; i < 20; ++i) twentyOne += "note\n";
        QTest::newRow("length no header") << false << false << (twentyOne + "length\tangle\tDpar\n1 2 3\n")
                                          << "Problem with file: no header row found in first 20 lines.";
        QTest::newRow("length columns") << false << false << QByteArray("length\tangle\n1 2\n")
                                        << "Problem with header: 3 or 4 columns required.";
        QTest::newRow("length kinetic") << false << false << QByteArray("length\tangle\tcolour\n1 2 3\n")
                                        << "Invalid kinetic parameter name";
        // The file itself is well formed. It is refused because its Cl column does not match the
        // Dpar grains already loaded, which is what grainsFirst arranges.
        QTest::newRow("length must match ages")
            << false << true << QByteArray("length\tangle\tCl (apfu)\n14 30 0.1\n")
            << "Kinetic parameter must match that for single-grain age data already entered";
        QTest::newRow("age no header") << true << false << QByteArray("nothing\n")
                                       << "Problem with file: no header row found in first 20 lines.";
        QTest::newRow("age zeta mode") << true << false << QByteArray("Zeta: phi(j2003)\n")
                                       << "Problem with file: invalid Zeta mode.";
        QTest::newRow("age nothing after mode")
            << true << false << QByteArray("Zeta: Traditional\n") << "Problem with file: no data after zeta mode row.";
        QTest::newRow("age header order") << true << false << QByteArray("Zeta: Traditional\nNs\tNi\n")
                                          << "Problem with file: zeta param header line must come after zeta mode row.";
        QTest::newRow("age nothing after header") << true << false << QByteArray("Zeta: Traditional\nzeta\n")
                                                  << "Problem with file: no data after header row.";
        // The header is in order, but the row below it has the single value 350 where this mode
        // needs more.
        QTest::newRow("age insufficient") << true << false << QByteArray("Zeta: LAICPMS ratio\nzeta\tsigma\n350\n")
                                          << "Problem with file: insufficient data in 'zeta' row.";
        QTest::newRow("age no column header")
            << true << false << QByteArray("Zeta: Traditional\nzeta\n350 8 1e6 4500\n")
            << "Problem with file: no header after 'zeta' row.";
        QTest::newRow("age columns") << true << false
                                     << QByteArray("Zeta: Traditional\nzeta\n350 8 1e6 4500\nNs\tNi\n1 2\n")
                                     << "Problem with header: incorrect number of columns";
        QTest::newRow("age must match lengths")
            << true << true << QByteArray("Zeta: Traditional\nzeta\n350 8 1e6 4500\nNs\tNi\tCl (apfu)\n10 20 0.1\n")
            << "Kinetic parameter must match that for length data already entered";
    }
    void importErrors() {
        QFETCH(bool, ages);
        QFETCH(bool, grainsFirst);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        // Both grids are filled whichever import is under test, so the checks at the end also
        // prove that a refused file leaves real data in place and not just empty lists.
        if (grainsFirst) {
            // The other grid already holds data measured with Dpar.
            QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
            QCOMPARE(frame_->ImportAgeFile(Examples("apatite-ages.txt")), 0);
        }
        prompts_.messages.clear();
        // These are copies, not references; a reference would follow the model and compare equal
        // whatever the import did.
        const auto lengthsBefore = aft_->Data().Lengths();
        const auto agesBefore = aft_->Data().Ages();
        const int kindBefore = aft_->Params().KparKind();
        const QString file = Write(QStringLiteral("bad.txt"), text);
        // The import methods return 0 on success and -1 when the file is refused.
        QCOMPARE(ages ? frame_->ImportAgeFile(file) : frame_->ImportLengthFile(file), -1);
        // Exactly one message: a refused file must not go on to further complaints after the
        // first.
        QCOMPARE(prompts_.messages.size(), std::size_t(1));
        QCOMPARE(prompts_.messages[0].text, message);
        QCOMPARE(prompts_.messages[0].title, QStringLiteral("File error"));
        // Nothing the user had is lost.
        QCOMPARE(aft_->Data().Lengths(), lengthsBefore);
        QCOMPARE(aft_->Data().Ages(), agesBefore);
        QCOMPARE(aft_->Params().KparKind(), kindBefore);
    }

    void numbersTypedUnderLocales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");  // NaN: refused
        const double no = std::nan("");
        // The same texts are tried under three locales. A group separator is refused and not
        // skipped: "1,250" under en_US must not become 1250, and "0.625" under de_DE must not
        // become 625. Under de_DE "1,250" is 1.25, as the comma is the decimal sign there.
        const QList<std::tuple<const char*, const char*, double>> rows{
            {"C", "0,625", no},     {"C", "0.625", 0.625},    {"C", "1,250", no},
            {"C", "1.5", 1.5},      {"C", "1,5", no},         {"C", "nan", no},
            {"C", "", no},          {"en_US", "0,625", no},   {"en_US", "0.625", 0.625},
            {"en_US", "1,250", no}, {"en_US", "1.5", 1.5},    {"en_US", "1,5", no},
            {"en_US", "nan", no},   {"en_US", "", no},        {"de_DE", "0,625", 0.625},
            {"de_DE", "0.625", no}, {"de_DE", "1,250", 1.25}, {"de_DE", "1.5", no},
            {"de_DE", "1,5", 1.5},  {"de_DE", "nan", no},     {"de_DE", "", no}};
        // The row name holds locale and text, such as C "0,625", since the text alone occurs once
        // for each locale.
        for (const auto& [loc, text, value] : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(loc, text))) << loc << text << value;
    }
    void numbersTypedUnderLocales() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, expected);
        // Set after init() has built the frame, so the reader must look at the default locale when
        // a number is typed and not when the frame is made.
        QLocale::setDefault(QLocale(locale));
        QLineEdit* edit = frame_->LengthReductionStdLabeledEdit();
        // The length reduction field stands for the number fields of the frame. Its value before
        // typing is kept to show that a refused text stores nothing.
        const double before = aft_->Calculator().LengthReductionStd();
        // The whole text at once, as a paste into the field gives it.
        edit->setText(text);
        // setText() emits textChanged() but not textEdited(), which Qt sends only for changes by
        // the user, so it is emitted here.
        emit edit->textEdited(text);
        if (std::isnan(expected)) {
            QVERIFY(FieldMarkedInvalid(edit));
            QCOMPARE(aft_->Calculator().LengthReductionStd(), before);
        } else {
            QVERIFY(!FieldMarkedInvalid(edit));
            QCOMPARE(aft_->Calculator().LengthReductionStd(), expected);
        }
        // The same reader for a grid cell.
        const auto cell = TAFTInputFrame::TypedCellText(text);
        if (std::isnan(expected))
            QVERIFY(!cell || cell->empty());
        else
            QCOMPARE(std::stod(*cell), expected);
    }

    void shownValuesAreNeverStored() {
        // Without data the population values are the user's own, with more digits than shown.
        SetKind(0);
        // Set on the model directly, since typing could not give it more digits than the text has.
        // The test then looks for any route by which the shortened text could come back as the
        // value.
        aft_->SetPopulationKpar(0, 1.7534);
        aft_->Params().SetPopulationL0(0, 16.12345);
        aft_->Calculator().SetLengthReductionStd(0.8934567);
        frame_->RefreshFromModel();
        // The fields show fewer digits than the model holds: 1.7534 appears as "1.75", 16.12345 as
        // "16.12", and the length reduction with six significant digits.
        QCOMPARE(frame_->ModelKparEdit(0)->text(), QStringLiteral("1.75"));
        QCOMPARE(frame_->ModelLoEdit(0)->text(), QStringLiteral("16.12"));
        QCOMPARE(frame_->LengthReductionStdLabeledEdit()->text(), QStringLiteral("0.893457"));
        // Refreshes and edits elsewhere leave them as they were.
        const int annealing = aft_->Params().AnnealingModels().Current();
        // Choosing the item that is already current still runs the handler, which is a likely
        // place for the shown texts to be read back by mistake.
        emit frame_->AnnealModelComboBox()->activated(annealing);
        emit frame_->LengthGOFComboBox()->activated(1);
        frame_->ModelPopCheckBox(1)->click();
        frame_->RefreshFromModel();
        // Exact comparison is meant here: had the field been read back, this would be 1.75.
        QCOMPARE(aft_->Params().Population(0).kpar, 1.7534);
        QCOMPARE(aft_->Params().Population(0).l0, 16.12345);
        QCOMPARE(aft_->Calculator().LengthReductionStd(), 0.8934567);
        // Typing the shown text stores it: only what the user edits is stored.
        TypeEdit(frame_->ModelKparEdit(0), QStringLiteral("1.75"));
        QCOMPARE(aft_->Params().Population(0).kpar, 1.75);

        // Full digits in the table show short and stay full while other cells are edited.
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        // Table rows count from 0 without the header, so row 1 of the table is row 2 of the grid.
        // The value has 17 significant digits and the grid shows it as "15.3".
        aft_->LengthTable().SetCell(1, kavra::ftcol::kLength, "15.300000000000001");
        aft_->ReadLengthGrid();
        frame_->RefreshFromModel();
        QCOMPARE(frame_->LengthDataGrid()->Cell(1, 2), QStringLiteral("15.3"));
        // Typing in row 3 makes the grid be read again. If that reading took its text from the
        // cells, row 2 would come back as 15.3.
        TypeCell(frame_->LengthDataGrid(), 1, 3, QStringLiteral("12"));
        QCOMPARE(aft_->LengthTable().Cell(1, kavra::ftcol::kLength), std::string("15.300000000000001"));
        // Rows moved up by a row deletion keep their stored digits too.
        frame_->LengthDataGrid()->SetSelection(1, 1, frame_->LengthDataGrid()->ColCount() - 1, 1);
        frame_->LengthDataGrid()->DoDelete();
        QCOMPARE(aft_->LengthTable().Cell(0, kavra::ftcol::kLength), std::string("15.300000000000001"));
        // 200 imported tracks less the deleted one.
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(199));
    }

    // A length file with a header and no records imports nothing: it says so, and the document
    // is as it was.
    void aHeaderOnlyLengthFileSaysSoAndChangesNothing() {
        // Existing tracks are needed to tell "imported nothing" from "replaced the tracks by
        // none".
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        const auto tracks = aft_->Data().Lengths().size();
        const QString file = Write(QStringLiteral("header.txt"), QByteArray("Length\tAngle\tDpar\n"));
        // The first import modified the document, so the flag is cleared to show what the second
        // one does to it.
        form_->Document().SetModified(false);
        prompts_.messages.clear();
        frame_->ImportLengthFile(file);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY2(prompts_.messages[0].text.contains(QStringLiteral("no length records")),
                 qPrintable(prompts_.messages[0].text));
        QCOMPARE(aft_->Data().Lengths().size(), tracks);
        QVERIFY(!form_->Document().IsModified());
    }

    // A length typed without its angle is not a track yet: the empty angle cell is marked and
    // says why, until the angle is typed.
    void aLengthWithoutAnAngleIsMarked() {
        TFixedColumnStringGrid* grid = frame_->LengthDataGrid();
        TypeCell(grid, 1, 1, QStringLiteral("14.2"));
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(0));
        // The mark sits on the empty cell that still needs input, not on the length, which is
        // valid.
        QVERIFY(grid->CellMarked(2, 1));
        QVERIFY(!grid->CellMarked(1, 1));
        // A track needs its Lo as well.
        TypeCell(grid, 3, 1, QStringLiteral("16.3"));
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(0));
        QVERIFY(grid->CellMarked(2, 1));
        TypeCell(grid, 2, 1, QStringLiteral("35"));
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(1));
        QVERIFY(!grid->CellMarked(2, 1));
        // Emptied again, the row holds nothing: no mark.
        TypeCell(grid, 1, 1, QString());
        TypeCell(grid, 2, 1, QString());
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(0));
        for (int c = 1; c < grid->ColCount(); ++c) QVERIFY(!grid->CellMarked(c, 1));
    }

    void settingsFollowTheAnnealingModelAndZetaMode() {
        // Lengths to define populations on: without data the populations window does not open.
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        const auto& models = aft_->Params().AnnealingModels();
        int caxis = -1, plain = -1;
        // The conditional picks which variable is assigned, so each ends as the last index of its
        // kind. Models that are capable, plain, capable in turn give caxis = 2 and plain = 1.
        for (int i = 0; i < models.Count(); ++i) (models.Model(i).caxisCapable ? caxis : plain) = i;
        QVERIFY(caxis >= 0 && plain >= 0);
        emit frame_->AnnealModelComboBox()->activated(caxis);
        QVERIFY(frame_->ModelProjLengthCheckBox()->isEnabled());
        frame_->ModelProjLengthCheckBox()->click();
        QVERIFY(aft_->Params().CaxisProjection());
        QCOMPARE(frame_->PopL0Label()->text(), QStringLiteral("Loc (µm)"));
        // The axes say the lengths are projected ones.
        auto* out = dynamic_cast<TAFTOutputFrame1*>(form_->OutPosFrame(1));
        QVERIFY(out);
        // The labelled axis is not on a fixed panel, so the panels are searched from the last to
        // the first for a visible one with a bottom label. The search runs again on each call, as
        // the annealing model changes the labels; an empty string means no panel was labelled.
        auto lengthAxisLabel = [&] {
            for (int k = TAFTOutputFrame1::kPanelCount - 1; k >= 0; --k)
                if (out->Panel(k)->visible() && !out->Panel(k)->axis(QCPAxis::atBottom)->label().isEmpty())
                    return out->Panel(k)->axis(QCPAxis::atBottom)->label();
            return QString();
        };
        QCOMPARE(lengthAxisLabel(), QStringLiteral("C-axis projected length (µm)"));
        // Opened while projection is on, to see that the window uses the same wording as the
        // output frame.
        TAFTPopsForm* pops = OpenPops();
        QVERIFY(pops);
        QCOMPARE(pops->DefinePopsChart()->axisRects().at(1)->axis(QCPAxis::atLeft)->label(),
                 QStringLiteral("Projected length (µm)"));
        pops->close();
        // A model without a c-axis calibration switches projected lengths off.
        emit frame_->AnnealModelComboBox()->activated(plain);
        // Disabling the box is not enough: it has to be unchecked and the parameter cleared too,
        // or the model would go on projecting with a setting the user cannot reach.
        QVERIFY(!frame_->ModelProjLengthCheckBox()->isEnabled());
        QVERIFY(!frame_->ModelProjLengthCheckBox()->isChecked());
        QVERIFY(!aft_->Params().CaxisProjection());
        QCOMPARE(frame_->PopL0Label()->text(), QStringLiteral("Lo (µm)"));
        QCOMPARE(lengthAxisLabel(), QStringLiteral("Length (µm)"));
        // The calibration fields follow the zeta mode.
        emit frame_->ZetaModeComboBox()->activated(1);
        QCOMPARE(frame_->RhoDRhoLabel()->text(), QStringLiteral("φ:"));
        QCOMPARE(frame_->NDNLabel()->text(), QStringLiteral("σ(φ):"));
        // Zeta mode 2 has no use for the last two calibration fields. They are hidden together
        // with their label, and the second column of the grid holds an area in place of induced
        // tracks.
        emit frame_->ZetaModeComboBox()->activated(2);
        QVERIFY(frame_->RhoDRhoLabel()->text().isEmpty());
        // isHidden() asks whether the edit itself was hidden, so the answer does not depend on
        // whether the form around it is on screen, as isVisible() would.
        QVERIFY(frame_->RhoDEdit()->isHidden());
        QVERIFY(frame_->NumDEdit()->isHidden());
        QCOMPARE(frame_->AgeDataGrid()->ColumnTitle(2), QStringLiteral("Area (cm²)"));
        emit frame_->ZetaModeComboBox()->activated(0);
        QVERIFY(!frame_->RhoDEdit()->isHidden());
        QCOMPARE(frame_->AgeDataGrid()->ColumnTitle(2), QStringLiteral("Ni"));
        // "Constant" initial length: its edit is the one in use.
        SetKind(0);
        // Item 0 is the constant initial length and item 1 the other source. The edit is enabled
        // for item 0 alone, and what is typed there goes to StoredConstantL0().
        emit frame_->DefaultLoComboBox()->activated(0);
        QVERIFY(frame_->ConstantLoEdit()->isEnabled());
        TypeEdit(frame_->ConstantLoEdit(), QStringLiteral("16.1"));
        QCOMPARE(aft_->Params().StoredConstantL0(), 16.1);
        emit frame_->DefaultLoComboBox()->activated(1);
        QVERIFY(!frame_->ConstantLoEdit()->isEnabled());
    }

    void refusedChangesRestoreTheControl() {
        // Kinetic "-none-" under a model with kinetic populations.
        int withPopulations = -1;
        // The last annealing model with kinetic populations is taken; under any such model
        // "-none-" must be refused.
        for (int i = 0; i < aft_->Params().AnnealingModels().Count(); ++i)
            if (aft_->Params().AnnealingModels().Model(i).populationSupport) withPopulations = i;
        QVERIFY(withPopulations >= 0);
        frame_->AnnealModelComboBox()->setCurrentIndex(withPopulations);
        emit frame_->AnnealModelComboBox()->activated(withPopulations);
        SetKind(0);
        // Cleared after the accepted changes, so that a set flag can come only from the refused
        // one.
        form_->Document().SetModified(false);
        SetKind(-1);
        QCOMPARE(aft_->Params().KparKind(), 0);
        // SetKind(-1) has already moved the box to "-none-", so the frame must put it back to item
        // 1 to match the kind that stayed.
        QCOMPARE(frame_->KPar1ComboBox()->currentIndex(), 1);
        // Refused, it is no edit: the document stays unmodified.
        QVERIFY(!form_->Document().IsModified());
        // An index of −1 (no item) changes nothing.
        emit frame_->KPar1ComboBox()->activated(-1);
        QCOMPARE(aft_->Params().KparKind(), 0);
        // Without data, population 3 opens only once 2 is modelled, and 1 cannot be given up
        // while 2 is.
        QVERIFY(!frame_->ModelPopCheckBox(2)->isEnabled());
        // The boxes count from 0, so this is population 2. Modelling it is what opens the box of
        // population 3.
        frame_->ModelPopCheckBox(1)->click();
        QVERIFY(aft_->Params().IsModelled(1));
        QVERIFY(frame_->ModelPopCheckBox(2)->isEnabled());
        frame_->ModelPopCheckBox(0)->click();
        QVERIFY(aft_->Params().IsModelled(0));
        // A check box unchecks itself on a click before any handler runs. Refusing therefore means
        // checking it again, not just leaving the model alone.
        QVERIFY(frame_->ModelPopCheckBox(0)->isChecked());
        // Population 2 is given up first; the next click then meets the other rule, that at least
        // one population stays modelled.
        frame_->ModelPopCheckBox(1)->click();
        frame_->ModelPopCheckBox(0)->click();  // the only one left
        QVERIFY(aft_->Params().IsModelled(0));
        QVERIFY(frame_->ModelPopCheckBox(0)->isChecked());
    }

    // Follows dividers through their whole life in one window: placed by a click, dragged, stopped
    // at a neighbour, deleted from the popup. The steps build on each other, so their order
    // matters.
    void populationsWindowDividers() {
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        QCOMPARE(frame_->ImportAgeFile(Examples("apatite-ages.txt")), 0);
        TAFTPopsForm* pops = OpenPops();
        QVERIFY(pops);
        QVERIFY(pops->isVisible());
        QCOMPARE(pops->windowTitle(), QStringLiteral("Define Populations"));
        QCustomPlot* chart = pops->DefinePopsChart();
        QCOMPARE(pops->GrainAgeSeries()->dataCount(), 22);
        QCOMPARE(pops->TrackLengthSeries()->dataCount(), 200);
        // A click places a divider; the new right-hand population inherits the flag.
        QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, LengthPanelPoint(pops, 2.2));
        QCOMPARE(aft_->Data().GetDividers().size(), std::size_t(1));
        QVERIFY(std::fabs(aft_->Data().GetDividers()[0] - 2.2) < 0.05);
        // There is one population more than there are dividers: one divider makes two.
        QCOMPARE(aft_->Data().PopulationCount(), 2);
        QVERIFY(aft_->Params().IsModelled(0));
        QVERIFY(aft_->Params().IsModelled(1));
        QVERIFY(pops->AgeLabel(0)->isVisible());
        QVERIFY(pops->AgeLabel(1)->isVisible());
        QVERIFY(pops->AgeLabel(1)->text().contains(QStringLiteral(" ± ")));
        QVERIFY(!pops->AgeLabel(2)->isVisible());
        QVERIFY(frame_->ModelPopCheckBox(1)->isEnabled());
        // The frame's range of population 2 starts at the divider's side of the data.
        QVERIFY(frame_->ModelKparRangeLabel(1)->text() != QStringLiteral("-"));
        // The label must be the model's own range text, while population 3, which does not exist
        // yet, shows "-".
        QCOMPARE(frame_->ModelKparRangeLabel(1)->text(), QString::fromStdString(aft_->Data().KparRangeText(1)));
        QVERIFY(frame_->ModelKparRangeLabel(2)->text() == QStringLiteral("-"));
        auto* out = dynamic_cast<TAFTOutputFrame1*>(form_->OutPosFrame(1));
        QVERIFY(out);
        // The output frame shows one panel for each modelled population, so splitting a modelled
        // one adds a panel.
        QCOMPARE(out->PanelsShown(), 2);
        // Dragging moves it between its neighbours and reassigns the grains while dragging.
        const QPoint from = LengthPanelPoint(pops, aft_->Data().GetDividers()[0]);
        SendMouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // DragIndex() is the index of the divider held by the mouse, and -1 when none is.
        QCOMPARE(pops->DragIndex(), 0);
        // Taken before the move. Going from 2.2 down to 1.9 narrows population 1, so it must lose
        // grains while the button is still down and not first at the release.
        const auto before = aft_->Data().Population(0).ageIndices.size();
        SendMouse(chart, QEvent::MouseMove, LengthPanelPoint(pops, 1.9), Qt::LeftButton);
        QVERIFY(std::fabs(aft_->Data().GetDividers()[0] - 1.9) < 0.05);
        QVERIFY(aft_->Data().Population(0).ageIndices.size() < before);
        SendMouse(chart, QEvent::MouseButtonRelease, LengthPanelPoint(pops, 1.9), Qt::NoButton);
        QCOMPARE(pops->DragIndex(), -1);
        // A second divider, then the first one dragged far right stops short of the second.
        QVERIFY(pops->AddDividerAt(2.5));
        QCOMPARE(aft_->Data().GetDividers().size(), std::size_t(2));
        // The dividers are near 1.9 and 2.5, and 3.0 would carry the first past the second. They
        // have to stay in rising order, as each population lies between two neighbours.
        pops->DragDividerTo(0, 3.0);
        QVERIFY(aft_->Data().GetDividers()[0] < aft_->Data().GetDividers()[1]);
        // Deleting it through the popup merges two populations again.
        emit chart->customContextMenuRequested(LengthPanelPoint(pops, aft_->Data().GetDividers()[1]));
        QVERIFY(pops->DeleteDividerItem()->isEnabled());
        pops->DeleteDividerItem()->trigger();
        // The popup was opened by the signal and is closed here, so that it does not take the
        // later mouse input.
        pops->DefinePopsPopup()->close();
        QCOMPARE(aft_->Data().GetDividers().size(), std::size_t(1));
        QCOMPARE(aft_->Data().PopulationCount(), 2);
        QVERIFY(!aft_->Params().ModelledIndices().empty());
        // The last modelled population cannot be unmodelled, neither from the popup nor the boxes.
        QVERIFY(pops->TogglePopulation(1));
        QVERIFY(pops->BandShown(1));
        QCOMPARE(out->PanelsShown(), 1);
        QVERIFY(!frame_->ModelPopCheckBox(1)->isChecked());
        QVERIFY(!pops->TogglePopulation(0));
        QVERIFY(aft_->Params().IsModelled(0));
        // The same refusal through the window's own box, which must be checked again after the
        // click.
        pops->ModelledBox(0)->click();
        QVERIFY(aft_->Params().IsModelled(0));
        QVERIFY(pops->ModelledBox(0)->isChecked());
        // Deleting the divider between an unmodelled and the only modelled population keeps one.
        pops->DeleteDivider(0);
        QCOMPARE(aft_->Params().ModelledIndices(), std::vector<std::int32_t>{0});
        // Closing hides it; the frame keeps it.
        pops->close();
        // A closed window keeps existing, so opening it again gives the same object and the
        // pointer held by the frame stays good.
        QVERIFY(!pops->isVisible());
        QCOMPARE(frame_->PopsWindow(), pops);
    }

    // The populations window stays in front of its document (a tool window of it), and an
    // unmodelled population is shaded in both halves, ages and lengths.
    void theUnmodelledShadeCoversBothHalves() {
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        QCOMPARE(frame_->ImportAgeFile(Examples("apatite-ages.txt")), 0);
        TAFTPopsForm* pops = OpenPops();
        QVERIFY(pops);
        // The window type is compared under its mask, because windowFlags() also carries hints
        // such as title and buttons.
        QCOMPARE(pops->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QCOMPARE(pops->parentWidget()->window(), frame_->window());
        QVERIFY(pops->AddDividerAt(2.2));
        QVERIFY(pops->TogglePopulation(1));
        QVERIFY(pops->BandShown(1));
        QCustomPlot* chart = pops->DefinePopsChart();
        chart->replot();
        // Drawn into an image at scale 1.0 and the chart's own size, so that pixels of the image
        // agree with the positions from KparToPixel().
        const QImage image = chart->toPixmap(chart->width(), chart->height(), 1.0).toImage();
        const QCPRange range = chart->axisRects().at(1)->axis(QCPAxis::atBottom)->range();
        // x is halfway between the divider and the right end, x0 halfway between the left end and
        // the divider. With an axis from 1 to 4 they would lie at 3.1 and 1.6, each well inside
        // its population.
        const int x = static_cast<int>(pops->KparToPixel((2.2 + range.upper) / 2.0));
        const int x0 = static_cast<int>(pops->KparToPixel((range.lower + 2.2) / 2.0));
        for (QCPAxisRect* rect : chart->axisRects()) {
            int shaded = 0, plain = 0, n = 0;
            // Every third pixel of a column is looked at, starting 3 pixels in from the edges so
            // that the frame lines are not counted.
            for (int y = rect->top() + 3; y < rect->bottom() - 3; y += 3, ++n) {
                shaded += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                plain += image.pixel(x0, y) == qRgb(255, 255, 255) ? 1 : 0;
            }
            // The shares leave room for points and grid lines, which colour plain pixels as well.
            // With n = 50, more than 37 samples must be shaded and more than 25 of the plain
            // column white.
            QVERIFY2(shaded > n * 3 / 4, qPrintable(QStringLiteral("%1 of %2 shaded").arg(shaded).arg(n)));
            QVERIFY(plain > n / 2);  // the modelled population is not
        }
        pops->close();
    }

    // Opening a document must show the projected lengths stored in it and not compute them again:
    // with another projection model, "Lc" would change just by saving and reopening.
    void openingKeepsStoredProjectedLengths() {
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        // Lengths projected with the second projection model, which the file does not remember.
        frame_->CAxisProjComboBox()->setCurrentIndex(1);
        emit frame_->CAxisProjComboBox()->activated(1);
        // A copy, as the form and its model stay open beside the reopened document.
        const auto stored = aft_->Data().Lengths();
        const QString file = dir_.filePath(QStringLiteral("projected.kvr"));
        prompts_.nextFile = file;
        QVERIFY(form_->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        auto loaded = std::make_unique<kavra::KavraDocument>();
        // complete tells that the whole file was read; a partial load could otherwise pass for a
        // good one.
        QVERIFY(kavra::LoadDocumentFile(file.toStdString(), *loaded).complete);
        TSampleChildForm reopened;
        reopened.AdoptLoadedDocument(std::move(loaded));
        auto& aft = static_cast<zorvAFTThermalModel&>(reopened.Document().Model(0));
        // Whole records are compared, so the projected length must come back exactly and not just
        // to the 4 digits the grid shows.
        QCOMPARE(aft.Data().Lengths(), stored);
        auto* frame = dynamic_cast<TAFTInputFrame*>(aft.InputFrame());
        QVERIFY(frame);
        QCOMPARE(frame->LengthDataGrid()->Cell(1, 1), QStringLiteral("14.23"));
        QCOMPARE(frame->LengthDataGrid()->Cell(5, 1),
                 QString::fromStdString(kavra::FormatGeneral(stored[0].lengthC, 4)));
        prompts_.nextFile.clear();
    }

    void savedDocumentMatchesTheConsole() {
        // Entered through the frame: Dpar, three typed tracks, a calibration and two grains.
        SetKind(0);
        TFixedColumnStringGrid* lengths = frame_->LengthDataGrid();
        // Pasting and typing are mixed on purpose: rows 1 and 2 are pasted, row 3 is typed, and
        // the saved bytes must not depend on which was used.
        Paste(lengths, 1, 1, QStringLiteral("14.2\t30\t16.2\t1.7\r\n13.1\t60\t16.4\t2.6\r\n"));
        TypeCell(lengths, 1, 3, QStringLiteral("12.5"));
        TypeCell(lengths, 2, 3, QStringLiteral("75"));
        TypeCell(lengths, 3, 3, QStringLiteral("16.1"));
        TypeCell(lengths, 4, 3, QStringLiteral("2.1"));
        TypeCalibration();
        TypeCell(frame_->AgeDataGrid(), 1, 1, QStringLiteral("72"));
        TypeCell(frame_->AgeDataGrid(), 2, 1, QStringLiteral("159"));
        TypeCell(frame_->AgeDataGrid(), 5, 1, QStringLiteral("2.67"));
        // The pasted line has the two counts alone, so the grain's kinetic value is typed
        // afterwards into column 5.
        Paste(frame_->AgeDataGrid(), 1, 2, QStringLiteral("48\t105\r\n"));
        TypeCell(frame_->AgeDataGrid(), 5, 2, QStringLiteral("1.59"));
        // The same five time and temperature ranges appear again in the JSON path below; the two
        // must be changed together.
        form_->Chart()->SetPath({{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}});
        form_->UpdatePathFromChart();
        const QString desk = dir_.filePath(QStringLiteral("desk.kvr"));
        prompts_.nextFile = desk;
        QVERIFY(form_->SaveDocument(TSampleChildForm::SaveMode::SaveAs));

        // Reopened and saved again: the same bytes.
        {
            auto loaded = std::make_unique<kavra::KavraDocument>();
            QVERIFY(kavra::LoadDocumentFile(desk.toStdString(), *loaded).complete);
            TSampleChildForm reopened;
            reopened.AdoptLoadedDocument(std::move(loaded));
            auto& aft = static_cast<zorvAFTThermalModel&>(reopened.Document().Model(0));
            QCOMPARE(aft.Data().Lengths().size(), std::size_t(3));
            QCOMPARE(aft.Data().Ages().size(), std::size_t(2));
            auto* frame = dynamic_cast<TAFTInputFrame*>(aft.InputFrame());
            QCOMPARE(frame->LengthDataGrid()->Cell(1, 3), QStringLiteral("12.5"));
            QCOMPARE(frame->ZetaEdit()->text(), QStringLiteral("350"));
            const QString again = dir_.filePath(QStringLiteral("again.kvr"));
            prompts_.nextFile = again;
            QVERIFY(reopened.SaveDocument(TSampleChildForm::SaveMode::SaveAs));
            // Loading and saving must lose nothing and add nothing, down to the byte.
            QCOMPARE(ReadBytes(again), ReadBytes(desk));
        }

        // The console makes the same document from its sample description; the window layout is
        // the desktop's and is taken from its file.
        QProcess convert;
        // KAVRA_EXE is the path of the console program, a macro needed at build time. The
        // desktop's file is converted to JSON first, just to get at its display section.
        convert.start(QStringLiteral(KAVRA_EXE), {QStringLiteral("convert"), desk, dir_.filePath("desk.json")});
        QVERIFY(convert.waitForFinished(60000));
        QCOMPARE(convert.exitCode(), 0);
        QFile deskJson(dir_.filePath("desk.json"));
        QVERIFY(deskJson.open(QIODevice::ReadOnly));
        const QJsonObject converted = QJsonDocument::fromJson(deskJson.readAll()).object();
        QJsonObject sample;
        sample[QStringLiteral("path")] = QJsonDocument::fromJson("[[0,12],[12,45],[55,68],[85,105],[120,175]]").array();
        // Taken over as it is, so that the byte comparison at the end is about the data and not
        // about window positions.
        sample[QStringLiteral("display")] = converted[QStringLiteral("display")];
        // The same entries as made through the frame above. They are inputs alone, with no
        // projected lengths or ages, so the console has to compute those itself and reach
        // identical values.
        sample[QStringLiteral("models")] = QJsonDocument::fromJson(R"([{
            "kind": "AFT", "kparKind": 0,
            "lengths": [{"length": 14.2, "angle": 30, "lo": 16.2, "kpar": 1.7},
                        {"length": 13.1, "angle": 60, "lo": 16.4, "kpar": 2.6},
                        {"length": 12.5, "angle": 75, "lo": 16.1, "kpar": 2.1}],
            "zeta": 350, "sigmaZeta": 8, "rhoD": 1200000, "nd": 4500,
            "ages": [{"ns": 72, "ni": 159, "kpar": 2.67}, {"ns": 48, "ni": 105, "kpar": 1.59}]}])")
                                               .array();
        const QString json = Write(QStringLiteral("console.json"), QJsonDocument(sample).toJson());
        const QString console = dir_.filePath(QStringLiteral("console.kvr"));
        // The same process object can be started again because waitForFinished() has seen the
        // first run end.
        convert.start(QStringLiteral(KAVRA_EXE), {QStringLiteral("convert"), json, console});
        QVERIFY(convert.waitForFinished(60000));
        // The console's error output becomes the failure message, since an exit code alone would
        // not say what it disliked in the JSON.
        QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
        QCOMPARE(ReadBytes(console), ReadBytes(desk));
        prompts_.nextFile.clear();
    }

    void undoRestoresAPasteThatGrewTheGrid() {
        SetKind(0);
        TFixedColumnStringGrid* grid = frame_->LengthDataGrid();
        // A small paste first, so that undoing the large one has something to return to, and a
        // second undo has something to take away.
        Paste(grid, 1, 1, QStringLiteral("14.2\t30\t16.2\t1.7\r\n"));
        QString text;
        // The lengths run from 11 to 14.9 and repeat after 40 rows, which the comparison after the
        // redo relies on.
        for (int i = 0; i < 300; ++i) text += QStringLiteral("%1\t45\t16.2\t2\r\n").arg(11 + (i % 40) * 0.1);
        Paste(grid, 1, 2, text);
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(301));
        // One header row, the track from the first paste and 300 pasted ones.
        QCOMPARE(grid->RowCount(), 302);
        UndoKey(grid);
        // Exactly the table before the paste: one track, 200 rows, nothing left beyond them.
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(1));
        QCOMPARE(aft_->Data().Lengths()[0].length, 14.2);
        QCOMPARE(grid->RowCount(), 201);
        QCOMPARE(aft_->LengthTable().RowCount(), 200);
        QVERIFY(grid->Cell(1, 2).isEmpty());
        RedoKey(grid);
        QCOMPARE(aft_->Data().Lengths().size(), std::size_t(301));
        // Grid row r holds i = r - 2. Rows 250 and 210 are i = 248 and 208, both 8 modulo 40, so
        // both must read 11.8; the redo has put the rows back in their places.
        QCOMPARE(grid->Cell(1, 250), grid->Cell(1, 250 - 40));
        QVERIFY(!grid->Cell(1, 250).isEmpty());
        UndoKey(grid);
        // The first undo takes back the large paste, the second the single row, leaving an empty
        // table of the usual 200 rows and a header.
        UndoKey(grid);
        QVERIFY(aft_->Data().Lengths().empty());
        QCOMPARE(grid->RowCount(), 201);
    }

    void undoNeverTakesBackImportedData_data() {
        QTest::addColumn<bool>("ages");
        QTest::newRow("lengths") << false;
        QTest::newRow("ages") << true;
    }
    void undoNeverTakesBackImportedData() {
        QFETCH(bool, ages);
        SetKind(0);
        if (ages) TypeCalibration();
        TFixedColumnStringGrid* grid = ages ? frame_->AgeDataGrid() : frame_->LengthDataGrid();
        // The paste leaves an undo step behind. The age line has two empty fields over the
        // computed columns, so that 1.5 lands in the kinetic column.
        Paste(grid, 1, 1, ages ? QStringLiteral("10\t20\t\t\t1.5\r\n") : QStringLiteral("11\t30\t16\t1.5\r\n"));
        QCOMPARE(Firsts(ages).size(), std::size_t(1));
        QCOMPARE(ages ? frame_->ImportAgeFile(Examples("apatite-ages.txt"))
                      : frame_->ImportLengthFile(Examples("apatite-lengths.txt")),
                 0);
        const std::vector<double> imported = Firsts(ages);
        QCOMPARE(imported.size(), std::size_t(ages ? 22 : 200));
        // The import must drop the earlier undo steps. They describe the table before it, and
        // applying one would put old rows over imported data.
        QVERIFY(!grid->CanUndo());
        UndoKey(grid);
        QCOMPARE(Firsts(ages), imported);
        QCOMPARE(grid->Cell(1, 1), ages ? QStringLiteral("72") : QStringLiteral("14.23"));
    }

    void refusedCellMarksMoveWithTheirRows_data() {
        QTest::addColumn<bool>("ages");
        QTest::newRow("lengths") << false;
        QTest::newRow("ages") << true;
    }
    void refusedCellMarksMoveWithTheirRows() {
        // The typed first inputs are 11 to 15 for lengths and 10 to 50 for ages, all different, so
        // a record that ends up in the wrong row is noticed.
        QFETCH(bool, ages);
        SetKind(0);
        if (ages) TypeCalibration();
        TFixedColumnStringGrid* grid = ages ? frame_->AgeDataGrid() : frame_->LengthDataGrid();
        TypeRows(ages, 5);
        const std::vector<double> typed = Firsts(ages);
        QCOMPARE(typed.size(), std::size_t(5));
        // Row 4 refused: it keeps its value from before the edit.
        const QString bad = ages ? QStringLiteral("4O") : QStringLiteral("1x");
        TypeCell(grid, 1, 4, bad);
        QVERIFY(grid->CellMarked(1, 4));
        // The list is unchanged: the refused row goes on counting with the value it had, 14 or 40.
        QCOMPARE(Firsts(ages), typed);
        // Row 2 deleted: the refused text and its mark move up with row 4, and every record keeps
        // the values of its own row.
        grid->SetSelection(1, 2, grid->ColCount() - 1, 2);
        grid->DoDelete();
        QCOMPARE(grid->Cell(1, 3), bad);
        QVERIFY(grid->CellMarked(1, 3));
        QVERIFY(!grid->CellMarked(1, 4));
        // For lengths the records are now 11, 13, 14 and 15. The 14 belongs to the row with the
        // refused text, so the kept value moved along with the mark.
        QCOMPARE(Firsts(ages), (std::vector<double>{typed[0], typed[2], typed[3], typed[4]}));
        // The kinetic value of the last record is checked as well: 1.5 was typed in row 5, which
        // is now record 3.
        const auto& records = aft_->Data();
        if (ages)
            QCOMPARE(records.Ages()[3].kpar, 1.5);
        else
            QCOMPARE(records.Lengths()[3].kpar, 1.5);
        // Undo puts row 2 back and the mark with row 4.
        UndoKey(grid);
        QCOMPARE(grid->Cell(1, 4), bad);
        QVERIFY(grid->CellMarked(1, 4));
        QVERIFY(!grid->CellMarked(1, 3));
        QCOMPARE(Firsts(ages), typed);
        // Deleting the refused row takes its mark along.
        grid->SetSelection(1, 4, grid->ColCount() - 1, 4);
        grid->DoDelete();
        for (int r = 1; r <= 5; ++r) QVERIFY(!grid->CellMarked(1, r));
        // Here the refused row itself is gone, and the value kept for it with it: lengths leave
        // 11, 12, 13 and 15.
        QCOMPARE(Firsts(ages), (std::vector<double>{typed[0], typed[1], typed[2], typed[4]}));
    }

    void computedColumnsNeverShowMarks() {
        // Needed for the change to "-none-" further down, which a model with kinetic populations
        // would refuse.
        ChooseAnnealingModel(false);
        SetKind(0);
        TypeCalibration();
        TypeRows(false, 1);
        TypeRows(true, 1);
        TFixedColumnStringGrid* lengths = frame_->LengthDataGrid();
        TFixedColumnStringGrid* ages = frame_->AgeDataGrid();
        // A refused text in the kinetic column of each grid. Both marks belong to columns that are
        // about to be replaced by computed ones.
        TypeCell(lengths, 4, 1, QStringLiteral("x1"));
        QVERIFY(lengths->CellMarked(4, 1));
        TypeCell(ages, 5, 1, QStringLiteral("x"));
        QVERIFY(ages->CellMarked(5, 1));
        // "+95%" takes the place of the kinetic column: it shows the error.
        frame_->AgeUncModeComboBox()->setCurrentIndex(2);
        // The column count changes but the cell positions do not: cell (5, 1) was Dpar and now
        // shows the upper error. A mark tied to the position alone would stay on it.
        emit frame_->AgeUncModeComboBox()->activated(2);
        QCOMPARE(ages->ColumnTitle(5), QStringLiteral("+95%"));
        QVERIFY(ages->Cell(5, 1).startsWith(QLatin1Char('+')));
        QVERIFY(!ages->CellMarked(5, 1));
        // Without a kinetic parameter "Lc" is column 4: it shows the projected length.
        SetKind(-1);
        // With the kinetic column gone, "Lc" moves from column 5 to 4, the place of the refused
        // "x1".
        QCOMPARE(lengths->ColumnTitle(4), QStringLiteral("Lc"));
        QCOMPARE(lengths->Cell(4, 1),
                 QString::fromStdString(kavra::FormatGeneral(aft_->Data().Lengths()[0].lengthC, 4)));
        for (int c = 1; c < lengths->ColCount(); ++c) QVERIFY(!lengths->CellMarked(c, 1));
    }

    void invalidCalibrationLeavesNoGrainsUntilValidAgain() {
        SetKind(0);
        TypeCalibration();
        TypeRows(true, 3);
        QCOMPARE(aft_->Data().Ages().size(), std::size_t(3));
        TypeEdit(frame_->ZetaEdit(), QStringLiteral("0"));
        // No grains in the data, the fit or the file; the rows stay in the grid.
        QVERIFY(aft_->Data().Ages().empty());
        // The typed counts stay in the grid although no record is made from them; the computed age
        // beside them is emptied.
        QCOMPARE(frame_->AgeDataGrid()->Cell(1, 2), QStringLiteral("20"));
        QVERIFY(frame_->AgeDataGrid()->Cell(3, 2).isEmpty());
        const QString file = dir_.filePath(QStringLiteral("zeta0.kvr"));
        prompts_.nextFile = file;
        QVERIFY(form_->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        prompts_.nextFile.clear();
        auto loaded = std::make_unique<kavra::KavraDocument>();
        QVERIFY(kavra::LoadDocumentFile(file.toStdString(), *loaded).complete);
        // The saved file agrees with the data and not with the grid, so a reader of it finds no
        // grains without a valid calibration.
        QVERIFY(static_cast<zorvAFTThermalModel&>(loaded->Model(0)).Data().Ages().empty());
        // Valid again: the same rows are read back.
        TypeEdit(frame_->ZetaEdit(), QStringLiteral("350"));
        // The rows come back from the grid without being typed again, in their old order.
        QCOMPARE(Firsts(true), (std::vector<double>{10, 20, 30}));
        QVERIFY(!frame_->AgeDataGrid()->Cell(3, 2).isEmpty());
    }

    void refusedChangesLeaveTheDocumentAlone() {
        // Under this kind of model "-none-" is refused, which gives the first of the refused
        // changes below.
        ChooseAnnealingModel(true);
        SetKind(0);
        QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
        TestModel* counter = AddCounter();
        // Cleared after the import and AddCounter(), both of which change the document.
        form_->Document().SetModified(false);
        const int calculations = counter->calculations;
        // "-none-" under a model with kinetic populations, unmodelling the only population.
        SetKind(-1);
        QCOMPARE(frame_->KPar1ComboBox()->currentIndex(), 1);
        // Population 1 is the only one modelled, so this click has to be undone by the frame.
        frame_->ModelPopCheckBox(0)->click();
        QVERIFY(frame_->ModelPopCheckBox(0)->isChecked());
        QVERIFY(!form_->IsModified());
        QCOMPARE(counter->calculations, calculations);
        // The populations window opened and closed without a change.
        TAFTPopsForm* pops = OpenPops();
        QVERIFY(pops);
        // A refused toggle in the populations window must be as free of effects as one in the
        // frame.
        QVERIFY(!pops->TogglePopulation(0));
        pops->close();
        QVERIFY(!form_->IsModified());
        QCOMPARE(counter->calculations, calculations);
        // A change still counts.
        SetKind(1);
        QVERIFY(form_->IsModified());
        // The count may rise by more than one; what matters is that the counter does react, which
        // gives the earlier "no calculation" checks their meaning.
        QVERIFY(counter->calculations > calculations);
    }

    void emptyKineticCellsAreNoValue_data() {
        QTest::addColumn<bool>("ages");
        QTest::newRow("lengths") << false;
        QTest::newRow("ages") << true;
    }
    void emptyKineticCellsAreNoValue() {
        QFETCH(bool, ages);
        SetKind(0);
        if (ages) TypeCalibration();
        TypeRows(ages, 3);
        TFixedColumnStringGrid* grid = ages ? frame_->AgeDataGrid() : frame_->LengthDataGrid();
        const int kpar = grid->ColCount() - (ages ? 1 : 2);
        // Rows 1 and 3 keep 1.1 and 1.3, so emptying row 2 must leave two records.
        TypeCell(grid, kpar, 2, QString());
        // Row 2 has no kinetic value: it is not a value of 0.
        QCOMPARE(Firsts(ages).size(), std::size_t(2));
        // The range shows a zero most clearly: an empty cell read as 0 would make it begin at 0.00
        // and not at 1.10.
        const QString range = frame_->ModelKparRangeLabel(0)->text();
        QVERIFY2(range.startsWith(QStringLiteral("1.10")), qPrintable(range));
        QCOMPARE(aft_->Data().KparMin(), 1.1);
        TypeCell(grid, kpar, 2, QStringLiteral("1.2"));
        QCOMPARE(Firsts(ages).size(), std::size_t(3));
    }

    void everyAFTSettingSurvivesSaveAndReopen_data() {
        QTest::addColumn<QString>("setting");
        // Each name here has its own branch in the test below. A new setting needs both.
        for (const char* s : {"annealing model", "c-axis projection model", "projected lengths", "Cf irradiation",
                              "initial length source", "constant initial length", "length reduction",
                              "kinetic parameter", "population modelled", "population value", "population Lo",
                              "length fit method", "zeta mode", "uncertainty mode", "calibration"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void everyAFTSettingSurvivesSaveAndReopen() {
        QFETCH(QString, setting);
        // The same kind of model for each row, with population support, so the population settings
        // can be reached.
        ChooseAnnealingModel(true);
        const auto& models = aft_->Params().AnnealingModels();
        auto choose = [](QComboBox* box, int index) {
            box->setCurrentIndex(index);
            emit box->activated(index);
        };
        // Each setting changed through its control from what a new model has.
        if (setting == "annealing model") {
            // The remainder wraps round: with five models, the last one, index 4, is followed by
            // 0. The choice differs from the current one as long as the list has more than one
            // model.
            choose(frame_->AnnealModelComboBox(), (models.Current() + 1) % models.Count());
        } else if (setting == "c-axis projection model") {
            // The projection model is the one setting tested with tracks loaded, because it also
            // decides their stored projected lengths; see the end of the test.
            QCOMPARE(frame_->ImportLengthFile(Examples("apatite-lengths.txt")), 0);
            // Swaps item 0 and item 1, so the test does not depend on which is the default.
            choose(frame_->CAxisProjComboBox(), 1 - aft_->Params().Projection().Current());
        } else if (setting == "projected lengths") {
            // Each capable model is chosen in turn and the last one stays. The box for projected
            // lengths can be used only under such a model.
            for (int i = 0; i < models.Count(); ++i)
                if (models.Model(i).caxisCapable) choose(frame_->AnnealModelComboBox(), i);
            frame_->ModelProjLengthCheckBox()->setChecked(!aft_->Params().CaxisProjection());
            // setChecked() does not emit clicked(), so the new state is passed on by hand.
            emit frame_->ModelProjLengthCheckBox()->clicked(frame_->ModelProjLengthCheckBox()->isChecked());
        } else if (setting == "Cf irradiation") {
            for (int i = 0; i < models.Count(); ++i)
                if (models.Model(i).cfCapable) choose(frame_->AnnealModelComboBox(), i);
            QVERIFY(frame_->UsedCfCheckBox()->isEnabled());
            frame_->UsedCfCheckBox()->click();
        } else if (setting == "initial length source") {
            SetKind(0);
            choose(frame_->DefaultLoComboBox(), 1 - aft_->Params().L0Source());
        } else if (setting == "constant initial length") {
            // The constant source is chosen first because the edit is in use for that source
            // alone.
            choose(frame_->DefaultLoComboBox(), 0);
            TypeEdit(frame_->ConstantLoEdit(), QStringLiteral("15.75"));
        } else if (setting == "length reduction") {
            TypeEdit(frame_->LengthReductionStdLabeledEdit(), QStringLiteral("0.875"));
        } else if (setting == "kinetic parameter") {
            SetKind(3);
        } else if (setting == "population modelled") {
            frame_->ModelPopCheckBox(1)->click();
        } else if (setting == "population value") {
            SetKind(0);
            TypeEdit(frame_->ModelKparEdit(0), QStringLiteral("2.35"));
        } else if (setting == "population Lo") {
            TypeEdit(frame_->ModelLoEdit(0), QStringLiteral("15.85"));
        } else if (setting == "length fit method") {
            choose(frame_->LengthGOFComboBox(), 1 - frame_->LengthGOFComboBox()->currentIndex());
        } else if (setting == "zeta mode") {
            choose(frame_->ZetaModeComboBox(), 2);
        } else if (setting == "uncertainty mode") {
            choose(frame_->AgeUncModeComboBox(), 3);
        } else if (setting == "calibration") {
            TypeCalibration();
        }
        QVERIFY(form_->IsModified());
        // What the frame shows, and the model's record, before and after a save and reopen.
        auto shown = [](TAFTInputFrame* f) {
            // Fields by the number they read as: "1200000" typed reopens as "1.2e+06".
            auto number = [](QLineEdit* e) {
                // A hidden edit counts as "hidden" whatever text it holds, since the user cannot
                // see it.
                if (e->isHidden()) return QStringLiteral("hidden");
                const TypedNumberResult r = ParseUserNumber(e->text());
                // 17 significant digits tell any two different doubles apart. A text that is no
                // number, such as an empty field, is compared as it stands.
                return r.value ? QString::number(*r.value, 'g', 17) : e->text();
            };
            QStringList s;
            for (QComboBox* box :
                 {f->AnnealModelComboBox(), f->CAxisProjComboBox(), f->DefaultLoComboBox(), f->KPar1ComboBox(),
                  f->LengthGOFComboBox(), f->ZetaModeComboBox(), f->AgeUncModeComboBox()})
                s << box->currentText();
            for (QCheckBox* box : {f->ModelProjLengthCheckBox(), f->UsedCfCheckBox()})
                s << QString::number(box->isChecked());
            for (QLineEdit* e : {f->ConstantLoEdit(), f->LengthReductionStdLabeledEdit(), f->ZetaEdit(),
                                 f->SigZetaEdit(), f->RhoDEdit(), f->NumDEdit()})
                s << number(e);
            for (int i = 0; i < TAFTInputFrame::kPopulationRows; ++i)
                s << QString::number(f->ModelPopCheckBox(i)->isChecked()) << number(f->ModelKparEdit(i))
                  << number(f->ModelLoEdit(i));
            return s;
        };
        // The model written to memory by its own SaveToStream(). It holds digits that the frame
        // shortens, so it finds losses that the shown texts cannot.
        auto record = [](const zorvAFTThermalModel& m) {
            kavra::BinaryWriter w;
            m.SaveToStream(w);
            return w.Bytes();
        };
        const QStringList before = shown(frame_);
        const auto bytes = record(*aft_);
        // A copy of the records, empty except in the projection model row, where a file was
        // imported.
        const auto lengths = aft_->Data().Lengths();
        const QString file = dir_.filePath(QStringLiteral("settings.kvr"));
        prompts_.nextFile = file;
        QVERIFY(form_->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        prompts_.nextFile.clear();
        auto loaded = std::make_unique<kavra::KavraDocument>();
        QVERIFY(kavra::LoadDocumentFile(file.toStdString(), *loaded).complete);
        TSampleChildForm reopened;
        reopened.AdoptLoadedDocument(std::move(loaded));
        auto& aft = static_cast<zorvAFTThermalModel&>(reopened.Document().Model(0));
        auto* frame = dynamic_cast<TAFTInputFrame*>(aft.InputFrame());
        QVERIFY(frame);
        QCOMPARE(shown(frame), before);
        // Compared by itself as well, so that a lost projection model is reported with its two
        // indices and not just as differing bytes.
        QCOMPARE(aft.Params().Projection().Current(), aft_->Params().Projection().Current());
        QVERIFY(record(aft) == bytes);
        // The next grid edit projects with the model the lengths were entered under.
        if (!lengths.empty()) {
            // 14.23 is the first length of the example file. Typing 14.24 and then 14.23 makes the
            // reopened model project the track anew; equal records at the end show that it used
            // the same projection model.
            TypeCell(frame->LengthDataGrid(), 1, 1, QStringLiteral("14.24"));
            TypeCell(frame->LengthDataGrid(), 1, 1, QStringLiteral("14.23"));
            QCOMPARE(aft.Data().Lengths(), lengths);
        }
    }
};

// Makes main() with a QApplication, which the widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(AFTInputFrameTest)
#include "test_aftinputframe.moc"
