// The (U-Th)/He output frame: the measured-age line in each reporting mode, the model age and GOF
// after a calculation, the profile curve, invalid parameters, and the chart title.

#include <qcustomplot.h>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "he/Zorvhethermalmodel.h"
#include "he/ui/Heoutputframe1.h"

using kavra::zorvHeThermalModel;

// Drives the helium output frame inside a document form and compares its labels and curve with the
// model's own results. Before each test, init builds a form with one default helium model and
// takes the frame from it; cleanup destroys the form, so he_ and frame_ hold good only within one
// test. Measured values are set straight on the model and appear once the frame is asked to show
// them. Model ages and the curve need a calculation, which the tests start by giving the chart a
// path and calling UpdatePathFromChart.
class HeFramesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    zorvHeThermalModel* he_ = nullptr;
    THeOutputFrame1* frame_ = nullptr;

    // The mode is changed on the model rather than through a control, so both parts of the frame
    // are redrawn by hand.
    void Report(std::int32_t which) {
        he_->SetAgeToReport(which);
        frame_->ShowMeasured();
        frame_->ShowModel();
    }

private slots:
    // The expected texts use a decimal point, which the machine's own locale might not.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void init() {
        form_ = std::make_unique<TSampleChildForm>();
        he_ = static_cast<zorvHeThermalModel*>(form_->AddModel(kavra::MakeNewHeModel(kavra::zorvPrefs{})));
        frame_ = dynamic_cast<THeOutputFrame1*>(form_->OutPosFrame(1));
        QVERIFY(frame_);
    }

    void cleanup() { form_.reset(); }

    // A zero age has its own text in each mode: "-inf-" when corrected, "-" when uncorrected.
    void theMeasuredLineFollowsTheAgeToReport_data() {
        QTest::addColumn<double>("age");
        QTest::addColumn<double>("error");
        QTest::addColumn<int>("report");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("none, corrected") << 0.0 << 0.0 << int(kavra::kReportCorrected) << "Age (corr):"
                                         << "-inf-";
        QTest::newRow("none, uncorrected") << 0.0 << 0.0 << int(kavra::kReportUncorrected) << "Age (unc):"
                                           << "-";
        QTest::newRow("100 Ma") << 100.0 << 5.0 << int(kavra::kReportUncorrected) << "Age (unc):"
                                << "100.0 ± 5.0 Ma";
        QTest::newRow("no error") << 100.0 << 0.0 << int(kavra::kReportUncorrected) << "Age (unc):"
                                  << "100.0 ± 0.0 Ma";
        // Below 1 Ma the age gets three decimals, and the error follows the age's precision: 0.050
        // beside 0.500.
        QTest::newRow("young") << 0.5 << 0.05 << int(kavra::kReportUncorrected) << "Age (unc):"
                               << "0.500 ± 0.050 Ma";
    }

    void theMeasuredLineFollowsTheAgeToReport() {
        QFETCH(double, age);
        QFETCH(double, error);
        QFETCH(int, report);
        QFETCH(QString, row);
        QFETCH(QString, text);
        he_->SetMeasuredAge(age);
        he_->SetMeasuredError(error);
        Report(report);
        QCOMPARE(frame_->AgeRowLabel()->text(), row);
        QCOMPARE(frame_->MeasuredAgeLabel()->text(), text);
    }

    // The error is multiplied by the same factor as the age. With a factor of 1.25, for example,
    // 7.0 ± 0.7 would become 8.75 ± 0.875 before formatting.
    void aCorrectedMeasuredAgeScalesItsError() {
        he_->SetMeasuredAge(7.0);
        he_->SetMeasuredError(0.7);
        Report(kavra::kReportCorrected);
        const double c = he_->Calculator().CorrectMeasuredAge(7.0f);
        const double d = c / 7.0;
        QCOMPARE(frame_->MeasuredAgeLabel()->text(), THeOutputFrame1::AgeText(c, c) + QStringLiteral(" ± ") +
                                                         THeOutputFrame1::AgeText(d * 0.7, c) + QStringLiteral(" Ma"));
        QVERIFY(c > 7.0);  // ejection makes the corrected age older
        QCOMPARE(THeOutputFrame1::AgeText(8.5, 8.5), QStringLiteral("8.50"));
        // The second argument sets the decimals. At 8.5 an age has two, so 0.85 keeps two as well,
        // although an age below 1 would be written with three.
        QCOMPARE(THeOutputFrame1::AgeText(0.85, 8.5), QStringLiteral("0.85"));
    }

    void aCalculationFillsTheProfileTheAgeAndTheFit() {
        he_->SetMeasuredAge(40.0);
        he_->SetMeasuredError(2.0);
        form_->Chart()->SetPath({{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}});
        form_->UpdatePathFromChart();
        const auto& calc = he_->Calculator();
        QVERIFY(calc.Valid());
        QCOMPARE(frame_->ModelAgeLabel()->text(),
                 THeOutputFrame1::AgeText(calc.AgeCorrected(), calc.AgeCorrected()) + QStringLiteral(" Ma"));
        QCOMPARE(frame_->GOFLabel()->text(), QLocale().toString(he_->GetGOF(), 'f', 2));
        // One point per profile radius, in ascending radius, the profile's values.
        QCPGraph* series = frame_->AHeSeries();
        QCOMPARE(series->dataCount(), static_cast<int>(calc.ProfileRadius().size()));
        QCOMPARE(series->data()->at(0)->key, double(calc.ProfileRadius()[0]));
        // The whole curve is searched for its maximum, so the check does not depend on the radius
        // at which the peak lies.
        double top = 0.0;
        for (int i = 0; i < series->dataCount(); ++i) {
            QCOMPARE(series->data()->at(i)->value, double(calc.Profile()[static_cast<std::size_t>(i)]));
            top = std::max(top, series->data()->at(i)->value);
        }
        // Whatever the helium concentration, the highest point of the drawn profile has to be
        // exactly 1.
        QCOMPARE(top, 1.0);  // normalised

        // The uncorrected age when that is the age to report.
        Report(kavra::kReportUncorrected);
        QCOMPARE(frame_->ModelAgeLabel()->text(),
                 THeOutputFrame1::AgeText(calc.AgeUncorrected(), calc.AgeUncorrected()) + QStringLiteral(" Ma"));
        // A new measured age lays the curve flat until the next calculation.
        frame_->ShowMeasured();
        // ShowMeasured alone flattens the curve. In Report, ShowModel follows it.
        QCOMPARE(series->data()->at(0)->value, 0.0);
    }

    void invalidParametersShowInvalid() {
        // The radius goes straight to the model, since the point here is how the frame shows a
        // calculator that is not valid.
        he_->SetRadius(0.0);
        form_->Chart()->SetPath({{0, 12}, {100, 120}});
        form_->UpdatePathFromChart();
        QVERIFY(!he_->Calculator().Valid());
        frame_->ShowModel();
        QCOMPARE(frame_->ModelAgeLabel()->text(), QStringLiteral("invalid"));
        QCOMPARE(frame_->GOFLabel()->text(), QStringLiteral("-"));
        for (int i = 0; i < frame_->AHeSeries()->dataCount(); ++i)
            QCOMPARE(frame_->AHeSeries()->data()->at(i)->value, 0.0);
    }

    void thePopupCopiesTheChart() {
        he_->SetName("He Apatite");
        const auto actions = frame_->Popup()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[2]->text(), QStringLiteral("Save Chart As..."));
        // The entry is found by its position, so reordering the menu breaks this test. Its result
        // is read before the bitmap copy replaces the clipboard.
        actions[1]->trigger();  // "Copy as Metafile"
        const QByteArray svg = QApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
        QVERIFY(svg.contains("He Apatite: Helium Diffusional Profile"));
        actions[0]->trigger();  // "Copy as Bitmap"
        QVERIFY(!QApplication::clipboard()->image().isNull());
    }

    void theChartIsTitledByTheModel() {
        he_->SetName("He Apatite");
        QCOMPARE(frame_->ChartTitle(), QStringLiteral("He Apatite: Helium Diffusional Profile"));
        // With an empty title the ": " separator goes too, leaving only the fixed part.
        frame_->SetTitle("");
        QCOMPARE(frame_->ChartTitle(), QStringLiteral("Helium Diffusional Profile"));
    }
};

QTEST_MAIN(HeFramesTest)
#include "test_heframes.moc"
