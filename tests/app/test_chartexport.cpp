// Charts saved as PNG, SVG and PDF files from every chart's popup and the File menu; the legends
// of the t-T chart, the length histograms and the He profile; the labels that say what a number
// is; and File > Export Results writing CSV tables that read back in the C locale.

#include <qcustomplot.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

#include "app/ResultsExport.h"
#include "app/THistoryChart.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "document/NewModels.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "ftdata/ui/Aftoutputframe1.h"
#include "ftdata/ui/Aftpopsform.h"
#include "he/Zorvhethermalmodel.h"
#include "he/ui/Heinputframe.h"
#include "he/ui/Heoutputframe1.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/ChartCopy.h"

namespace {

// Keeps the menu's order and leaves separators out, so the list holds just the entries a user can
// choose.
QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// A file that cannot be opened reads as empty, so a missing chart fails ValidChartFile and a
// missing table gives ReadCsv no records; neither caller needs a check of its own.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is a whole document of its kind.
bool ValidChartFile(const QString& file, const QString& kind, QSize expectedPng = {}) {
    // The kind has to be lower case; whatever is neither png nor svg is judged as a PDF.
    const QByteArray bytes = ReadAll(file);
    if (bytes.isEmpty()) return false;
    if (kind == QLatin1String("png")) {
        QImage image;
        if (!image.loadFromData(bytes, "PNG")) return false;
        // A default QSize is -1 by -1 and so not valid, which means the pixel size goes unchecked
        // unless the caller gives one.
        return !expectedPng.isValid() || image.size() == expectedPng;
    }
    if (kind == QLatin1String("svg")) return QSvgRenderer(bytes).isValid();
    // Looks at both ends of the file, so one cut off in the middle fails. Trimming allows for a
    // line end after the closing marker.
    return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
}

// Matches the whole text and returns null when there is no such entry. Callers that trigger the
// result directly must know that the entry is there.
QAction* Find(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// CSV records; cells hold no quotes in these tables.
QList<QStringList> ReadCsv(const QString& file) {
    QList<QStringList> records;
    // The line end after the last record leaves an empty piece, which is dropped. Splitting at
    // every comma also means that a number written with a decimal comma would fall into two cells
    // and fail the comparisons.
    for (const QByteArray& line : ReadAll(file).split('\n'))
        if (!line.isEmpty()) records << QString::fromUtf8(line).split(QLatin1Char(','));
    return records;
}

}  // namespace

// Qt Test calls initTestCase once, and init and cleanup around each test function and each data
// row. The scripted prompts start afresh every time, while the two temporary folders last as long
// as the fixture.
class ChartExportTest : public QObject {
    Q_OBJECT

    ScriptedPrompts prompts_;
    // Released in cleanup because make_unique builds the new object before the assignment drops
    // the old one; without that, two scopes would overlap in init.
    std::unique_ptr<TScopedPrompts> scope_;
    // Shared by the tests, so their file names have to differ: a leftover of the same name could
    // satisfy or spoil an existence check.
    QTemporaryDir dir_;
    QTemporaryDir configDir_;

    QString Out(const QString& name) const { return dir_.filePath(name); }

    // A document with constraint boxes and the results of a small run.
    static void AddRunResults(TSampleChildForm& form) {
        // The scores 0.2, 0.7 and 0.01 are spread so that the legend counts one acceptable and one
        // good path. The boxes go in first, then the paths, then the status, as in a run that has
        // finished.
        kavra::zorvInverseModeler& m = form.Document().Modeler();
        m.InsertConstraint(40, 60, 50, 90, "1E");
        m.InsertConstraint(80, 100, 100, 140, "2E");
        m.ResetForRun();
        m.RecordPathResult(0.2, {{0, 20}, {50, 70}, {90, 120}});
        m.RecordPathResult(0.7, {{0, 18}, {45, 60}, {85, 130}});
        m.RecordPathResult(0.01, {{0, 25}, {55, 80}, {95, 110}});
        // This status is what the export writes as "completed" in the first cell of run.csv.
        m.SetStatus(kavra::kStatusCompleted);
        // The document keeps the envelopes apart from the modeler, so they are computed after the
        // last path is recorded; a path added later would not be in them.
        form.Document().SetEnvelopes(m.ComputeEnvelopes());
    }

private slots:
    void initTestCase() {
        // Moves Qt's standard locations to test folders, so that a test run does not touch the
        // user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // A static setting, made before any test builds a TMainForm, so the windows work with a
        // preferences file in the temporary folder.
        TMainForm::SetPreferencesFileLocation(configDir_.filePath(QStringLiteral("kavraprefs.dat")));
    }
    void init() {
        // The default locale belongs to the whole process. Two tests switch it to German, and
        // without this reset their decimal comma would carry over into the tests that follow.
        QLocale::setDefault(QLocale::c());
        // Empties the recorded messages and suggestions too, so value(0) in a test is that test's
        // own first prompt.
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
    }
    void cleanup() { scope_.reset(); }

