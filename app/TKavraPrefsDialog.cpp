/*
 * Edits a caller's preferences on three tabbed pages and writes them back when OK finds every
 * number acceptable. The constructor builds the pages and shows defaults; Fill then takes the
 * caller's preferences, which OK needs, and shows their values. Numbers that exist per kind of
 * kinetic parameter live in working copies, because one kind is in view at a time: choosing
 * another stores the shown numbers before the next ones appear. Each number field remembers the
 * value it was filled with, so an untouched field loses no digits.
 */
#include "app/TKavraPrefsDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "aft/Zorvaftannealingmodels.h"
#include "aft/Zorvaftkinetics.h"
#include "aft/Zorvaftprojection.h"
#include "app/THistoryChart.h"
#include "he/Zorvheminerals.h"
#include "he/Zorvheparams.h"
#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

namespace {

const char* const kTitle = "Kavra Preferences";
// Names of the dynamic properties each number field carries: SetNumber writes the text and the
// value, ReadNumber compares against them, and MakeEdit sets the decimals.
const char* const kFilledText = "filledText";
const char* const kFilledValue = "filledValue";
const char* const kDecimals = "decimals";

// Names stand in the order of the kind numbers, so a combo box filled from this list has the kind
// as its index.
QStringList KindNames() {
    QStringList names;
    for (std::int32_t k = 0; k < kavra::zorvAFTKinetics::kDefaultKindCount; ++k)
        names.push_back(QString::fromStdString(kavra::zorvAFTKinetics::KindName(k)));
    return names;
}

// Keeps the order of the items, because a combo box's index is what the preferences store.
template <class Items>
QStringList ListOf(const Items& items) {
    QStringList list;
    for (const auto& item : items) list.push_back(QString::fromUtf8(item));
    return list;
}

int KindCount() {
    return kavra::zorvAFTKinetics::kDefaultKindCount;
}

}  // namespace

TKavraPrefsDialog::TKavraPrefsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KavraPrefsDialog"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("PageControl"));
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("GeneralPage"));
    auto* aft = new QWidget;
    aft->setObjectName(QStringLiteral("AFTPage"));
    auto* he = new QWidget;
    he->setObjectName(QStringLiteral("HePage"));
    // The pages are built before the connections below, which need the combo boxes they create.
    BuildGeneralPage(general);
    BuildAFTPage(aft);
    BuildHePage(he);
    // The tab order must match GeneralPage, AFTPage and HePage, since RestoreDefaultsButtonClick
    // compares the tab index with them.
    pageControl_->addTab(general, QStringLiteral("General"));
    pageControl_->addTab(aft, QStringLiteral("Apatite FT"));
    pageControl_->addTab(he, QStringLiteral("(U-Th)/He"));

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    restoreButton_ = new QPushButton(QStringLiteral("Restore Default Values"), this);
    restoreButton_->setObjectName(QStringLiteral("RestoreDefaultsButton"));
    // Qt would otherwise make this the default button while it has the focus, and Enter would
    // replace the page's entries with defaults.
    restoreButton_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restoreButton_);
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageControl_);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &TKavraPrefsDialog::OKButtonClick);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(restoreButton_, &QPushButton::clicked, this, &TKavraPrefsDialog::RestoreDefaultsButtonClick);
    // Connected after the lists are filled: adding items to an empty combo box selects the first
    // one and signals a change, and the handler would then store into per-kind copies that have no
    // entries yet.
    connect(loKparComboBox_, &QComboBox::currentIndexChanged, this, &TKavraPrefsDialog::LoKparComboBoxChange);
    connect(axisKparComboBox_, &QComboBox::currentIndexChanged, this, &TKavraPrefsDialog::AxisKparComboBoxChange);
    connect(defOtherDinfTypeComboBox_, &QComboBox::currentIndexChanged, this,
            &TKavraPrefsDialog::DefOtherDinfTypeComboBoxChange);

    resize(590, 451);
    // Until the main window fills it, the dialog shows the defaults.
    const kavra::zorvPrefs defaults;
    // These calls also size the per-kind copies that the combo box handlers index. They keep no
    // pointer to the defaults, so OK still has nothing to write to until Fill is called.
    ShowGeneral(defaults);
    ShowAFT(defaults.aftPrefs);
    ShowHe(defaults.hePrefs);
}

