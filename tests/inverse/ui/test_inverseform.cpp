// The inverse-modelling window: constraint mode follows it, its controls' enabling rules, a run on
// a worker thread that completes, pauses, resumes and terminates, the status texts, and Clear.

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/DocumentUndo.h"
#include "app/THistoryChart.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "inverse/ui/Inversemodelform.h"
#include "ro/Zorvrothermalmodel.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/NumberEntry.h"

class InverseFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> main_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scope_;
    QTemporaryDir configDir_;
    TSampleChildForm* doc_ = nullptr;
    TInverseModelForm* form_ = nullptr;

    kavra::zorvInverseModeler& Modeler() { return doc_->Document().Modeler(); }

    // Two boxes besides the present-day one.
    void AddBoxes() {
        Modeler().InsertConstraint(40, 60, 50, 90, "1E");
        Modeler().InsertConstraint(80, 100, 100, 140, "2E");
    }
    void SetPaths(const QString& text) {
        form_->NumPathsEdit()->setText(text);
        emit form_->NumPathsEdit()->textEdited(text);
    }
    void WaitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(!form_->IsRunning(), 60000); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale::c());
        TMainForm::SetPreferencesFileLocation(configDir_.filePath(QStringLiteral("kavraprefs.dat")));
    }

    void init() {
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        main_ = std::make_unique<TMainForm>();
        // %Ro models with a measured value: quick, and their scores vary by path.
        main_->SetModelMaker([](kavra::ModelKind kind) {
            auto model = kavra::MakeNewModel(kind, kavra::zorvPrefs{});
            if (auto* ro = dynamic_cast<kavra::zorvRoThermalModel*>(model.get())) {
                ro->SetPassive(false);
                ro->SetMeasuredRo(0.6);
                ro->SetMeasuredRoError(0.1);
            }
            return model;
        });
        main_->resize(1100, 800);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        doc_ = main_->NewDocument();
        main_->AddModelToActive(kavra::ModelKind::Ro);
        main_->findChild<QAction*>(QStringLiteral("InverseModelingAction"))->trigger();
        form_ = main_->InverseForm();
        QVERIFY(form_);
        QVERIFY(form_->isVisible());
        form_->SetWorkers(2);
    }

    void cleanup() {
        if (form_ && form_->IsRunning()) {
            form_->TerminateButton()->click();
            WaitForTheEnd();
        }
        for (TSampleChildForm* d : main_->Documents()) d->Document().SetModified(false);
        main_.reset();
        scope_.reset();
    }

    void constraintModeFollowsTheWindow() {
        QVERIFY(doc_->InverseMode());
        QVERIFY(doc_->Chart()->InverseMode());
        // A document made while the window is open joins in.
        TSampleChildForm* other = main_->NewDocument();
        QVERIFY(other->InverseMode());
        form_->CloseButton()->click();
        QVERIFY(!form_->isVisible());
        QVERIFY(!doc_->InverseMode());
        QVERIFY(!other->InverseMode());
    }

    void startNeedsTwoConstraintsAndAPathCount() {
        form_->UpdateControls();
        QVERIFY(!form_->StartButton()->isEnabled());  // only the present-day box
        QCOMPARE(form_->StatusLabel()->text(), QStringLiteral("Use mouse to create or modify constraints."));
        AddBoxes();
        form_->UpdateControls();
        QVERIFY(form_->StartButton()->isEnabled());
        SetPaths(QStringLiteral("0"));
        QVERIFY(!form_->StartButton()->isEnabled());
        // Not a whole number: marked, and the last good value stays.
        // Each refusal says why in the field's tooltip.
        const std::pair<const char*, const char*> refused[] = {{"12x", "not a number"},
                                                               {"1,000", "digit-group separators"},
                                                               {"2.5", "whole number"},
                                                               {"-5", "must not be negative"},
                                                               {"nan", "not a number"}};
        for (const auto& [text, reason] : refused) {
            SetPaths(QString::fromLatin1(text));
            QCOMPARE(form_->NumPathsEntered(), 0);
            QVERIFY2(FieldMarkedInvalid(form_->NumPathsEdit()), text);
            QVERIFY2(form_->NumPathsEdit()->toolTip().contains(QLatin1String(reason), Qt::CaseInsensitive), text);
        }
        SetPaths(QStringLiteral("25"));
        QCOMPARE(form_->NumPathsEntered(), 25);
        QVERIFY(!FieldMarkedInvalid(form_->NumPathsEdit()));
        QVERIFY(form_->StartButton()->isEnabled());
    }

    void aRunOfTenPathsEndsDoneAndClearEmptiesIt() {
        AddBoxes();
        SetPaths(QStringLiteral("10"));
        form_->EndingConditionComboBox()->setCurrentIndex(0);
        form_->StartButton()->click();
        QVERIFY(form_->IsRunning());
        // Every document window is held while the run goes on; the window cannot close.
        QVERIFY(!doc_->parentWidget()->isEnabled());
        QVERIFY(!form_->ClearButton()->isEnabled());
        form_->close();
        QVERIFY(form_->isVisible());
        WaitForTheEnd();

        QVERIFY(doc_->parentWidget()->isEnabled());
        const kavra::zorvInverseModeler& m = Modeler();
        QCOMPARE(m.Status(), kavra::kStatusCompleted);
        QCOMPARE(m.PathsTried(), 10);
        QCOMPARE(form_->StatusLabel()->text(),
                 QStringLiteral("Monte Carlo inversion done.   Paths: 10   Acc.: %1   Good: %2")
                     .arg(m.AcceptablePaths().size())
                     .arg(m.GoodPaths().size()));
        QVERIFY(!form_->MCProgressBar()->isVisible());
        QVERIFY(doc_->IsModified());
        // With results: no test path, method or spacing until Clear.
        for (QWidget* w : std::initializer_list<QWidget*>{form_->TestPathButton(), form_->MethodComboBox(),
                                                          form_->SubsegmentComboBox(), form_->NumPathsEdit()})
            QVERIFY(!w->isEnabled());
        QVERIFY(form_->ShowBestFitCheckBox()->isEnabled());
        QVERIFY(form_->ClearButton()->isEnabled());
        form_->ClearButton()->click();
        QCOMPARE(Modeler().Status(), kavra::kStatusNoResults);
        QCOMPARE(form_->StatusLabel()->text(), QStringLiteral("Use mouse to create or modify constraints."));
        QVERIFY(form_->TestPathButton()->isEnabled());
    }

    void terminatingAPausedRunResumesItAndEndsIt() {
        AddBoxes();
        // A million good paths: only Terminate ends this run.
        form_->EndingConditionComboBox()->setCurrentIndex(1);
        SetPaths(QStringLiteral("1000000"));
        form_->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(form_->MCStatusLabel()->text().startsWith(QStringLiteral("Paths: ")), 20000);
        QCOMPARE(form_->StartButton()->text(), QStringLiteral("Pause"));
        form_->StartButton()->click();
        QVERIFY(form_->IsPaused());
        QCOMPARE(form_->StartButton()->text(), QStringLiteral("Resume"));
        QVERIFY(form_->EndingConditionComboBox()->isEnabled());  // paused: the target may change
        // The program does not close under a run.
        QVERIFY(!main_->close());
        form_->TerminateButton()->click();
        WaitForTheEnd();
        QCOMPARE(Modeler().Status(), kavra::kStatusTerminated);
        QVERIFY(form_->StatusLabel()->text().startsWith(
            QStringLiteral("Inversion terminated before completion.   Paths: ")));
        QCOMPARE(form_->StartButton()->text(), QStringLiteral("Start"));
    }

    // The window sits in a dock beside the document area: never floating over a chart, inside the
    // main window (so on the screen), and windows that now stick out are pulled in.
    void theWindowDocksBesideTheDocuments() {
        QDockWidget* dock = main_->InverseDock();
        QVERIFY(dock);
        QVERIFY(dock->isVisible());
        QCOMPARE(dock->widget(), form_);
        QVERIFY(!dock->isFloating());
        QVERIFY(!dock->features().testFlag(QDockWidget::DockWidgetFloatable));
        QCOMPARE(main_->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        QCoreApplication::processEvents();
        QVERIFY(!dock->geometry().intersects(main_->MdiArea()->geometry()));
        QVERIFY(main_->rect().contains(dock->geometry()));
        QTRY_VERIFY(main_->MdiArea()->viewport()->rect().contains(doc_->parentWidget()->geometry()));
        // Close hides the dock too, and the action brings both back.
        form_->CloseButton()->click();
        QVERIFY(!dock->isVisible());
        main_->findChild<QAction*>(QStringLiteral("InverseModelingAction"))->trigger();
        QVERIFY(dock->isVisible());
        QVERIFY(form_->isVisible());
        QVERIFY(doc_->InverseMode());
        // The dock's own close button is the window's Close.
        dock->close();
        QVERIFY(!form_->isVisible());
        QVERIFY(!doc_->InverseMode());
    }

    // A run shows the time left and the best fit so far with their labels; closing while it runs
    // says why it cannot; starting again after it asks before its results are replaced.
    void progressIsLabelledAndResultsAreNotReplacedUnasked() {
        AddBoxes();
        QVERIFY(!form_->BestFitLabel()->isVisible());  // nothing run yet
        form_->EndingConditionComboBox()->setCurrentIndex(1);
        SetPaths(QStringLiteral("1000000"));
        form_->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(form_->MCStatusLabel()->text().startsWith(QStringLiteral("Paths: ")), 20000);
        QVERIFY(form_->TimeLeftLabel()->isVisible());
        QCOMPARE(form_->TimeLeftLabel()->text(), QStringLiteral("Time left:"));
        QVERIFY(form_->StatusLabel()->text().contains(QLatin1Char(':')));
        QVERIFY(form_->BestFitLabel()->isVisible());
        QVERIFY(form_->BestFitLabel()->text().startsWith(QStringLiteral("Best fit: ")));

        prompts_.messages.clear();
        form_->close();
        QVERIFY(form_->isVisible());
        main_->InverseDock()->close();
        QVERIFY(form_->isVisible());
        QCOMPARE(prompts_.messages.size(), std::size_t{2});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("Terminate")));
        form_->TerminateButton()->click();
        WaitForTheEnd();
        QVERIFY(!form_->TimeLeftLabel()->isVisible());
        const double best = Modeler().BestScore();
        QCOMPARE(form_->BestFitLabel()->text(), QStringLiteral("Best fit: %1").arg(QLocale().toString(best, 'f', 3)));
        QVERIFY(form_->BestFitLabel()->isVisible());

        // Starting again: No keeps the results and starts nothing.
        const std::int64_t tried = Modeler().PathsTried();
        prompts_.messages.clear();
        prompts_.answers = {QMessageBox::No};
        form_->StartButton()->click();
        QVERIFY(!form_->IsRunning());
        QCOMPARE(Modeler().PathsTried(), tried);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("replaces the results of the last run")));
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("%1 paths tried").arg(tried)));
        // Yes starts the new run.
        prompts_.answers = {QMessageBox::Yes};
        form_->StartButton()->click();
        QVERIFY(form_->IsRunning());
        form_->TerminateButton()->click();
        WaitForTheEnd();
        // After Clear there is nothing to replace, and nothing is asked.
        form_->ClearButton()->click();
        QVERIFY(!form_->BestFitLabel()->isVisible());
        prompts_.messages.clear();
        form_->StartButton()->click();
        QVERIFY(form_->IsRunning());
        QVERIFY(prompts_.messages.empty());
    }

    void impossibleConstraintsEndTheRunWithAWarning() {
        AddBoxes();
        kavra::SegmentParams slow = Modeler().Constraint(2).segment;
        slow.imposeMaxRate = 1;
        slow.maxRate = 1e-6;
        Modeler().SetSelectedSegment(2);
        Modeler().SetSelectedSegmentParams(slow);
        SetPaths(QStringLiteral("10"));
        form_->StartButton()->click();
        WaitForTheEnd();
        QVERIFY(prompts_.MessageTexts().contains(
            QStringLiteral("Your constraints make it impossible to generate random path.")));
        QCOMPARE(Modeler().Status(), kavra::kStatusTerminated);
    }

    void refreshShowsTheActiveDocumentsSettings() {
        AddBoxes();
        Modeler().numPaths = 77;
        Modeler().endingCondition = kavra::kEndAcceptablePaths;
        Modeler().subsegmentSpacing = kavra::kSpacingEven;
        doc_->Document().Display().displayMode = 2;
        doc_->Document().Display().watchPaths = false;
        form_->Refresh();
        QCOMPARE(form_->NumPathsEdit()->text(), QStringLiteral("77"));
        QCOMPARE(form_->NumPathsEntered(), 77);
        QCOMPARE(form_->EndingConditionComboBox()->currentIndex(), 2);
        QCOMPARE(form_->SubsegmentComboBox()->currentIndex(), 1);
        QCOMPARE(form_->DisplayModeComboBox()->currentIndex(), 2);
        QVERIFY(!form_->WatchItGoCheckBox()->isChecked());
        // Another document becomes active: the window follows it.
        main_->NewDocument();
        QCOMPARE(form_->NumPathsEntered(), 10000);
        QVERIFY(!form_->StartButton()->isEnabled());
    }

    void watchedRunsEndShowingTheBestFit() {
        AddBoxes();
        SetPaths(QStringLiteral("20"));
        form_->WatchItGoCheckBox()->setChecked(true);
        form_->StartButton()->click();
        WaitForTheEnd();
        QCOMPARE(Modeler().PathsTried(), 20);
        // The fixture's %Ro is one that most paths through the boxes fit.
        QVERIFY(!Modeler().AcceptablePaths().empty() || !Modeler().GoodPaths().empty());
        QVERIFY(Modeler().BestPath().size() >= 2);
        QCOMPARE(doc_->Chart()->InvPath(), Modeler().BestPath());
        QVERIFY(doc_->Chart()->InvPathVisible());
        QVERIFY(doc_->Chart()->NoBestPathNote().isEmpty());
        form_->ShowBestFitCheckBox()->click();  // off
        QVERIFY(!doc_->Chart()->InvPathVisible());
        QVERIFY(!doc_->Document().Display().showBestFit);
    }

    // A run in which no path fits acceptably has no best fit: the chart draws no curve (not the
    // best-scoring misfit, nor an older one) and says so.
    void aRunWithoutAcceptablePathsShowsANoteInsteadOfACurve() {
        auto& ro = dynamic_cast<kavra::zorvRoThermalModel&>(doc_->Document().Model(0));
        ro.SetMeasuredRo(0.05);  // below what any heating gives
        ro.SetMeasuredRoError(0.005);
        AddBoxes();
        doc_->Chart()->SetInvPath({{0, 20}, {50, 70}, {90, 120}});  // a stale curve from before
        SetPaths(QStringLiteral("15"));
        form_->StartButton()->click();
        WaitForTheEnd();
        QCOMPARE(Modeler().PathsTried(), 15);
        QVERIFY(Modeler().AcceptablePaths().empty() && Modeler().GoodPaths().empty());
        QVERIFY(doc_->Chart()->InvPath().empty());
        QVERIFY(doc_->Chart()->NoBestPathNote().startsWith(QLatin1String("No acceptable path")));
        // Shown again later (another document was active meanwhile), still no curve.
        doc_->Chart()->SetInvPath({{0, 20}, {50, 70}});
        doc_->ShowBestFit();
        QVERIFY(doc_->Chart()->InvPath().empty());
    }

    // Constraints edited after a run: its stored paths, the best-fit curve and the status go, as
    // a new run would replace them, and the document is modified.
    void editingConstraintsAfterARunClearsItsResults_data() {
        QTest::addColumn<int>("edit");
        QTest::newRow("segment parameters") << 0;
        QTest::newRow("delete a box") << 1;
        QTest::newRow("add a box") << 2;
    }

    void editingConstraintsAfterARunClearsItsResults() {
        QFETCH(int, edit);
        AddBoxes();
        SetPaths(QStringLiteral("10"));
        form_->StartButton()->click();
        WaitForTheEnd();
        QVERIFY(Modeler().HasResults());
        QVERIFY(form_->StatusLabel()->text().startsWith(QLatin1String("Monte Carlo inversion done.")));
        doc_->Document().SetModified(false);

        THistoryChart* chart = doc_->Chart();
        switch (edit) {
            case 0:
                prompts_.onDialog = [](QDialog& d) {
                    dynamic_cast<QComboBox*>(d.findChild<QComboBox*>(QStringLiteral("SegDivsComboBox")))
                        ->setCurrentIndex(3);
                    return int(QDialog::Accepted);
                };
                Modeler().SetSelectedSegment(1);
                chart->EditSelectedSegment();
                QCOMPARE(Modeler().Constraint(1).segment.halvings, 3);
                break;
            case 1:
                Modeler().SetSelectedCentre(1);
                chart->DeleteConstraintAction()->trigger();
                QTRY_COMPARE(Modeler().ConstraintCount(), std::size_t{2});
                break;
            default:
                emit chart->ConstraintsEdited();  // as a box drawn with the mouse announces itself
                break;
        }
        QVERIFY(!Modeler().HasResults());
        QVERIFY(Modeler().AcceptablePaths().empty() && Modeler().GoodPaths().empty());
        QVERIFY(Modeler().BestPath().empty());
        QVERIFY(chart->InvPath().empty());
        QCOMPARE(form_->StatusLabel()->text(), QStringLiteral("Use mouse to create or modify constraints."));
        QVERIFY(doc_->IsModified());
    }

    // ---- Results and the data they came from

    void RunTen() {
        AddBoxes();
        SetPaths(QStringLiteral("10"));
        form_->StartButton()->click();
        WaitForTheEnd();
        QVERIFY(Modeler().HasResults());
    }

    // "Clear" asks first; Undo brings the results back.
    void clearAsksAndUndoesItsClearing() {
        RunTen();
        const kavra::TTPath best = Modeler().BestPath();
        const std::size_t acceptable = Modeler().AcceptablePaths().size();
        const QString status = form_->StatusLabel()->text();
        QCoreApplication::processEvents();
        prompts_.messages.clear();
        prompts_.answers = {QMessageBox::No};
        form_->ClearButton()->click();
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("10 paths tried")));
        QVERIFY(Modeler().HasResults());
        QCOMPARE(form_->StatusLabel()->text(), status);

        prompts_.answers = {QMessageBox::Yes};
        form_->ClearButton()->click();
        QVERIFY(!Modeler().HasResults());
        QCOMPARE(form_->StatusLabel()->text(), QStringLiteral("Use mouse to create or modify constraints."));
        QCOMPARE(doc_->UndoHistory()->UndoText(), QStringLiteral("Clear Run Results"));
        doc_->UndoHistory()->Undo();
        QVERIFY(Modeler().HasResults());
        QCOMPARE(Modeler().PathsTried(), 10);
        QCOMPARE(Modeler().AcceptablePaths().size(), acceptable);
        QCOMPARE(Modeler().BestPath(), best);
        QCOMPARE(form_->StatusLabel()->text(), status);
        doc_->UndoHistory()->Redo();
        QVERIFY(!Modeler().HasResults());
    }

    // An edit of a box after a run asks whether to keep it: No puts the box and the results
    // back; Yes keeps the edit, and Undo still brings both back.
    void aBoxEditAsksAndItsUndoBringsTheResultsBack() {
        RunTen();
        const auto boxes =
            std::vector<kavra::zorvConstraint>(Modeler().Constraints().begin(), Modeler().Constraints().end());
        QCoreApplication::processEvents();
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            prompts_.messages.clear();
            prompts_.answers = {answer};
            Modeler().SetSelectedCentre(1);
            doc_->Chart()->DeleteConstraintAction()->trigger();
            QTRY_COMPARE(prompts_.messages.size(), std::size_t{1});
            QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("discards the results")));
            QTest::qWait(20);
            if (answer == QMessageBox::No) {
                QCOMPARE(Modeler().ConstraintCount(), boxes.size());
                QVERIFY(Modeler().HasResults());
                QCOMPARE(Modeler().PathsTried(), 10);
                QVERIFY(form_->StatusLabel()->text().startsWith(QLatin1String("Monte Carlo inversion done.")));
            } else {
                QCOMPARE(Modeler().ConstraintCount(), boxes.size() - 1);
                QVERIFY(!Modeler().HasResults());
                doc_->UndoHistory()->Undo();
                QCOMPARE(Modeler().ConstraintCount(), boxes.size());
                QVERIFY(Modeler().HasResults());
                QCOMPARE(Modeler().PathsTried(), 10);
            }
        }
    }

    // Results made from other data are marked out of date in the status and the legend; undoing
    // the change makes them current again.
    void resultsOfOtherDataAreMarkedOutOfDate() {
        RunTen();
        auto& ro = dynamic_cast<kavra::zorvRoThermalModel&>(doc_->Document().Model(0));
        QVERIFY(!doc_->Document().RunResultsOutOfDate());
        QVERIFY(!form_->StatusLabel()->text().contains(QStringLiteral("Out of date")));
        doc_->Chart()->replot();
        for (const QString& text : doc_->Chart()->LegendTexts()) QVERIFY(!text.contains(QStringLiteral("out of date")));

        ro.SetMeasuredRo(0.9);
        doc_->Document().SetModified(true);
        QCoreApplication::processEvents();
        QVERIFY(doc_->Document().RunResultsOutOfDate());
        form_->UpdateControls();
        QVERIFY2(form_->StatusLabel()->text().contains(QStringLiteral("Out of date")),
                 qPrintable(form_->StatusLabel()->text()));
        QVERIFY(form_->BestFitLabel()->text().contains(QStringLiteral("out of date")));
        doc_->Chart()->replot();
        int marked = 0;
        for (const QString& text : doc_->Chart()->LegendTexts()) marked += text.contains(QStringLiteral("out of date"));
        QVERIFY(marked >= 2);

        // Back to the data of the run: current again. A renamed model fits as before.
        ro.SetMeasuredRo(0.6);
        QVERIFY(!doc_->Document().RunResultsOutOfDate());
        ro.SetName("Renamed");
        QVERIFY(!doc_->Document().RunResultsOutOfDate());
        // A current document saved and reopened stays current.
        const QString saved = configDir_.filePath(QStringLiteral("current.kvr"));
        QVERIFY(kavra::SaveDocumentFile(doc_->Document(), saved.toStdString()).ok);
        kavra::KavraDocument current;
        QVERIFY(kavra::LoadDocumentFile(saved.toStdString(), current).complete);
        QVERIFY(current.Modeler().HasResults());
        QVERIFY(!current.RunResultsOutOfDate());

        // Deleting a model leaves results made with it: out of date, until the deletion is undone.
        main_->AddModelToActive(kavra::ModelKind::Ro);
        QVERIFY(doc_->Document().RunResultsOutOfDate());
        doc_->DeleteModel(TSampleChildForm::kFirstModelTab + 1);
        QVERIFY(!doc_->Document().RunResultsOutOfDate());
        doc_->DeleteModel(TSampleChildForm::kFirstModelTab);
        QVERIFY(doc_->Document().RunResultsOutOfDate());
        doc_->UndoHistory()->Undo();
        QVERIFY(!doc_->Document().RunResultsOutOfDate());
    }

    // "Best fit" means one thing during and after a run: the score of the best path the run has
    // recorded, "none" while no path scored above 0. Checked at a pause (the recording waits)
    // and at the end.
    void theBestFitMeansOneThingDuringAndAfterARun_data() {
        QTest::addColumn<bool>("watch");
        QTest::addColumn<double>("ro");
        QTest::newRow("watching, fitting data") << true << 0.6;
        QTest::newRow("not watching, fitting data") << false << 0.6;
        QTest::newRow("watching, data no path fits") << true << 0.05;
        QTest::newRow("not watching, data no path fits") << false << 0.05;
    }

    void theBestFitMeansOneThingDuringAndAfterARun() {
        QFETCH(bool, watch);
        QFETCH(double, ro);
        auto& model = dynamic_cast<kavra::zorvRoThermalModel&>(doc_->Document().Model(0));
        model.SetMeasuredRo(ro);
        model.SetMeasuredRoError(ro / 10.0);
        AddBoxes();
        form_->EndingConditionComboBox()->setCurrentIndex(0);
        SetPaths(QStringLiteral("1000000"));
        form_->WatchItGoCheckBox()->setChecked(watch);
        auto expected = [&](bool running) {
            const kavra::zorvInverseModeler& m = Modeler();
            if (m.BestPath().empty())
                return running ? QStringLiteral("Best fit: none yet")
                               : QStringLiteral("Best fit: none (no path scored above 0)");
            return QStringLiteral("Best fit: %1").arg(QLocale().toString(m.BestScore(), 'f', 3));
        };
        form_->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            form_->MCStatusLabel()->text().contains(QRegularExpression(QStringLiteral("Paths: [3-9]\\d"))), 30000);
        form_->StartButton()->click();  // pause
        QVERIFY(form_->IsPaused());
        QTest::qWait(300);
        QCOMPARE(form_->BestFitLabel()->text(), expected(true));
        form_->TerminateButton()->click();
        WaitForTheEnd();
        QCOMPARE(form_->BestFitLabel()->text(), expected(false));
    }

    // While a run goes, the legend counts what the status counts.
    void theLegendCountsFollowTheStatus() {
        AddBoxes();
        form_->WatchItGoCheckBox()->setChecked(false);
        form_->EndingConditionComboBox()->setCurrentIndex(1);
        SetPaths(QStringLiteral("1000000"));
        form_->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            form_->MCStatusLabel()->text().contains(QRegularExpression(QStringLiteral("Acc\\.: [1-9]"))), 30000);
        form_->StartButton()->click();  // pause
        QVERIFY(form_->IsPaused());
        QTest::qWait(400);
        const QRegularExpression counts(QStringLiteral("Acc\\.: (\\d+)   Good: (\\d+)"));
        const auto m = counts.match(form_->MCStatusLabel()->text());
        QVERIFY(m.hasMatch());
        auto legendCount = [&](const QString& head) {
            for (const QString& text : doc_->Chart()->LegendTexts())
                if (text.startsWith(head)) return text.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
            return QString();
        };
        QTRY_COMPARE(legendCount(QStringLiteral("Acceptable")), m.captured(1));
        QCOMPARE(legendCount(QStringLiteral("Good")), m.captured(2));
        form_->TerminateButton()->click();
        WaitForTheEnd();
        doc_->Chart()->replot();
        QCOMPARE(legendCount(QStringLiteral("Acceptable")), QString::number(Modeler().AcceptablePaths().size()));
    }
};

QTEST_MAIN(InverseFormTest)
#include "test_inverseform.moc"
