// The %Ro frames inside a document window: typed measured values recalculate every model and
// reach the output row, bad numbers are marked and change nothing, the passive check box, a
// dragged path point reaching the %Ro row; and the read-only result frames of AFT and He models.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "document/ui/ModelFrameFactory.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"
#include "ro/ui/Roinputframe.h"
#include "ro/ui/Rooutputframe1.h"
#include "tests/gui/GuiTestSupport.h"

using kavra::ModelKind;
using kavra::TTPath;
using kavra::zorvRoCalculator;
using kavra::zorvRoThermalModel;

namespace {

QString F2(double v) {
    return QLocale().toString(v, 'f', 2);
}

// Heats from 10 °C to 150 °C and cools: the reactions start at the cool step, a complete result.
const TTPath kHeatingPath{{0.0, 20.0}, {40.0, 150.0}, {100.0, 10.0}};

struct RoDocument {
    TSampleChildForm form;
    TestModel* active = nullptr;
    zorvRoThermalModel* ro = nullptr;
    TRoInputFrame* input = nullptr;
    TRoOutputFrame1* output = nullptr;

    // An active model seeing 100 Ma first, so the passive %Ro model sees the whole path.
    explicit RoDocument(const TTPath& path = kHeatingPath, double activeAge = 100.0) {
        form.resize(1000, 700);
        auto model = std::make_unique<TestModel>(ModelKind::He, "He");
        active = model.get();
        active->sensitiveAge = activeAge;
        form.AddModel(std::move(model));
        ro = static_cast<zorvRoThermalModel*>(form.AddModel(std::make_unique<zorvRoThermalModel>()));
        input = dynamic_cast<TRoInputFrame*>(ro->InputFrame());
        output = dynamic_cast<TRoOutputFrame1*>(ro->OutputFrame());
        form.Chart()->SetPath(path);
        form.UpdatePathFromChart();
        form.Document().SetModified(false);
    }
    // Key by key: every keystroke is an edit of its own.
    void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The whole text in one edit, as a paste makes it.
    void Paste(QLineEdit* edit, const QString& text) {
        QApplication::clipboard()->setText(text);
        edit->selectAll();
        edit->paste();
    }
};

}  // namespace

class RoFramesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void framesAreChosenForRoModelsOnly() {
        RoDocument doc;
        QVERIFY(doc.input);
        QVERIFY(doc.output);
        QCOMPARE(doc.form.OutPosFrame(2), doc.output);
        // Its position is no taller than the one-row frame; the generic frame's has no limit.
        const QMargins m = doc.form.OutPosPanel(2)->layout()->contentsMargins();
        QCOMPARE(doc.form.OutPosPanel(2)->maximumHeight(), doc.output->maximumHeight() + m.top() + m.bottom());
        QCOMPARE(doc.form.OutPosPanel(1)->maximumHeight(), QWIDGETSIZE_MAX);
        // A model that only claims the kind keeps the generic frames.
        TestModel impostor(ModelKind::Ro, "%Ro", true);
        std::unique_ptr<TModelOutputFrame> generic(CreateModelOutputFrame(impostor, nullptr));
        QVERIFY(dynamic_cast<TGenericOutputFrame*>(generic.get()));

