// The Bayesian search in the inverse-modelling window: choosing it and typing its settings (a
// refused text keeps the value, every change an undoable step), a short run on a worker thread
// that ends with the posterior density on the chart and the diagnostics window filled, pause and
// terminate, results marked out of date, Clear and its undo, and the run's export.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "app/DocumentUndo.h"
#include "app/THistoryChart.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "document/NewModels.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "inverse/ui/Inversemodelform.h"
#include "inverse/ui/McmcDiagnosticsForm.h"
#include "ro/Zorvrothermalmodel.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/NumberEntry.h"

// Works the Bayesian search through the widgets of a real main window and then checks what reached
// the document, the chart, the undo history, the diagnostics window and the saved files. Qt Test
// calls init before each test and cleanup after it, so a test starts from a new main form with one
// document, one Ro model and the inverse window open. A typed text goes from its field into the
// document's settings; Start hands them to a run, and its result comes back through the document
// to the legend and colour map. Dialogs are answered from a script, which has to be filled before
// the click that raises them.
class McmcFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> main_;
    // Holds the answers the dialogs will take and records the messages they showed. Tests change
    // it while scope_ is in force, so it is declared before scope_ and outlives it.
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scope_;
    QTemporaryDir configDir_;
    // doc_ and form_ are plain pointers to objects reached through main_ and are not owned here.
    // init sets both, and tests that open another document point doc_ at the new one.
    TSampleChildForm* doc_ = nullptr;
    TInverseModelForm* form_ = nullptr;

    kavra::KavraDocument& Doc() { return doc_->Document(); }
    // QLineEdit::setText does not emit textEdited, which Qt keeps for changes made by the user, so
    // the signal is sent by hand to make the text count as typed.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
    }
    // Stands for Return or leaving the field. It is separate from Type so that a test can look at
    // the value while the edit is still open.
    static void EndEdit(QLineEdit* edit) { emit edit->editingFinished(); }
    void ChooseMcmc() {
        // Setting the index from code does not emit activated, the signal for a choice made by the
        // user, so the next line sends it.
        form_->MethodComboBox()->setCurrentIndex(TInverseModelForm::kMcmcMethod);
        emit form_->MethodComboBox()->activated(TInverseModelForm::kMcmcMethod);
        QCoreApplication::processEvents();
    }
    // One %Ro model, two boxes besides the present-day one, and chains short enough for a test.
    void SetUpShortRun(const char* steps = "400") {
        // The constraints go straight into the modeler; the settings below go through the fields,
        // as a user would enter them.
        doc_->Document().Modeler().InsertConstraint(40, 60, 50, 90, "1E");
        doc_->Document().Modeler().InsertConstraint(80, 100, 100, 140, "2E");
        ChooseMcmc();
        // With 2 chains, 400 steps and thinning by 10, a chain records 40 paths and the run 80.
        // The 200 burn-in steps add nothing to these counts, on which many checks below rely.
        const std::pair<QLineEdit*, const char*> fields[] = {{form_->McmcChainsEdit(), "2"},
                                                             {form_->McmcBurnInEdit(), "200"},
                                                             {form_->McmcStepsEdit(), steps},
                                                             {form_->McmcThinEdit(), "10"},
                                                             {form_->McmcMaxNodesEdit(), "3"}};
        for (const auto& [edit, text] : fields) {
            // Type stores the value and EndEdit closes the edit before the next field is touched.
            Type(edit, QString::fromLatin1(text));
            EndEdit(edit);
        }
        QCoreApplication::processEvents();
        form_->UpdateControls();
    }
    // QTRY keeps the event loop turning while it polls, so that news from the worker thread can
    // reach the window; a plain blocking wait would hold it up.
    void WaitForTheEnd() { QTRY_VERIFY_WITH_TIMEOUT(!form_->IsRunning(), 60000); }
    // Runs the 80-path search to its end and leaves the result in the document, for tests whose
    // subject begins after a run.
    void RunShort() {
        SetUpShortRun();
        form_->StartButton()->click();
        QVERIFY(form_->IsRunning());
        WaitForTheEnd();
        QVERIFY(Doc().McmcResult());
        QCoreApplication::processEvents();
    }
    // Replots first, so the texts belong to the chart's present state and not to an earlier
    // drawing.
    QStringList Legend() {
        doc_->Chart()->replot();
        return doc_->Chart()->LegendTexts();
    }

