// Constraint mode on the t-T chart: boxes drawn, reshaped and deleted with the mouse, the drag
// limits that keep them in time order, the segment-parameter dialog, test paths, and run results
// drawn from a run's paths.

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/McRunEngine.h"
#include "inverse/ui/Segmentparamdialog.h"
#include "tests/gui/ChartTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/NumberEntry.h"

using kavra::zorvConstraint;

class ConstraintChartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    THistoryChart* chart_ = nullptr;
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scope_;

    kavra::zorvInverseModeler& Modeler() { return form_->Document().Modeler(); }
    QPoint At(double time, double temperature) const { return ChartPoint(*chart_, time, temperature); }
    void Drag(QPoint from, const std::vector<QPoint>& through) { DragOnChart(chart_, from, through); }
    void OpenPopup(QPoint at) {
        RequestChartPopup(chart_, at);
        chart_->InversePopup()->hide();
    }
    // Values within a pixel or two of what was aimed at.
    static bool Near(double value, double expected, double tolerance) {
        return std::abs(value - expected) <= tolerance;
    }
    void VerifyBox(const zorvConstraint& c, double timeMin, double timeMax, double tempMin, double tempMax) {
        QVERIFY2(Near(c.timeMin, timeMin, 0.6) && Near(c.timeMax, timeMax, 0.6),
                 qPrintable(QStringLiteral("time %1..%2").arg(c.timeMin).arg(c.timeMax)));
        QVERIFY2(Near(c.tempMin, tempMin, 1.0) && Near(c.tempMax, tempMax, 1.0),
                 qPrintable(QStringLiteral("temp %1..%2").arg(c.tempMin).arg(c.tempMax)));
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void init() {
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        form_ = std::make_unique<TSampleChildForm>();
        form_->resize(900, 700);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->AddModel(std::make_unique<TestModel>());
        form_->PageControl()->setCurrentIndex(0);
        chart_ = form_->Chart();
        form_->SetInverseMode(true);
        chart_->replot();
        form_->Document().SetModified(false);
    }

    void cleanup() {
        form_->Document().SetModified(false);
        form_.reset();
        scope_.reset();
    }

    void dragsDrawNormalisedBoxesAndNothingWhereTwoOverlap() {
        // Dragged towards the present and hotter: the box is normalised whatever the direction.
        Drag(At(80, 100), {At(70, 115), At(60, 130)});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{2});
        VerifyBox(Modeler().Constraint(1), 60, 80, 100, 130);
        QVERIFY(form_->IsModified());
        QCOMPARE(chart_->DragIndex(), -1);

        // A second box started inside the first's time span cannot reach younger than the
        // first's old side; then a click where both cover the time.
        Drag(At(75, 20), {At(50, 40)});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{3});
        const zorvConstraint& second = Modeler().Constraint(2);
        QVERIFY2(Near(second.timeMin, 75, 0.6) && second.timeMax > 80.0 && second.timeMax < 80.6,
                 qPrintable(QStringLiteral("%1..%2").arg(second.timeMin).arg(second.timeMax)));
        Drag(At(77, 170), {At(65, 180)});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{3});

        // Press and release without moving: a point box at the click.
        const QPoint p = At(30, 150);
        Drag(p, {});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{4});
        const zorvConstraint& point = Modeler().Constraint(1);  // ordered by mid-time
        QCOMPARE(point.timeMin, point.timeMax);
        QCOMPARE(point.timeMin, chart_->xAxis->pixelToCoord(p.x()));
        QCOMPARE(point.tempMin, chart_->yAxis->pixelToCoord(p.y()));
    }

    void aCornerFollowsTheMouseAndTheBoxFlipsPastItsAnchor() {
        Drag(At(80, 100), {At(60, 130)});
        const zorvConstraint before = Modeler().Constraint(1);
        // Grab the old, cool corner and pull it past the opposite one.
        const QPoint corner = At(before.timeMax, before.tempMin);
        Drag(corner, {At(55, 140), At(50, 150)});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{2});
        VerifyBox(Modeler().Constraint(1), 50, before.timeMin, before.tempMax, 150);
        QVERIFY(Modeler().Constraint(1).timeMin <= Modeler().Constraint(1).timeMax);
        QVERIFY(Modeler().Constraint(1).tempMin <= Modeler().Constraint(1).tempMax);
    }

    void dragLimitsKeepBoxesInTimeOrder() {
        Drag(At(40, 60), {At(30, 80)});
        Drag(At(90, 100), {At(80, 120)});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{3});
        // The younger box may reach into the older one's span, but not past its old side.
        const zorvConstraint young = Modeler().Constraint(1);
        const zorvConstraint old = Modeler().Constraint(2);
        Drag(At(young.timeMax, young.tempMin), {At(85, 60), At(95, 60)});
        const double reached = Modeler().Constraint(1).timeMax;
        QVERIFY2(reached > old.timeMin && reached < old.timeMax, qPrintable(QString::number(reached)));
        // The present-day box moves in temperature only.
        const zorvConstraint present = Modeler().Constraint(0);
        QTest::mousePress(chart_, Qt::LeftButton, {}, At(0, present.tempMin));
        QCOMPARE(chart_->DragIndex(), 0);
        QCOMPARE(chart_->DragTimeMin(), 0.0);
        QCOMPARE(chart_->DragTimeMax(), 0.0);
        QTest::mouseRelease(chart_, Qt::LeftButton, {}, At(0, present.tempMin));
    }

    void thePopupDeletesAnyBoxButThePresentDayOne() {
        Drag(At(80, 100), {At(60, 130)});
        OpenPopup(At(0, 20));  // the present-day box's centre
        QVERIFY(!chart_->DeleteConstraintAction()->isEnabled());
        QVERIFY(!chart_->EditSegmentAction()->isEnabled());
        OpenPopup(At(70, 115));
        QVERIFY(chart_->DeleteConstraintAction()->isEnabled());
        form_->Document().SetModified(false);
        chart_->DeleteConstraintAction()->trigger();
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{1});
        QVERIFY(form_->IsModified());
        // The click after a popup was opened only closes it.
        OpenPopup(At(70, 115));
        Drag(At(50, 50), {At(40, 60)});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{1});
    }

    void theSegmentDialogEditsTheSegmentUnderTheLabel() {
        Drag(At(80, 100), {At(60, 130)});
        const auto label = Modeler().SegmentLabelPoint(1);
        prompts_.onDialog = [](QDialog& d) {
            auto& dialog = dynamic_cast<TSegmentParamDialog&>(d);
            dialog.SegDivsComboBox()->setCurrentIndex(3);
            dialog.RandomizerComboBox()->setCurrentIndex(2);
            dialog.MaxRateCheckBox()->setChecked(true);
            dialog.MaxRateText()->setText(QStringLiteral("10"));
            return int(QDialog::Accepted);
        };
        // A single click on the label does nothing; a double click opens the dialog.
        const QPoint at = At(label.time, label.temperature);
        QTest::mouseClick(chart_, Qt::LeftButton, {}, at);
        QVERIFY(prompts_.dialogs.isEmpty());
        QTest::mouseDClick(chart_, Qt::LeftButton, {}, at);
        QCOMPARE(prompts_.dialogs, QStringList{"Parameters for this segment"});
        QCOMPARE(kavra::SegmentLabel(Modeler().Constraint(1).segment), std::string("3G/10"));
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{2});

        // The popup's command; a rate that is not a number keeps the segment as it was.
        prompts_.onDialog = [](QDialog& d) {
            dynamic_cast<TSegmentParamDialog&>(d).MaxRateText()->setText(QStringLiteral("fast"));
            return int(QDialog::Accepted);
        };
        OpenPopup(at);
        QVERIFY(chart_->EditSegmentAction()->isEnabled());
        chart_->EditSegmentAction()->trigger();
        QCOMPARE(kavra::SegmentLabel(Modeler().Constraint(1).segment), std::string("3G/10"));
    }

    void theSegmentDialogStaysOpenOnABadRate() {
        TSegmentParamDialog dialog;
        kavra::SegmentParams p;
        p.segmentType = kavra::SegmentParams::kMonotonicConsistent;
        p.halvings = 2;
        p.maxRate = 12.5;
        dialog.SetParams(p);
        QCOMPARE(dialog.MaxRateText()->text(), QStringLiteral("12.5"));
        QCOMPARE(dialog.GetParams()->halvings, 2);
        dialog.MaxRateText()->setText(QStringLiteral("1e"));
        dialog.show();
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts_.MessageTexts(), QStringList{"'1e' was not accepted as the maximum dT/dt: not a number."});
        QVERIFY(!dialog.GetParams());
        QVERIFY(FieldMarkedInvalid(dialog.MaxRateText()));
    }

    // OK stores the rate as it was unless the user typed one; a typed rate must be positive, finite
    // and free of digit grouping.
    void theSegmentDialogStoresOnlyAnEditedRate_data() {
        QTest::addColumn<QString>("typed");  // empty: the field is left alone
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("reason");
        QTest::newRow("untouched keeps every digit") << "" << true << 12.3456789 << "";
        QTest::newRow("typed") << "7.5" << true << 7.5 << "";
        QTest::newRow("zero") << "0" << false << 0.0 << "must be positive";
        QTest::newRow("negative") << "-3" << false << 0.0 << "must be positive";
        QTest::newRow("grouped") << "0,625" << false << 0.0 << "digit-group separators are not allowed";
        QTest::newRow("not finite") << "nan" << false << 0.0 << "not a number";
    }

    void theSegmentDialogStoresOnlyAnEditedRate() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(double, rate);
        QFETCH(QString, reason);
        TSegmentParamDialog dialog;
        kavra::SegmentParams p;
        p.segmentType = kavra::SegmentParams::kMonotonic;
        p.imposeMaxRate = 1;
        p.maxRate = 12.3456789;
        dialog.SetParams(p);
        dialog.show();
        if (!typed.isEmpty()) {
            dialog.MaxRateText()->selectAll();
            QTest::keyClicks(dialog.MaxRateText(), typed);
        }
        dialog.accept();
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(FieldMarkedInvalid(dialog.MaxRateText()), !accepted);
        const auto got = dialog.GetParams();
        QCOMPARE(got.has_value(), accepted);
        if (accepted) {
            QCOMPARE(got->maxRate, rate);
        } else {
            QVERIFY(dialog.MaxRateText()->toolTip().contains(reason, Qt::CaseInsensitive));
            QCOMPARE(prompts_.messages.size(), std::size_t{1});
        }
    }

    void testPathsRunThroughTheBoxesOrSayWhyNot() {
        Drag(At(80, 100), {At(60, 130)});
        form_->TestPath();
        const kavra::TTPath& path = chart_->InvPath();
        QVERIFY(path.size() >= 2);
        QVERIFY(chart_->InvPathVisible());
        QCOMPARE(path.front().time, 0.0);
        QVERIFY(path.back().time >= 60.0 - 0.6 && path.back().time <= 80.0 + 0.6);

        // A rate limit that no path can keep.
        kavra::SegmentParams slow = Modeler().Constraint(1).segment;
        slow.imposeMaxRate = 1;
        slow.maxRate = 1e-6;
        Modeler().SetSelectedSegment(1);
        Modeler().SetSelectedSegmentParams(slow);
        form_->TestPath();
        QCOMPARE(prompts_.MessageTexts(),
                 QStringList{"Your constraints make it impossible to generate a random path."});
        QVERIFY(chart_->InvPath().empty());
    }

    void runPathsAreDrawnFromTheRunThenFromTheModeler() {
        Drag(At(80, 100), {At(60, 130)});
        form_->BeginRun(false);
        QVERIFY(form_->IsRunning());
        kavra::McPathResult good;
        good.pathClass = kavra::PathClass::Good;
        good.path = {{0, 20}, {70, 110}};
        kavra::McPathResult acceptable = good;
        acceptable.pathClass = kavra::PathClass::Acceptable;
        kavra::McPathResult discarded = good;
        discarded.pathClass = kavra::PathClass::Discarded;
        for (const auto* r : {&good, &acceptable, &acceptable, &discarded}) form_->DrawNewPath(*r);
        QCOMPARE(chart_->RunGoodCount(), std::size_t{1});
        QCOMPARE(chart_->RunAcceptableCount(), std::size_t{2});
        chart_->replot();  // every display mode draws without trouble
        for (int mode : {1, 2, 0}) {
            form_->SetDisplayMode(mode);
            chart_->replot();
        }
        form_->EndRun(kavra::kStatusTerminated);
        QVERIFY(!form_->IsRunning());
        QCOMPARE(chart_->RunGoodCount(), std::size_t{0});
        QCOMPARE(Modeler().Status(), kavra::kStatusTerminated);
        form_->ClearRunResults();
        QCOMPARE(Modeler().Status(), kavra::kStatusNoResults);
    }

    // Watching a run: each arriving path is drawn once, onto what is already there, whatever else
    // makes the chart repaint; the whole picture is drawn again only when the view changes.
    void arrivingRunPathsAreDrawnOnceEach() {
        Drag(At(80, 100), {At(60, 130)});
        form_->BeginRun(true);
        kavra::McPathResult r;
        for (int i = 0; i < 60; ++i) {
            r.pathClass = i % 3 == 0 ? kavra::PathClass::Good : kavra::PathClass::Acceptable;
            r.path = {{0, 20}, {30.0 + i * 0.5, 60.0 + i}, {70, 110}};
            form_->DrawNewPath(r);
            QCoreApplication::sendPostedEvents();
            chart_->repaint();
            if (i % 10 == 0) chart_->replot();  // a watched path or the readout replots everything
        }
        QCOMPARE(chart_->CachedRunPathCount(), std::size_t{60});
        QCOMPARE(chart_->RunPathDrawings(), std::size_t{60});
        // The paths are on screen, in the run's colours (translucent, so tints of them).
        const QImage shot = chart_->grab().toImage();
        bool lime = false, fuchsia = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                lime |= c.green() > c.red() + 60 && c.green() > c.blue() + 60;
                fuchsia |= c.red() > c.green() + 60 && c.blue() > c.green() + 60 && std::abs(c.red() - c.blue()) < 30;
            }
        QVERIFY(lime && fuchsia);
        // Another display mode draws them all again, once.
        form_->SetDisplayMode(2);
        chart_->replot();
        chart_->replot();
        QCOMPARE(chart_->RunPathDrawings(), std::size_t{120});
        form_->EndRun(kavra::kStatusTerminated);
    }

    void leavingConstraintModeGivesThePathBack() {
        Drag(At(80, 100), {At(60, 130)});
        form_->SetInverseMode(false);
        QVERIFY(!chart_->InverseMode());
        QVERIFY(!chart_->InvPathVisible());
        // Clicks edit the path again; the boxes stay.
        QTest::mouseClick(chart_, Qt::LeftButton, {}, At(50, 100));
        QCOMPARE(chart_->Path().size(), std::size_t{2});
        QCOMPARE(Modeler().ConstraintCount(), std::size_t{2});
    }
};

QTEST_MAIN(ConstraintChartTest)
#include "test_constraintchart.moc"
