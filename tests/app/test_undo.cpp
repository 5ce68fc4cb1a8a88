// Undo and Redo of a document's edits (path, constraint boxes, a model's input frame, axes), the
// modified flag along the history, the dialogs that take a point or a box as typed, and fitting
// the axes to the path.

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include "app/DocumentUndo.h"
#include "app/THistoryChart.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "document/DocumentFile.h"
#include "document/ModelKinds.h"
#include "document/NewModels.h"
#include "inverse/ui/Segmentparamdialog.h"
#include "tests/gui/ChartTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/TExactEntryDialogs.h"
#include "widgets/TFixedColumnStringGrid.h"

using kavra::TTPath;
using kavra::zorvConstraint;

namespace {

// Takes the bounds as two ranges, while SetBox() wants them as older time, lower temperature,
// younger time, upper temperature: Box(30, 50, 60, 80) calls SetBox(50, 60, 30, 80).
zorvConstraint Box(double timeMin, double timeMax, double tempMin, double tempMax) {
    zorvConstraint c;
    c.SetBox(timeMax, tempMin, timeMin, tempMax);
    c.segment.segmentType = kavra::SegmentParams::kMonotonicConsistent;
    // A known segment value that typedBoundsKeepTheBoxesInOrder() looks for after the bounds have
    // been edited.
    c.segment.halvings = 2;
    return c;
}

// Copies the constraints out, so that a snapshot taken before an edit is not changed by it.
std::vector<zorvConstraint> Boxes(const kavra::zorvInverseModeler& m) {
    return {m.Constraints().begin(), m.Constraints().end()};
}

// The bytes the model would write to a file. Comparing two records covers whatever the model saves
// without naming its settings one by one; a failed write aborts the run, since a partial record
// would make the comparisons meaningless.
std::vector<std::uint8_t> Record(const kavra::zorvThermalModel& model) {
    kavra::BinaryWriter out;
    if (model.SaveToStream(out) != 0) qFatal("model record not written");
    return out.TakeBytes();
}

}  // namespace