// Rounds to the given decimals and drops the zeros that say nothing: with 3 decimals 1.5 gives
// "1.500" and then "1.5", and 2 gives "2.000" and then "2".
QString TKavraPrefsDialog::FormatNumber(double value, int decimals) {
    QLocale locale;
    // No thousands separators, so 1200 appears as plain digits that are easy to edit.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    // The test for a decimal point protects whole numbers: 100 with 0 decimals must not lose its
    // zeros and become 1.
    if (decimals > 0 && text.contains(point)) {
        while (text.endsWith(locale.zeroDigit())) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    // A small negative value can round to nothing: -0.001 with 2 decimals gives "-0.00", then
    // "-0", and is shown as "0".
    if (text == locale.negativeSign() + locale.zeroDigit()) text = locale.zeroDigit();
    return text;
}

// The decimals are kept on the field itself, so SetNumber can format any field without a table of
// its own.
QLineEdit* TKavraPrefsDialog::MakeEdit(QWidget* parent, const char* name, int decimals) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setProperty(kDecimals, decimals);
    edit->setMaximumWidth(90);
    // textEdited comes from the user's typing and not from setText, so a mark goes as soon as the
    // user starts to correct the field.
    connect(edit, &QLineEdit::textEdited, this, [edit] { ClearFieldMark(edit); });
    return edit;
}