private slots:
    void initTestCase() {
        // Test mode sends Qt's standard locations to separate test folders, and the preferences
        // file goes to a temporary folder, so the user's own settings are neither read nor
        // changed.
        QStandardPaths::setTestModeEnabled(true);
        // The C locale fixes the decimal point, on which texts such as "0.05" and "0.600" depend
        // whatever the machine's language.
        QLocale::setDefault(QLocale::c());
        TMainForm::SetPreferencesFileLocation(configDir_.filePath(QStringLiteral("kavraprefs.dat")));
    }

    void init() {
        // Drops the answers and messages left by the previous test before the new scope starts
        // using the script.
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        main_ = std::make_unique<TMainForm>();
        // The maker has to be in place before the model is added below. It gives a Ro model a
        // measured 0.6 with error 0.1 and makes it take part in the fit; for another kind the cast
        // gives null and the model stays as made.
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
        // The inverse window is opened by its menu action, so InverseForm is read after the
        // trigger.
        main_->findChild<QAction*>(QStringLiteral("InverseModelingAction"))->trigger();
        form_ = main_->InverseForm();
        QVERIFY(form_);
        form_->SetWorkers(2);
        QCoreApplication::processEvents();
    }

    void cleanup() {
        // A test that failed halfway may leave its chains running. They are stopped and waited for
        // before the window that shows them is destroyed.
        if (form_ && form_->IsRunning()) {
            form_->TerminateButton()->click();
            WaitForTheEnd();
        }
        // Clears the modified mark so that no document counts as unsaved when the main form goes.
        for (TSampleChildForm* d : main_->Documents()) d->Document().SetModified(false);
        // The main form goes first, while the scripted prompts are still in force for a dialog its
        // closing might raise.
        main_.reset();
        scope_.reset();
    }

    // The method shows its own settings; each typed value is stored and undoable, a refused one
    // is marked and leaves the value from before the edit.
    void theMethodAndItsSettingsAreTypedAndUndone() {
        // isVisibleTo asks whether the panel would show if form_ did, so the check concerns the
        // choice of panel and not the state of the window on screen.
        QVERIFY(form_->MonteCarloSettings()->isVisibleTo(form_));
        QVERIFY(!form_->McmcSettingsPanel()->isVisibleTo(form_));
        ChooseMcmc();
        QVERIFY(Doc().UsesMcmc());
        QVERIFY(!form_->MonteCarloSettings()->isVisibleTo(form_));
        QVERIFY(form_->McmcSettingsPanel()->isVisibleTo(form_));
        QVERIFY(doc_->IsModified());
        QCOMPARE(doc_->UndoHistory()->UndoText(), QStringLiteral("Search Method"));

        // From here on, accepted edits are ended and the events processed before the next one,
        // which keeps them as separate undo steps. The five undos at the end count on this: model
        // error, low temperature, chains 5, chains 3, method.
        Type(form_->McmcChainsEdit(), QStringLiteral("3"));
        EndEdit(form_->McmcChainsEdit());
        QCOMPARE(Doc().Mcmc().chains, 3);
        QCoreApplication::processEvents();
        QCOMPARE(doc_->UndoHistory()->UndoText(), QStringLiteral("Bayesian Settings"));

        // Pairs a text the field must refuse with a part of the reason its tooltip must give.
        // "1,000" is refused outright and not read as 1 or as 1000.
        const std::pair<const char*, const char*> refused[] = {
            {"0", "from 1"},    {"2.5", "whole number"}, {"12x", "not a number"}, {"1,000", "digit-group separators"},
            {"-2", "negative"}, {"", "number is needed"}};
        for (const auto& [text, reason] : refused) {
            Type(form_->McmcChainsEdit(), QString::fromLatin1(text));
            // The value must still be 3, the last accepted one. The text is passed as the failure
            // message, so a failing row can be told from the others.
            QVERIFY2(Doc().Mcmc().chains == 3, text);
            QVERIFY2(FieldMarkedInvalid(form_->McmcChainsEdit()), text);
            QVERIFY2(form_->McmcChainsEdit()->toolTip().contains(QLatin1String(reason), Qt::CaseInsensitive),
                     qPrintable(form_->McmcChainsEdit()->toolTip()));
        }
        // The 5 is stored while the edit is still open, and the invalid mark goes at once. The
        // refused texts before it leave no undo step, since undoing the 5 leads straight back to
        // 3.
        Type(form_->McmcChainsEdit(), QStringLiteral("5"));
        QCOMPARE(Doc().Mcmc().chains, 5);
        QVERIFY(!FieldMarkedInvalid(form_->McmcChainsEdit()));
        EndEdit(form_->McmcChainsEdit());
        QCoreApplication::processEvents();

        // A blank temperature bound is the chart's axis; a typed one is kept.
        QVERIFY(std::isnan(Doc().Mcmc().tempLow));
        Type(form_->McmcTempLowEdit(), QStringLiteral("30"));
        EndEdit(form_->McmcTempLowEdit());
        QCOMPARE(Doc().Mcmc().tempLow, 30.0);
        QCoreApplication::processEvents();
        // A negative error is refused and the stored 0 stays. The 0.05 that follows is accepted in
        // the same edit, so one undo returns to 0.
        Type(form_->McmcModelErrorEdit(), QStringLiteral("-0.1"));
        QCOMPARE(Doc().Mcmc().modelError, 0.0);
        QVERIFY(FieldMarkedInvalid(form_->McmcModelErrorEdit()));
        Type(form_->McmcModelErrorEdit(), QStringLiteral("0.05"));
        EndEdit(form_->McmcModelErrorEdit());
        QCOMPARE(Doc().Mcmc().modelError, 0.05);
        QCoreApplication::processEvents();

        // Undo walks back through the settings, and the fields follow.
        TDocumentUndo* undo = doc_->UndoHistory();
        undo->Undo();
        QCOMPARE(Doc().Mcmc().modelError, 0.0);
        undo->Undo();
        QVERIFY(std::isnan(Doc().Mcmc().tempLow));
        // The undo changes the document; the controls are brought up to date before their texts
        // are read.
        form_->UpdateControls();
        QVERIFY(form_->McmcTempLowEdit()->text().isEmpty());
        undo->Undo();
        QCOMPARE(Doc().Mcmc().chains, 3);
        form_->UpdateControls();
        QCOMPARE(form_->McmcChainsEdit()->text(), QStringLiteral("3"));
        undo->Undo();
        // Compared with a default-constructed settings object, so the test holds if the default
        // number of chains changes.
        QCOMPARE(Doc().Mcmc().chains, kavra::McmcSettings{}.chains);
        undo->Undo();
        QVERIFY(!Doc().UsesMcmc());
        form_->UpdateControls();
        QCOMPARE(form_->MethodComboBox()->currentIndex(), TInverseModelForm::kMonteCarloMethod);
        QVERIFY(form_->MonteCarloSettings()->isVisibleTo(form_));
        undo->Redo();
        QVERIFY(Doc().UsesMcmc());
    }

    // Settings that cannot run are explained at Start, and nothing starts.
    void settingsThatCannotRunAreExplainedAtStart() {
        SetUpShortRun();
        // 5 is a valid entry by itself and is stored, but it exceeds the maximum of 3 from the
        // short set-up. The conflict lies between two fields and shows up at Start.
        Type(form_->McmcMinNodesEdit(), QStringLiteral("5"));
        EndEdit(form_->McmcMinNodesEdit());
        QCOMPARE(Doc().Mcmc().minNodes, 5);
        prompts_.messages.clear();
        form_->StartButton()->click();
        QVERIFY(!form_->IsRunning());
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY2(prompts_.messages[0].text.contains(QStringLiteral("node"), Qt::CaseInsensitive),
                 qPrintable(prompts_.messages[0].text));
        QVERIFY(!Doc().McmcResult());
        // A run disables the document's window, so a refused start must leave it enabled.
        QVERIFY(doc_->parentWidget()->isEnabled());
    }

    // A short run ends with the posterior density under the boxes, named in the legend, and the
    // diagnostics window filled.
    void aShortRunShowsThePosteriorAndItsDiagnostics() {
        SetUpShortRun();
        form_->StartButton()->click();
        QVERIFY(form_->IsRunning());
        // While a run is going the same button pauses it, which is why its text changes.
        QCOMPARE(form_->StartButton()->text(), QStringLiteral("Pause"));
        QVERIFY(!doc_->parentWidget()->isEnabled());
        WaitForTheEnd();
        QVERIFY(doc_->parentWidget()->isEnabled());

        const kavra::McmcRunResult* r = Doc().McmcResult();
        QVERIFY(r);
        // Status 1 belongs to a run that reached its end; a terminated one has 2, as the pause
        // test checks.
        QCOMPARE(r->status, 1);
        QCOMPARE(r->posterior.recorded, std::int64_t{2 * 400 / 10});
        QVERIFY2(form_->StatusLabel()->text().startsWith(QLatin1String("Bayesian inversion done.   Recorded: 80")),
                 qPrintable(form_->StatusLabel()->text()));
        // The test has not touched the display box: the end of the run switched it to the density.
        QCOMPARE(form_->DisplayModeComboBox()->currentText(), QStringLiteral("Posterior density"));

        THistoryChart* chart = doc_->Chart();
        const QStringList legend = Legend();
        QVERIFY(chart->ShowsPosterior());
        QCOMPARE(chart->PosteriorMap()->data()->keySize(), static_cast<int>(r->posterior.times.size()));
        double counted = 0.0;
        for (int i = 0; i < chart->PosteriorMap()->data()->keySize(); ++i)
            for (int j = 0; j < chart->PosteriorMap()->data()->valueSize(); ++j) {
                const double c = chart->PosteriorMap()->data()->cell(i, j);
                // Cells without a path hold NaN, and adding one would turn the whole sum into NaN.
                if (std::isfinite(c)) counted += c;
            }
        // Every recorded path crosses every time bin it reaches once.
        QVERIFY(counted >= 80.0);
        QVERIFY(chart->PosteriorScale()->visible());
        QVERIFY(legend.contains(QStringLiteral("Posterior density (80 paths)")));
        for (const char* name : {"Median", "95 % credible band", "Expected path"})
            QVERIFY2(legend.contains(QString::fromLatin1(name)), name);
        QVERIFY(std::any_of(legend.begin(), legend.end(),
                            [](const QString& t) { return t.startsWith(QLatin1String("Maximum posterior path")); }));

        // click toggles the box and sends its signals as a mouse click would, so the scale type
        // follows from the window's own handling.
        form_->LogCountsCheckBox()->click();
        chart->replot();
        QCOMPARE(chart->PosteriorScale()->dataScaleType(), QCPAxis::stLogarithmic);

        // Another display hides the density and its scale.
        form_->DisplayModeComboBox()->setCurrentIndex(0);
        // As with the method box, setting the index alone does not count as the user's choice.
        emit form_->DisplayModeComboBox()->activated(0);
        chart->replot();
        QVERIFY(!chart->PosteriorMap()->visible());
        QVERIFY(!chart->PosteriorScale()->visible());

        QVERIFY(form_->DiagnosticsButton()->isEnabled());
        form_->DiagnosticsButton()->click();
        TMcmcDiagnosticsForm* diag = form_->Diagnostics();
        QVERIFY(diag && diag->isVisible());
        QCOMPARE(diag->parent(), form_);
        // One trace per chain, with 400 / 10 = 40 points. Recording the burn-in as well would give
        // 600 / 10 = 60.
        QCOMPARE(diag->TraceChart()->graphCount(), 2);
        QCOMPARE(diag->TraceChart()->graph(0)->dataCount(), 40);
        QVERIFY(diag->ConvergenceTable()->rowCount() >= 2);
        QCOMPARE(diag->ConvergenceTable()->rowCount(), static_cast<int>(r->posterior.rhat.size()));
        for (int row = 0; row < diag->ConvergenceTable()->rowCount(); ++row) {
            const double rhat = r->posterior.rhat[static_cast<std::size_t>(row)].value;
            // The warning colour must agree with the value in both directions: a value equal to
            // the threshold is marked, while one that is not finite stays unmarked.
            const bool warned =
                diag->ConvergenceTable()->item(row, 1)->background().color() == TMcmcDiagnosticsForm::WarningColour();
            QCOMPARE(warned, std::isfinite(rhat) && rhat >= TMcmcDiagnosticsForm::kRhatWarning);
        }
        QCOMPARE(diag->AcceptanceTable()->rowCount(), 4);
        // The single Ro model supplies the one datum, and its measured 0.6 from init is shown with
        // three decimals.
        QCOMPARE(diag->PredictiveTable()->rowCount(), 1);
        QCOMPARE(diag->PredictiveTable()->item(0, 2)->text(), QStringLiteral("0.600"));
    }

    // The colour map grows while the chains run, named as the paths so far; at the end the map is
    // the posterior's density.
    void theMapGrowsDuringTheRunAndEndsAsThePosterior() {
        // Two million steps keep the chains busy long enough to be watched; the test ends the run
        // itself.
        SetUpShortRun("2000000");
        THistoryChart* chart = doc_->Chart();
        // Returns 0 while the map is hidden, so "nothing drawn yet" and "no counts yet" look the
        // same to the polling below.
        auto mapTotal = [chart] {
            chart->replot();
            double total = 0.0;
            if (!chart->PosteriorMap()->visible()) return total;
            QCPColorMapData* d = chart->PosteriorMap()->data();
            for (int i = 0; i < d->keySize(); ++i)
                for (int j = 0; j < d->valueSize(); ++j)
                    if (std::isfinite(d->cell(i, j))) total += d->cell(i, j);
            return total;
        };
        // Takes the number out of the legend's live entry, or gives -1 if there is none, which
        // cannot pass for growth.
        auto pathsSoFar = [this] {
            static const QRegularExpression re(QStringLiteral("^Posterior density \\((\\d+) paths so far\\)$"));
            for (const QString& t : Legend())
                if (const QRegularExpressionMatch m = re.match(t); m.hasMatch()) return m.captured(1).toLongLong();
            return qlonglong{-1};
        };
        form_->StartButton()->click();
        QVERIFY(form_->IsRunning());
        // The live map and the finished posterior are separate states of the chart: here neither a
        // posterior nor a result exists yet, and at the end the live state must be gone.
        QVERIFY(!chart->ShowsPosterior());
        QTRY_VERIFY_WITH_TIMEOUT(mapTotal() > 0.0, 30000);
        QVERIFY(form_->IsRunning());
        QVERIFY(chart->ShowsLiveDensity());
        QVERIFY(chart->PosteriorScale()->visible());
        const double first = mapTotal();
        const qlonglong firstPaths = pathsSoFar();
        QVERIFY2(firstPaths > 0, qPrintable(Legend().join(QLatin1Char('|'))));
        // Every recorded path crosses each time bin once at most.
        QVERIFY(first <= static_cast<double>(firstPaths) * chart->PosteriorMap()->data()->keySize());
        // Both numbers have to rise, which shows that the map and its legend entry move on
        // together.
        QTRY_VERIFY_WITH_TIMEOUT(mapTotal() > first && pathsSoFar() > firstPaths, 30000);
        QVERIFY(form_->IsRunning());
        // The curves come with the posterior at the end.
        const QStringList during = Legend();
        QVERIFY(!during.contains(QStringLiteral("Median")));

        form_->TerminateButton()->click();
        WaitForTheEnd();
        QCoreApplication::processEvents();
        const kavra::McmcRunResult* r = Doc().McmcResult();
        QVERIFY(r);
        // Terminating must not lose paths already announced in the legend; more may have been
        // recorded since.
        QVERIFY(r->posterior.recorded >= firstPaths);
        chart->replot();
        QVERIFY(chart->ShowsPosterior());
        QVERIFY(!chart->ShowsLiveDensity());
        QVERIFY(Legend().contains(QStringLiteral("Posterior density (%1 paths)").arg(r->posterior.recorded)));
        QCPColorMapData* d = chart->PosteriorMap()->data();
        QCOMPARE(d->keySize(), static_cast<int>(r->posterior.times.size()));
        QCOMPARE(d->valueSize(), static_cast<int>(r->posterior.temperatures.size()));
        for (int i = 0; i < d->keySize(); ++i)
            for (int j = 0; j < d->valueSize(); ++j) {
                // The density is indexed by time and then temperature, like the map's key and
                // value. A count of 0 must appear as NaN, not as 0, so an empty cell differs from
                // a counted one.
                const std::int64_t c = r->posterior.density[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                const double shown = d->cell(i, j);
                if (c > 0)
                    QCOMPARE(shown, static_cast<double>(c));
                else
                    QVERIFY(std::isnan(shown));
            }
    }

    // "Lengths": each AFT population's predicted mean length, its 95 % interval shaded and its
    // median drawn, over the population's measured length histogram.
    void theDiagnosticsDrawEachPredictedMeanLengthOverItsLengths() {
        // The sample replaces the Ro document as doc_, and the run below works on it. cleanup goes
        // through the main form's list and so reaches both documents.
        doc_ = main_->OpenDocument(QStringLiteral(KAVRA_SOURCE_DIR "/examples/apatite-sample.kvr"));
        QVERIFY(doc_);
        QCoreApplication::processEvents();
        RunShort();
        form_->DiagnosticsButton()->click();
        TMcmcDiagnosticsForm* diag = form_->Diagnostics();
        QVERIFY(diag && diag->isVisible());
        // This reference and the pointers collected below lead into the document's result, so they
        // are used up before Clear removes it.
        const kavra::McmcPosterior& p = Doc().McmcResult()->posterior;
        std::vector<const kavra::McmcPredictive*> lengths;
        for (const kavra::McmcPredictive& d : p.predictive)
            if (d.datum.quantity == "meanLength") lengths.push_back(&d);
        QCOMPARE(lengths.size(), std::size_t{2});  // two Dpar populations
        QCOMPARE(diag->LengthCharts().size(), lengths.size());
        // Casting to a reference throws if the first model is not of this type, which ends the
        // test instead of going on with a null pointer.
        const auto& aft = dynamic_cast<const kavra::zorvAFTThermalModel&>(Doc().Model(0));
        for (std::size_t k = 0; k < lengths.size(); ++k) {
            const kavra::McmcPredictive& d = *lengths[k];
            // Charts come in the order of the mean-length predictions, so index k pairs the two.
            QCustomPlot* chart = diag->LengthCharts()[k];
            const std::vector<double>& histogram = aft.Data().Population(d.datum.population).histogram;
            auto* bars = qobject_cast<QCPBars*>(chart->plottable(0));
            QVERIFY(bars);
            QCOMPARE(bars->data()->size(), static_cast<int>(histogram.size()));
            // Bars are drawn in per cent of the stored values: 0.12 in the histogram must give a
            // bar of 12.
            for (int i = 0; i < bars->data()->size(); ++i)
                QCOMPARE(bars->data()->at(i)->value, 100.0 * histogram[static_cast<std::size_t>(i)]);
            // The isfinite test comes first because a missing quantile would be NaN; the rest
            // demands that the quantiles are in order.
            QVERIFY(std::isfinite(d.q025) && d.q025 <= d.q50 && d.q50 <= d.q975);
            QCPItemRect* span = nullptr;
            std::vector<double> lines;
            for (int i = 0; i < chart->itemCount(); ++i) {
                if (auto* r = qobject_cast<QCPItemRect*>(chart->item(i))) span = r;
                // Vertical lines are gathered in the order in which the chart holds them.
                if (auto* l = qobject_cast<QCPItemStraightLine*>(chart->item(i))) lines.push_back(l->point1->key());
            }
            QVERIFY(span);
            QCOMPARE(span->topLeft->key(), d.q025);
            QCOMPARE(span->bottomRight->key(), d.q975);
            // Whole lists are compared, so the median must come before the measured mean, and a
            // third line would fail.
            QCOMPARE(lines, (std::vector<double>{d.q50, d.datum.measured}));
            QCOMPARE(d.datum.measured, aft.Data().Population(d.datum.population).meanLength);
        }
        // Results cleared: the charts go with them.
        prompts_.answers = {QMessageBox::Yes};
        form_->ClearButton()->click();
        QVERIFY(!Doc().McmcResult());
        form_->UpdateControls();
        // Polled, because the diagnostics window may follow the cleared result only after further
        // events.
        QTRY_VERIFY(diag->LengthCharts().empty());
    }

    // Pause holds the chains; Terminate ends a paused run and keeps what was recorded.
    void pauseHoldsTheChainsAndTerminateKeepsTheRecord() {
        SetUpShortRun("2000000");
        form_->StartButton()->click();
        // A speed in the status text shows that the chains are reporting before the test tries to
        // pause them.
        QTRY_VERIFY_WITH_TIMEOUT(form_->MCStatusLabel()->text().contains(QStringLiteral("steps/s")), 20000);
        // Past the burn-in, so that something is recorded.
        QTRY_VERIFY_WITH_TIMEOUT(
            form_->MCProgressBar()->value() >= 1 || form_->MCStatusLabel()->text().contains(QStringLiteral("R-hat")),
            30000);
        form_->StartButton()->click();
        QVERIFY(form_->IsPaused());
        QCOMPARE(form_->StartButton()->text(), QStringLiteral("Resume"));
        // The first wait lets a report already on its way arrive; the text is then noted, and it
        // must be unchanged 400 ms later.
        QTest::qWait(400);
        const QString held = form_->MCStatusLabel()->text();
        QTest::qWait(400);
        QCOMPARE(form_->MCStatusLabel()->text(), held);
        // A paused run still counts as running, so Terminate applies to it and WaitForTheEnd has
        // something to wait for.
        QVERIFY(form_->IsRunning());
        form_->TerminateButton()->click();
        WaitForTheEnd();
        const kavra::McmcRunResult* r = Doc().McmcResult();
        QVERIFY(r);
        QCOMPARE(r->status, 2);
        QVERIFY(r->posterior.recorded > 0);
        QVERIFY(
            form_->StatusLabel()->text().startsWith(QLatin1String("Bayesian inversion terminated before completion.")));
    }

    // Results of other data are marked out of date; Start asks before replacing them; Clear asks,
    // and Undo brings them back.
    void resultsGoOutOfDateAndClearIsUndone() {
        RunShort();
        // The address is kept, not a copy: the checks below want the very same result object after
        // a refused Start and after Undo.
        const kavra::McmcRunResult* r = Doc().McmcResult();
        for (const QString& t : Legend()) QVERIFY(!t.contains(QStringLiteral("out of date")));
        auto& ro = dynamic_cast<kavra::zorvRoThermalModel&>(Doc().Model(0));
        // The model is changed directly, behind the document's back, so SetModified is what tells
        // the document about it.
        ro.SetMeasuredRo(0.9);
        Doc().SetModified(true);
        QCoreApplication::processEvents();
        QVERIFY(Doc().RunResultsOutOfDate());
        form_->UpdateControls();
        QVERIFY2(form_->StatusLabel()->text().contains(QStringLiteral("Out of date")),
                 qPrintable(form_->StatusLabel()->text()));
        QVERIFY(Legend().contains(QStringLiteral("Posterior density (80 paths, out of date)")));
        // Going back to 0.6 clears the state without another notice: the results are judged
        // against the present data and not by a mark set once.
        ro.SetMeasuredRo(0.6);
        QVERIFY(!Doc().RunResultsOutOfDate());

        prompts_.messages.clear();
        // Answering No must leave both the run unstarted and the old result in place.
        prompts_.answers = {QMessageBox::No};
        form_->StartButton()->click();
        QVERIFY(!form_->IsRunning());
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("a Bayesian run of 2 chains, 80 recorded paths")));
        QCOMPARE(Doc().McmcResult(), r);

        prompts_.messages.clear();
        prompts_.answers = {QMessageBox::Yes};
        form_->ClearButton()->click();
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(!Doc().McmcResult());
        QCOMPARE(form_->StatusLabel()->text(), QStringLiteral("Use mouse to create or modify constraints."));
        QVERIFY(!doc_->Chart()->ShowsPosterior());
        QCOMPARE(doc_->UndoHistory()->UndoText(), QStringLiteral("Clear Run Results"));
        doc_->UndoHistory()->Undo();
        QCOMPARE(Doc().McmcResult(), r);
        QVERIFY(Legend().contains(QStringLiteral("Posterior density (80 paths)")));
        form_->UpdateControls();
        QVERIFY(form_->StatusLabel()->text().startsWith(QLatin1String("Bayesian inversion done.")));
        doc_->UndoHistory()->Redo();
        QVERIFY(!Doc().McmcResult());
    }

    // The method, its settings and the run's result are saved with the document and come back
    // with it, shown as they were.
    void theMethodSettingsAndResultSurviveSaveAndReopen() {
        SetUpShortRun();
        // 0.05 differs from the default 0, so a setting lost in the file would be noticed.
        Type(form_->McmcModelErrorEdit(), QStringLiteral("0.05"));
        EndEdit(form_->McmcModelErrorEdit());
        form_->StartButton()->click();
        WaitForTheEnd();
        QVERIFY(Doc().McmcResult());
        // These are copies, since the document and its result go away when its window is closed
        // below.
        const kavra::McmcSettings settings = Doc().Mcmc();
        const kavra::McmcPosterior posterior = Doc().McmcResult()->posterior;
        const std::uint64_t seed = Doc().McmcResult()->seed;

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bayes.kvr"));
        prompts_.nextFile = file;
        QVERIFY(doc_->SaveDocument(TSampleChildForm::SaveMode::Save));
        QVERIFY(!doc_->IsModified());
        doc_->parentWidget()->close();
        // Closing may finish later through the event loop, so the list is polled until it is
        // empty.
        QTRY_COMPARE(main_->Documents().size(), 0);

        prompts_.messages.clear();
        doc_ = main_->OpenDocument(file);
        QVERIFY(doc_);
        // Opening the file must raise no message; comparing the joined texts with an empty string
        // prints them if it does.
        QCOMPARE(prompts_.MessageTexts().join(QStringLiteral("|")), QString());
        QVERIFY(Doc().UsesMcmc());
        QVERIFY(kavra::SameMcmcSettings(Doc().Mcmc(), settings));
        const kavra::McmcRunResult* r = Doc().McmcResult();
        QVERIFY(r);
        QCOMPARE(r->seed, seed);
        QCOMPARE(r->posterior.recorded, posterior.recorded);
        QVERIFY(r->posterior.density == posterior.density);
        QVERIFY(r->posterior.mapPath == posterior.mapPath);
        QVERIFY(!Doc().RunResultsOutOfDate());

        // The inverse window outlives the closed document and has to follow the new one before it
        // is refreshed. The cast gives both sides the same pointer type, which the comparison
        // needs.
        QTRY_COMPARE(main_->ActiveInverseDocument(), static_cast<TInverseDocument*>(doc_));
        form_->Refresh();
        QCOMPARE(form_->MethodComboBox()->currentIndex(), TInverseModelForm::kMcmcMethod);
        QVERIFY(form_->McmcSettingsPanel()->isVisibleTo(form_));
        QCOMPARE(form_->McmcChainsEdit()->text(), QStringLiteral("2"));
        QCOMPARE(form_->McmcModelErrorEdit()->text(), QStringLiteral("0.05"));
        QCOMPARE(form_->DisplayModeComboBox()->currentText(), QStringLiteral("Posterior density"));
        QVERIFY(form_->StatusLabel()->text().startsWith(QLatin1String("Bayesian inversion done.   Recorded: 80")));
        QVERIFY(Legend().contains(QStringLiteral("Posterior density (80 paths)")));
        QVERIFY(doc_->Chart()->PosteriorMap()->visible());
    }

    // Save Chart As and Export Results cover the run: the chart with its density, and the
    // tables the console writes.
    void theChartAndTheTablesAreWritten() {
        RunShort();
        QTemporaryDir out;
        // The File menu opens: its commands follow the active document.
        emit main_->menuBar()->findChild<QMenu*>(QStringLiteral("File1"))->aboutToShow();
        // File name and text are laid ready before the trigger, as the action takes them from the
        // script while it runs.
        prompts_.nextFile = out.filePath(QStringLiteral("posterior.png"));
        prompts_.texts = {QStringLiteral("96")};
        main_->findChild<QAction*>(QStringLiteral("SaveChartAsAction"))->trigger();
        QVERIFY2(prompts_.messages.empty(), qPrintable(prompts_.MessageTexts().join(QLatin1Char('\n'))));
        // value(0) gives an empty string if no file dialog was raised, so the comparison fails
        // cleanly instead of reading past the list.
        QCOMPARE(prompts_.fileTitles.value(0), QStringLiteral("Save Chart As"));
        const QImage image(prompts_.nextFile);
        QVERIFY(!image.isNull());
        // The density's warm colours are in the picture.
        int warm = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 for an opaque pixel with strong red, little blue and medium green. An
                // orange of 255, 128, 0 counts; white fails on blue and pure red on green, so
                // neither background nor plain red lines can pass for the density.
                warm += c.alpha() > 200 && c.red() > 200 && c.blue() < 120 && c.green() > 40 && c.green() < 200;
            }
        QVERIFY2(warm > 20, qPrintable(QString::number(warm)));

        prompts_.nextFile = out.filePath(QStringLiteral("tables"));
        // The export is given a folder here, and it is made beforehand.
        QDir().mkpath(prompts_.nextFile);
        main_->findChild<QAction*>(QStringLiteral("ExportResultsAction"))->trigger();
        const QDir tables(prompts_.nextFile);
        for (const char* name : {"mcmc-density.csv", "mcmc-quantiles.csv", "mcmc-paths.csv", "mcmc-traces.csv",
                                 "mcmc-predictive.csv", "path.csv"})
            QVERIFY2(tables.exists(QString::fromLatin1(name)), name);
        QFile traces(tables.filePath(QStringLiteral("mcmc-traces.csv")));
        QVERIFY(traces.open(QIODevice::ReadOnly));
        // Splitting at the line breaks leaves an empty piece after the last one, hence 82 pieces
        // for a header and 80 records. The file is read without text conversion, so a stray
        // carriage return would fail the header check.
        const QList<QByteArray> lines = traces.readAll().split('\n');
        QCOMPARE(lines.front(), QByteArray("chain,record,logLikelihood,k"));
        QCOMPARE(lines.size(), 1 + 80 + 1);  // header, records, the final line break
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(McmcFormTest)
#include "test_mcmcform.moc"
