// The (U-Th)/He input frame in a document window: what each control stores and the corrected age
// it leads to, the enabled states for zoned and uniform grains and for the "Other" and fixed
// calibrations, typed numbers and mineral names, drawing the zoning profiles with the mouse, the
// pop-up menu, the zoning import, axis editing, and a saved document compared with the one the
// console makes from the same description.

#include <qcustomplot.h>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/DocumentUndo.h"
#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "he/Zoningimport.h"
#include "he/Zorvhethermalmodel.h"
#include "he/ui/Hedamagedialog.h"
#include "he/ui/Heinputframe.h"
#include "he/ui/Heoutputframe1.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/TAxisEditor.h"

using kavra::zoningNodeType;
using kavra::zorvHeThermalModel;

namespace {

// Exercises the helium input frame by sending it the signals and mouse events a user would cause,
// then checks the model, the labels, the output frame and the document's modified flag.
// NewDocument builds a shown window around a default model before each test, and scripted prompts
// answer the message boxes, file choosers and dialogs that open on the way. Serialised model
// records serve as the strict comparison: equal bytes mean nothing stored has changed, or that two
// ways of building a model agree. Chart tests work in pixels, so the window must be exposed and
// the chart replotted before node positions are read.
constexpr int kOther = 4;
constexpr int kZircon = 3;
constexpr int kRdaam = 1;
constexpr int kZrdaam = 2;

// Comparing these bytes covers every stored field at once. A failed save ends the run through
// qFatal, because QVERIFY returns without a value and cannot be used in a function that returns
// one.
std::vector<std::uint8_t> RecordOf(const kavra::zorvThermalModel& model) {
    kavra::BinaryWriter out;
    if (model.SaveToStream(out) != 0) qFatal("model record not written");
    return out.Bytes();
}

// What the frame shows as the corrected measured age of `model`.
QString CorrectedText(zorvHeThermalModel& model) {
    // The age goes through float, as the calculator's argument does, so the text can be compared
    // exactly. The error is scaled by corrected over measured age: 50 ± 5 corrected to 62.5 would
    // give 5 × 1.25 = 6.25. The measured age must not be zero, as it is the divisor.
    const float a = static_cast<float>(model.Data().Age());
    const float b = model.Calculator().CorrectMeasuredAge(a);
    const double s = static_cast<double>(b) / a * model.Data().Error();
    QString text = THeOutputFrame1::AgeText(b, b);
    // An error of zero leaves out the ± part altogether.
    if (s > 0.0) text += QStringLiteral(" ± ") + THeOutputFrame1::AgeText(s, b);
    return text + QStringLiteral(" Ma");
}

// Keys arrive one at a time, so the frame sees each prefix as an edit: typing "70" first offers
// "7". Use Enter when a prefix must not be stored.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// The whole text at once, as a paste would put it.
void Enter(QLineEdit* edit, const QString& text) {
    // setText does not emit textEdited, the signal for edits made by the user, so it is sent by
    // hand.
    edit->setText(text);
    emit edit->textEdited(text);
}

// Changing the index from code does not emit activated, which Qt keeps for a choice made by the
// user. Both steps are needed to imitate one.
void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The event is delivered synchronously and keeps fractional pixels, which the drag-limit checks
// need. For a press, button is also part of buttons; for a move button is NoButton, and after the
// release buttons is empty.
void SendMouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Binary mode keeps the bytes as they are, so a model record can be searched for inside the
// document file.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Holds one window at a time together with the scripted answers to its prompts. The prompt hook is
// installed once for the whole run, while the window and the script are renewed before each test.
class HeInputFrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    // These three pointers belong to the current window. NewDocument replaces them all, so a copy
    // taken before that call must not be used after it.
    zorvHeThermalModel* he_ = nullptr;
    THeInputFrame* frame_ = nullptr;
    THeOutputFrame1* output_ = nullptr;
    // scoped_ is built on this object, so init assigns a fresh value to it instead of replacing
    // the object. It is declared before scoped_ and is therefore destroyed after it.
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scoped_;
    QTemporaryDir dir_;

    void NewDocument() {
        // Assigning the new form destroys the previous window, so a test may call this again in a
        // loop to start afresh.
        form_ = std::make_unique<TSampleChildForm>();
        form_->resize(1400, 900);
        he_ = static_cast<zorvHeThermalModel*>(form_->AddModel(kavra::MakeNewHeModel(kavra::zorvPrefs{})));
        // The cast goes through QWidget first and only then to the concrete frame, because the
        // model hands out its input frame under another type.
        frame_ = dynamic_cast<THeInputFrame*>(dynamic_cast<QWidget*>(he_->InputFrame()));
        output_ = dynamic_cast<THeOutputFrame1*>(form_->OutPosFrame(1));
        form_->show();
        form_->PageControl()->setCurrentIndex(TSampleChildForm::kFirstModelTab);
        // Pixel positions are needed later, so the tab is selected and the window exposed before
        // the chart is replotted. A failed QVERIFY here leaves only this helper, not the test that
        // called it.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        frame_->ZoningChart()->replot();
    }

    void Zone() {
        // A click toggles the box, so this is meant for a grain that is still uniform; a second
        // call would switch zoning off and fail the next check.
        frame_->ZonedCheckBox()->click();
        QVERIFY(he_->Params().Zoned());
        frame_->ZoningChart()->replot();
    }