    void savesEachKindOfFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QSize>("png");
        QTest::newRow("png at screen size") << "a.png" << 96.0 << QSize(600, 400);
        // The pixel size grows with dpi / 96: 192 / 96 = 2, so a 600 by 400 chart becomes 1200 by
        // 800.
        QTest::newRow("png at 192 dpi") << "b.png" << 192.0 << QSize(1200, 800);
        QTest::newRow("no ending is png") << "c" << 96.0 << QSize(600, 400);
        // SVG and PDF have no pixel size to compare, so their rows carry an invalid QSize.
        QTest::newRow("svg") << "d.svg" << 96.0 << QSize();
        // The capitals check that the ending is recognised whatever its case.
        QTest::newRow("pdf") << "e.PDF" << 96.0 << QSize();
    }
    void savesEachKindOfFile() {
        QFETCH(QString, file);
        QFETCH(double, dpi);
        QFETCH(QSize, png);
        THistoryChart chart;
        chart.resize(600, 400);
        chart.SetPath({{0, 20}, {50, 80}, {100, 150}});
        chart.replot();
        const QString path = Out(file);
        // An empty string means success; on failure the returned text is the message.
        QCOMPARE(SaveChartToFile(chart, path, dpi), QString());
        // Lower case, because ValidChartFile compares kinds exactly. The file "c" has no suffix:
        // it is written under that very name and its content must be a PNG.
        const QString suffix = QFileInfo(file).suffix().toLower();
        QVERIFY(ValidChartFile(path, suffix.isEmpty() ? QStringLiteral("png") : suffix, png));
        // The screen keeps its own background: a copy drawn afterwards is not white.
        chart.replot();
        // The pixel at (2, 2) lies in the corner, clear of the plot, so it shows the chart's
        // background.
        const QImage after = chart.toPixmap(600, 400).toImage();
        QCOMPARE(after.pixelColor(2, 2), chart.palette().window().color());
    }

    void aFileThatCannotBeWrittenIsReported() {
        THistoryChart chart;
        chart.resize(300, 200);
        // The parent folders do not exist, so the file cannot be created, and the message has to
        // name the path.
        const QString bad = Out(QStringLiteral("missing/folder/x.png"));
        QVERIFY(SaveChartToFile(chart, bad).contains(bad));
    }