QComboBox* TKavraPrefsDialog::MakeCombo(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

void TKavraPrefsDialog::BuildGeneralPage(QWidget* page) {
    defaultMaxTempEdit_ = MakeEdit(page, "DefaultMaxTempEdit", 2);
    defaultMaxTimeEdit_ = MakeEdit(page, "DefaultMaxTimeEdit", 2);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Time-temperature history default maximum temperature (°C):"), defaultMaxTempEdit_);
    form->addRow(QStringLiteral("Time-temperature history default maximum time (Ma):"), defaultMaxTimeEdit_);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch();
}

// For the choices saved as numbers, the position in the list is the stored value, so inserting or
// reordering items would change the meaning of preferences already saved.
void TKavraPrefsDialog::BuildAFTPage(QWidget* page) {
    const kavra::zorvAFTAnnealingModels annealing;
    QStringList annealingNames;
    // The names are listed in the model table's own order, which makes the combo box index the
    // model number.
    for (std::int32_t i = 0; i < annealing.Count(); ++i)
        annealingNames.push_back(QString::fromStdString(annealing.Model(i).name));
    const kavra::zorvAFTProjection projection;
    QStringList projectionNames;
    for (std::int32_t i = 0; i < projection.Count(); ++i)
        projectionNames.push_back(QString::fromStdString(projection.Model(i).name));
    const QStringList offOn{QStringLiteral("Off"), QStringLiteral("On")};

    auto* defaults = new QGroupBox(QStringLiteral("Defaults for new models"), page);
    defAnnealingModelComboBox_ = MakeCombo(defaults, "DefAnnealingModelComboBox", annealingNames);
    defCAxisProjModelComboBox_ = MakeCombo(defaults, "DefCAxisProjModelComboBox", projectionNames);
    // The extra first item moves the kinds up by one: index 0 is no kind, stored as -1, and index
    // 1 is kind 0. ShowAFT adds the 1 and OKButtonClick takes it off again.
    defKparComboBox_ = MakeCombo(defaults, "DefKparComboBox", QStringList{QStringLiteral("-none-")} + KindNames());
    defaultKparValueText_ = MakeEdit(defaults, "DefaultKparValueText", 2);
    defDoCAxisProjComboBox_ = MakeCombo(defaults, "DefDoCAxisProjComboBox", offOn);
    defCfIrradComboBox_ = MakeCombo(defaults, "DefCfIrradComboBox", offOn);
    defAgeReportingComboBox_ = MakeCombo(defaults, "DefAgeReportingComboBox",
                                         {QStringLiteral("1 standard error"), QStringLiteral("2 standard errors"),
                                          QStringLiteral("95% +/-"), QStringLiteral("95% interval")});
    defZetaModeComboBox_ = MakeCombo(
        defaults, "DefZetaModeComboBox",
        {QStringLiteral("Traditional"), QStringLiteral("Phi method (J2003)"), QStringLiteral("LA-ICPMS Ratio")});
    defStdLenRedEdit_ = MakeEdit(defaults, "DefStdLenRedEdit", 3);
    defLengthGOFComboBox_ = MakeCombo(defaults, "DefLengthGOFComboBox",
                                      {QStringLiteral("Kolmogorov-Smirnov"), QStringLiteral("Kuiper's Statistic")});
    auto* kparRow = new QHBoxLayout;
    kparRow->addWidget(defKparComboBox_);
    kparRow->addWidget(new QLabel(QStringLiteral("Value:"), defaults));
    kparRow->addWidget(defaultKparValueText_);
    kparRow->addStretch();
    auto* defaultsForm = new QFormLayout(defaults);
    defaultsForm->addRow(QStringLiteral("Default annealing model:"), defAnnealingModelComboBox_);
    defaultsForm->addRow(QStringLiteral("Default c-axis projection model:"), defCAxisProjModelComboBox_);
    defaultsForm->addRow(QStringLiteral("Default  kinetic parameter:"), kparRow);
    defaultsForm->addRow(QStringLiteral("Default c-axis projection usage:"), defDoCAxisProjComboBox_);
    defaultsForm->addRow(QStringLiteral("Default Cf-irrad. usage:"), defCfIrradComboBox_);
    defaultsForm->addRow(QStringLiteral("Default age uncertainty reporting:"), defAgeReportingComboBox_);
    defaultsForm->addRow(QStringLiteral("Default zeta mode:"), defZetaModeComboBox_);
    defaultsForm->addRow(QStringLiteral("Default length reduction in standard:"), defStdLenRedEdit_);
    defaultsForm->addRow(QStringLiteral("Default Length GOF:"), defLengthGOFComboBox_);

    auto* lo = new QGroupBox(QStringLiteral("Initial Track Length estimation"), page);
    defaultLoSourceComboBox_ =
        MakeCombo(lo, "DefaultLoSourceComboBox", {QStringLiteral("Constant"), QStringLiteral("From Kpar")});
    defConstLoEdit_ = MakeEdit(lo, "DefConstLoEdit", 2);
    lomSlopeEdit_ = MakeEdit(lo, "LomSlopeEdit", 4);
    // Has no "-none-" item, unlike the default kind above, so here the index is the kind itself.
    // It chooses which coefficients are in view and is not saved.
    loKparComboBox_ = MakeCombo(lo, "LoKparComboBox", KindNames());
    lomIntEdit_ = MakeEdit(lo, "LomIntEdit", 4);
    locSlopeEdit_ = MakeEdit(lo, "LocSlopeEdit", 4);
    // Left empty here; ShowLoKind writes the chosen kind's name into it, as both formulas use the
    // same kind.
    locKparLabel_ = new QLabel(lo);
    locKparLabel_->setObjectName(QStringLiteral("LocKparLabel"));
    locIntEdit_ = MakeEdit(lo, "LocIntEdit", 4);
    auto* meanRow = new QHBoxLayout;
    meanRow->addWidget(new QLabel(QStringLiteral("Lo (mean) = "), lo));
    meanRow->addWidget(lomSlopeEdit_);
    meanRow->addWidget(new QLabel(QStringLiteral("*"), lo));
    meanRow->addWidget(loKparComboBox_);
    meanRow->addWidget(new QLabel(QStringLiteral("+"), lo));
    meanRow->addWidget(lomIntEdit_);
    meanRow->addStretch();
    auto* caxisRow = new QHBoxLayout;
    caxisRow->addWidget(new QLabel(QStringLiteral("Lo (c) = "), lo));
    caxisRow->addWidget(locSlopeEdit_);
    caxisRow->addWidget(new QLabel(QStringLiteral("*"), lo));
    caxisRow->addWidget(locKparLabel_);
    caxisRow->addWidget(new QLabel(QStringLiteral("+"), lo));
    caxisRow->addWidget(locIntEdit_);
    caxisRow->addStretch();
    auto* loForm = new QFormLayout(lo);
    loForm->addRow(QStringLiteral("Default initial track length source:"), defaultLoSourceComboBox_);
    loForm->addRow(QStringLiteral("Default constant value (µm):"), defConstLoEdit_);
    loForm->addRow(meanRow);
    loForm->addRow(caxisRow);

    auto* kinetic = new QGroupBox(QStringLiteral("Kinetic parameter information"), page);
    dparConvSlopeEdit_ = MakeEdit(kinetic, "DparConvSlopeEdit", 3);
    dparConvIntEdit_ = MakeEdit(kinetic, "DparConvIntEdit", 3);
    // Like the combo box in the length formulas, this one picks the entry to edit, and its own
    // position is not saved.
    axisKparComboBox_ = MakeCombo(kinetic, "AxisKparComboBox", KindNames());
    kparAxisMaxEdit_ = MakeEdit(kinetic, "KparAxisMaxEdit", 3);
    auto* dparRow = new QHBoxLayout;
    dparRow->addWidget(new QLabel(QStringLiteral("Dpar conversion:"), kinetic));
    dparRow->addWidget(new QLabel(QStringLiteral("Carlson et al. (1999) Dpar (µm) = "), kinetic));
    dparRow->addWidget(dparConvSlopeEdit_);
    dparRow->addWidget(new QLabel(QStringLiteral("* My Dpar + "), kinetic));
    dparRow->addWidget(dparConvIntEdit_);
    dparRow->addWidget(new QLabel(QStringLiteral("µm"), kinetic));
    dparRow->addStretch();
    auto* axisRow = new QHBoxLayout;
    axisRow->addWidget(new QLabel(QStringLiteral("Default axis maximum for plotting kinetic parameter:"), kinetic));
    axisRow->addWidget(axisKparComboBox_);
    axisRow->addWidget(new QLabel(QStringLiteral(":"), kinetic));
    axisRow->addWidget(kparAxisMaxEdit_);
    axisRow->addStretch();
    auto* kineticLayout = new QVBoxLayout(kinetic);
    kineticLayout->addLayout(dparRow);
    kineticLayout->addLayout(axisRow);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(defaults);
    layout->addWidget(lo);
    layout->addWidget(kinetic);
    layout->addStretch();
}

// The mineral table serves twice, for the calibration labels and for the list of minerals.
void TKavraPrefsDialog::BuildHePage(QWidget* page) {
    const kavra::zorvHeMinerals minerals;
    const kavra::zorvHeCalibrations calibrations;
    QStringList calibrationLabels;
    // As on the other page, table order makes the index the stored calibration number.
    for (std::int32_t i = 0; i < calibrations.Count(); ++i)
        calibrationLabels.push_back(QString::fromStdString(CalibrationLabel(calibrations.Calibration(i), minerals)));
    QStringList mineralNames;
    for (std::int32_t i = 0; i < minerals.Count(); ++i)
        mineralNames.push_back(QString::fromStdString(minerals.Mineral(i).name));

    defDiffCalibComboBox_ = MakeCombo(page, "DefDiffCalibComboBox", calibrationLabels);
    defRadiusEdit_ = MakeEdit(page, "DefRadiusEdit", 2);
    defAgeToReportComboBox_ = MakeCombo(page, "DefAgeToReportComboBox", ListOf(kavra::kAgeToReportItems));
    defAlphaCorrComboBox_ = MakeCombo(page, "DefAlphaCorrComboBox", ListOf(kavra::kAlphaCorrectionItems));
    defAlphaComboBox_ = MakeCombo(page, "DefAlphaComboBox", ListOf(kavra::kAlphaModeItems));
    defGeometryComboBox_ = MakeCombo(page, "DefGeometryComboBox", ListOf(kavra::kGeometryItems));
    defGeometryComboBox_->setEnabled(false);  // the sphere is the only geometry in effect

    auto* radiusRow = new QHBoxLayout;
    radiusRow->addWidget(defRadiusEdit_);
    radiusRow->addWidget(new QLabel(QStringLiteral("µm"), page));
    radiusRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Default diffusion calibration:"), defDiffCalibComboBox_);
    form->addRow(QStringLiteral("Default radius:"), radiusRow);
    form->addRow(QStringLiteral("Default age to report:"), defAgeToReportComboBox_);
    form->addRow(QStringLiteral("Default age alpha correction:"), defAlphaCorrComboBox_);
    form->addRow(QStringLiteral("Default alpha calculation:"), defAlphaComboBox_);
    form->addRow(QStringLiteral("Geometry:"), defGeometryComboBox_);

    auto* other = new QGroupBox(QStringLiteral("Default \"Other\" calibration parameters"), page);
    defOtherMineralComboBox_ = MakeCombo(other, "DefOtherMineralComboBox", mineralNames);
    defOtherActivationEnergyEdit_ = MakeEdit(other, "DefOtherActivationEnergyEdit", 2);
    defOtherDinfTypeComboBox_ = MakeCombo(other, "DefOtherDinfTypeComboBox", ListOf(kavra::kDiffusivityFormItems));
    defOtherDinfEdit_ = MakeEdit(other, "DefOtherDinfEdit", 2);
    // Starts with the units of form 0; ShowHe and the combo box's handler put in those of the form
    // selected.
    defOtherDinfUnitsLabel_ = new QLabel(QString::fromUtf8(kavra::DiffusivityUnits(0)), other);
    defOtherDinfUnitsLabel_->setObjectName(QStringLiteral("DefOtherDinfUnitsLabel"));
    auto* energyRow = new QHBoxLayout;
    energyRow->addWidget(defOtherActivationEnergyEdit_);
    energyRow->addWidget(new QLabel(QStringLiteral("kcal/mol"), other));
    energyRow->addStretch();
    auto* dinfRow = new QHBoxLayout;
    dinfRow->addWidget(defOtherDinfTypeComboBox_);
    dinfRow->addWidget(defOtherDinfEdit_);
    dinfRow->addWidget(defOtherDinfUnitsLabel_);
    dinfRow->addStretch();
    auto* otherForm = new QFormLayout(other);
    otherForm->addRow(QStringLiteral("Mineral:"), defOtherMineralComboBox_);
    otherForm->addRow(QStringLiteral("Activation energy (E):"), energyRow);
    otherForm->addRow(dinfRow);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(other);
    layout->addStretch();
}

// With three items, indexes 0 to 2 are selected and 3 becomes -1. The index helper in
// OKButtonClick skips a combo box at -1.
void TKavraPrefsDialog::SelectIndex(QComboBox* combo, int index) {
    // A value outside the list (a damaged file) selects nothing; OK then keeps the stored value.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Keeps the exact value beside the rounded text: 1.23456 with 3 decimals shows "1.235", and
// reading the field untouched still gives 1.23456.
void TKavraPrefsDialog::SetNumber(QLineEdit* edit, double value) {
    const QString text = FormatNumber(value, edit->property(kDecimals).toInt());
    edit->setText(text);
    edit->setProperty(kFilledText, text);
    edit->setProperty(kFilledValue, value);
    // setText does not emit textEdited, so a mark left from an earlier error has to be cleared
    // here.
    ClearFieldMark(edit);
}

// Returns an empty string on success and otherwise the reason, with value left as it was. The
// comparison is by text, so typing something and then restoring the old text also brings back the
// exact value.
QString TKavraPrefsDialog::ReadNumber(QLineEdit* edit, double& value) const {
    // An untouched field gives the value it was filled with, not its rounded text.
    if (edit->text() == edit->property(kFilledText).toString()) {
        value = edit->property(kFilledValue).toDouble();
        return {};
    }
    const TypedNumberResult r = ParseUserNumber(edit->text());
    if (!r.value) return r.reason;
    value = *r.value;
    return {};
}

// Climbs from the field through its group box and further parents until it meets a widget that is
// a tab page.
void TKavraPrefsDialog::ReportBadField(QLineEdit* edit, const QString& problem) {
    for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget()) {
        // indexOf gives -1 for a widget that is not a page, and the climb goes on.
        const int page = pageControl_->indexOf(w);
        if (page >= 0) {
            pageControl_->setCurrentIndex(page);
            break;
        }
    }
    // Follows the change of tab, because the field must be on the visible page for the user to see
    // it selected behind the message.
    edit->setFocus();
    edit->selectAll();
    Prompts().Message(this, QMessageBox::Warning, QString::fromUtf8(kTitle), problem);
}

// Reads every field even after one has failed, so all the bad ones are marked together, but
// reports just the first in list order. Values from good fields are written even when the result
// is false, so callers pass temporaries and copy them on success.
bool TKavraPrefsDialog::ReadAll(const std::vector<std::pair<QLineEdit*, double*>>& fields) {
    QLineEdit* first = nullptr;
    QString firstReason;
    for (const auto& [edit, value] : fields) {
        const QString reason = ReadNumber(edit, *value);
        MarkFieldInvalid(edit, reason);
        if (!reason.isEmpty() && !first) {
            first = edit;
            firstReason = reason;
        }
    }
    if (first) ReportBadField(first, QStringLiteral("'%1' was not accepted: %2.").arg(first->text(), firstReason));
    return first == nullptr;
}

void TKavraPrefsDialog::ShowGeneral(const kavra::zorvPrefs& prefs) {
    SetNumber(defaultMaxTempEdit_, prefs.defaultMaxTemp);
    SetNumber(defaultMaxTimeEdit_, prefs.defaultMaxTime);
}

// Besides filling the fields, replaces the working copies for all kinds, so edits to kinds that
// are not in view are dropped as well.
void TKavraPrefsDialog::ShowAFT(const kavra::zorvAFTPrefs& p) {
    SelectIndex(defAnnealingModelComboBox_, p.annealingModel);
    SelectIndex(defCAxisProjModelComboBox_, p.projectionModel);
    // Kind -1, none, selects index 0, and kind 2 selects index 3.
    SelectIndex(defKparComboBox_, p.kparKind + 1);
    SetNumber(defaultKparValueText_, p.kparValue);
    SelectIndex(defDoCAxisProjComboBox_, p.caxisProjection);
    SelectIndex(defCfIrradComboBox_, p.cfIrradiated);
    SelectIndex(defAgeReportingComboBox_, p.uncertaintyMode);
    SelectIndex(defZetaModeComboBox_, p.zetaMode);
    SetNumber(defStdLenRedEdit_, p.lengthReductionStd);
    SelectIndex(defLengthGOFComboBox_, p.lengthGOFMethod);
    SelectIndex(defaultLoSourceComboBox_, p.l0Source);
    SetNumber(defConstLoEdit_, p.constantL0);
    SetNumber(dparConvSlopeEdit_, p.dparConvSlope);
    SetNumber(dparConvIntEdit_, p.dparConvIntercept);
    // The editing copies always hold one entry per kind the lists offer.
    loDefs_ = p.loDefs;
    // A stored list that is too short gains default entries and one too long loses its tail, so
    // the index of a combo box fits the copy.
    loDefs_.resize(static_cast<std::size_t>(KindCount()));
    axisMax_ = p.axisMax;
    // Missing maxima become 1.0: with four kinds and two stored values, the last two get 1.0.
    axisMax_.resize(static_cast<std::size_t>(KindCount()), 1.0);
    // Opens both per-kind editors at the default kind, or at kind 0 when there is none or the
    // stored number is out of range.
    const int start = p.kparKind >= 0 && p.kparKind < KindCount() ? p.kparKind : 0;
    // Must follow the filling of the copies, from which ShowLoKind and ShowAxisKind read their
    // numbers.
    ShowLoKind(start);
    ShowAxisKind(start);
}

void TKavraPrefsDialog::ShowHe(const kavra::zorvHePrefs& p) {
    SelectIndex(defDiffCalibComboBox_, p.calibration);
    SetNumber(defRadiusEdit_, p.radius);
    SelectIndex(defAgeToReportComboBox_, p.ageToReport);
    SelectIndex(defAlphaCorrComboBox_, p.alphaCorrection);
    SelectIndex(defAlphaComboBox_, p.alphaMode);
    SelectIndex(defGeometryComboBox_, p.geometry);
    SelectIndex(defOtherMineralComboBox_, p.otherMineral);
    SetNumber(defOtherActivationEnergyEdit_, p.otherActivationEnergy);
    SelectIndex(defOtherDinfTypeComboBox_, p.otherDiffusivityForm);
    SetNumber(defOtherDinfEdit_, p.otherDiffusivity);
    // Called directly because the combo box signals a change just when its index really changes;
    // the units must be right even if the form stays the same.
    DefOtherDinfTypeComboBoxChange(defOtherDinfTypeComboBox_->currentIndex());
}

// Loads one kind's coefficients from the working copy and stores nothing, so a caller that wants
// to keep the numbers in view runs StoreLoEdits first.
void TKavraPrefsDialog::ShowLoKind(int kind) {
    // Without the block, setCurrentIndex would run LoKparComboBoxChange, which would store the old
    // numbers still in the fields over the copy ShowAFT has just replaced.
    const QSignalBlocker block(loKparComboBox_);
    loKparComboBox_->setCurrentIndex(kind);
    // Records which kind the four fields belong to; StoreLoEdits and OKButtonClick write to this
    // entry, so it must change together with the fields.
    shownLoKind_ = kind;
    const kavra::loDef& def = loDefs_[static_cast<std::size_t>(kind)];
    SetNumber(lomSlopeEdit_, def.meanSlope);
    SetNumber(lomIntEdit_, def.meanIntercept);
    SetNumber(locSlopeEdit_, def.caxisSlope);
    SetNumber(locIntEdit_, def.caxisIntercept);
    locKparLabel_->setText(loKparComboBox_->itemText(kind));
}

void TKavraPrefsDialog::ShowAxisKind(int kind) {
    // Blocked for the same reason as in ShowLoKind: the handler would first store the maximum
    // still in the field.
    const QSignalBlocker block(axisKparComboBox_);
    axisKparComboBox_->setCurrentIndex(kind);
    shownAxisKind_ = kind;
    SetNumber(kparAxisMaxEdit_, axisMax_[static_cast<std::size_t>(kind)]);
}

// Keeps a pointer and not a copy, so the preferences must live until the dialog is done with them.
// Cancel leaves them as they were, because OKButtonClick is where they are written.
void TKavraPrefsDialog::Fill(kavra::zorvPrefs& prefs) {
    prefs_ = &prefs;
    ShowGeneral(prefs);
    ShowAFT(prefs.aftPrefs);
    ShowHe(prefs.hePrefs);
}

// Reads into a temporary, so one bad field leaves the kind's stored coefficients untouched.
// ReadAll has by then told the user what is wrong.
bool TKavraPrefsDialog::StoreLoEdits() {
    kavra::loDef def;
    if (!ReadAll({{lomSlopeEdit_, &def.meanSlope},
                  {lomIntEdit_, &def.meanIntercept},
                  {locSlopeEdit_, &def.caxisSlope},
                  {locIntEdit_, &def.caxisIntercept}}))
        return false;
    // Uses shownLoKind_ and not the combo box, which already stands on the new kind when its
    // change handler runs.
    loDefs_[static_cast<std::size_t>(shownLoKind_)] = def;
    return true;
}

// The single-field counterpart of StoreLoEdits, with the same rule: a number that can't be read
// changes nothing.
bool TKavraPrefsDialog::StoreAxisEdit() {
    double value = 0.0;
    if (!ReadAll({{kparAxisMaxEdit_, &value}})) return false;
    axisMax_[static_cast<std::size_t>(shownAxisKind_)] = value;
    return true;
}

// Going from kind 0 to kind 2 stores the fields into entry 0 and then loads entry 2. An index of
// -1, nothing selected, is ignored because it names no entry.
void TKavraPrefsDialog::LoKparComboBoxChange(int index) {
    if (index < 0) return;
    if (!StoreLoEdits()) {
        // The numbers of the kind in view stay on screen until they are mended.
        const QSignalBlocker block(loKparComboBox_);
        // The combo box has already moved, so it is put back to match the fields; with its signals
        // blocked, this does not run the handler again.
        loKparComboBox_->setCurrentIndex(shownLoKind_);
        return;
    }
    ShowLoKind(index);
}

// Works as LoKparComboBoxChange does, but for the axis maximum.
void TKavraPrefsDialog::AxisKparComboBoxChange(int index) {
    if (index < 0) return;
    if (!StoreAxisEdit()) {
        const QSignalBlocker block(axisKparComboBox_);
        // Undoes the user's choice, so that the rejected maximum and the kind it belongs to stay
        // together.
        axisKparComboBox_->setCurrentIndex(shownAxisKind_);
        return;
    }
    ShowAxisKind(index);
}

// With nothing selected, index -1, the units of form 0 are shown, which keeps the lookup within
// its list.
void TKavraPrefsDialog::DefOtherDinfTypeComboBoxChange(int index) {
    defOtherDinfUnitsLabel_->setText(QString::fromUtf8(kavra::DiffusivityUnits(index < 0 ? 0 : index)));
}

void TKavraPrefsDialog::OKButtonClick() {
    RunGuarded(this, [&] {
        // With no preferences from Fill there is nothing to write to, and the dialog stays open.
        if (!prefs_) return;
        // Every field is read first; the preferences change only when all of them are good.
        double maxTemp = 0, maxTime = 0, kparValue = 0, lengthReductionStd = 0, constantL0 = 0;
        double dparSlope = 0, dparIntercept = 0, axisValue = 0, radius = 0, energy = 0, diffusivity = 0;
        kavra::loDef lo;
        // Only the kinds in view need reading here, as the numbers of the others were read when
        // the user moved away from them. The order of this list decides which bad field is
        // reported first.
        if (!ReadAll({{defaultMaxTempEdit_, &maxTemp},
                      {defaultMaxTimeEdit_, &maxTime},
                      {defaultKparValueText_, &kparValue},
                      {defStdLenRedEdit_, &lengthReductionStd},
                      {defConstLoEdit_, &constantL0},
                      {lomSlopeEdit_, &lo.meanSlope},
                      {lomIntEdit_, &lo.meanIntercept},
                      {locSlopeEdit_, &lo.caxisSlope},
                      {locIntEdit_, &lo.caxisIntercept},
                      {dparConvSlopeEdit_, &dparSlope},
                      {dparConvIntEdit_, &dparIntercept},
                      {kparAxisMaxEdit_, &axisValue},
                      {defRadiusEdit_, &radius},
                      {defOtherActivationEnergyEdit_, &energy},
                      {defOtherDinfEdit_, &diffusivity}}))
            return;
        // A chart of no extent, or one beyond what the axis editor allows, is no default.
        struct Range {
            QLineEdit* edit;
            double value, limit;
        };
        for (const Range& r : {Range{defaultMaxTempEdit_, maxTemp, kTemperatureAxisLimit},
                               Range{defaultMaxTimeEdit_, maxTime, kTimeAxisLimit}}) {
            // The limit itself is accepted and 0 is not. A value that is not a number fails both
            // comparisons and is refused too.
            if (r.value > 0.0 && r.value <= r.limit) continue;
            const QString range = QString::asprintf("Maximum axis value must be between 0 and %.0lf", r.limit);
            MarkFieldInvalid(r.edit, range);
            // The first value out of range ends the attempt, with its field marked, its tab in
            // front and the preferences unchanged.
            ReportBadField(r.edit, range);
            return;
        }
        // Written as a negated comparison so that a value that is not a number is refused along
        // with 0 and negative ones.
        if (!(radius > 0.0)) {
            MarkFieldInvalid(defRadiusEdit_, QStringLiteral("must be positive"));
            ReportBadField(defRadiusEdit_, QStringLiteral("The radius must be greater than 0."));
            return;
        }

        // Counterpart of SelectIndex: at -1 the field keeps its stored value, even one outside the
        // list. The offset serves the default kind, where index 0 minus 1 gives back -1 for none.
        auto index = [](const QComboBox* combo, std::int32_t& field, int offset = 0) {
            if (combo->currentIndex() >= 0) field = combo->currentIndex() - offset;
        };
        // All checks lie above this line and none follow, so the preferences are not left half
        // changed by a refused field.
        kavra::zorvPrefs& root = *prefs_;
        root.defaultMaxTemp = maxTemp;
        root.defaultMaxTime = maxTime;
        kavra::zorvAFTPrefs& a = root.aftPrefs;
        index(defAnnealingModelComboBox_, a.annealingModel);
        index(defCAxisProjModelComboBox_, a.projectionModel);
        index(defKparComboBox_, a.kparKind, 1);
        a.kparValue = kparValue;
        index(defDoCAxisProjComboBox_, a.caxisProjection);
        index(defCfIrradComboBox_, a.cfIrradiated);
        index(defAgeReportingComboBox_, a.uncertaintyMode);
        index(defZetaModeComboBox_, a.zetaMode);
        a.lengthReductionStd = lengthReductionStd;
        index(defLengthGOFComboBox_, a.lengthGOFMethod);
        index(defaultLoSourceComboBox_, a.l0Source);
        a.constantL0 = constantL0;
        // The coefficients in view go into the working copy before it is copied to the
        // preferences; in the other order the last edits would be lost.
        loDefs_[static_cast<std::size_t>(shownLoKind_)] = lo;
        a.loDefs = loDefs_;
        a.dparConvSlope = dparSlope;
        a.dparConvIntercept = dparIntercept;
        // The same order as for the lengths: first the maximum in view, then the whole list.
        axisMax_[static_cast<std::size_t>(shownAxisKind_)] = axisValue;
        a.axisMax = axisMax_;
        kavra::zorvHePrefs& h = root.hePrefs;
        index(defDiffCalibComboBox_, h.calibration);
        h.radius = radius;
        index(defAlphaComboBox_, h.alphaMode);
        index(defAgeToReportComboBox_, h.ageToReport);
        index(defAlphaCorrComboBox_, h.alphaCorrection);
        // The combo box is disabled, yet its index is written like the others; a stored value
        // within the list therefore comes back unchanged.
        index(defGeometryComboBox_, h.geometry);
        index(defOtherMineralComboBox_, h.otherMineral);
        h.otherActivationEnergy = energy;
        h.otherDiffusivity = diffusivity;
        index(defOtherDinfTypeComboBox_, h.otherDiffusivityForm);
        // Comes last, so the dialog reports acceptance after the caller's preferences are
        // complete.
        accept();
    });
}

// Refills just the page in view and leaves the other two with their entries. The caller's
// preferences do not change until OK, so Cancel also undoes a restore.
void TKavraPrefsDialog::RestoreDefaultsButtonClick() {
    switch (pageControl_->currentIndex()) {
        case GeneralPage:
            ShowGeneral(kavra::zorvPrefs{});
            break;
        case AFTPage:
            // Brings back the coefficients and axis maxima of every kind, including those not in
            // view, since ShowAFT replaces the working copies.
            ShowAFT(kavra::zorvAFTPrefs{});
            break;
        case HePage:
            ShowHe(kavra::zorvHePrefs{});
            break;
        // Covers an index that belongs to none of the three pages, such as -1 when no tab is
        // current.
        default:
            break;
    }
}
