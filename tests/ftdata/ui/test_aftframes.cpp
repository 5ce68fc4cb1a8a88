// The AFT output frame: one length panel per modelled population, the measured bars and model
// curve, the results table with its number formats and uncertainty modes, and the chart title.

#include <qcustomplot.h>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <filesystem>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "ftdata/ui/Aftoutputframe1.h"

using kavra::zorvAFTThermalModel;

// The form is created anew for each test function; the model and frame pointers are obtained from
// it and are meant for use only between init and cleanup.
class AFTFramesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    zorvAFTThermalModel* aft_ = nullptr;
    TAFTOutputFrame1* frame_ = nullptr;

    QString Cell(int row, int column) const {
        const auto* item = frame_->ResultGrid()->item(row, column);
        // A missing item reads as empty text, so a wrong row or column fails a comparison instead
        // of dereferencing null.
        return item ? item->text() : QString();
    }
    // The example's two Dpar groups, both modelled.
    void LoadExample() {
        // The kinetic kind is set before the imports, and the divider at 2.2 then splits the data
        // into two populations. The second is switched on explicitly. A failed QCOMPARE leaves
        // this helper at once, so the later steps do not run.
        const std::filesystem::path examples = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";
        aft_->SetKineticKind(0);
        QCOMPARE(aft_->ImportLengthFile(examples / "apatite-lengths.txt").result, 0);
        QCOMPARE(aft_->ImportAgeFile(examples / "apatite-ages.txt").result, 0);
        QCOMPARE(aft_->SetDividers({2.2}), kavra::EditResult::Done);
        aft_->SetPopulationModelled(1, true);
    }
    // An age cell holds `age` to three significant digits, read back as a number (not compared
    // with the formatter that wrote it).
    static bool ShowsAge(const QString& cell, double age) {
        bool ok = false;
        const double shown = cell.toDouble(&ok);
        // Ages of zero or below are rejected before the logarithm, which has no finite value for
        // them.
        if (!ok || !(age > 0.0)) return false;
        // The unit is the place of the third significant digit. For 156.3 it is 1, so 156 passes
        // with a difference of 0.3 against a limit of 0.5; for 45.67 it is 0.1. The tiny factor
        // below absorbs floating-point error at exact halves.
        const double unit = std::pow(10.0, std::floor(std::log10(age)) - 2.0);
        return std::abs(shown - age) <= 0.5 * unit * (1.0 + 1e-9);
    }
    void Calculate() {
        // Setting the path changes the chart; the form then takes it over from there. Tests that
        // compare model results read them after both calls.
        form_->Chart()->SetPath({{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}});
        form_->UpdatePathFromChart();
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void init() {
        form_ = std::make_unique<TSampleChildForm>();
        aft_ = static_cast<zorvAFTThermalModel*>(form_->AddModel(kavra::MakeNewAFTModel(kavra::zorvPrefs{})));
        frame_ = dynamic_cast<TAFTOutputFrame1*>(form_->OutPosFrame(1));
        // The cast gives null if the form returns another kind of frame. A failure in init makes
        // Qt Test skip the test function, so the bodies can use the pointer without checking it.
        QVERIFY(frame_);
    }

    void cleanup() { form_.reset(); }

    void onePanelPerModelledPopulation() {
        QCOMPARE(frame_->PanelsShown(), 1);
        QCOMPARE(frame_->Panel(0)->axis(QCPAxis::atLeft)->label(), QStringLiteral("Frequency"));
        // The row count is one header row plus one row per modelled population: 2 for one, 3 for
        // two.
        QCOMPARE(frame_->ResultGrid()->rowCount(), 2);
        LoadExample();
        Calculate();
        QCOMPARE(frame_->PanelsShown(), 2);
        QCOMPARE(frame_->Panel(0)->axis(QCPAxis::atLeft)->label(), QStringLiteral("Frq. 1"));
        QCOMPARE(frame_->Panel(1)->axis(QCPAxis::atLeft)->label(), QStringLiteral("Frq. 2"));
        QCOMPARE(frame_->ResultGrid()->rowCount(), 3);
        QCOMPARE(Cell(2, 0), QStringLiteral("2"));
        // Both panels share the height.
        form_->resize(1200, 900);
        form_->PageControl()->setCurrentIndex(0);
        // Panel heights are settled by layout, so the window has to be exposed and the plot
        // redrawn before they are measured.
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        frame_->FTHist()->replot();
        // Without a minimum height, two collapsed panels would pass the equality check that
        // follows. That check allows 2 pixels for rounding when the height is divided.
        QVERIFY(frame_->Panel(1)->outerRect().height() > 50);
        QVERIFY2(std::abs(frame_->Panel(0)->outerRect().height() - frame_->Panel(1)->outerRect().height()) <= 2,
                 qPrintable(QStringLiteral("%1 %2")
                                .arg(frame_->Panel(0)->outerRect().height())
                                .arg(frame_->Panel(1)->outerRect().height())));
        // Population 2 switched off: its row and panel go.
        aft_->SetPopulationModelled(1, false);
        Calculate();
        QCOMPARE(frame_->PanelsShown(), 1);
        QCOMPARE(frame_->ResultGrid()->rowCount(), 2);
    }

    void theTableShowsModelAndMeasurement() {
        LoadExample();
        Calculate();
        for (int row = 1; row <= 2; ++row) {
            // Table rows start at 1 below the header, while populations, summaries and fits are
            // indexed from 0.
            const auto& s = aft_->Calculator().Summary(row - 1);
            QCOMPARE(Cell(row, 1), TAFTOutputFrame1::AgeText(s.ftAge, s.ftAge));
            QCOMPARE(Cell(row, 4), TAFTOutputFrame1::AgeText(s.oldestTrackAge, s.oldestTrackAge));
            // Comparing with AgeText shows that the right value reached the cell; this check tests
            // the digits independently, so an error in the formatter itself is caught too.
            QVERIFY2(ShowsAge(Cell(row, 1), s.ftAge), qPrintable(Cell(row, 1)));
            QVERIFY2(ShowsAge(Cell(row, 4), s.oldestTrackAge), qPrintable(Cell(row, 4)));
            QCOMPARE(Cell(row, 5), QStringLiteral("%1 ± %2").arg(s.meanLength, 0, 'f', 2).arg(s.lengthSd, 0, 'f', 2));
            QCOMPARE(Cell(row, 3), QString::number(aft_->GOF().Gof(row - 1).ageGOF, 'f', 2));
            QCOMPARE(Cell(row, 7), QString::number(aft_->GOF().Gof(row - 1).lengthGOF, 'f', 2));
            const auto& pop = aft_->Data().Population(row - 1);
            QCOMPARE(Cell(row, 6),
                     QStringLiteral("%1 ± %2").arg(pop.meanLength, 0, 'f', 2).arg(pop.sdLength, 0, 'f', 2));
            const auto a = aft_->Data().GetPopulationAge(row - 1);
            // The uncertainty is formatted with the age, not itself, as the second argument.
            QCOMPARE(Cell(row, 2), TAFTOutputFrame1::AgeText(a.age, a.age) + QStringLiteral(" ± ") +
                                       TAFTOutputFrame1::AgeText(a.plus, a.age));
            QVERIFY2(ShowsAge(Cell(row, 2).section(QStringLiteral(" ± "), 0, 0), a.age), qPrintable(Cell(row, 2)));
            // The bars are the measured fractions per 1-µm bin, the curve the model's.
            QCPBars* bars = frame_->DataSeries(row - 1);
            QCOMPARE(bars->dataCount(), static_cast<int>(pop.histogram.size()));
            for (int i = 0; i < bars->dataCount(); ++i)
                QCOMPARE(bars->data()->at(i)->value, pop.histogram[static_cast<std::size_t>(i)]);
            QCPGraph* curve = frame_->ModelSeries(row - 1);
            // One sample at index 60 ties the curve to the model, given that graph points and
            // density values share their indices.
            QCOMPARE(curve->data()->at(60)->value, s.lengthPdf[60]);
        }
        // "95% int.": the bounds in brackets.
        QCOMPARE(aft_->SetUncertaintyMode(3), kavra::EditResult::Done);
        // Only the measured side is refreshed after the mode change; no new path calculation is
        // needed. In this mode minus and plus are printed as they are, as the ends of the
        // interval, not as distances from the age.
        frame_->ShowMeasured();
        const auto a = aft_->Data().GetPopulationAge(0);
        QCOMPARE(Cell(1, 2), TAFTOutputFrame1::AgeText(a.age, a.age) + QStringLiteral(" (") +
                                 TAFTOutputFrame1::AgeText(a.minus, a.age) + QStringLiteral("-") +
                                 TAFTOutputFrame1::AgeText(a.plus, a.age) + QStringLiteral(")"));
    }

    void withoutDataTheFitsAndMeasuredAgeShowADash() {
        Calculate();
        // Both fits need measurements to compare with, so they show a dash, while the model age in
        // column 1 depends on the path and is still shown.
        QCOMPARE(Cell(1, 3), QStringLiteral("-"));
        QCOMPARE(Cell(1, 7), QStringLiteral("-"));
        QVERIFY(Cell(1, 1) != QStringLiteral("-"));
    }

    void numberFormatsAndTitle() {
        QCOMPARE(TAFTOutputFrame1::AgeText(156.3, 156.3), QStringLiteral("156"));
        QCOMPARE(TAFTOutputFrame1::AgeText(45.67, 45.67), QStringLiteral("45.7"));
        QCOMPARE(TAFTOutputFrame1::AgeText(3.456, 3.456), QStringLiteral("3.46"));
        aft_->SetName("KV-07 apatite");
        QCOMPARE(frame_->ChartTitle(), QStringLiteral("KV-07 apatite: Track Length Distribution"));
        // An empty title drops the colon as well as the name, leaving only the fixed part.
        frame_->SetTitle("");
        QCOMPARE(frame_->ChartTitle(), QStringLiteral("Track Length Distribution"));
    }

    void aHighPeakRaisesItsAxis() {
        // A long hot hold then quick cooling: a narrow, tall model distribution.
        form_->Chart()->SetPath({{0, 10}, {1, 10}, {100, 10}});
        form_->UpdatePathFromChart();
        double top = 0.0;
        for (double v : aft_->Calculator().Summary(0).lengthPdf) top = std::max(top, v);
        // The case needs a peak above the usual axis top, or it shows nothing.
        QVERIFY2(top > 0.35, qPrintable(QString::number(top)));
        const double upper = frame_->Panel(0)->axis(QCPAxis::atLeft)->range().upper;
        // The axis has to end exactly at the highest density value, so the peak is neither cut off
        // nor given extra room.
        QCOMPARE(upper, top);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(AFTFramesTest)
#include "test_aftframes.moc"