    void saveChartAsAsksForTheFileAndTheResolution() {
        // German writes the decimal mark as a comma and groups thousands with a dot, so the typed
        // resolution must be read in the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        THistoryChart chart;
        chart.resize(480, 320);
        // The scripted file prompt returns this name; an empty one stands for a cancelled prompt.
        prompts_.nextFile = Out(QStringLiteral("asked.png"));
        prompts_.texts = {QStringLiteral("144,0")};  // the user's decimal comma
        QVERIFY(SaveChartAs(chart, nullptr));
        QCOMPARE(prompts_.saveSuggestions.value(0), QStringLiteral("Time-Temperature History.png"));
        QVERIFY(prompts_.saveFilters.value(0).contains(QStringLiteral("*.svg")));
        QVERIFY(prompts_.saveFilters.value(0).contains(QStringLiteral("*.pdf")));
        // 144 / 96 = 1.5, so 480 by 320 becomes 720 by 480. Had the comma been misread, the size
        // would differ or no file would exist.
        QVERIFY(ValidChartFile(prompts_.nextFile, QStringLiteral("png"), QSize(720, 480)));

        // A refused resolution writes nothing and says why; a cancelled one writes nothing.
        for (const auto& answer : {std::optional<QString>(QStringLiteral("1.200")), std::optional<QString>(),
                                   std::optional<QString>(QStringLiteral("5000"))}) {
            prompts_.messages.clear();
            prompts_.nextFile = Out(QStringLiteral("refused.png"));
            prompts_.texts = {answer};
            QVERIFY(!SaveChartAs(chart, nullptr));
            QVERIFY(!QFileInfo::exists(prompts_.nextFile));
            // With German grouping "1.200" means 1200, and 5000 is higher still: both are refused
            // with one message. The empty optional is a cancelled prompt and leaves none.
            QCOMPARE(prompts_.messages.size(), answer ? std::size_t{1} : std::size_t{0});
        }
        // SVG and PDF ask no resolution.
        prompts_.texts.clear();
        prompts_.nextFile = Out(QStringLiteral("asked.svg"));
        QVERIFY(SaveChartAs(chart, nullptr));
        QVERIFY(ValidChartFile(prompts_.nextFile, QStringLiteral("svg")));
        QVERIFY(prompts_.inputs.size() == 4);  // the three PNG tries and the first one
        // Each later prompt starts in the folder the last chart went to.
        QCOMPARE(QFileInfo(prompts_.saveSuggestions.value(1)).absolutePath(),
                 QFileInfo(Out(QStringLiteral("x"))).absolutePath());
        // The last suggestion belongs to the SVG save, yet it too ends in .png: the proposed name
        // is fixed, and the name that comes back decides the format.
        QCOMPARE(QFileInfo(prompts_.saveSuggestions.back()).fileName(), QStringLiteral("Time-Temperature History.png"));
    }

    void everyChartPopupOffersSaveChartAs() {
        TSampleChildForm form;
        auto* aft = static_cast<kavra::zorvAFTThermalModel*>(form.AddModel(kavra::MakeNewAFTModel(kavra::zorvPrefs{})));
        auto* he = static_cast<kavra::zorvHeThermalModel*>(form.AddModel(kavra::MakeNewHeModel(kavra::zorvPrefs{})));
        // Models take positions from 1 in the order they were added: the AFT model is at 1, the He
        // model at 2.
        auto* aftOut = dynamic_cast<TAFTOutputFrame1*>(form.OutPosFrame(1));
        auto* heOut = dynamic_cast<THeOutputFrame1*>(form.OutPosFrame(2));
        // InputFrame does not return a widget type, so the first cast goes across to the QWidget
        // side of the object and the second down to the frame class. Either gives null if the
        // object is of another kind, which the check below catches.
        auto* heIn = dynamic_cast<THeInputFrame*>(dynamic_cast<QWidget*>(he->InputFrame()));
        QVERIFY(aftOut && heOut && heIn);
        // The form works on the model by reference. It is declared after the document form and
        // therefore destroyed before it, while the model still exists.
        TAFTPopsForm pops(*aft, nullptr, [] {});
        const QString save = QString::fromLatin1(kSaveChartAsText);
        const std::vector<std::pair<const char*, QMenu*>> menus{
            {"t-T path", form.Chart()->PathPopup()}, {"t-T constraints", form.Chart()->InversePopup()},
            {"AFT histogram", aftOut->Popup()},      {"He profile", heOut->Popup()},
            {"He zoning", heIn->ZoningPopup()},      {"populations", pops.DefinePopsPopup()}};
        // The name goes with each menu so that a failure tells which chart lacks the entry.
        for (const auto& [name, menu] : menus) {
            QVERIFY2(menu, name);
            QVERIFY2(ActionTexts(menu).contains(save), name);
        }
        // The histogram's item saves the histogram under its model's title.
        aftOut->FTHist()->resize(400, 300);
        prompts_.nextFile = Out(QStringLiteral("hist.pdf"));
        // The trigger returns after the prompt has been answered and the file written, so the
        // result can be checked at once. Find cannot return null here, since the loop above found
        // the entry in this menu.
        Find(aftOut->Popup(), save)->trigger();
        QVERIFY(ValidChartFile(prompts_.nextFile, QStringLiteral("pdf")));
        // The suggestion carries the .png ending although this save goes to a PDF.
        const QString title = QStringLiteral("AFT- Track Length Distribution.png");
        const QFileInfo first(prompts_.saveSuggestions.value(0));
        QCOMPARE(first.fileName(), title);
        // Bare on a first save in this run, else in the folder the earlier charts of this test went to.
        QVERIFY2(first.filePath() == title || first.absolutePath() == QFileInfo(Out(title)).absolutePath(),
                 qPrintable(first.filePath()));
        // The next one starts in the folder this chart went to.
        const QString sub = Out(QStringLiteral("histograms"));
        QVERIFY(QDir().mkpath(sub));
        prompts_.nextFile = QDir(sub).filePath(QStringLiteral("again.svg"));
        Find(aftOut->Popup(), save)->trigger();
        QVERIFY(ValidChartFile(prompts_.nextFile, QStringLiteral("svg")));
        QCOMPARE(prompts_.saveSuggestions.value(1), Out(title));
        // An empty name cancels the prompt, but its suggestion is still recorded. That is enough
        // to see that the proposed folder has moved on to "histograms".
        prompts_.nextFile.clear();
        Find(aftOut->Popup(), save)->trigger();
        QCOMPARE(prompts_.saveSuggestions.value(2), QDir(sub).filePath(title));
    }