    QString WriteFile(const QString& name, const std::string& text) {
        const QString path = dir_.filePath(name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }

    // The midpoint of segment a, which joins node a to node a + 1. It is worked out from the nodes
    // as they are at the call, so the same arguments give another pixel once a node has been added
    // or moved.
    QPointF Between(QCPGraph* series, int a) const {
        return (frame_->NodePixel(series, a) + frame_->NodePixel(series, a + 1)) / 2.0;
    }

private slots:
    void initTestCase() {
        // Expected texts are written with a decimal point. Tests that switch to a German locale
        // have to put this one back.
        QLocale::setDefault(QLocale::c());
        QVERIFY(dir_.isValid());
        scoped_ = std::make_unique<TScopedPrompts>(prompts_);
    }
    void cleanupTestCase() { scoped_.reset(); }

    void init() {
        prompts_ = {};
        NewDocument();
    }
    void cleanup() {
        form_->Document().SetModified(false);
        form_.reset();
    }

    void aNewModelShowsThePreferenceDefaults() {
        QCOMPARE(frame_->CalibrationsComboBox()->currentText(), QStringLiteral("Farley, 2000 (Durango Apatite)"));
        QCOMPARE(frame_->MineralComboBox()->currentText(), QStringLiteral("Apatite"));
        // The mineral belongs to the calibration, so its box is open only when "Other" is chosen.
        QVERIFY(!frame_->MineralComboBox()->isEnabled());
        QCOMPARE(frame_->ActivationEnergyEdit()->text(), QStringLiteral("32.9"));
        QCOMPARE(frame_->DinfTypeComboBox()->currentText(), QStringLiteral("Do"));
        QCOMPARE(frame_->DinfEdit()->text(), QStringLiteral("50"));
        QCOMPARE(frame_->DinfUnitsLabel()->text(), QStringLiteral("cm²/sec"));
        QCOMPARE(frame_->RadiusEdit()->text(), QStringLiteral("100"));
        QCOMPARE(frame_->AlphaComboBox()->currentText(), QStringLiteral("Redistribution"));
        QCOMPARE(frame_->GeometryComboBox()->currentText(), QStringLiteral("Sphere"));
        QVERIFY(!frame_->GeometryComboBox()->isEnabled());
        QVERIFY(frame_->AgeEdit()->text().isEmpty());
        QCOMPARE(frame_->CorrAgeLabel()->text(), QStringLiteral("-"));
        QCOMPARE(frame_->CurrCompLabel()->text(), QStringLiteral("- "));
        // Showing stored nothing.
        QCOMPARE(RecordOf(*he_), RecordOf(*kavra::MakeNewHeModel(kavra::zorvPrefs{})));
    }

    // Each control, done in the window and directly on a twin model: the same stored record, the
    // same corrected age, and the output frame's measured line following it.
    void eachHandlerStoresItsValueAndShowsTheCorrectedAge() {
        // gui makes the edit in the window, core makes it on a model that has no window, and
        // stored checks the value itself. Without stored, an edit that both sides ignored would
        // still give equal records.
        struct Case {
            const char* name;
            std::function<void(THeInputFrame&)> gui;
            std::function<void(zorvHeThermalModel&)> core;
            std::function<bool(const zorvHeThermalModel&)> stored;
        };
        const std::vector<Case> cases{
            {"radius", [](THeInputFrame& f) { Type(f.RadiusEdit(), "70"); },
             [](zorvHeThermalModel& m) { m.SetRadius(70); },
             [](const zorvHeThermalModel& m) { return m.Params().Radius() == 70.0; }},
            {"U", [](THeInputFrame& f) { Type(f.UppmEdit(), "30"); }, [](zorvHeThermalModel& m) { m.SetUppm(30); },
             [](const zorvHeThermalModel& m) { return m.Params().Uppm() == 30.0; }},
            {"Th", [](THeInputFrame& f) { Type(f.ThppmEdit(), "5.5"); }, [](zorvHeThermalModel& m) { m.SetThppm(5.5); },
             [](const zorvHeThermalModel& m) { return m.Params().Thppm() == 5.5; }},
            {"alpha calculation", [](THeInputFrame& f) { Choose(f.AlphaComboBox(), 1); },
             [](zorvHeThermalModel& m) { m.SetAlphaMode(1); },
             [](const zorvHeThermalModel& m) { return m.Params().AlphaMode() == 1; }},
            {"alpha correction", [](THeInputFrame& f) { Choose(f.AlphaCorrComboBox(), 1); },
             [](zorvHeThermalModel& m) { m.SetAlphaCorrection(1); },
             [](const zorvHeThermalModel& m) { return m.Params().AlphaCorrection() == 1; }},
            {"precision", [](THeInputFrame& f) { Choose(f.ModelPrecisionComboBox(), 0); },
             [](zorvHeThermalModel& m) { m.SetPrecision(0); },
             [](const zorvHeThermalModel& m) { return m.Calculator().Precision() == 0; }},
            {"calibration", [](THeInputFrame& f) { Choose(f.CalibrationsComboBox(), 1); },
             [](zorvHeThermalModel& m) { m.SetCalibration(1); },
             [](const zorvHeThermalModel& m) { return m.Params().Calibrations().CurrentIndex() == 1; }},
            {"age", [](THeInputFrame& f) { Type(f.AgeEdit(), "80"); },
             [](zorvHeThermalModel& m) { m.SetMeasuredAge(80); },
             [](const zorvHeThermalModel& m) { return m.Data().Age() == 80.0; }},
            {"error", [](THeInputFrame& f) { Type(f.ErrorEdit(), "3.25"); },
             [](zorvHeThermalModel& m) { m.SetMeasuredError(3.25); },
             [](const zorvHeThermalModel& m) { return m.Data().Error() == 3.25; }},
            {"zoned", [](THeInputFrame& f) { f.ZonedCheckBox()->click(); },
             [](zorvHeThermalModel& m) { m.SetZoned(true); },
             [](const zorvHeThermalModel& m) { return m.Params().Zoned() && m.Params().UZoning().size() == 2; }},
            {"Other kinetics",
             [](THeInputFrame& f) {
                 // "Other" has to come first, because the kinetics fields are disabled for the
                 // fixed calibrations. Form 2 takes a base-10 logarithm, which is why a negative
                 // diffusivity is a valid entry here.
                 Choose(f.CalibrationsComboBox(), kOther);
                 Type(f.ActivationEnergyEdit(), "35.5");
                 Choose(f.DinfTypeComboBox(), 2);
                 Type(f.DinfEdit(), "-1.25");
             },
             [](zorvHeThermalModel& m) {
                 m.SetCalibration(kOther);
                 m.SetActivationEnergy(35.5);
                 m.SetDiffusivityForm(2);
                 m.SetDiffusivity(-1.25);
             },
             [](const zorvHeThermalModel& m) {
                 const auto& c = m.Params().Calibrations().Current();
                 return c.activationEnergy == 35.5 && c.diffusivityForm == 2 && c.diffusivity == -1.25;
             }},
            {"Other mineral",
             [](THeInputFrame& f) {
                 // The mineral box, too, is open only under "Other". Index 1 of the mineral table
                 // is titanite.
                 Choose(f.CalibrationsComboBox(), kOther);
                 Choose(f.MineralComboBox(), 1);
             },
             [](zorvHeThermalModel& m) {
                 m.SetCalibration(kOther);
                 m.SetMineral(1);
             },
             [](const zorvHeThermalModel& m) { return m.Params().Minerals().CurrentIndex() == 1; }},
        };
        for (const Case& c : cases) {
            // Each case gets its own window, so one edit cannot carry over into the next
            // comparison.
            NewDocument();
            // A measured age first, so that every edit has a corrected age to change.
            Type(frame_->AgeEdit(), "50");
            Type(frame_->ErrorEdit(), "5");
            // The twin gets the same starting age and error as the window's model, so that the
            // case's own edit is the only thing to compare.
            auto twin = kavra::MakeNewHeModel(kavra::zorvPrefs{});
            auto& m = static_cast<zorvHeThermalModel&>(*twin);
            m.SetMeasuredAge(50);
            m.SetMeasuredError(5);
            // Typing the age has already marked the document as modified. Clearing the flag makes
            // the check below depend on the case's edit alone.
            form_->Document().SetModified(false);

            c.gui(*frame_);
            c.core(m);
            QVERIFY2(c.stored(*he_), c.name);
            QVERIFY2(form_->Document().IsModified(), c.name);
            // The name is part of the record, so it is made equal before the bytes are compared.
            m.SetName(he_->GetName());
            QVERIFY2(RecordOf(*he_) == RecordOf(m), c.name);
            QCOMPARE(frame_->CorrAgeLabel()->text(), CorrectedText(m));
            // Reporting corrected ages, the output frame's measured line reads the same.
            QCOMPARE(output_->MeasuredAgeLabel()->text(), frame_->CorrAgeLabel()->text());
        }
    }

    void theCorrectedAgeLabelCases() {
        // A typed zero and a blank field both store an age of 0 but read differently: "-inf-" for
        // the zero, "-" for the blank.
        Type(frame_->AgeEdit(), "0");
        QCOMPARE(frame_->CorrAgeLabel()->text(), QStringLiteral("-inf-"));
        Type(frame_->AgeEdit(), "");
        QCOMPARE(frame_->CorrAgeLabel()->text(), QStringLiteral("-"));
        QCOMPARE(he_->Data().Age(), 0.0);
        // Farley's correction divides by the retention factor: an age without error shows no ±.
        Choose(frame_->AlphaCorrComboBox(), kavra::kCorrectionFarley);
        // Half the retention factor, divided by that factor again, gives 0.5 and so the text
        // "0.500". The age is typed with 17 digits, which is enough to bring back the same double.
        const double a = 0.5 * he_->Calculator().FtAll();
        Type(frame_->AgeEdit(), QLocale().toString(a, 'g', 17));
        QCOMPARE(frame_->CorrAgeLabel()->text(), QStringLiteral("0.500 Ma"));
        // An activation energy the calculator refuses: no corrected age to show.
        Choose(frame_->CalibrationsComboBox(), kOther);
        // The model stores the value even though the calculator cannot work with it. Only the
        // corrected age is missing.
        Type(frame_->ActivationEnergyEdit(), "0.5");
        QCOMPARE(he_->Params().Calibrations().Current().activationEnergy, 0.5);
        QCOMPARE(frame_->CorrAgeLabel()->text(), QStringLiteral("-"));
    }

    void enablingFollowsZoningAndTheCalibration_data() {
        // Zoning and the calibration control separate groups of fields, so the rows cross the two
        // settings.
        QTest::addColumn<int>("calibration");
        QTest::addColumn<bool>("zoned");
        QTest::newRow("fixed, uniform") << 0 << false;
        QTest::newRow("fixed, zoned") << kZircon << true;
        QTest::newRow("Other, uniform") << kOther << false;
        QTest::newRow("Other, zoned") << kOther << true;
    }

    void enablingFollowsZoningAndTheCalibration() {
        QFETCH(int, calibration);
        QFETCH(bool, zoned);
        // The calibration is chosen before zoning is switched on, so the checks also show that
        // zoning leaves the kinetics fields as the calibration set them.
        Choose(frame_->CalibrationsComboBox(), calibration);
        if (zoned) Zone();
        const bool other = calibration == kOther;
        QCOMPARE(frame_->MineralComboBox()->isEnabled(), other);
        QCOMPARE(frame_->DinfTypeComboBox()->isEnabled(), other);
        QCOMPARE(frame_->ActivationEnergyEdit()->isEnabled(), other);
        QCOMPARE(frame_->DinfEdit()->isEnabled(), other);
        QVERIFY(frame_->AlphaComboBox()->isEnabled());
        QCOMPARE(frame_->ZoningChart()->isEnabled(), zoned);
        QCOMPARE(frame_->ImportButton()->isEnabled(), zoned);
        // A zoned grain takes its concentrations from the profiles, so the two uniform fields
        // close exactly when the chart and the import open.
        QCOMPARE(frame_->UppmEdit()->isEnabled(), !zoned);
        QCOMPARE(frame_->ThppmEdit()->isEnabled(), !zoned);
        // The state survives the frame showing the model again.
        frame_->RefreshFromModel();
        QCOMPARE(frame_->MineralComboBox()->isEnabled(), other);
        QCOMPARE(frame_->ZoningChart()->isEnabled(), zoned);
    }

    void theZirconCalibrationRenamesTheModel() {
        // One choice has to reach the mineral, the kinetics fields, the model's name, the window's
        // tab and the output chart's title.
        Choose(frame_->CalibrationsComboBox(), kZircon);
        QCOMPARE(frame_->MineralComboBox()->currentText(), QStringLiteral("Zircon"));
        QCOMPARE(frame_->ActivationEnergyEdit()->text(), QStringLiteral("40.4"));
        QCOMPARE(frame_->DinfEdit()->text(), QStringLiteral("0.46"));
        QCOMPARE(QString::fromStdString(he_->GetName()), QStringLiteral("He Zircon"));
        QCOMPARE(form_->PageControl()->tabText(TSampleChildForm::kFirstModelTab), QStringLiteral("He Zircon"));
        QCOMPARE(output_->ChartTitle(), QStringLiteral("He Zircon: Helium Diffusional Profile"));
    }

    void theOtherMineralTurnsTheAlphaCalculationOff() {
        Choose(frame_->CalibrationsComboBox(), kOther);
        Choose(frame_->MineralComboBox(), kavra::zorvHeMinerals::kOther);
        // The last mineral in the table is not alpha-capable, so choosing it forces the mode to
        // none and closes the box.
        QCOMPARE(he_->Params().AlphaMode(), kavra::kAlphaNone);
        QCOMPARE(frame_->AlphaComboBox()->currentText(), QStringLiteral("None"));
        QVERIFY(!frame_->AlphaComboBox()->isEnabled());
        QCOMPARE(form_->PageControl()->tabText(TSampleChildForm::kFirstModelTab), QStringLiteral("He Other"));
    }

    void theUnitsFollowTheDiffusivityForm() {
        Choose(frame_->CalibrationsComboBox(), kOther);
        // The odd forms are given per a², which leaves 1/sec. The even ones are plain
        // diffusivities in cm²/sec, whether or not they are logarithms.
        const QStringList units{"cm²/sec", "1/sec", "cm²/sec", "1/sec"};
        for (int form = 3; form >= 0; --form) {
            Choose(frame_->DinfTypeComboBox(), form);
            QCOMPARE(he_->Params().Calibrations().Current().diffusivityForm, form);
            QCOMPARE(frame_->DinfUnitsLabel()->text(), units[form]);
        }
    }

    void typedMineralNames() {
        Choose(frame_->CalibrationsComboBox(), kOther);
        QLineEdit* text = frame_->MineralComboBox()->lineEdit();
        // A name of the table, in any case, chooses that mineral.
        Type(text, "zircon");
        // Typing alone does not end the edit. The signal stands in for pressing Return or leaving
        // the box.
        emit text->editingFinished();
        // The choice is stored in two places, the mineral table's current index and the
        // calibration's own mineral, and the two must agree.
        QCOMPARE(he_->Params().Minerals().CurrentIndex(), kavra::zorvHeMinerals::kZircon);
        QCOMPARE(he_->Params().Calibrations().Current().mineral, kavra::zorvHeMinerals::kZircon);
        QCOMPARE(frame_->MineralComboBox()->currentText(), QStringLiteral("Zircon"));
        // Anything else changes nothing, and the box shows the mineral again.
        const auto before = RecordOf(*he_);
        form_->Document().SetModified(false);
        Type(text, "Quartz");
        emit text->editingFinished();
        // An unknown name must leave the record and the modified flag alone, and the box must drop
        // the typed text in favour of the stored mineral.
        QCOMPARE(RecordOf(*he_), before);
        QVERIFY(!form_->Document().IsModified());
        QCOMPARE(frame_->MineralComboBox()->currentText(), QStringLiteral("Zircon"));
    }

    void refusedNumbersAreMarkedAndChangeNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("radius, not a number") << "RadiusEdit"
                                              << "7o";
        // Under the C locale the comma is a grouping sign. The text has to be refused, not read as
        // 1000 or cut to 1.
        QTest::newRow("radius, grouped") << "RadiusEdit"
                                         << "1,000";
        QTest::newRow("radius, zero") << "RadiusEdit"
                                      << "0";
        QTest::newRow("radius, blank") << "RadiusEdit"
                                       << "";
        // "inf" and "nan" can be parsed as floating-point values but are no use as a radius or an
        // age, so they need a refusal of their own.
        QTest::newRow("radius, infinite") << "RadiusEdit"
                                          << "inf";
        QTest::newRow("U, negative") << "UppmEdit"
                                     << "-3";
        QTest::newRow("age, nan") << "AgeEdit"
                                  << "nan";
        // Beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("error, too large") << "ErrorEdit"
                                          << "1e999";
    }