        QCOMPARE(doc.input->ComboBox1()->count(), 1);
        QCOMPARE(doc.input->ComboBox1()->itemText(0), QStringLiteral("EASY %Ro (Sweeney and Burnham, 1990)"));
        QVERIFY(doc.input->PassiveModeCheckBox()->isChecked());
        QCOMPARE(doc.input->PassiveModeCheckBox()->text(), QStringLiteral("Passive mode?"));
        QVERIFY(doc.input->Memo1()->isReadOnly());
        QVERIFY(doc.input->Memo1()->toPlainText().startsWith(QStringLiteral("In passive mode, %Ro is only")));
        QCOMPARE(doc.output->TitleLabel()->text(), QStringLiteral("%Ro"));
        QCOMPARE(doc.output->height(), std::max(TRoOutputFrame1::kFrameHeight, doc.output->minimumHeight()));
    }

    void editsShowTheStoredValuesOrNothingForZero() {
        auto model = std::make_unique<zorvRoThermalModel>();
        model->SetMeasuredRo(0.625);
        TRoInputFrame withValue(*model, nullptr);
        QCOMPARE(withValue.MeasuredRoEdit()->text(), QStringLiteral("0.625"));
        QCOMPARE(withValue.MeasuredRoErrorEdit()->text(), QString());
        model->SetMeasuredRoError(0.0512345678);
        model->SetPassive(false);
        withValue.RefreshFromModel();
        QCOMPARE(withValue.MeasuredRoErrorEdit()->text(), QStringLiteral("0.0512346"));
        QVERIFY(!withValue.PassiveModeCheckBox()->isChecked());
    }

    void outputRowFollowsTheCalculationState() {
        struct Case {
            TTPath path;
            QString prefix;
            std::int32_t state;
        };
        const std::vector<Case> cases{
            {kHeatingPath, QString(), zorvRoCalculator::kComplete},
            // Only cools from its oldest point: a lower bound.
            {{{0.0, 20.0}, {100.0, 150.0}}, QStringLiteral(">"), zorvRoCalculator::kLowerBound},
        };
        for (const Case& c : cases) {
            RoDocument doc(c.path);
            const auto& calc = doc.ro->Calculator();
            QCOMPARE(calc.State(), c.state);
            QCOMPARE(doc.output->ModelRoLabel()->text(), c.prefix + F2(calc.Ro()));
            // No measured value yet.
            QCOMPARE(doc.output->MeasuredRoLabel()->text(), QStringLiteral("-"));
            QCOMPARE(doc.output->GOFLabel()->text(), QStringLiteral("-"));
        }
        // A single point calculates nothing: the row shows no result.
        RoDocument single({{0.0, 20.0}});
        QCOMPARE(single.output->ModelRoLabel()->text(), QStringLiteral("-"));
        QCOMPARE(single.output->GOFLabel()->text(), QStringLiteral("-"));
    }

    void typingAMeasuredValueRecalculatesAndShowsTheFit() {
        RoDocument doc;
        const int before = doc.active->calculations;
        doc.Type(doc.input->MeasuredRoEdit(), QStringLiteral("0.8"));
        doc.Type(doc.input->MeasuredRoErrorEdit(), QStringLiteral("0.1"));
        QCOMPARE(doc.ro->Data().ro, 0.8);
        QCOMPARE(doc.ro->Data().error, 0.1);
        // Every keystroke that made a number recalculated every model.
        QCOMPARE(doc.active->calculations, before + 6);
        QVERIFY(doc.form.IsModified());
        QCOMPARE(doc.output->MeasuredRoLabel()->text(), QStringLiteral("0.80 ± 0.10"));
        // The fit is that of the new measured value, not of the one before the edit.
        const double expected = doc.ro->GOF().NormalProbability(doc.ro->Calculator().Ro(), 0.8, 0.1);
        QCOMPARE(doc.ro->GetGOF(), expected);
        QCOMPARE(doc.output->GOFLabel()->text(), F2(expected));
        // What the user typed stays as typed.
        QCOMPARE(doc.input->MeasuredRoEdit()->text(), QStringLiteral("0.8"));
        // Emptying the field removes the measured value.
        doc.input->MeasuredRoEdit()->selectAll();
        QTest::keyClick(doc.input->MeasuredRoEdit(), Qt::Key_Backspace);
        QCOMPARE(doc.ro->Data().ro, 0.0);
        QCOMPARE(doc.output->MeasuredRoLabel()->text(), QStringLiteral("-"));
        QCOMPARE(doc.output->GOFLabel()->text(), QStringLiteral("-"));
    }

    void aBadNumberIsMarkedAndKeepsTheOldValue() {
        const QStringList bad{QStringLiteral("abc"), QStringLiteral("0.8.1"), QStringLiteral("-0.5"),
                              QStringLiteral("1e999"), QStringLiteral("inf")};
        for (const QString& text : bad) {
            RoDocument doc;
            QLineEdit* edit = doc.input->MeasuredRoEdit();
            doc.Type(edit, QStringLiteral("0.8"));
            // Enter ends that edit: 0.8 is the value from before the next one.
            QTest::keyClick(edit, Qt::Key_Return);
            const QString measured = doc.output->MeasuredRoLabel()->text();
            const QString gof = doc.output->GOFLabel()->text();
            const int calculations = doc.active->calculations;
            doc.Paste(edit, text);
            QVERIFY2(FieldMarkedInvalid(edit), qPrintable(text));
            QCOMPARE(doc.ro->Data().ro, 0.8);
            QCOMPARE(doc.output->MeasuredRoLabel()->text(), measured);
            QCOMPARE(doc.output->GOFLabel()->text(), gof);
            QCOMPARE(edit->text(), text);
            QCOMPARE(doc.active->calculations, calculations);
            // A good number again clears the mark.
            doc.Type(edit, QStringLiteral("0.9"));
            QVERIFY(!FieldMarkedInvalid(edit));
            QCOMPARE(doc.ro->Data().ro, 0.9);
        }
        // The error is checked the same way, key by key: a minus sign alone or before a zero is
        // no value yet, the digit after it is refused.
        RoDocument doc;
        doc.Type(doc.input->MeasuredRoErrorEdit(), QStringLiteral("0.1"));
        QTest::keyClick(doc.input->MeasuredRoErrorEdit(), Qt::Key_Return);
        doc.Type(doc.input->MeasuredRoErrorEdit(), QStringLiteral("-0.2"));
        QVERIFY(FieldMarkedInvalid(doc.input->MeasuredRoErrorEdit()));
        QCOMPARE(doc.ro->Data().error, 0.1);
    }

    void thePassiveCheckBoxSwitchesTheTruncatedPath() {
        // The active model sees only the last 30 Ma: passive, %Ro misses the early heating.
        RoDocument doc(kHeatingPath, 30.0);
        const float passiveRo = doc.ro->Calculator().Ro();
        const QString passiveText = doc.output->ModelRoLabel()->text();
        doc.input->PassiveModeCheckBox()->click();
        QVERIFY(!doc.ro->IsPassive());
        QVERIFY(doc.form.IsModified());
        const float wholeRo = doc.ro->Calculator().Ro();
        QVERIFY(wholeRo > passiveRo);
        QCOMPARE(doc.ro->Calculator().State(), zorvRoCalculator::kComplete);
        QCOMPARE(doc.output->ModelRoLabel()->text(), F2(wholeRo));
        QVERIFY(doc.output->ModelRoLabel()->text() != passiveText);
        doc.input->PassiveModeCheckBox()->click();
        QVERIFY(doc.ro->IsPassive());
        QCOMPARE(doc.ro->Calculator().Ro(), passiveRo);
    }

    void draggingAPathPointUpdatesTheRoRow() {
        RoDocument doc;
        doc.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&doc.form));
        doc.form.PageControl()->setCurrentIndex(0);
        THistoryChart* chart = doc.form.Chart();
        chart->replot();
        const QString before = doc.output->ModelRoLabel()->text();
        const float roBefore = doc.ro->Calculator().Ro();
        const QPoint from = chart->PixelOf(40.0, 150.0).toPoint();
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        QCOMPARE(chart->DragIndex(), 1);
        // Each move is a new result in the row, while the button is still down.
        QString last = before;
        for (double temperature : {170.0, 190.0}) {
            QTest::mouseMove(chart, chart->PixelOf(40.0, temperature).toPoint());
            QCOMPARE(doc.ro->Calculator().State(), zorvRoCalculator::kComplete);
            const QString now = doc.output->ModelRoLabel()->text();
            QCOMPARE(now, F2(doc.ro->Calculator().Ro()));
            QVERIFY(now != last);
            last = now;
        }
        QTest::mouseRelease(chart, Qt::LeftButton, {}, chart->PixelOf(40.0, 190.0).toPoint());
        QVERIFY(doc.ro->Calculator().Ro() > roBefore);
    }
};