    void theHistoryChartNamesWhatItShows() {
        TSampleChildForm form;
        THistoryChart* chart = form.Chart();
        // The legend is read after a replot throughout this test, so that it reflects the latest
        // change of state.
        chart->replot();
        QCOMPARE(chart->LegendTexts(), QStringList{QStringLiteral("t-T path")});

        AddRunResults(form);
        form.SetInverseMode(true);
        form.ShowBestFit();
        chart->replot();
        const double best = form.Document().Modeler().BestScore();
        // Formatted with the default locale, which init has set to C, and two decimals, to match
        // the legend's text exactly.
        const QString bestText = QStringLiteral("Best fit (GOF %1)").arg(QLocale().toString(best, 'f', 2));
        // List equality checks the order as well as the texts. In inverse mode the path's entry
        // gains "(forward model)" to set it apart from the paths of the run.
        QCOMPARE(chart->LegendTexts(),
                 (QStringList{QStringLiteral("t-T path (forward model)"), QStringLiteral("Constraint boxes"),
                              QStringLiteral("Acceptable paths (1)"), QStringLiteral("Good paths (1)"), bestText}));
        // The best fit stands apart from the navy boxes: another colour, a heavier line.
        const QPen bestPen = THistoryChart::InvPathPen(THistoryChart::InvPathRole::BestFit);
        QVERIFY(bestPen.color() != QColor(0, 0, 128));
        QVERIFY(bestPen.widthF() >= 2.0);
        // Thousands of paths stay readable: they are drawn translucent.
        QVERIFY(THistoryChart::RunPathColour(false).alpha() < 255);
        QVERIFY(THistoryChart::RunPathColour(true).alpha() < 255);

        // Mode 0 comes last, so the chart is back to showing paths when the checks after the loop
        // begin.
        const std::pair<int, const char*> modes[] = {{1, "envelope"}, {2, "constraint points"}, {0, "paths"}};
        for (const auto& [mode, word] : modes) {
            form.SetDisplayMode(mode);
            chart->replot();
            QVERIFY2(chart->LegendTexts().contains(QStringLiteral("Acceptable %1 (1)").arg(QLatin1String(word))), word);
            QVERIFY2(chart->LegendTexts().contains(QStringLiteral("Good %1 (1)").arg(QLatin1String(word))), word);
        }
        // Hiding the best fit takes its whole entry out of the legend, score included.
        form.SetShowBestFit(false);
        chart->replot();
        QVERIFY(!chart->LegendTexts().contains(bestText));
        // The test path takes over the role that the best fit had, so the current role changes
        // along with the legend.
        form.TestPath();
        chart->replot();
        QVERIFY(chart->LegendTexts().contains(QStringLiteral("Test path")));
        QCOMPARE(chart->CurrentInvPathRole(), THistoryChart::InvPathRole::TestPath);
        form.SetInverseMode(false);
        chart->replot();
        // The run's results are still in the document, but outside inverse mode none of them is
        // named and the path's entry loses its addition.
        QCOMPARE(chart->LegendTexts(), QStringList{QStringLiteral("t-T path")});
    }