// Each test performs an edit through the widgets, lets the event loop record it with Settle(), and
// then walks the history back and forth, comparing snapshots taken before and after. init() and
// cleanup() give each data row its own form and so its own empty history.
class UndoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    // Both pointers refer to objects that form_ holds. A test that replaces form_ must fetch
    // chart_ again and leave model_ alone.
    THistoryChart* chart_ = nullptr;
    TestModel* model_ = nullptr;
    // Declared before scope_, so that it outlives the scope built on it.
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scope_;

    // Looked up through form_ at each call, so it stays right when a test swaps the form.
    TDocumentUndo& History() { return *form_->UndoHistory(); }
    QUndoStack& Stack() { return *History().Stack(); }
    kavra::zorvInverseModeler& Modeler() { return form_->Document().Modeler(); }
    QPoint At(double time, double temperature) const { return ChartPoint(*chart_, time, temperature); }
    void Drag(QPoint from, const std::vector<QPoint>& through) { DragOnChart(chart_, from, through); }
    // The request tells the chart which point, box or segment the menu is for; the menus are then
    // hidden, and the test triggers the wanted action directly. Both menus are hidden because the
    // chart's mode decides which one opened.
    void OpenPopup(QPoint at) {
        RequestChartPopup(chart_, at);
        for (QMenu* menu : {chart_->PathPopup(), chart_->InversePopup()}) menu->hide();
    }
    // The path (and document) as stored: the history starts here.
    void StartWith(const TTPath& path) {
        chart_->SetPath(path);
        form_->UpdatePathFromChart();
        // Must come before the events are processed: the path change is still unrecorded then, and
        // the unmodified document becomes the start of the history instead of its first step. The
        // count of 0 below checks this.
        form_->Document().SetModified(false);
        QCoreApplication::processEvents();
        QCOMPARE(Stack().count(), 0);
    }
    // Steps are recorded once the event at hand is done.
    static void Settle() {
        // Several rounds, because handling one posted event may post another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void init() {
        // Drops the answers, messages and dialog script of the test before, which would otherwise
        // be counted in this one.
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        form_ = std::make_unique<TSampleChildForm>();
        form_->resize(900, 700);
        form_->show();
        // Mouse and focus events need a window that is really on screen, and the chart needs its
        // final size.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        auto model = std::make_unique<TestModel>();
        // Taken before the move, after which the local pointer is empty.
        model_ = model.get();
        form_->AddModel(std::move(model));
        {
            // Page 0 is brought up without the tab control announcing the change, so nothing that
            // listens to it reacts during the setup.
            const QSignalBlocker block(form_->PageControl());
            form_->PageControl()->setCurrentIndex(0);
        }
        chart_ = form_->Chart();
        // Brings the chart's layout up to date, on which At() relies to turn times and
        // temperatures into pixels.
        chart_->replot();
    }

    void cleanup() {
        // The form is destroyed as unmodified, and the prompts stay scripted until it is gone, so
        // no real message box can hold up the run.
        form_->Document().SetModified(false);
        form_.reset();
        scope_.reset();
    }

    // Pairs each way of editing the path with the name its step must have in the history.
    void everyPathEditIsOneStepThatUndoRestores_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("step");
        QTest::newRow("click adds") << "add"
                                    << "Add Point";
        QTest::newRow("a drag through many places") << "drag"
                                                    << "Move Point";
        QTest::newRow("add and drag on") << "add-drag"
                                         << "Add Point";
        QTest::newRow("popup delete") << "delete"
                                      << "Delete Point";
        QTest::newRow("popup clear") << "clear"
                                     << "Clear Path";
        QTest::newRow("import") << "import"
                                << "Import Path";
        QTest::newRow("typed point") << "exact"
                                     << "Edit Point";
    }

    void everyPathEditIsOneStepThatUndoRestores() {
        QFETCH(QString, edit);
        QFETCH(QString, step);
        // The middle point (40, 60) is the one that the drag, delete and typed cases work on; (60,
        // 100) is a free spot between the second and the third point.
        const TTPath before{{0.0, 20.0}, {40.0, 60.0}, {80.0, 120.0}};
        StartWith(before);
        if (edit == QLatin1String("add")) {
            QTest::mouseClick(chart_, Qt::LeftButton, {}, At(60, 100));
        } else if (edit == QLatin1String("drag")) {
            // Four moves within one press and release, which must still give a single step.
            Drag(At(40, 60), {At(42, 70), At(50, 80), At(55, 95), At(50, 90)});
        } else if (edit == QLatin1String("add-drag")) {
            // The press on a free spot adds a point and the same gesture drags it on. Both belong
            // to one step, named after the adding.
            Drag(At(60, 100), {At(62, 105), At(65, 110)});
        } else if (edit == QLatin1String("delete")) {
            OpenPopup(At(40, 60));
            chart_->DeletePointAction()->trigger();
            // Waits for the deletion, which need not be done when trigger() returns: three points
            // become two.
            QTRY_COMPARE(chart_->Path().size(), std::size_t{2});
        } else if (edit == QLatin1String("clear")) {
            OpenPopup(At(40, 60));
            chart_->ClearAllAction()->trigger();
            // Clearing does not empty the path; one point remains.
            QTRY_COMPARE(chart_->Path().size(), std::size_t{1});
        } else if (edit == QLatin1String("import")) {
            // An import goes the other way round from StartWith(): the document gets the path
            // first and the form then shows it.
            form_->Document().StorePath({{0.0, 10.0}, {25.0, 45.0}, {70.0, 90.0}, {95.0, 150.0}});
            form_->ShowImportedPath();
        } else {
            // Has to be in place before the double click, because the dialog is run and answered
            // while that click is being handled.
            prompts_.onDialog = [](QDialog& d) {
                auto& dialog = dynamic_cast<TPathPointDialog&>(d);
                dialog.TimeEdit()->setText(QStringLiteral("47.25"));
                dialog.TemperatureEdit()->setText(QStringLiteral("66.5"));
                dialog.accept();
                return dialog.result();
            };
            QTest::mouseDClick(chart_, Qt::LeftButton, {}, At(40, 60));
            QTest::mouseRelease(chart_, Qt::LeftButton, {}, At(40, 60));
            QCOMPARE(prompts_.dialogs, QStringList{"Edit Point"});
            // The typed time lies between the neighbours at 0 and 80, so the point keeps its index
            // 1.
            QCOMPARE(chart_->Path()[1], (kavra::TTPathPoint{47.25, 66.5}));
        }
        Settle();
        const TTPath after = chart_->Path();
        // Guards against an edit that did nothing, for which the undo checks below would pass
        // without proving anything.
        QVERIFY(after != before);
        QCOMPARE(Stack().count(), 1);
        QCOMPARE(History().UndoText(), step);
        QVERIFY(form_->IsModified());

        // The path is held in three places, the chart, the document and the models, and the undo
        // has to bring all three back together.
        History().Undo();
        QCOMPARE(chart_->Path(), before);
        QCOMPARE(form_->Document().Path(), before);
        QCOMPARE(model_->lastPath, before);  // the models follow
        QVERIFY(!form_->IsModified());       // back where the file was
        // Gives a step wrongly recorded by the undo itself the time to show up in the count.
        Settle();
        QCOMPARE(Stack().count(), 1);  // undoing records nothing new

        History().Redo();
        QCOMPARE(chart_->Path(), after);
        QCOMPARE(model_->lastPath, after);
        QVERIFY(form_->IsModified());
    }

    void theModifiedFlagFollowsTheHistoryToTheSavedState() {
        StartWith({{0.0, 20.0}, {80.0, 120.0}});
        QTest::mouseClick(chart_, Qt::LeftButton, {}, At(40, 60));
        Settle();
        // Marks the saved state in the middle of the history. The step already recorded stays, so
        // the document can be undone past the save and is then modified again. With one click
        // before the save and one after it, the flag is clear after exactly one step.
        form_->Document().SetModified(false);  // saved here
        QTest::mouseClick(chart_, Qt::LeftButton, {}, At(60, 100));
        Settle();
        QVERIFY(form_->IsModified());
        History().Undo();
        QVERIFY(!form_->IsModified());
        History().Undo();
        QVERIFY(form_->IsModified());  // before the save
        History().Redo();
        QVERIFY(!form_->IsModified());
        History().Redo();
        QVERIFY(form_->IsModified());

        // A change outside the history (a model added) keeps the document modified whatever is
        // undone; the path steps still undo.
        form_->AddModel(std::make_unique<TestModel>(kavra::ModelKind::He, "He"));
        Settle();
        // Two undos take back both clicks and reach the starting path, where the flag would be
        // clear if the added model did not count.
        History().Undo();
        History().Undo();
        QCOMPARE(chart_->Path(), (TTPath{{0.0, 20.0}, {80.0, 120.0}}));
        QVERIFY(form_->IsModified());
    }

    // Pairs each way of editing a constraint with its step name; the edits themselves are told
    // apart by the short key in the test.
    void everyConstraintEditIsOneStepThatUndoRestores_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("step");
        QTest::newRow("draw") << "draw"
                              << "Draw Constraint";
        QTest::newRow("reshape by a corner") << "reshape"
                                             << "Reshape Constraint";
        QTest::newRow("delete") << "delete"
                                << "Delete Constraint";
        QTest::newRow("segment parameters") << "segment"
                                            << "Segment Parameters";
        QTest::newRow("typed bounds") << "exact"
                                      << "Edit Constraint";
    }

    void everyConstraintEditIsOneStepThatUndoRestores() {
        QFETCH(QString, edit);
        QFETCH(QString, step);
        // Needed before the mouse is used, so that drags on the chart draw and reshape boxes
        // instead of moving path points.
        form_->SetInverseMode(true);
        // The present-day constraint takes index 0, so the two boxes are constraints 1 and 2, with
        // free room from 50 to 70 Ma between them.
        Modeler().SetConstraints({zorvConstraint(kavra::zorvInverseModeler::PresentDayConstraint()),
                                  Box(30, 50, 60, 80), Box(70, 90, 110, 150)});
        chart_->replot();
        // The path stays the same; the call is there to make the constraints just set the start of
        // the history, so it has to follow SetConstraints().
        StartWith(chart_->Path());
        const std::vector<zorvConstraint> before = Boxes(Modeler());
        if (edit == QLatin1String("draw")) {
            // Starts on free ground between the two boxes, since a press on a corner would reshape
            // a box instead.
            Drag(At(58, 100), {At(60, 95), At(62, 90)});
        } else if (edit == QLatin1String("reshape")) {
            // (50, 80) is the corner of the first box at its older time and upper temperature. The
            // drag ends at 55 Ma, still short of the next box at 70.
            Drag(At(50, 80), {At(52, 85), At(55, 90)});
        } else if (edit == QLatin1String("delete")) {
            // The middle of the first box, which covers 30 to 50 Ma and 60 to 80 °C.
            OpenPopup(At(40, 70));
            chart_->DeleteConstraintAction()->trigger();
        } else if (edit == QLatin1String("segment")) {
            // A segment is picked by its label, so the popup is requested at the place where the
            // modeler puts the label of segment 2.
            const auto label = Modeler().SegmentLabelPoint(2);
            OpenPopup(At(label.time, label.temperature));
            prompts_.onDialog = [](QDialog& d) {
                auto& dialog = dynamic_cast<TSegmentParamDialog&>(d);
                dialog.SegDivsComboBox()->setCurrentIndex(4);
                dialog.RandomizerComboBox()->setCurrentIndex(1);
                // The script hands back the result itself and does not call accept() on the
                // dialog.
                return int(QDialog::Accepted);
            };
            chart_->EditSegmentAction()->trigger();
        } else {
            // The middle of the second box, which is constraint 2 in the checks below.
            OpenPopup(At(80, 130));
            QVERIFY(chart_->EditConstraintAction()->isEnabled());
            prompts_.onDialog = [](QDialog& d) {
                auto& dialog = dynamic_cast<TConstraintDialog&>(d);
                dialog.OlderTimeEdit()->setText(QStringLiteral("95.5"));
                dialog.YoungerTimeEdit()->setText(QStringLiteral("72"));
                dialog.LowerTempEdit()->setText(QStringLiteral("105"));
                dialog.UpperTempEdit()->setText(QStringLiteral("140.25"));
                dialog.accept();
                return dialog.result();
            };
            chart_->EditConstraintAction()->trigger();
            const zorvConstraint& c = Modeler().Constraint(2);
            // Four different numbers, so that a mix-up of two fields shows: the older time must
            // arrive as timeMax and the younger one as timeMin.
            QCOMPARE(c.timeMax, 95.5);
            QCOMPARE(c.timeMin, 72.0);
            QCOMPARE(c.tempMin, 105.0);
            QCOMPARE(c.tempMax, 140.25);
        }
        Settle();
        const std::vector<zorvConstraint> after = Boxes(Modeler());
        QVERIFY(!SameConstraints(before, after));
        QCOMPARE(Stack().count(), 1);
        QCOMPARE(History().UndoText(), step);

        History().Undo();
        QVERIFY(SameConstraints(Boxes(Modeler()), before));
        QVERIFY(!form_->IsModified());
        History().Redo();
        QVERIFY(SameConstraints(Boxes(Modeler()), after));
        QVERIFY(form_->IsModified());
    }

    void typingInAFrameFieldIsOneStepAndUndoGivesTheRecordBack() {
        kavra::zorvPrefs prefs;
        kavra::zorvThermalModel* aft = form_->AddModel(kavra::MakeNewModel(kavra::ModelKind::AFT, prefs));
        QVERIFY(aft);
        // The new model's page is the last tab, and its field can take the focus only while that
        // page is shown.
        form_->PageControl()->setCurrentIndex(form_->PageControl()->count() - 1);
        // Adding the model changed the document; clearing the flag before the events run makes the
        // state with the model the start of the history.
        form_->Document().SetModified(false);
        Settle();
        const std::vector<std::uint8_t> before = Record(*aft);
        auto* edit = form_->findChild<QLineEdit*>(QStringLiteral("LengthReductionStdLabeledEdit"));
        QVERIFY(edit);
        const QString shown = edit->text();
        form_->activateWindow();
        edit->setFocus();
        // The focus arrives through the event loop, so the test waits for it before typing.
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        // The field passes through "1", "1." and "1.2" on the way, and stores as it goes; the
        // history has to join these changes into one step.
        QTest::keyClicks(edit, QStringLiteral("1.25"));
        Settle();
        QVERIFY(Record(*aft) != before);
        QCOMPARE(Stack().count(), 1);  // four keystrokes, one step
        QCOMPARE(History().UndoText(), QStringLiteral("AFT 2 Settings"));

        History().Undo();
        QCOMPARE(Record(*aft), before);
        // The record alone is not enough: the frame must also reload, or the field would go on
        // showing the undone text.
        QCOMPARE(edit->text(), shown);
        QVERIFY(!form_->IsModified());
        History().Redo();
        QCOMPARE(edit->text(), QStringLiteral("1.25"));
    }

    // Typing within one field is joined into one step, and moving on to the next field begins a
    // new one, although both steps carry the same name.
    void sampleInformationTypedIsOneStepPerField() {
        form_->PageControl()->setCurrentIndex(1);
        form_->Document().SetModified(false);
        Settle();
        // Both fields are found by object name, so renaming them in the form breaks this test at
        // the null check below.
        auto* number = form_->findChild<QLineEdit*>(QStringLiteral("SampleNumLabeledEdit"));
        auto* description = form_->findChild<QLineEdit*>(QStringLiteral("DescriptionLabeledEdit"));
        QVERIFY(number && description);
        form_->activateWindow();
        number->setFocus();
        QTRY_VERIFY(number->hasFocus());
        QTest::keyClicks(number, QStringLiteral("KV-07"));
        Settle();
        description->setFocus();
        QTRY_VERIFY(description->hasFocus());
        QTest::keyClicks(description, QStringLiteral("Granite"));
        Settle();
        QCOMPARE(Stack().count(), 2);
        QCOMPARE(History().UndoText(), QStringLiteral("Sample Information"));
        // Takes back the description alone; the label still shows the sample number, which belongs
        // to the step before.
        History().Undo();
        QCOMPARE(form_->Document().Sample().description, std::string());
        QCOMPARE(description->text(), QString());
        QCOMPARE(form_->InfoLabel1()->text(), QStringLiteral("Sample #: KV-07     "));
        History().Undo();
        QCOMPARE(number->text(), QString());
        QVERIFY(!form_->IsModified());
    }

    // Every kind's record read back over a model with other settings and data gives that record
    // again, byte for byte: undo leaves nothing of the edited state behind.
    void undoGivesEveryKindItsRecordBack_data() {
        // The second column is the index of the model within the file: he-ro-sample.kvr is used
        // twice, for its models 0 and 1.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("model");
        QTest::newRow("AFT with two populations") << "apatite-sample.kvr" << 0;
        QTest::newRow("He") << "he-ro-sample.kvr" << 0;
        QTest::newRow("%Ro") << "he-ro-sample.kvr" << 1;
    }

    void undoGivesEveryKindItsRecordBack() {
        QFETCH(QString, file);
        QFETCH(int, model);
        auto loaded = std::make_unique<kavra::KavraDocument>();
        kavra::DocumentLoadOptions options;
        // The test is about the stored record, so loading is told not to recalculate.
        options.recalculate = false;
        QVERIFY(
            kavra::LoadDocumentFile(std::string(KAVRA_SOURCE_DIR "/examples/") + file.toStdString(), *loaded, options)
                .complete);
        // A window of its own, as opening a file makes one.
        form_->Document().SetModified(false);
        form_ = std::make_unique<TSampleChildForm>();
        // The form from init() is gone and its chart with it, so the pointer is fetched again.
        chart_ = form_->Chart();
        form_->AdoptLoadedDocument(std::move(loaded));
        form_->show();
        Settle();
        QCOMPARE(Stack().count(), 0);
        kavra::zorvThermalModel& m = form_->Document().Model(static_cast<std::size_t>(model));
        const std::vector<std::uint8_t> measured = Record(m);
        // An edit that replaces every setting and all data: the kind's defaults.
        const std::vector<std::uint8_t> defaults = Record(*kavra::CreateModelOfKind(static_cast<int>(m.Kind())));
        kavra::BinaryReader in{std::span<const std::uint8_t>(defaults)};
        // The record opens with a 32-bit integer that LoadFromStream() does not expect; it has to
        // be read first or everything after it would be out of step.
        in.ReadInt32();
        QCOMPARE(m.LoadFromStream(in), 0);
        // The load went straight into the model, past the frame and the document. This call
        // reports the change, and the step is recorded when the events run.
        form_->Document().SetModified(true);
        Settle();
        QCOMPARE(Stack().count(), 1);
        // Without a real difference between the two records, the undo check would prove nothing.
        QVERIFY(Record(m) != measured);

        History().Undo();
        QCOMPARE(Record(m), measured);
        // The name is part of what the undo brings back, so the tab must follow it.
        QCOMPARE(form_->PageControl()->tabText(TSampleChildForm::kFirstModelTab + model),
                 QString::fromStdString(m.GetName()));
        QVERIFY(!form_->IsModified());
        History().Redo();
        QCOMPARE(Record(m), defaults);
        form_->Document().SetModified(false);
    }

    // The rows refer to the path 0, 40, 80 Ma. Point 1 has a neighbour on both sides, while point
    // 2 is the last and is held by the longest axis instead. An empty message means that the
    // values are accepted.
    void aTypedPointOutsideTheDragLimitsIsRefusedAndExplained_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("message");
        QTest::newRow("inside") << 1 << "55"
                                << "90"
                                << "";
        QTest::newRow("past the next point") << 1 << "80"
                                             << "90"
                                             << "the time must be younger than that of the point after it (80 Ma)";
        QTest::newRow("before the previous point") << 2 << "39.5"
                                                   << "90"
                                                   << "the time must be older than that of the point before it (40 Ma)";
        QTest::newRow("the last point may go beyond the axis") << 2 << "150"
                                                               << "90"
                                                               << "";
        QTest::newRow("beyond the longest time axis") << 2 << "6000"
                                                      << "90"
                                                      << "times can be at most 5000 Ma, the longest time axis";
        QTest::newRow("below absolute zero") << 1 << "55"
                                             << "-300"
                                             << "temperatures cannot be below absolute zero (-273.15 °C)";
        // The leading 5 would be a fitting time, so the refusal must come from the text and not
        // from the range.
        QTest::newRow("not a number") << 1 << "5o"
                                      << "90"
                                      << "'5o' was not accepted as the time";
        // Read as 1200 this would be allowed for the last point, which shows that the comma itself
        // is refused.
        QTest::newRow("digit grouping") << 2 << "1,200"
                                        << "90"
                                        << "'1,200' was not accepted as the time";
    }

    void aTypedPointOutsideTheDragLimitsIsRefusedAndExplained() {
        QFETCH(int, index);
        QFETCH(QString, time);
        QFETCH(QString, temperature);
        QFETCH(QString, message);
        const TTPath path{{0.0, 20.0}, {40.0, 60.0}, {80.0, 120.0}};
        TPathPointDialog dialog(path, index);
        dialog.TimeEdit()->setText(time);
        dialog.TemperatureEdit()->setText(temperature);
        // Called directly, without running the dialog: on good input it sets the result to
        // Accepted, otherwise it explains the problem in a message and the result stays Rejected,
        // the value a QDialog starts with.
        dialog.accept();
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(prompts_.messages.empty());
            QCOMPARE(dialog.Point().time, time.toDouble());
            return;
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        // Looks for the reason within the text, so the wording around it may change freely.
        QVERIFY2(prompts_.messages[0].text.contains(message), qPrintable(prompts_.messages[0].text));
    }

    void aDragHeldByItsLimitsSaysWhy() {
        StartWith({{0.0, 20.0}, {40.0, 60.0}, {80.0, 120.0}});
        QTest::mousePress(chart_, Qt::LeftButton, {}, At(40, 60));
        QTest::mouseMove(chart_, At(50, 70));
        // The reason is appended in brackets, so a label without a bracket means that the point
        // follows the mouse freely.
        QVERIFY(!form_->CurrTTLabel()->text().contains(QLatin1Char('(')));
        // The next point is at 80 Ma, so a move to 90 goes past it and is held.
        QTest::mouseMove(chart_, At(90, 70));
        QVERIFY2(
            form_->CurrTTLabel()->text().endsWith(QStringLiteral("(a point stays between its neighbours in time)")),
            qPrintable(form_->CurrTTLabel()->text()));
        QTest::mouseRelease(chart_, Qt::LeftButton, {}, At(90, 70));
        // The release takes place beyond the neighbour too, and the stored time must still be
        // below 80.
        QVERIFY(chart_->Path()[1].time < 80.0);
        QTest::mousePress(chart_, Qt::LeftButton, {}, At(0, 20));
        // Point 0 may change its temperature but not its time, so the move to 10 Ma is held for a
        // different reason.
        QTest::mouseMove(chart_, At(10, 30));
        QVERIFY(form_->CurrTTLabel()->text().endsWith(QStringLiteral("(the present day stays at 0 Ma)")));
        QTest::mouseRelease(chart_, Qt::LeftButton, {}, At(10, 30));
        QCOMPARE(chart_->Path()[0].time, 0.0);
    }

    // The dialogs lock the time fields of the first point and the first box, so the values typed
    // here are temperatures.
    void thePresentDayPointAndBoxStayAtZero() {
        const TTPath path{{0.0, 20.0}, {40.0, 60.0}};
        TPathPointDialog point(path, 0);
        QVERIFY(!point.TimeEdit()->isEnabled());
        point.TemperatureEdit()->setText(QStringLiteral("14"));
        point.accept();
        QCOMPARE(point.Point(), (kavra::TTPathPoint{0.0, 14.0}));
        // The locked field keeps a time of 3 Ma from being typed, so the rule behind the dialog is
        // asked directly.
        QVERIFY(!PathPointProblem(path, 0, {3.0, 14.0}).isEmpty());

        const std::vector<zorvConstraint> boxes{kavra::zorvInverseModeler::PresentDayConstraint()};
        TConstraintDialog box(boxes, 0);
        QVERIFY(!box.OlderTimeEdit()->isEnabled() && !box.YoungerTimeEdit()->isEnabled());
        box.LowerTempEdit()->setText(QStringLiteral("5"));
        box.UpperTempEdit()->setText(QStringLiteral("25"));
        box.accept();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QCOMPARE(box.Box().tempMin, 5.0);
        QCOMPARE(box.Box().timeMax, 0.0);
    }

    // Fields show six digits; a bound nobody edited keeps every digit of the drawn box.
    void untouchedFieldsKeepTheirStoredValue() {
        // The bounds have more digits than a field shows. Reading 130.0578035071 back from its
        // field would turn it into 130.058, a difference large enough for QCOMPARE to notice.
        const zorvConstraint drawn = Box(99.92774566123, 130.0578035071, 139.6226415093, 169.4682676332);
        const std::vector<zorvConstraint> boxes{kavra::zorvInverseModeler::PresentDayConstraint(), drawn};
        TConstraintDialog dialog(boxes, 1);
        QCOMPARE(dialog.OlderTimeEdit()->text(), QStringLiteral("130.058"));
        // Edits one bound of four; the other three must come back from the stored box and not from
        // their shown text.
        dialog.UpperTempEdit()->setText(QStringLiteral("170"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Box().timeMax, drawn.timeMax);
        QCOMPARE(dialog.Box().timeMin, drawn.timeMin);
        QCOMPARE(dialog.Box().tempMin, drawn.tempMin);
        QCOMPARE(dialog.Box().tempMax, 170.0);

        const TTPath path{{0.0, 20.0}, {47.123456789, 66.987654321}};
        TPathPointDialog point(path, 1);
        // Accepted without a single edit, so the point must be returned exactly as it was.
        point.accept();
        QCOMPARE(point.Point(), path[1]);
    }

    void typedBoundsKeepTheBoxesInOrder_data() {
        QTest::addColumn<QStringList>("bounds");  // older, younger, lower, upper
        QTest::addColumn<QString>("message");
        QTest::newRow("inside") << QStringList{"60", "52", "90", "100"} << "";
        QTest::newRow("times the wrong way round")
            << QStringList{"52", "60", "90", "100"} << "the older time must not be younger than the younger time";
        QTest::newRow("temperatures the wrong way round")
            << QStringList{"60", "52", "100", "90"} << "the upper temperature must not be below the lower temperature";
        // The lower neighbour ends at 50 Ma and the typed younger time is 25, so the two would
        // overlap.
        QTest::newRow("reaches under the box before")
            << QStringList{"60", "25", "90", "100"} << "the box must come after the constraint before it (30 to 50 Ma)";
        // The typed older time of 95 runs past the start of the next box at 70 Ma.
        QTest::newRow("reaches past the box after")
            << QStringList{"95", "55", "90", "100"} << "the box must come before the constraint after it (70 to 90 Ma)";
    }

    void typedBoundsKeepTheBoxesInOrder() {
        QFETCH(QStringList, bounds);
        QFETCH(QString, message);
        // Box 2 is the one edited; its neighbours leave it the times from 50 to 70 Ma, and the
        // accepted row with 52 to 60 fits in there.
        const std::vector<zorvConstraint> boxes{kavra::zorvInverseModeler::PresentDayConstraint(), Box(30, 50, 60, 80),
                                                Box(55, 58, 90, 95), Box(70, 90, 110, 150)};
        TConstraintDialog dialog(boxes, 2);
        // Fills the fields in the order of the data column, so the array and the rows must keep
        // the same order.
        for (int k = 0; k < 4; ++k)
            std::array{dialog.OlderTimeEdit(), dialog.YoungerTimeEdit(), dialog.LowerTempEdit(),
                       dialog.UpperTempEdit()}[static_cast<std::size_t>(k)]
                ->setText(bounds[k]);
        dialog.accept();
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.Box().timeMax, 60.0);
            QCOMPARE(dialog.Box().segment.halvings, 2);  // the segment stays as it was
            return;
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY2(prompts_.messages[0].text.contains(message), qPrintable(prompts_.messages[0].text));
    }

    // The maximum is a round number above the extent with some room left, and does not exceed the
    // limit: 120 gives 150, and 0.42 gives 0.5.
    void axisMaximaAreRoundAndRoomy_data() {
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("maximum");
        QTest::newRow("120 Ma") << 120.0 << 5000.0 << 150.0;
        QTest::newRow("95 Ma") << 95.0 << 5000.0 << 100.0;
        // An extent that is a round number itself must not end on the edge of the chart, so 100
        // goes on to 120.
        QTest::newRow("100 Ma on the edge") << 100.0 << 5000.0 << 120.0;
        QTest::newRow("175 °C") << 175.0 << 1000.0 << 200.0;
        QTest::newRow("short times") << 0.42 << 5000.0 << 0.5;
        // Close to the limit the room is given up: 4900 gets the limit of 5000.
        QTest::newRow("at the limit") << 4900.0 << 5000.0 << 5000.0;
        // An extent of zero gives zero, which tells the caller that there is nothing to fit.
        QTest::newRow("nothing to fit") << 0.0 << 5000.0 << 0.0;
    }

    void axisMaximaAreRoundAndRoomy() {
        QFETCH(double, extent);
        QFETCH(double, limit);
        QFETCH(double, maximum);
        QCOMPARE(FitAxisMaximum(extent, limit), maximum);
    }

    void fittingTheAxesIsAnEditThatUndoes() {
        StartWith({{0.0, 20.0}, {60.0, 90.0}, {120.0, 175.0}});
        // The last point at 120 Ma lies beyond the time axis, which ends at 100; without this the
        // fit would have nothing to do.
        QVERIFY(chart_->ContentOutsideAxes());
        OpenPopup(At(30, 30));
        chart_->FitAxesAction()->trigger();
        Settle();
        QCOMPARE(chart_->TimeAxis().maximum, 150.0);
        // 175 °C already fits on an axis up to 200, and the rounding arrives at the same 200.
        QCOMPARE(chart_->TemperatureAxis().maximum, 200.0);
        // The chart and the document each hold the axis, and both must follow the fit and its
        // undo.
        QCOMPARE(form_->Document().Display().timeAxis.maximum, 150.0);
        QVERIFY(!chart_->ContentOutsideAxes());
        QCOMPARE(History().UndoText(), QStringLiteral("Fit Axes to Path"));
        History().Undo();
        QCOMPARE(chart_->TimeAxis().maximum, 100.0);
        QCOMPARE(form_->Document().Display().timeAxis.maximum, 100.0);
        QVERIFY(!form_->IsModified());
    }

    void openingADocumentBeyondItsAxesOffersToFitThem_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("fit") << true;
        QTest::newRow("leave") << false;
    }

    void openingADocumentBeyondItsAxesOffersToFitThem() {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        QStandardPaths::setTestModeEnabled(true);
        // Points the preferences at the temporary folder before the main window is made, so the
        // run does not depend on the user's own settings.
        TMainForm::SetPreferencesFileLocation(dir.filePath(QStringLiteral("kavraprefs.dat")));
        const QString file = dir.filePath(QStringLiteral("beyond.kvr"));
        {
            kavra::KavraDocument doc;
            doc.StorePath({{0.0, 12.0}, {120.0, 175.0}});
            // The box reaches further than the path, 130 Ma against 120 and 190 °C against 175, so
            // the message below must name the box's limits.
            doc.Modeler().SetConstraints({kavra::zorvInverseModeler::PresentDayConstraint(), Box(110, 130, 140, 190)});
            QVERIFY(kavra::SaveDocumentFile(doc, file.toStdString()).ok);
        }
        TMainForm main;
        // Has to be set before OpenDocument(), which asks the question while it is opening the
        // file.
        prompts_.answers = {accept ? QMessageBox::Yes : QMessageBox::No};
        TSampleChildForm* opened = main.OpenDocument(file);
        QVERIFY(opened);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QCOMPARE(prompts_.messages[0].text,
                 QStringLiteral("The t-T path and constraint boxes of \"beyond\" reach 130 Ma and 190 °C, and part "
                                "lies outside the chart's axes (100 Ma, 200 °C).  Fit the axes to show all of it?"));
        Settle();
        // Fitting 130 Ma gives 150; a refusal leaves the axis at 100.
        QCOMPARE(opened->Chart()->TimeAxis().maximum, accept ? 150.0 : 100.0);
        QCOMPARE(opened->Document().Display().timeAxis.maximum, accept ? 150.0 : 100.0);
        // An accepted fit is an edit like any other, modified and undoable, while a refused one
        // leaves the opened document untouched.
        QCOMPARE(opened->IsModified(), accept);
        QCOMPARE(opened->UndoHistory()->CanUndo(), accept);
        // Cleared while the prompts are still scripted, since the main window is destroyed at the
        // end of this test with the document still open.
        opened->Document().SetModified(false);
    }

    void theExampleDocumentsShowTheirWholePath_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("apatite") << "apatite-sample.kvr";
        QTest::newRow("He and %Ro") << "he-ro-sample.kvr";
    }

    void theExampleDocumentsShowTheirWholePath() {
        QFETCH(QString, file);
        kavra::KavraDocument doc;
        const auto r = kavra::LoadDocumentFile(std::string(KAVRA_SOURCE_DIR "/examples/") + file.toStdString(), doc);
        QVERIFY(r.complete);
        // Checks the path points against both axes; a point exactly on the maximum counts as
        // shown.
        for (const auto& p : doc.Path()) {
            QVERIFY(p.time <= doc.Display().timeAxis.maximum);
            QVERIFY(p.temperature <= doc.Display().temperatureAxis.maximum);
        }
    }

    void theEditMenuNamesTheStepAndActsOnTheActiveDocument() {
        QTemporaryDir dir;
        QStandardPaths::setTestModeEnabled(true);
        TMainForm::SetPreferencesFileLocation(dir.filePath(QStringLiteral("kavraprefs.dat")));
        TMainForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* undo = main.findChild<QAction*>(QStringLiteral("EditUndo1"));
        auto* redo = main.findChild<QAction*>(QStringLiteral("EditRedo1"));
        QVERIFY(undo && redo);
        // No document is open yet, so there is no history to act on.
        QVERIFY(!undo->isEnabled());
        TSampleChildForm* doc = main.NewDocument();
        THistoryChart* chart = doc->Chart();
        chart->replot();
        // Uses this chart's own pixel mapping, because At() measures on the chart of form_, which
        // is another window.
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PixelOf(40, 60).toPoint());
        Settle();
        QCOMPARE(undo->text(), QStringLiteral("&Undo Add Point"));
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        undo->trigger();
        // A new document starts with one point; the click made it two and the undo brings it back
        // to one.
        QCOMPARE(doc->Document().Path().size(), std::size_t{1});
        QCOMPARE(redo->text(), QStringLiteral("&Redo Add Point"));
        QVERIFY(!undo->isEnabled() && redo->isEnabled());
        redo->trigger();
        QCOMPARE(doc->Document().Path().size(), std::size_t{2});

        // A run owns the document: nothing to undo until it ends.
        doc->SetRunning(true);
        Settle();
        QVERIFY(!undo->isEnabled());
        // Calls the history directly, past the disabled menu entry, and must still change nothing:
        // the path keeps its two points.
        doc->UndoHistory()->Undo();
        QCOMPARE(doc->Document().Path().size(), std::size_t{2});
        doc->SetRunning(false);
        Settle();
        QVERIFY(undo->isEnabled());

        // Ctrl+Z typed in a data grid undoes the grid's own edit; elsewhere it undoes the document's.
        auto* grid = new TFixedColumnStringGrid(&main, 2, 3);
        // The grid belongs to the main window as its parent, so its keys meet the same shortcuts
        // as those of the other widgets there.
        grid->setGeometry(20, 80, 300, 150);
        grid->SetCell(1, 1, QStringLiteral("12"));
        grid->show();
        main.activateWindow();
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        grid->SetSelection(1, 1, 1, 1);
        // Gives the grid an edit of its own to take back, separate from the document's history.
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(grid->Cell(1, 1), QString());
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(grid->Cell(1, 1), QStringLiteral("12"));
        // The document still has its added point, so the shortcut acted on the grid and not on
        // both.
        QCOMPARE(doc->Document().Path().size(), std::size_t{2});
        chart->setFocus();
        QTRY_VERIFY(chart->hasFocus());
        // The same keys with the focus on the chart now reach the document: two points become one,
        // and with Shift added the redo makes them two again.
        QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(doc->Document().Path().size(), std::size_t{1});
        QTest::keyClick(chart, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(doc->Document().Path().size(), std::size_t{2});
        doc->Document().SetModified(false);
    }
};

// Provides main() with a QApplication and runs the private slots; since the class is declared in a
// source file, its moc output has to be included below.
QTEST_MAIN(UndoTest)
#include "test_undo.moc"