class GenericResultFramesTest : public QObject {
    Q_OBJECT

    static QTableWidget* Table(QWidget* frame) {
        return frame->findChild<QTableWidget*>(QStringLiteral("ResultsTable"));
    }
    static QString Cell(QTableWidget* table, int row, int column) { return table->item(row, column)->text(); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void aftAndHeFramesShowTheCurrentResults() {
        const std::filesystem::path examples = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";
        kavra::zorvPrefs prefs;
        auto aftModel = kavra::MakeNewAFTModel(prefs);
        auto& aft = static_cast<kavra::zorvAFTThermalModel&>(*aftModel);
        aft.SetKineticKind(0);
        QCOMPARE(aft.ImportLengthFile(examples / "apatite-lengths.txt").result, 0);
        QCOMPARE(aft.ImportAgeFile(examples / "apatite-ages.txt").result, 0);
        QCOMPARE(aft.SetDividers({2.2}), kavra::EditResult::Done);
        aft.SetPopulationModelled(1, true);
        QCOMPARE(aft.Params().ModelledIndices().size(), std::size_t{2});

        TSampleChildForm form;
        form.AddModel(std::move(aftModel));
        auto* he = static_cast<kavra::zorvHeThermalModel*>(form.AddModel(kavra::MakeNewHeModel(prefs)));
        he->SetMeasuredAge(40.0);
        he->SetMeasuredError(2.0);

        // AFT and He have input frames of their own; the generic frame, which a kind without frames
        // gets, still shows their results read-only.
        TGenericInputFrame aftFrame(aft, nullptr);
        QTableWidget* aftTable = Table(&aftFrame);
        TGenericInputFrame heFrame(*he, nullptr);
        QTableWidget* heTable = Table(&heFrame);
        QVERIFY(aftTable && heTable);
        // One point: nothing calculated yet.
        QCOMPARE(aftTable->rowCount(), 2);
        QCOMPARE(Cell(aftTable, 0, 2), QStringLiteral("-"));
        // Every age says whether it is corrected for alpha ejection.
        QCOMPARE(Cell(heTable, 0, 0), QStringLiteral("Model age, uncorrected (Ma)"));
        QCOMPARE(Cell(heTable, 1, 0), QStringLiteral("Model age, corrected (Ma)"));
        QCOMPARE(Cell(heTable, 3, 0), QStringLiteral("Measured age, uncorrected (Ma)"));
        QCOMPARE(Cell(heTable, 4, 0), QStringLiteral("Measured age, corrected (Ma)"));
        QCOMPARE(Cell(heTable, 0, 1), QStringLiteral("-"));

        auto verify = [&] {
            aftFrame.RefreshFromModel();
            heFrame.RefreshFromModel();
            for (int row = 0; row < 2; ++row) {
                const auto& s = aft.Calculator().Summary(row);
                QCOMPARE(Cell(aftTable, row, 0), QString::number(row + 1));
                QCOMPARE(Cell(aftTable, row, 2), QLocale().toString(s.ftAge, 'f', 1));
                QCOMPARE(Cell(aftTable, row, 3), F2(s.meanLength));
                QCOMPARE(Cell(aftTable, row, 4), F2(s.lengthSd));
                QCOMPARE(Cell(aftTable, row, 5), F2(aft.GOF().Gof(row).lengthGOF));
                QCOMPARE(Cell(aftTable, row, 6), F2(aft.GOF().Gof(row).ageGOF));
            }
            const auto& calc = he->Calculator();
            QCOMPARE(Cell(heTable, 0, 1), F2(calc.AgeUncorrected()));
            QCOMPARE(Cell(heTable, 1, 1), F2(calc.AgeCorrected()));
            QCOMPARE(Cell(heTable, 2, 1), QLocale().toString(calc.FtAll(), 'f', 3));
            QCOMPARE(Cell(heTable, 3, 1), QStringLiteral("40.00 ± 2.00"));
            QCOMPARE(Cell(heTable, 4, 1), F2(calc.MeasuredCorrectedAge()));
            QCOMPARE(Cell(heTable, 5, 1), F2(he->GetGOF()));
        };
        form.Chart()->SetPath({{0, 12}, {12, 45}, {55, 68}, {85, 105}, {120, 175}});
        form.UpdatePathFromChart();
        verify();
        const QString aftAge = Cell(aftTable, 0, 2), heAge = Cell(heTable, 1, 1);
        QVERIFY(aftAge != QStringLiteral("-"));
        // A hotter middle: younger ages everywhere, and the frames follow.
        form.Chart()->SetPath({{0, 12}, {12, 95}, {55, 68}, {85, 105}, {120, 175}});
        form.UpdatePathFromChart();
        verify();
        QVERIFY(Cell(aftTable, 0, 2) != aftAge);
        QVERIFY(Cell(heTable, 1, 1) != heAge);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        RoFramesTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        GenericResultFramesTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "test_roframes.moc"