    void theHistogramSaysMeasuredAndModel() {
        TSampleChildForm form;
        auto* aft = static_cast<kavra::zorvAFTThermalModel*>(form.AddModel(kavra::MakeNewAFTModel(kavra::zorvPrefs{})));
        auto* frame = dynamic_cast<TAFTOutputFrame1*>(form.OutPosFrame(1));
        QVERIFY(frame);
        // A new model has no measured lengths, so the legend names the model curve alone.
        QCOMPARE(frame->LegendTexts(), QStringList{QStringLiteral("Model lengths")});
        // Not calculated yet (one point): the model cells show "-", never 0.00.
        for (int column : {1, 4, 5}) QCOMPARE(frame->ResultGrid()->item(1, column)->text(), QStringLiteral("-"));
        // The short column titles explain themselves.
        QVERIFY(frame->ResultGrid()->item(0, 4)->toolTip().contains(QStringLiteral("Oldest track")));
        // Row 0 of the grid holds the column titles and row 1 the values, so this walks through
        // the titles.
        for (int c = 0; c < frame->ResultGrid()->columnCount(); ++c)
            QVERIFY(!frame->ResultGrid()->item(0, c)->toolTip().isEmpty());

        const std::filesystem::path examples = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";
        // Imports the lengths that bring the "Measured lengths" entry into the legend; a result of
        // 0 means the file was read.
        QCOMPARE(aft->ImportLengthFile(examples / "apatite-lengths.txt").result, 0);
        form.Chart()->SetPath({{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}});
        // Setting the path on the chart is not enough: this call carries it into the document and
        // has the models calculated, after which the cell no longer shows "-".
        form.UpdatePathFromChart();
        QCOMPARE(frame->LegendTexts(),
                 (QStringList{QStringLiteral("Measured lengths"), QStringLiteral("Model lengths")}));
        QVERIFY(frame->ResultGrid()->item(1, 1)->text() != QStringLiteral("-"));
    }