    void refusedNumbersAreMarkedAndChangeNothing() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        auto* edit = frame_->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const auto before = RecordOf(*he_);
        form_->Document().SetModified(false);
        // The text goes in all at once. Typed key by key, "7o" would first store a radius of 7 and
        // change the record before the refusal.
        Enter(edit, text);
        QVERIFY(FieldMarkedInvalid(edit));
        QCOMPARE(RecordOf(*he_), before);
        QVERIFY(!form_->Document().IsModified());
    }

    void theUsersDecimalSeparator() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // In German the comma is the decimal sign and the point groups thousands. So "62,5" is
        // 62.5, while "62.500" must be refused instead of being stored as 62.5 or 62500.
        Enter(frame_->RadiusEdit(), "62,5");
        const double german = he_->Params().Radius();
        Enter(frame_->RadiusEdit(), "62.500");
        const bool refused = FieldMarkedInvalid(frame_->RadiusEdit());
        // The locale goes back before the comparisons, because a failing QCOMPARE returns at once
        // and would leave German set for the tests that follow. The results are kept in variables
        // for that reason.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(german, 62.5);
        QVERIFY(refused);
        QCOMPARE(he_->Params().Radius(), 62.5);
    }

    void showingNeverStores() {
        // Values no field shows exactly, and profiles of a grain that is not zoned.
        auto model = kavra::MakeNewHeModel(kavra::zorvPrefs{});
        auto& m = static_cast<zorvHeThermalModel&>(*model);
        // "Other" comes first, so that the energy and diffusivity are set on the editable entry.
        // Both have more digits than their fields display.
        m.SetCalibration(kOther);
        m.SetActivationEnergy(33.123456789);
        m.SetDiffusivity(0.000123456789);
        m.SetRadius(70.123456789);
        m.SetMeasuredAge(12.3456789012345);
        m.SetZoning({{0, 1}, {0.5, 2}, {1, 3}}, {{0, 4}, {1, 5}});
        m.Params().SetUAxisMax(1.0);  // lower than the profile: kept as chosen, nothing stored
        const auto before = RecordOf(m);
        TSampleChildForm form;
        // Ownership moves to the form, but the model object stays where it is, so the reference m
        // remains usable.
        form.AddModel(std::move(model), true);
        auto* frame = dynamic_cast<THeInputFrame*>(dynamic_cast<QWidget*>(m.InputFrame()));
        QVERIFY(frame);
        frame->RefreshFromModel();
        // The shorter text in the fields must not find its way back into the model, which would
        // round 70.123456789 to 70.1235. The record comparison below would catch that.
        QCOMPARE(frame->RadiusEdit()->text(), QStringLiteral("70.1235"));
        QCOMPARE(frame->AgeEdit()->text(), QStringLiteral("12.3456789"));
        QCOMPARE(frame->DinfEdit()->text(), QStringLiteral("0.000123457"));
        QCOMPARE(frame->ZoningChart()->yAxis->range().upper, 1.0);
        QCOMPARE(frame->UZoningSeries()->dataCount(), 3);
        QCOMPARE(RecordOf(m), before);
        form.Document().SetModified(false);
    }

    // ---- The zoning chart

    void aPressOnTheLineAddsANodeThatStopsShortOfItsNeighbours() {
        Zone();
        QCustomPlot* chart = frame_->ZoningChart();
        QCPGraph* u = frame_->UZoningSeries();
        QCOMPARE(u->dataCount(), 2);
        // The new profile is a straight line between two nodes, so the middle of its only segment
        // lies on the line and away from both ends.
        const QPointF mid = Between(u, 0);
        SendMouse(chart, QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton);
        // The press itself adds the node and takes hold of it as point 1, between the centre at 0
        // and the rim, which has now become point 2.
        QCOMPARE(u->dataCount(), 3);
        QCOMPARE(frame_->SelectedPoint(), 1);
        QCOMPARE(frame_->DragSeries(), u);
        // Dragged past the rim, it stops one pixel short of it.
        const QPointF rim = frame_->NodePixel(u, 2);
        // Half a pixel short of the rim is inside the one-pixel margin, so the node goes to
        // DragMax, one full pixel from its neighbour. This keeps the positions strictly ascending.
        SendMouse(chart, QEvent::MouseMove, {rim.x() - 0.5, mid.y() - 40}, Qt::NoButton, Qt::LeftButton);
        const double x = (u->data()->constBegin() + 1)->key;
        QVERIFY(x < 1.0);
        QCOMPARE(x, frame_->DragMax());
        QVERIFY(std::fabs(chart->xAxis->coordToPixel(x) - (rim.x() - 1.0)) < 1e-6);
        const double y = chart->yAxis->pixelToCoord(mid.y() - 40);
        QCOMPARE(frame_->CurrCompLabel()->text(),
                 QStringLiteral("rad = %1; U = %2 ppm").arg(QString::number(x, 'f', 3), QString::number(y, 'f', 1)));
        // Far outside the plot the node stays where it was.
        SendMouse(chart, QEvent::MouseMove, {rim.x() + 30, mid.y() - 80}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE((u->data()->constBegin() + 1)->key, x);
        QCOMPARE((u->data()->constBegin() + 1)->value, y);
        QVERIFY(frame_->CurrCompLabel()->text().isEmpty());
        // ... and past the centre, it stops one pixel short of that.
        const QPointF centre = frame_->NodePixel(u, 0);
        // The same margin on the other side: 0.2 pixels from the centre is too close, so the node
        // stops at DragMin, one pixel away.
        SendMouse(chart, QEvent::MouseMove, {centre.x() + 0.2, mid.y()}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE((u->data()->constBegin() + 1)->key, frame_->DragMin());
        QVERIFY(std::fabs(chart->xAxis->coordToPixel(frame_->DragMin()) - (centre.x() + 1.0)) < 1e-6);
        SendMouse(chart, QEvent::MouseMove, mid, Qt::NoButton, Qt::LeftButton);
        // The flag is cleared in mid-drag, so that only the store made on release can set it
        // again.
        form_->Document().SetModified(false);
        SendMouse(chart, QEvent::MouseButtonRelease, mid, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(frame_->SelectedPoint(), -1);
        // Stored on release, with the measured line refreshed.
        const auto& nodes = he_->Params().UZoning();
        QCOMPARE(nodes.size(), std::size_t{3});
        QCOMPARE(nodes[1].position, (u->data()->constBegin() + 1)->key);
        QCOMPARE(nodes[1].ppm, (u->data()->constBegin() + 1)->value);
        QVERIFY(form_->Document().IsModified());
    }

    void anEndNodeMovesOnlyUpAndDown() {
        Zone();
        QCustomPlot* chart = frame_->ZoningChart();
        QCPGraph* th = frame_->ThZoningSeries();
        const QPointF rim = frame_->NodePixel(th, 1);
        // The press is on the marker that hangs over the plot's right edge.
        SendMouse(chart, QEvent::MouseButtonPress, rim + QPointF(2, 0), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(frame_->SelectedPoint(), 1);
        QCOMPARE(frame_->DragSeries(), th);
        // Equal limits hold the node at the rim. The move 120 pixels to the left therefore changes
        // only its concentration.
        QCOMPARE(frame_->DragMin(), 1.0);
        QCOMPARE(frame_->DragMax(), 1.0);
        const QPointF to(rim.x() - 120, rim.y() - 50);
        SendMouse(chart, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(chart, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        const auto& nodes = he_->Params().ThZoning();
        QCOMPARE(nodes.size(), std::size_t{2});
        QCOMPARE(nodes[1].position, 1.0);
        // Thorium is read against the right-hand axis, uranium against the left-hand one.
        QCOMPARE(nodes[1].ppm, chart->yAxis2->pixelToCoord(to.y()));
        QVERIFY(nodes[1].ppm > he_->Params().Thppm());
        // The centre node must still hold the uniform concentration from which the profile was
        // started.
        QCOMPARE(nodes[0], (zoningNodeType{0.0, he_->Params().Thppm()}));
    }

    void aDisabledChartTakesNoMouse() {
        QCustomPlot* chart = frame_->ZoningChart();
        QVERIFY(!chart->isEnabled());
        QTest::mouseClick(chart, Qt::LeftButton, {}, Between(frame_->UZoningSeries(), 0).toPoint());
        // A uniform grain is drawn as a two-node line although the model holds no profile nodes,
        // so the series and the stored vector are checked separately.
        QCOMPARE(frame_->UZoningSeries()->dataCount(), 2);
        QVERIFY(he_->Params().UZoning().empty());
    }

    void thePopupRules() {
        Zone();
        QCPGraph* u = frame_->UZoningSeries();
        QCPGraph* th = frame_->ThZoningSeries();
        // Off both profiles: no menu.
        const QRect plot = frame_->ZoningChart()->axisRect()->rect();
        // A point three pixels above the lower edge of the plot is clear of both lines.
        QVERIFY(!frame_->PreparePopup(QPointF(plot.center().x(), plot.bottom() - 3)));
        // A two-node profile: neither end may go.
        QVERIFY(frame_->PreparePopup(frame_->NodePixel(u, 0)));
        QCOMPARE(frame_->PopupSeries(), u);
        QCOMPARE(frame_->PopupPoint(), 0);
        // A profile needs its centre and its rim, so the end nodes cannot be deleted. The same
        // rule is checked again further down, when there are four nodes.
        QVERIFY(!frame_->DeletePointAction()->isEnabled());
        QVERIFY(frame_->ClearProfileAction()->isEnabled());
        QVERIFY(frame_->ClearAllZoningAction()->isEnabled());
        // On the line, no node: only the profile commands.
        QVERIFY(frame_->PreparePopup(Between(th, 0)));
        QCOMPARE(frame_->PopupSeries(), th);
        QCOMPARE(frame_->PopupPoint(), -1);
        QVERIFY(!frame_->DeletePointAction()->isEnabled());

        // Two interior nodes on U, the first well off the line the second leaves, then delete it.
        for (int segment : {0, 1}) {
            const QPointF p = Between(u, segment);
            // After the first pass the uranium line has a node in the middle, so segment 1 runs
            // from there to the rim. The nodes are pulled up by 150 and 20 pixels, to about
            // positions 0.5 and 0.75.
            const QPointF to = p - QPointF(0, segment == 0 ? 150 : 20);
            SendMouse(frame_->ZoningChart(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            SendMouse(frame_->ZoningChart(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            SendMouse(frame_->ZoningChart(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        }
        QCOMPARE(he_->Params().UZoning().size(), std::size_t{4});
        // Without a measured age there would be no corrected age for the deletion to change.
        Type(frame_->AgeEdit(), "40");
        Type(frame_->ErrorEdit(), "4");
        QVERIFY(frame_->PreparePopup(frame_->NodePixel(u, 3)));
        QVERIFY(!frame_->DeletePointAction()->isEnabled());  // the rim
        QVERIFY(frame_->PreparePopup(frame_->NodePixel(u, 1)));
        QVERIFY(frame_->DeletePointAction()->isEnabled());
        // Node 1 is about to be deleted, so the node now at index 2 has to turn up at index 1.
        const double keptPosition = he_->Params().UZoning()[2].position;
        const QString measuredBefore = output_->MeasuredAgeLabel()->text();
        frame_->DeletePointAction()->trigger();
        QCOMPARE(he_->Params().UZoning().size(), std::size_t{3});
        QCOMPARE(he_->Params().UZoning()[1].position, keptPosition);
        // The menu's target is forgotten once the action has run, so an old index cannot be
        // applied to the shorter profile.
        QCOMPARE(frame_->PopupSeries(), nullptr);
        QCOMPARE(frame_->PopupPoint(), -1);
        // The corrected age changed, and the output frame's measured line with it.
        QVERIFY(output_->MeasuredAgeLabel()->text() != measuredBefore);
        QCOMPARE(output_->MeasuredAgeLabel()->text(), frame_->CorrAgeLabel()->text());

        // "Clear profile": a flat line at the centre's value; the other profile stays.
        const double centre = he_->Params().UZoning()[0].ppm;
        const auto thBefore = he_->Params().ThZoning();
        // Three nodes are left, so segment 1 is the outer one. The press on a line instead of a
        // node shows that the command needs only a profile.
        QVERIFY(frame_->PreparePopup(Between(u, 1)));
        frame_->ClearProfileAction()->trigger();
        QCOMPARE(he_->Params().UZoning(), (std::vector<zoningNodeType>{{0, centre}, {1, centre}}));
        QCOMPARE(he_->Params().ThZoning(), thBefore);
        QCOMPARE(output_->MeasuredAgeLabel()->text(), frame_->CorrAgeLabel()->text());

        // "Clear all zoning" flattens both.
        SendMouse(frame_->ZoningChart(), QEvent::MouseButtonPress, frame_->NodePixel(th, 1), Qt::LeftButton,
                  Qt::LeftButton);
        // The thorium rim is pulled down by 20 pixels first. A profile that was already flat would
        // not show whether the command did anything.
        SendMouse(frame_->ZoningChart(), QEvent::MouseMove, frame_->NodePixel(th, 1) + QPointF(0, 20), Qt::NoButton,
                  Qt::LeftButton);
        SendMouse(frame_->ZoningChart(), QEvent::MouseButtonRelease, frame_->NodePixel(th, 1), Qt::LeftButton,
                  Qt::NoButton);
        // The centre's value is what the flat line has to keep, so it is read before the command
        // runs.
        const double thCentre = he_->Params().ThZoning()[0].ppm;
        QVERIFY(he_->Params().ThZoning()[1].ppm != thCentre);
        frame_->ClearAllZoningAction()->trigger();
        QCOMPARE(he_->Params().ThZoning(), (std::vector<zoningNodeType>{{0, thCentre}, {1, thCentre}}));
        QCOMPARE(he_->Params().UZoning(), (std::vector<zoningNodeType>{{0, centre}, {1, centre}}));
    }

    void aRightClickOpensTheMenuOnlyOnAProfile() {
        Zone();
        QCustomPlot* chart = frame_->ZoningChart();
        const QPoint off(chart->axisRect()->rect().center().x(), chart->axisRect()->rect().bottom() - 3);
        // The event goes straight to the chart. A miss must leave the menu closed, and it is
        // tested first because an open menu would hide that failure.
        QContextMenuEvent miss(QContextMenuEvent::Mouse, off, chart->mapToGlobal(off));
        QApplication::sendEvent(chart, &miss);
        QVERIFY(!frame_->ZoningPopup()->isVisible());
        // Context menu events carry whole pixels, so the position is rounded, and the node must
        // still be found that close to its centre.
        const QPoint on = frame_->NodePixel(frame_->UZoningSeries(), 1).toPoint();
        QContextMenuEvent hit(QContextMenuEvent::Mouse, on, chart->mapToGlobal(on));
        QApplication::sendEvent(chart, &hit);
        QVERIFY(frame_->ZoningPopup()->isVisible());
        QCOMPARE(frame_->PopupPoint(), 1);
        frame_->ZoningPopup()->close();
    }

    void theChartCopies() {
        Zone();
        const QList<QAction*> items = frame_->ZoningPopup()->actions();
        QStringList texts;
        for (QAction* a : items) texts << a->text();
        // The empty text is the separator. It counts in the list, which is why the two copy
        // commands are items 5 and 6.
        QCOMPARE(texts, (QStringList{"Delete point", "Clear profile", "Clear all zoning", "Fit Axes", "",
                                     "Copy as Bitmap", "Copy as SVG", "Save Chart As..."}));
        // The background is remembered so that a copy which changes it for the picture can be seen
        // to restore it.
        const QBrush wall = frame_->ZoningChart()->axisRect()->background();
        items[5]->trigger();
        QVERIFY(QApplication::clipboard()->mimeData()->hasImage());
        items[6]->trigger();
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/svg+xml")));
        // The back wall comes back after each copy.
        QCOMPARE(frame_->ZoningChart()->axisRect()->background(), wall);
    }

    void aDoubleClickOnAConcentrationAxisEditsIt() {
        Zone();
        QCustomPlot* chart = frame_->ZoningChart();
        // Runs when the frame opens a dialog. It fills in the editor, presses OK, and passes the
        // dialog's own result back to the frame.
        prompts_.onDialog = [](QDialog& dialog) {
            auto& editor = static_cast<TAxisEditor&>(dialog);
            editor.MaxValEdit()->setText(QStringLiteral("250"));
            editor.OKButton()->click();
            return dialog.result();
        };
        const QRect plot = chart->axisRect()->rect();
        // A point on an axis: beside the plot, where the axis answers its hit test.
        auto onAxis = [&](QCPAxis* axis, int step) {
            // Walks outwards from the plot's edge, up to 59 pixels, until the axis answers its hit
            // test. This avoids fixed offsets, which would depend on fonts and label widths. A
            // null point comes back if nothing is hit.
            for (int d = 1; d < 60; ++d) {
                const QPointF p(step < 0 ? plot.left() - d : plot.right() + d, plot.center().y());
                if (axis->selectTest(p, false) >= 0.0) return p;
            }
            return QPointF();
        };
        SendMouse(chart, QEvent::MouseButtonDblClick, onAxis(chart->yAxis, -1), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(prompts_.dialogs, QStringList{QStringLiteral("Axis Parameters")});
        QCOMPARE(he_->Params().UAxisMax(), 250.0);
        QCOMPARE(chart->yAxis->range().upper, 250.0);
        QCOMPARE(he_->Params().ThAxisMax(), chart->yAxis2->range().upper);
        // Beyond the limit the editor refuses and nothing changes.
        prompts_.onDialog = [](QDialog& dialog) {
            auto& editor = static_cast<TAxisEditor&>(dialog);
            editor.MaxValEdit()->setText(QStringLiteral("200000"));
            editor.OKButton()->click();
            return dialog.result();
        };
        SendMouse(chart, QEvent::MouseButtonDblClick, onAxis(chart->yAxis2, 1), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(prompts_.dialogs.size(), 2);
        QVERIFY(prompts_.MessageTexts().contains(QStringLiteral("Maximum axis value must be between 0 and 100000")));
        QCOMPARE(he_->Params().ThAxisMax(), 100.0);
    }

    // ---- Import

    void anImportReplacesTheProfiles() {
        Zone();
        Type(frame_->AgeEdit(), "30");
        Type(frame_->ErrorEdit(), "2");
        const QString file = WriteFile("four.txt", "Depth (um)\tU\tTh\n0 20 80\n20 15 60\n40 10 50\n60 5 30\n");
        // A 60 µm profile on a 100 µm model: asked, and the radius follows.
        prompts_.nextFile = file;
        // This is the answer to the radius question, which comes up because 60 differs from the
        // model's 100.
        prompts_.answers = {QMessageBox::Yes};
        frame_->ImportButton()->click();
        QCOMPARE(prompts_.fileTitles, QStringList{QStringLiteral("Specify zoning file")});
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QCOMPARE(
            prompts_.messages[0].text,
            QStringLiteral("The radius in the file is 60.  Would you like to update the model radius to this value?"));
        QCOMPARE(he_->Params().Radius(), 60.0);
        QCOMPARE(frame_->RadiusEdit()->text(), QStringLiteral("60"));
        const std::vector<zoningNodeType> u{{0, 5}, {1.0 / 3.0, 10}, {2.0 / 3.0, 15}, {1, 20}};
        QCOMPARE(he_->Params().UZoning().size(), std::size_t{4});
        for (std::size_t i = 0; i < 4; ++i) {
            // The file begins at the rim, while the stored nodes begin at the centre. Node i
            // therefore comes from depth 60 - 20i: node 0 from 60, giving 1 - 60/60 = 0, and node
            // 1 from 40, giving 1 - 40/60 = 1/3.
            QCOMPARE(he_->Params().UZoning()[i].position, 1.0 - (60.0 - 20.0 * static_cast<double>(i)) / 60.0);
            QCOMPARE(he_->Params().UZoning()[i].ppm, u[i].ppm);
        }
        QCOMPARE(frame_->UZoningSeries()->dataCount(), 4);
        // Each axis maximum is fitted to the highest concentration of its own element in the file.
        QCOMPARE(he_->Params().UAxisMax(), 20.0);
        QCOMPARE(he_->Params().ThAxisMax(), 80.0);
        QCOMPARE(frame_->ZoningChart()->yAxis2->range().upper, 80.0);
        QCOMPARE(output_->MeasuredAgeLabel()->text(), frame_->CorrAgeLabel()->text());

        // The same file again: no question now.
        prompts_.messages.clear();
        // The model's radius is now 60, the same as in the file, so there is nothing left to ask.
        frame_->ImportZoningFile(file);
        QVERIFY(prompts_.messages.empty());
    }

    void aNoKeepsTheRadius() {
        Zone();
        prompts_.answers = {QMessageBox::No};
        frame_->ImportZoningFile(WriteFile("r80.txt", "0 20 80\n40 15 60\n80 10 50\n"));
        QCOMPARE(he_->Params().Radius(), 100.0);
        // The positions are fractions of the file's radius whatever the answer. The record at 80
        // µm is still the centre, at 0.0, though the model stays at 100 µm.
        QCOMPARE(he_->Params().UZoning().front(), (zoningNodeType{0.0, 10.0}));
        QCOMPARE(he_->Params().UZoning().back(), (zoningNodeType{1.0, 20.0}));
    }

    void failedImportsChangeNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("words") << "words.txt" << QByteArray("0 1 2\n10 x 3\n") << "File error"
                               << "Something is wrong with the text file format";
        QTest::newRow("one record") << "one.txt" << QByteArray("0 1 2\n") << "File error"
                                    << "Something is wrong with the text file format";
        // The smallest depth is 5, so no record lies on the rim at depth 0.
        QTest::newRow("no rim") << "norim.txt" << QByteArray("5 1 2\n10 1 2\n") << "File error"
                                << "Something is wrong with the text file format";
        QTest::newRow("missing") << "" << QByteArray() << "File error"
                                 << "Could not open";
    }

    void failedImportsChangeNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Zone();
        const auto before = RecordOf(*he_);
        form_->Document().SetModified(false);
        // An empty name stands for a file that is never written, which leads to the failure to
        // open instead of a format error.
        const QString path = name.isEmpty() ? dir_.filePath("absent.txt") : WriteFile(name, text.toStdString());
        frame_->ImportZoningFile(path);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QCOMPARE(prompts_.messages[0].title, title);
        // Only the start of the message is compared, so any detail that follows "Could not open"
        // may differ between systems.
        QVERIFY2(prompts_.messages[0].text.startsWith(message), qPrintable(prompts_.messages[0].text));
        // A refused file must leave the radius, the profiles and the axis maxima untouched. The
        // record covers them all.
        QCOMPARE(RecordOf(*he_), before);
        QVERIFY(!form_->Document().IsModified());
        QCOMPARE(frame_->UZoningSeries()->dataCount(), 2);
    }

    void theExampleZoningFileImports() {
        Zone();
        prompts_.answers = {QMessageBox::No};
        // The macro is a string literal that joins the rest of the path at compile time, so the
        // test does not depend on the working directory.
        frame_->ImportZoningFile(QStringLiteral(KAVRA_SOURCE_DIR "/examples/zoning-profile.txt"));
        QCOMPARE(prompts_.messages.size(), std::size_t{1});  // 70 µm against 100 µm
        QCOMPARE(he_->Params().UZoning().size(), std::size_t{8});
        QCOMPARE(he_->Params().UZoning().back(), (zoningNodeType{1.0, 42.0}));
    }

    // With a decimal comma the readout still reads as two numbers: the position, then the
    // element and its concentration.
    void theNodeReadoutKeepsItsNumbersApart() {
        // The readout is formatted during the drag, so the locale has to be in place before the
        // first mouse event.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Zone();
        QCustomPlot* chart = frame_->ZoningChart();
        QCPGraph* th = frame_->ThZoningSeries();
        const QPointF mid = Between(th, 0);
        SendMouse(chart, QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton);
        SendMouse(chart, QEvent::MouseMove, mid + QPointF(0, 10), Qt::NoButton, Qt::LeftButton);
        const double x = (th->data()->constBegin() + 1)->key;
        const double y = (th->data()->constBegin() + 1)->value;
        // Read before the release, while the node is still held and its values are on show.
        const QString text = frame_->CurrCompLabel()->text();
        SendMouse(chart, QEvent::MouseButtonRelease, mid + QPointF(0, 10), Qt::LeftButton, Qt::NoButton);
        // A default-constructed QLocale takes the current default, so this has to come before the
        // line that restores the C locale. Afterwards it would no longer be German.
        const QLocale german;
        QLocale::setDefault(QLocale::c());
        QCOMPARE(text,
                 QStringLiteral("rad = %1; Th = %2 ppm").arg(german.toString(x, 'f', 3), german.toString(y, 'f', 1)));
        QVERIFY(text.contains(QLatin1Char(',')));
        // The decimal commas are expected, but a comma followed by a space would look like a
        // separator between numbers. The readout uses a semicolon for that.
        QCOMPARE(text.count(QStringLiteral(", ")), 0);
    }

    // A thinned import draws its profiles without markers; "Clear all zoning" brings them back.
    void aThinnedImportHidesTheMarkers() {
        Zone();
        QVERIFY(frame_->MarkersShown());
        std::string text;
        // Forty-one records run from a depth of 100 to 0. The remainder term makes uranium jagged,
        // for example 10 + 25 % 17 = 18 at i = 5, so the profile cannot be thinned to a plain
        // line.
        for (int i = 0; i <= 40; ++i)
            text += std::to_string(100 - 2.5 * i) + " " + std::to_string(10 + i * i % 17) + " " +
                    std::to_string(30 + i) + "\n";
        prompts_.answers = {QMessageBox::No};
        frame_->ImportZoningFile(WriteFile("many.txt", text));
        QVERIFY(he_->Params().UZoning().size() >= 3);
        QVERIFY(!frame_->MarkersShown());
        for (QCPGraph* series : {frame_->UZoningSeries(), frame_->ThZoningSeries()})
            QCOMPARE(series->scatterStyle().shape(), QCPScatterStyle::ssNone);
        // Nodes can still be found by position while their markers are hidden, so the menu works
        // on a thinned profile too.
        QVERIFY(frame_->PreparePopup(frame_->NodePixel(frame_->UZoningSeries(), 0)));
        frame_->ClearAllZoningAction()->trigger();
        QVERIFY(frame_->MarkersShown());
        for (QCPGraph* series : {frame_->UZoningSeries(), frame_->ThZoningSeries()})
            QCOMPARE(series->scatterStyle().shape(), QCPScatterStyle::ssDiamond);
        // A short file keeps every record as a node, with markers.
        frame_->ImportZoningFile(WriteFile("few.txt", "0 20 80\n50 15 60\n100 10 50\n"));
        QVERIFY(frame_->MarkersShown());
    }

    // An axis maximum the user chose is kept when the frame is drawn again (an undo, a reopened
    // document), even below the highest node; "Fit Axes" fits it on demand.
    void aChosenAxisMaximumIsKept() {
        Zone();
        frame_->ImportZoningFile(WriteFile("spike.txt", "0 30 80\n50 15 60\n100 10 50\n"));
        // The import fits the axis to the spike of 30. The maximum of 20 entered next lies below
        // it on purpose, because a refresh that fitted the axis again would bring back 30.
        QCOMPARE(he_->Params().UAxisMax(), 30.0);
        prompts_.onDialog = [](QDialog& dialog) {
            auto& editor = static_cast<TAxisEditor&>(dialog);
            editor.MaxValEdit()->setText(QStringLiteral("20"));
            editor.OKButton()->click();
            return dialog.result();
        };
        QCustomPlot* chart = frame_->ZoningChart();
        const QRect plot = chart->axisRect()->rect();
        QPointF onAxis;
        // The search again moves outwards from the plot's left edge until the axis answers, and
        // stops at the first hit.
        for (int d = 1; d < 60 && onAxis.isNull(); ++d)
            if (chart->yAxis->selectTest(QPointF(plot.left() - d, plot.center().y()), false) >= 0.0)
                onAxis = QPointF(plot.left() - d, plot.center().y());
        SendMouse(chart, QEvent::MouseButtonDblClick, onAxis, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(he_->Params().UAxisMax(), 20.0);
        frame_->RefreshFromModel();
        QCOMPARE(chart->yAxis->range().upper, 20.0);
        QCOMPARE(he_->Params().UAxisMax(), 20.0);

        const QString saved = dir_.filePath("axis.kvr");
        // Goes through a real file, to show that the chosen maximum is stored with the document
        // and not just held by the window.
        QVERIFY(kavra::SaveDocumentFile(form_->Document(), saved.toStdString()).ok);
        auto reopened = std::make_unique<kavra::KavraDocument>();
        QVERIFY(kavra::LoadDocumentFile(saved.toStdString(), *reopened).complete);
        TSampleChildForm window;
        window.AdoptLoadedDocument(std::move(reopened));
        auto* frame = dynamic_cast<THeInputFrame*>(dynamic_cast<QWidget*>(window.Document().Model(0).InputFrame()));
        QVERIFY(frame);
        QCOMPARE(frame->ZoningChart()->yAxis->range().upper, 20.0);
        window.Document().SetModified(false);

        // Cleared so that the last check can tell that "Fit Axes" counts as an edit.
        form_->Document().SetModified(false);
        QVERIFY(frame_->PreparePopup(frame_->NodePixel(frame_->ThZoningSeries(), 0)));
        frame_->FitAxesAction()->trigger();
        // Uranium returns to its highest node, 30. Thorium was already at 80, so fitting leaves it
        // there.
        QCOMPARE(chart->yAxis->range().upper, 30.0);
        QCOMPARE(he_->Params().UAxisMax(), 30.0);
        QCOMPARE(he_->Params().ThAxisMax(), 80.0);
        QVERIFY(form_->Document().IsModified());
    }

    // ---- Diffusion kinetics

    void theDiffusionKineticsListSetsTheMineralAndLocksTheCalibration() {
        QCOMPARE(frame_->DamageModelComboBox()->count(), 3);
        QCOMPARE(frame_->DamageModelComboBox()->itemText(1), QStringLiteral("RDAAM (Flowers et al., 2009)"));
        QCOMPARE(frame_->DamageModelComboBox()->currentIndex(), 0);
        // isHidden reports whether the widget itself was hidden, whatever the state of its
        // parents. The test is therefore about the frame's own decision.
        QVERIFY(frame_->Rmr0Edit()->isHidden());
        QVERIFY(frame_->AdvancedButton()->isHidden());
        // The editable calibration, so that the lock shows on its fields.
        Choose(frame_->CalibrationsComboBox(), kOther);
        // Titanite is the mineral of neither damage model, so each switch has to change it, and
        // its return at the end must come from what was stored.
        Choose(frame_->MineralComboBox(), kavra::zorvHeMinerals::kTitanite);
        Type(frame_->ActivationEnergyEdit(), "41.5");
        const auto calibration = he_->Params().Calibrations().Current();
        const QString shownE = frame_->ActivationEnergyEdit()->text(), shownD = frame_->DinfEdit()->text();

        struct Step {
            int model;
            int mineral;
        };
        for (const Step step :
             {Step{kRdaam, kavra::zorvHeMinerals::kApatite}, Step{kZrdaam, kavra::zorvHeMinerals::kZircon}}) {
            Choose(frame_->DamageModelComboBox(), step.model);
            QCOMPARE(he_->Params().Damage().damageModel, step.model);
            QCOMPARE(he_->Params().Minerals().CurrentIndex(), step.mineral);
            QCOMPARE(frame_->MineralComboBox()->currentIndex(), step.mineral);
            for (QWidget* w : std::initializer_list<QWidget*>{frame_->CalibrationsComboBox(), frame_->MineralComboBox(),
                                                              frame_->ActivationEnergyEdit(), frame_->DinfEdit(),
                                                              frame_->DinfTypeComboBox()})
                QVERIFY(!w->isEnabled());
            // The fields are locked but go on showing the calibration's kinetics, which the damage
            // models leave as they are.
            QCOMPARE(frame_->ActivationEnergyEdit()->text(), shownE);
            QCOMPARE(frame_->DinfEdit()->text(), shownD);
            // The rmr0 field goes with RDAAM alone, while the advanced button is there for both
            // damage models.
            QCOMPARE(frame_->Rmr0Edit()->isHidden(), step.model != kRdaam);
            QVERIFY(!frame_->AdvancedButton()->isHidden());
        }
        // Back to the fixed calibration: its kinetics and mineral as they were stored.
        Choose(frame_->DamageModelComboBox(), 0);
        QCOMPARE(he_->Params().Calibrations().Current().activationEnergy, calibration.activationEnergy);
        QCOMPARE(he_->Params().Calibrations().Current().diffusivity, calibration.diffusivity);
        // The mineral comes back from the calibration, which kept titanite while the damage models
        // showed apatite and zircon.
        QCOMPARE(he_->Params().Minerals().CurrentIndex(), kavra::zorvHeMinerals::kTitanite);
        QVERIFY(frame_->CalibrationsComboBox()->isEnabled());
        QVERIFY(frame_->ActivationEnergyEdit()->isEnabled());
        QVERIFY(frame_->Rmr0Edit()->isHidden());
        QVERIFY(frame_->AdvancedButton()->isHidden());
    }

    void rmr0TakesOnlyValuesBelowOne() {
        Choose(frame_->DamageModelComboBox(), kRdaam);
        QCOMPARE(frame_->Rmr0Edit()->text(), QStringLiteral("0.83"));
        Type(frame_->Rmr0Edit(), "0.79");
        QCOMPARE(he_->Params().Damage().rmr0, 0.79);
        QVERIFY(!FieldMarkedInvalid(frame_->Rmr0Edit()));
        // The text is typed key by key, so the prefixes must not be stored either: "1.2" passes
        // through "1" and "1.". After each of them the last good value, 0.79, must remain.
        for (const char* refused : {"1", "1.2", "-0.1", "abc", "1,000", ""}) {
            Type(frame_->Rmr0Edit(), refused);
            QVERIFY2(FieldMarkedInvalid(frame_->Rmr0Edit()), refused);
            QCOMPARE(he_->Params().Damage().rmr0, 0.79);
        }
        // kappa follows rmr0 until it is given.
        QCOMPARE(he_->Params().Damage().Kappa(), 1.04 - 0.79);
    }

    void theAdvancedDialogTakesTypedConstantsAndDefaults() {
        Choose(frame_->DamageModelComboBox(), kRdaam);
        // Opens the advanced dialog, lets fill work on it, then accepts or rejects it. The click
        // comes last, because the dialog runs inside it and the handler has to be ready.
        auto open = [&](std::function<void(THeDamageDialog&)> fill, bool ok = true) {
            // fill and ok are captured by value, since the handler stays in prompts_ after this
            // lambda has returned.
            prompts_.onDialog = [fill, ok](QDialog& d) {
                auto& dialog = dynamic_cast<THeDamageDialog&>(d);
                fill(dialog);
                if (ok)
                    dialog.accept();
                else
                    dialog.reject();
                return dialog.result();
            };
            frame_->AdvancedButton()->click();
        };
        auto type = [](QLineEdit* edit, const QString& text) {
            edit->setText(text);
            emit edit->textEdited(text);
        };
        open([&](THeDamageDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("RDAAM Parameters"));
            // Every constant of the model, shown with its documented digits.
            for (const auto& p : kavra::DamageParameters(kavra::kDamageRdaam))
                QVERIFY2(d.Field(QString::fromLatin1(p.name.data(), p.name.size())), p.name.data());
            QCOMPARE(d.Field(QStringLiteral("lengthCut"))->text(), QStringLiteral("0.5274435107"));
            // With rmr0 at 0.83 the derived kappa is 1.04 - 0.83 = 0.21. It is shown like a
            // constant, although it has not been given.
            QCOMPARE(d.Field(QStringLiteral("kappa"))->text(), QStringLiteral("0.21"));
            type(d.Field(QStringLiteral("L")), QStringLiteral("8.1e-4"));
            type(d.Field(QStringLiteral("C2")), QStringLiteral("-64"));
            // A refused text is marked but does not stop the dialog from being accepted. The two
            // good entries are stored, and this constant keeps its earlier value.
            type(d.Field(QStringLiteral("EL")), QStringLiteral("12x"));  // refused: stays
            QVERIFY(FieldMarkedInvalid(d.Field(QStringLiteral("EL"))));
        });
        auto damage = he_->Params().Damage();
        QCOMPARE(damage.rdaam.L, 8.1e-4);
        QCOMPARE(damage.rdaam.C2, -64.0);
        QCOMPARE(damage.rdaam.EL, kavra::RdaamParams{}.EL);
        QCOMPARE(damage.rdaam.lengthCut, kavra::RdaamParams{}.lengthCut);
        // Showing the derived kappa and accepting the dialog must not turn it into a given one, or
        // it would stop following rmr0.
        QVERIFY(!damage.kappaGiven);

        // Cancel changes nothing.
        open([&](THeDamageDialog& d) { type(d.Field(QStringLiteral("psi")), QStringLiteral("2e-13")); }, false);
        QCOMPARE(he_->Params().Damage(), damage);

        // "Defaults" puts every constant back, kappa following rmr0 again.
        open([&](THeDamageDialog& d) { type(d.Field(QStringLiteral("kappa")), QStringLiteral("0.3")); });
        // Only an edit to the field itself makes kappa given. "Defaults" has to undo that flag as
        // well as the number.
        QVERIFY(he_->Params().Damage().kappaGiven);
        open([&](THeDamageDialog& d) {
            d.DefaultsButton()->click();
            QCOMPARE(d.Field(QStringLiteral("L"))->text(), QStringLiteral("0.000815"));
        });
        QCOMPARE(he_->Params().Damage().rdaam, kavra::RdaamParams{});
        QVERIFY(!he_->Params().Damage().kappaGiven);
        QCOMPARE(prompts_.dialogs.size(), 4);
    }

    void undoCoversEachDamageEdit() {
        TDocumentUndo& history = *form_->UndoHistory();
        // Pending events are handled before the checkpoint, so whatever an edit has posted belongs
        // to the same undo step. Calling this after each edit keeps the three edits apart.
        auto settle = [&] {
            QCoreApplication::processEvents();
            history.Checkpoint();
        };
        // Sets the starting point that the last undo has to return to.
        settle();
        const auto start = he_->Params().Damage();
        Choose(frame_->DamageModelComboBox(), kRdaam);
        settle();
        Type(frame_->Rmr0Edit(), "0.75");
        frame_->setFocus();  // the typing step ends
        settle();
        prompts_.onDialog = [](QDialog& d) {
            auto& dialog = dynamic_cast<THeDamageDialog&>(d);
            dialog.Field(QStringLiteral("omega"))->setText(QStringLiteral("3e-22"));
            emit dialog.Field(QStringLiteral("omega"))->textEdited(QStringLiteral("3e-22"));
            dialog.accept();
            return dialog.result();
        };
        frame_->AdvancedButton()->click();
        settle();
        QCOMPARE(he_->Params().Damage().rdaam.omega, 3e-22);

        // The steps come back in reverse order: the dialog's constant, the typed rmr0, then the
        // choice of model. The 0.75 must survive the first undo.
        history.Undo();
        QCOMPARE(he_->Params().Damage().rdaam.omega, kavra::RdaamParams{}.omega);
        QCOMPARE(he_->Params().Damage().rmr0, 0.75);
        history.Undo();
        QCOMPARE(he_->Params().Damage().rmr0, 0.83);
        QCOMPARE(frame_->Rmr0Edit()->text(), QStringLiteral("0.83"));
        history.Undo();
        QCOMPARE(he_->Params().Damage(), start);
        QCOMPARE(frame_->DamageModelComboBox()->currentIndex(), 0);
        QVERIFY(frame_->CalibrationsComboBox()->isEnabled());
        history.Redo();
        QCOMPARE(he_->Params().Damage().damageModel, kRdaam);
        // Choosing RDAAM also set the mineral and locked the calibration, so one redo has to bring
        // back all three.
        QCOMPARE(he_->Params().Minerals().CurrentIndex(), kavra::zorvHeMinerals::kApatite);
        QVERIFY(!frame_->CalibrationsComboBox()->isEnabled());
    }

    void damageSettingsSurviveSaveAndReopen() {
        // The zircon calibration is combined with RDAAM, which works on apatite. After reopening,
        // the calibration's index and the mineral shown must differ in just this way.
        Choose(frame_->CalibrationsComboBox(), kZircon);
        Choose(frame_->DamageModelComboBox(), kRdaam);
        Type(frame_->Rmr0Edit(), "0.79");
        prompts_.onDialog = [](QDialog& d) {
            auto& dialog = dynamic_cast<THeDamageDialog&>(d);
            dialog.Field(QStringLiteral("L"))->setText(QStringLiteral("8.1e-4"));
            emit dialog.Field(QStringLiteral("L"))->textEdited(QStringLiteral("8.1e-4"));
            dialog.accept();
            return dialog.result();
        };
        frame_->AdvancedButton()->click();
        const auto damage = he_->Params().Damage();
        QCOMPARE(damage.rdaam.L, 8.1e-4);

        // Saved as the user saves it.
        const QString saved = dir_.filePath("damage.kvr");
        // The path answers the file chooser that SaveAs opens.
        prompts_.nextFile = saved;
        QVERIFY(form_->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        auto reopened = std::make_unique<kavra::KavraDocument>();
        QVERIFY(kavra::LoadDocumentFile(saved.toStdString(), *reopened).complete);
        TSampleChildForm window;
        window.AdoptLoadedDocument(std::move(reopened));
        auto& again = static_cast<zorvHeThermalModel&>(window.Document().Model(0));
        QCOMPARE(again.Params().Damage(), damage);
        // The settings are compared above as values. The record adds everything else in the model,
        // byte for byte.
        QCOMPARE(RecordOf(again), RecordOf(*he_));
        auto* frame = dynamic_cast<THeInputFrame*>(dynamic_cast<QWidget*>(again.InputFrame()));
        QVERIFY(frame);
        QCOMPARE(frame->DamageModelComboBox()->currentIndex(), kRdaam);
        QCOMPARE(frame->Rmr0Edit()->text(), QStringLiteral("0.79"));
        QVERIFY(!frame->Rmr0Edit()->isHidden());
        QCOMPARE(frame->MineralComboBox()->currentText(), QStringLiteral("Apatite"));
        QCOMPARE(frame->CalibrationsComboBox()->currentIndex(), kZircon);
        QVERIFY(!frame->CalibrationsComboBox()->isEnabled());
    }

    // ---- The document

    // A model set up in the window, saved and reopened, is byte for byte the model the console
    // makes from the same description.
    void savedAsTheConsoleMakesIt() {
        // "Other" must be chosen before the kinetics are typed, and the uniform concentrations
        // must be entered before zoning, because each step opens or closes fields that the next
        // one uses.
        Choose(frame_->CalibrationsComboBox(), kOther);
        Type(frame_->ActivationEnergyEdit(), "34.25");
        Choose(frame_->DinfTypeComboBox(), 1);
        Type(frame_->DinfEdit(), "7.5");
        Choose(frame_->ModelPrecisionComboBox(), 1);
        Type(frame_->RadiusEdit(), "65");
        Choose(frame_->AlphaComboBox(), 1);
        Choose(frame_->AlphaCorrComboBox(), 1);
        Choose(frame_->AgeToReportComboBox(), 1);
        Type(frame_->UppmEdit(), "12.5");
        Type(frame_->ThppmEdit(), "33");
        Zone();
        SendMouse(frame_->ZoningChart(), QEvent::MouseButtonPress, Between(frame_->UZoningSeries(), 0), Qt::LeftButton,
                  Qt::LeftButton);
        // Between is worked out again here. The press has put a node in the middle of the line, so
        // segment 0 is now the inner half and the drag goes to about position 0.25, 40 pixels up.
        SendMouse(frame_->ZoningChart(), QEvent::MouseMove, Between(frame_->UZoningSeries(), 0) - QPointF(0, 40),
                  Qt::NoButton, Qt::LeftButton);
        SendMouse(frame_->ZoningChart(), QEvent::MouseButtonRelease, Between(frame_->UZoningSeries(), 0),
                  Qt::LeftButton, Qt::NoButton);
        Type(frame_->AgeEdit(), "42.5");
        Type(frame_->ErrorEdit(), "2.5");
        QCOMPARE(he_->Params().UZoning().size(), std::size_t{3});

        const QString saved = dir_.filePath("window.kvr");
        // Saves through the document functions instead of the window's command, so no file chooser
        // is involved.
        QVERIFY(kavra::SaveDocumentFile(form_->Document(), saved.toStdString()).ok);
        auto reopened = std::make_unique<kavra::KavraDocument>();
        QVERIFY(kavra::LoadDocumentFile(saved.toStdString(), *reopened).complete);
        TSampleChildForm window;
        window.AdoptLoadedDocument(std::move(reopened));
        auto& again = static_cast<zorvHeThermalModel&>(window.Document().Model(0));
        QCOMPARE(RecordOf(again), RecordOf(*he_));
        auto* frame = dynamic_cast<THeInputFrame*>(dynamic_cast<QWidget*>(again.InputFrame()));
        QVERIFY(frame);
        // The controls are compared by their shown text, which would reveal a value that was
        // loaded correctly but displayed in another way.
        for (const char* name :
             {"ActivationEnergyEdit", "DinfEdit", "RadiusEdit", "UppmEdit", "ThppmEdit", "AgeEdit", "ErrorEdit"})
            QCOMPARE(frame->findChild<QLineEdit*>(name)->text(), frame_->findChild<QLineEdit*>(name)->text());
        for (const char* name : {"CalibrationsComboBox", "MineralComboBox", "DinfTypeComboBox",
                                 "ModelPrecisionComboBox", "AlphaComboBox", "AlphaCorrComboBox", "AgeToReportComboBox"})
            QCOMPARE(frame->findChild<QComboBox*>(name)->currentText(),
                     frame_->findChild<QComboBox*>(name)->currentText());
        QVERIFY(frame->ZonedCheckBox()->isChecked());
        QCOMPARE(frame->CorrAgeLabel()->text(), frame_->CorrAgeLabel()->text());
        QCOMPARE(frame->UZoningSeries()->dataCount(), 3);

        // The same model from a sample description, made by the console.
        auto profile = [](const std::vector<zoningNodeType>& nodes) {
            // Seventeen significant digits bring each double back exactly, which the byte
            // comparison needs. The separator is left out before the first node, while the text is
            // still empty.
            QString a;
            for (const auto& n : nodes)
                a += QStringLiteral("%1[%2, %3]")
                         .arg(a.isEmpty() ? QString() : QStringLiteral(", "), QString::number(n.position, 'g', 17),
                              QString::number(n.ppm, 'g', 17));
            return QLatin1Char('[') + a + QLatin1Char(']');
        };
        // The description repeats the values set in the window above, so a change to either has to
        // be made in both. Only the dragged profiles are taken from the model, as their numbers
        // depend on pixel positions.
        const QString json =
            QStringLiteral(
                R"({"path": [[0, 20], [100, 120]], "models": [{"kind": "He", "calibration": 4, "activationEnergy": 34.25,
                "diffusivityForm": 1, "diffusivity": 7.5, "precision": 1, "radius": 65, "alphaMode": 1,
                "alphaCorrection": 1, "ageToReport": 1, "uPpm": 12.5, "thPpm": 33, "uZoning": %1,
                "thZoning": %2, "zoned": true, "age": 42.5, "error": 2.5}]})")
                .arg(profile(he_->Params().UZoning()), profile(he_->Params().ThZoning()));
        const QString sample = WriteFile("sample.json", json.toStdString());
        const QString converted = dir_.filePath("console.kvr");
        QProcess kavra;
        // Runs the real console program on the sample, so the comparison covers its own reading
        // and writing of files.
        kavra.start(QStringLiteral(KAVRA_EXE), {QStringLiteral("convert"), sample, converted});
        QVERIFY(kavra.waitForFinished(60000));
        QVERIFY2(kavra.exitCode() == 0, kavra.readAllStandardError().constData());
        kavra::KavraDocument console;
        kavra::DocumentLoadOptions asStored;
        // Preparing and recalculating are switched off, so the model is compared just as the
        // console stored it.
        asStored.prepareModels = false;
        asStored.recalculate = false;
        QVERIFY(kavra::LoadDocumentFile(converted.toStdString(), console, asStored).complete);
        QCOMPARE(console.ModelCount(), std::size_t{1});
        QCOMPARE(RecordOf(console.Model(0)), RecordOf(*he_));
        // The window's file holds exactly that record.
        const std::string bytes = ReadAll(saved.toStdString());
        const auto record = RecordOf(console.Model(0));
        // The search looks for the record as one unbroken run of bytes. It would fail if the
        // window's file held the model in any other form, even one that loads to the same values.
        QVERIFY(bytes.find(std::string(record.begin(), record.end())) != std::string::npos);
        window.Document().SetModified(false);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Built after the application object and destroyed before it, because the test creates widgets
    // and those need a living QApplication.
    HeInputFrameTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_heinputframe.moc"