    void theFrequencyAxisExplainsItself() {
        TSampleChildForm form;
        form.AddModel(kavra::MakeNewAFTModel(kavra::zorvPrefs{}));
        auto* frame = dynamic_cast<TAFTOutputFrame1*>(form.OutPosFrame(1));
        QCustomPlot* chart = frame->FTHist();
        form.resize(1000, 800);
        form.show();
        // The layout needs a window that is really on screen; before that the axis rectangles do
        // not have their final positions.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        chart->replot();
        QCPAxis* frequency = frame->Panel(0)->axis(QCPAxis::atLeft);
        // A point 30 pixels left of the plot area at half its height, where the axis label stands.
        // The selectTest call confirms that it hits the axis, since a miss gives -1, so a later
        // failure concerns the tooltip and not the aim.
        const QPoint onLabel(frequency->axisRect()->left() - 30, frequency->axisRect()->center().y());
        QVERIFY(frequency->selectTest(onLabel, false) >= 0);
        // Sending the help event directly replaces hovering, so the test does not depend on the
        // mouse or on the tooltip delay.
        QHelpEvent help(QEvent::ToolTip, onLabel, chart->mapToGlobal(onLabel));
        QApplication::sendEvent(chart, &help);
        QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("fraction of tracks")));
    }

    void aSegmentLabelSpellsOutItsCode() {
        TSampleChildForm form;
        form.resize(1000, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        kavra::zorvInverseModeler& m = form.Document().Modeler();
        // The code has three parts that the tooltip must spell out: 3 for the halvings, G for
        // gradual and 10 for the rate in °C/My.
        m.InsertConstraint(40, 60, 50, 90, "3G/10");
        form.SetInverseMode(true);
        THistoryChart* chart = form.Chart();
        chart->replot();
        const auto at = m.SegmentLabelPoint(1);
        // Turns the label's time and temperature into widget pixels. This relies on the axis
        // ranges, so the chart is replotted first.
        const QPoint label = chart->PixelOf(at.time, at.temperature).toPoint();
        QHelpEvent help(QEvent::ToolTip, label, chart->mapToGlobal(label));
        QApplication::sendEvent(chart, &help);
        QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("3G/10")));
        QVERIFY(QToolTip::text().contains(QStringLiteral("3 halvings")));
        QVERIFY(QToolTip::text().contains(QStringLiteral("gradual")));
        QVERIFY(QToolTip::text().contains(QStringLiteral("10 °C/My")));
        QCOMPARE(m.SelectedSegment(), -1);  // resting on a label selects nothing
    }

    void heAgesSayCorrectedOrUncorrected() {
        TSampleChildForm form;
        auto* he = static_cast<kavra::zorvHeThermalModel*>(form.AddModel(kavra::MakeNewHeModel(kavra::zorvPrefs{})));
        auto* frame = dynamic_cast<THeOutputFrame1*>(form.OutPosFrame(1));
        QVERIFY(frame);
        form.Chart()->SetPath({{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}});
        form.UpdatePathFromChart();
        // No measured age: no fit, as every frame shows it.
        QCOMPARE(frame->GOFLabel()->text(), QStringLiteral("-"));
        he->SetMeasuredAge(40.0);
        // The measured age was set on the model directly; this update runs the calculation again
        // and brings the fit into the label.
        form.UpdatePathFromChart();
        QVERIFY(frame->GOFLabel()->text() != QStringLiteral("-"));
        QVERIFY(frame->ModelAgeLabel()->toolTip().contains(QStringLiteral("corrected")));
        QVERIFY(frame->MeasuredAgeLabel()->toolTip().contains(QStringLiteral("corrected")));
        // No path update follows: the tooltips must change as soon as the setting does.
        he->SetAgeToReport(kavra::kReportUncorrected);
        QVERIFY(frame->ModelAgeLabel()->toolTip().contains(QStringLiteral("uncorrected")));
        QVERIFY(frame->MeasuredAgeLabel()->toolTip().contains(QStringLiteral("uncorrected")));
        auto* legend = frame->HeProfileChart()->legend;  // the profile tab's chart
        QCOMPARE(legend->itemCount(), 1);
        // The legend hands out general items, so the cast is needed to reach the plottable and its
        // name.
        QCOMPARE(qobject_cast<QCPPlottableLegendItem*>(legend->item(0))->plottable()->name(),
                 QStringLiteral("Model He profile"));
    }

    void theFileMenuSavesTheChartInViewAndExportsResults() {
        // With a decimal comma as the user's setting, the comparisons below show that the tables
        // do not follow it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TMainForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* save = main.findChild<QAction*>(QStringLiteral("SaveChartAsAction"));
        auto* exportResults = main.findChild<QAction*>(QStringLiteral("ExportResultsAction"));
        QVERIFY(save && exportResults);
        auto* file = main.menuBar()->findChild<QMenu*>(QStringLiteral("File1"));
        QVERIFY(file->actions().contains(save) && file->actions().contains(exportResults));

        // Nothing to save or export without a document.
        emit file->aboutToShow();
        QVERIFY(!save->isEnabled() && !exportResults->isEnabled());
        TSampleChildForm* doc = main.NewDocument();
        // The active document follows window activation, which may arrive through the event loop,
        // so the test waits for it.
        QTRY_COMPARE(main.ActiveDocument(), doc);
        // The entries are enabled or disabled when the menu is about to open, so the signal has to
        // be sent again after the document appears.
        emit file->aboutToShow();
        QVERIFY(save->isEnabled() && exportResults->isEnabled());
        // The values 20.5 and 40.25 have fractions on purpose: a decimal comma would add a cell to
        // their records.
        doc->Chart()->SetPath({{0, 20.5}, {40.25, 90}, {100, 150}});
        doc->UpdatePathFromChart();
        // The cast gives both sides the same pointer type, which QCOMPARE requires.
        QCOMPARE(ChartInView(*doc), static_cast<QCustomPlot*>(doc->Chart()));
        prompts_.nextFile = Out(QStringLiteral("menu.svg"));
        save->trigger();
        QVERIFY2(prompts_.messages.empty(), qPrintable(prompts_.MessageTexts().join(QLatin1Char('\n'))));
        QCOMPARE(prompts_.fileTitles.value(0), QStringLiteral("Save Chart As"));
        QVERIFY(ValidChartFile(prompts_.nextFile, QStringLiteral("svg")));

        // Without run results there would be nothing for run.csv and the path tables to hold.
        AddRunResults(*doc);
        const QString folder = Out(QStringLiteral("results"));
        QVERIFY(QDir().mkpath(folder));
        // The same scripted answer serves the folder prompt; the folder has to exist beforehand.
        prompts_.nextFile = folder;
        exportResults->trigger();
        const auto path = ReadCsv(folder + QStringLiteral("/path.csv"));
        // Record 0 is the header, so the second path point, (40.25, 90), stands in record 2. If
        // the file were missing, value() would give an empty list and the comparison would fail
        // without reading out of range.
        QCOMPARE(path.value(0), (QStringList{QStringLiteral("time_Ma"), QStringLiteral("temperature_C")}));
        // C-locale numbers whatever the user's locale.
        QCOMPARE(path.value(2), (QStringList{QStringLiteral("40.25"), QStringLiteral("90")}));
        QCOMPARE(path.value(1), (QStringList{QStringLiteral("0"), QStringLiteral("20.5")}));
        for (const char* name : {"models.csv", "run.csv", "envelopes.csv", "best-path.csv", "paths.csv"})
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name)), name);
        QCOMPARE(ReadCsv(folder + QStringLiteral("/run.csv")).value(1).value(0), QStringLiteral("completed"));

        // Exporting again asks before the tables are replaced; No keeps them.
        QFile::remove(folder + QStringLiteral("/run.csv"));
        prompts_.messages.clear();
        prompts_.answers = {QMessageBox::No};
        exportResults->trigger();
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("Replace")));
        // run.csv was deleted before the question, so its absence proves that No wrote nothing.
        // The other tables were still in the folder and made the question necessary.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/run.csv")));
        prompts_.answers = {QMessageBox::Yes};
        exportResults->trigger();
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/run.csv")));
        // Cancelled: nothing asked, nothing written.
        prompts_.messages.clear();
        // An empty folder name cancels. The absence of messages shows that the question about
        // replacing comes after the folder is chosen.
        prompts_.nextFile.clear();
        exportResults->trigger();
        QVERIFY(prompts_.messages.empty());
    }

    // Exporting into a folder of an earlier export leaves no table of a model deleted since, or
    // of a run cleared since.
    void anExportRemovesTheTablesOfAnEarlierOneItNoLongerHas() {
        TMainForm main;
        TSampleChildForm* doc = main.NewDocument();
        // Two models of the same kind, so that deleting the second leaves model-1-ro.csv valid and
        // model-2-ro.csv without a model.
        main.AddModelToActive(kavra::ModelKind::Ro);
        main.AddModelToActive(kavra::ModelKind::Ro);
        AddRunResults(*doc);
        const QString folder = Out(QStringLiteral("again"));
        QVERIFY(QDir().mkpath(folder));
        QFile other(folder + QStringLiteral("/notes.csv"));  // not ours: stays
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        prompts_.nextFile = folder;
        QVERIFY(ExportResults(*doc, nullptr));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/model-2-ro.csv")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/run.csv")));

        // Model tabs start at kFirstModelTab, so one past it is the second model.
        doc->DeleteModel(TSampleChildForm::kFirstModelTab + 1);
        doc->ClearRunResults();
        prompts_.messages.clear();
        prompts_.answers = {QMessageBox::Yes};
        QVERIFY(ExportResults(*doc, nullptr));
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        // The question must name a table that will be removed and not replaced, so that Yes covers
        // the removal as well.
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("model-2-ro.csv")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/model-1-ro.csv")));
        // The first name belonged to the deleted model, the other four to the cleared run.
        for (const char* gone : {"model-2-ro.csv", "run.csv", "paths.csv", "best-path.csv", "envelopes.csv"})
            QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(gone)), gone);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes.csv")));
        for (TSampleChildForm* d : main.Documents()) d->Document().SetModified(false);
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ChartExportTest)
#include "test_chartexport.moc"
