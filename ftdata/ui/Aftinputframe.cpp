/*
 * Shows an AFT thermal model in settings, population rows and two data grids, and carries the
 * user's edits back to it. Handlers pass the edit to the model, and most then call AfterEdit,
 * which redraws the controls from the model, so a refused edit falls back to the stored value.
 * Grid edits go first into the model's length or age table and are then read from there into
 * records. Text that is refused stays in its cell under a mark while the table keeps the old
 * value. Signals are connected after the first showing, and redrawing blocks the controls'
 * signals.
 */
#include "ftdata/ui/Aftinputframe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <unordered_map>

#include "ftdata/Zorvaftthermalmodel.h"
#include "ftdata/ui/Aftoutputframe1.h"
#include "ftdata/ui/Aftpopsform.h"
#include "widgets/TFixedColumnStringGrid.h"
#include "widgets/UserPrompts.h"

using kavra::DataTable;
using kavra::EditResult;
using kavra::zorvAFTThermalModel;
namespace ftcol = kavra::ftcol;

namespace {

// One row more than the table holds, for the header in row 0.
constexpr int kGridRows = DataTable::kGridRows + 1;
// Longer table texts are the full digits of a value read from a document.
constexpr std::size_t kShortText = 12;

// Replaces every point in the text, so it suits numbers and ranges of numbers: under a locale with
// a decimal comma "1.5" becomes "1,5".
QString Localised(const std::string& text) {
    QString s = QString::fromStdString(text);
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) s.replace(QLatin1Char('.'), point);
    return s;
}

// to_chars without a precision gives the fewest digits that read back as the same double, with a
// point in any locale. The tables store this form; the locale's decimal point is put in for
// display alone.
std::string Shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// Columns that the program fills itself. They are read-only in the grid and are left out when
// edits are taken from it.
bool Computed(std::string_view key) {
    return key == ftcol::kLc || key == ftcol::kAge || key == ftcol::kError1 || key == ftcol::kError2;
}

// A shown value in an edit: text that already reads as the value stays as the user typed it.
void ShowRounded(QLineEdit* edit, double value, const QString& shown) {
    // With a stored value of 1.23456 shown as "1.23", a field where the user typed "1.23456" is
    // left alone, as is "1.50" for 1.5. Rewriting it would change the text under the cursor. A
    // field marked invalid is replaced in either case.
    const TypedNumberResult typed = ParseUserNumber(edit->text());
    if (!(typed.value && *typed.value == value) || FieldMarkedInvalid(edit)) edit->setText(shown);
    ClearFieldMark(edit);
}

// ---- The grid as the frame uses it.
QString GridText(const TFixedColumnStringGrid* grid, int col, int row) {
    return grid->Cell(col, row);
}

void SetGridText(TFixedColumnStringGrid* grid, int col, int row, const QString& text) {
    if (grid->Cell(col, row) != text) grid->SetCell(col, row, text);
}

void MarkGridCell(TFixedColumnStringGrid* grid, int col, int row, const QString& reason) {
    grid->MarkCellInvalid(col, row, reason);
}

void ShowMessages(QWidget* parent, const std::vector<kavra::ImportMessage>& messages) {
    for (const auto& m : messages) {
        const bool info = m.kind == kavra::ImportMessage::Kind::Information;
        Prompts().Message(parent, info ? QMessageBox::Information : QMessageBox::Warning,
                          info ? QStringLiteral("Kavra") : QStringLiteral("File error"),
                          QString::fromStdString(m.text));
    }
}

}  // namespace

// Text of up to 12 characters is shown as it is. A longer number is cut to its shortest digits, so
// "12.5000000000000" shows as "12.5", and goes through FormatGeneral if that is still too long.
// TakeChangedCells compares grid text with this result, so it must give the same text for the same
// cell each time; otherwise untouched cells would count as edited and lose their stored digits.
QString TAFTInputFrame::CellDisplayText(const std::string& text) {
    if (text.size() <= kShortText) return Localised(text);
    const auto v = kavra::CellNumber(text);
    if (!v) return QString::fromStdString(text);
    std::string shown = Shortest(*v);
    if (shown.size() > kShortText) shown = kavra::FormatGeneral(*v, 6);
    return Localised(shown);
}

// Three outcomes: an empty string for a blank cell, which clears the stored value; the shortest
// digits for a number; and nullopt with a reason for text that is not a number, on which callers
// keep the old value.
std::optional<std::string> TAFTInputFrame::TypedCellText(const QString& text, QString* reason) {
    const TypedNumberResult r = ParseUserNumber(text);
    if (r.empty) return std::string();
    if (!r.value) {
        if (reason) *reason = r.reason;
        return std::nullopt;
    }
    return Shortest(*r.value);
}

// The order matters: the panels create the widgets, the lists are filled, ShowData then selects
// entries by index, and Connect comes last so that the first showing reaches no handler.
TAFTInputFrame::TAFTInputFrame(zorvAFTThermalModel& model, QWidget* owner) : TModelInputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("AFTInputFrame"));
    setMinimumSize(712, 390);
    BuildUpperPanel();
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("DataSplitter"));
    split->addWidget(BuildLengthPanel());
    split->addWidget(BuildAgePanel());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // The cast relies on BuildUpperPanel having installed a QVBoxLayout as the frame's layout, so
    // that call must come first.
    static_cast<QVBoxLayout*>(layout())->addWidget(split, 1);

    dataEditMenu_ = new QMenu(this);
    dataEditMenu_->setObjectName(QStringLiteral("DataEditMenu"));
    // Both grids share one menu. Each entry holds a grid operation and applies it to menuGrid_,
    // which DataEditMenuPopup sets just before the menu opens.
    auto item = [this](const QString& text, void (TFixedColumnStringGrid::*op)()) {
        QAction* a = dataEditMenu_->addAction(text);
        connect(a, &QAction::triggered, this, [this, op] {
            if (menuGrid_) RunGuarded(this, [&] { (menuGrid_->*op)(); });
        });
        return a;
    };
    undoItem_ = item(QStringLiteral("&Undo"), &TFixedColumnStringGrid::Undo);
    dataEditMenu_->addSeparator();
    cutItem_ = item(QStringLiteral("Cu&t"), &TFixedColumnStringGrid::DoCut);
    copyItem_ = item(QStringLiteral("&Copy"), &TFixedColumnStringGrid::DoCopy);
    pasteItem_ = item(QStringLiteral("&Paste"), &TFixedColumnStringGrid::DoPaste);
    deleteItem_ = item(QStringLiteral("&Delete"), &TFixedColumnStringGrid::DoDelete);

    // Lists filled once; the current entries follow the model.
    {
        const auto& params = model_.Params();
        for (std::int32_t i = 0; i < params.AnnealingModels().Count(); ++i)
            annealModelComboBox_->addItem(QString::fromStdString(params.AnnealingModels().Model(i).name));
        for (std::int32_t i = 0; i < params.Projection().Count(); ++i)
            cAxisProjComboBox_->addItem(QString::fromStdString(params.Projection().Model(i).name));
        // The extra first entry shifts the list by one against the kinds: entry 0 is kind -1 and
        // entry 1 is kind 0. RefreshControls and KPar1ComboBoxChange add and subtract this 1.
        kPar1ComboBox_->addItem(QStringLiteral("-none-"));
        for (std::int32_t k = 0; k < params.Kinetics().KindCount(); ++k)
            kPar1ComboBox_->addItem(QString::fromStdString(kavra::zorvAFTKinetics::KindName(k)));
    }
    ShowData();
    Connect();
}

TAFTInputFrame::~TAFTInputFrame() = default;

void TAFTInputFrame::BuildUpperPanel() {
    // Giving the layout the frame as parent installs it, which lets the constructor fetch it again
    // through layout().
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* upper = new QWidget(this);
    upper->setObjectName(QStringLiteral("UpperPanel"));
    auto* grid = new QGridLayout(upper);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);

    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, upper);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    annealModelComboBox_ = new QComboBox(upper);
    annealModelComboBox_->setObjectName(QStringLiteral("AnnealModelComboBox"));
    cAxisProjComboBox_ = new QComboBox(upper);
    cAxisProjComboBox_->setObjectName(QStringLiteral("CAxisProjComboBox"));
    modelProjLengthCheckBox_ = new QCheckBox(QStringLiteral("Model c-axis projected lengths?"), upper);
    modelProjLengthCheckBox_->setObjectName(QStringLiteral("ModelProjLengthCheckBox"));
    usedCfCheckBox_ = new QCheckBox(QStringLiteral("Used Cf Irradiation?"), upper);
    usedCfCheckBox_->setObjectName(QStringLiteral("UsedCfCheckBox"));
    defaultLoComboBox_ = new QComboBox(upper);
    defaultLoComboBox_->setObjectName(QStringLiteral("DefaultLoComboBox"));
    constantLoEdit_ = new QLineEdit(QStringLiteral("16.30"), upper);
    constantLoEdit_->setObjectName(QStringLiteral("ConstantLoEdit"));
    constantLoEdit_->setMaximumWidth(60);
    lengthReductionStdEdit_ = new QLineEdit(upper);
    lengthReductionStdEdit_->setObjectName(QStringLiteral("LengthReductionStdLabeledEdit"));
    lengthReductionStdEdit_->setMaximumWidth(70);
    kPar1ComboBox_ = new QComboBox(upper);
    kPar1ComboBox_->setObjectName(QStringLiteral("KPar1ComboBox"));
    populationsButton_ = new QPushButton(QStringLiteral("Kinetic Populations..."), upper);
    populationsButton_->setObjectName(QStringLiteral("PopulationsButton"));

    // Left: the model settings.
    grid->addWidget(label(QStringLiteral("Annealing model:")), 0, 0);
    grid->addWidget(annealModelComboBox_, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("C-axis projection:")), 1, 0);
    grid->addWidget(cAxisProjComboBox_, 1, 1, 1, 2);
    grid->addWidget(modelProjLengthCheckBox_, 2, 1, 1, 2);
    grid->addWidget(usedCfCheckBox_, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Default initial mean track length:")), 4, 0);
    grid->addWidget(defaultLoComboBox_, 4, 1);
    auto* loBox = new QHBoxLayout;
    loBox->addWidget(constantLoEdit_);
    loBox->addWidget(new QLabel(QStringLiteral("µm"), upper));
    loBox->addStretch();
    grid->addLayout(loBox, 4, 2);
    grid->addWidget(label(QStringLiteral("Length reduction in standard: ")), 5, 0);
    grid->addWidget(lengthReductionStdEdit_, 5, 1);
    grid->addWidget(label(QStringLiteral("Kinetic parameter:")), 6, 0);
    grid->addWidget(kPar1ComboBox_, 6, 1);
    grid->addWidget(populationsButton_, 6, 2);

    // Right: the six population rows.
    auto* pops = new QGridLayout;
    pops->setHorizontalSpacing(6);
    pops->setVerticalSpacing(1);
    auto* modelTitle = new QLabel(QStringLiteral("Model"), upper);
    modelTitle->setObjectName(QStringLiteral("Label3"));
    popKparLabel_ = new QLabel(upper);
    popKparLabel_->setObjectName(QStringLiteral("PopKparLabel"));
    popKparRangeLabel_ = new QLabel(upper);
    popKparRangeLabel_->setObjectName(QStringLiteral("PopKparRangeLabel"));
    popL0Label_ = new QLabel(QStringLiteral("Lo (µm)"), upper);
    popL0Label_->setObjectName(QStringLiteral("PopL0Label"));
    QFont bold = font();
    bold.setBold(true);
    for (QLabel* l : {modelTitle, popKparLabel_, popKparRangeLabel_, popL0Label_}) l->setFont(bold);
    pops->addWidget(modelTitle, 0, 0);
    pops->addWidget(popKparLabel_, 0, 1);
    pops->addWidget(popKparRangeLabel_, 0, 2);
    pops->addWidget(popL0Label_, 0, 3);
    // Object names and captions count from 1, while the arrays, the Tag property and the model's
    // populations count from 0. Grid row 0 holds the titles, so population i sits in row i + 1.
    for (int i = 0; i < kPopulationRows; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        auto* box = new QCheckBox(QStringLiteral("Population %1:").arg(i + 1), upper);
        box->setObjectName(QStringLiteral("ModelPop%1CheckBox").arg(i + 1));
        box->setProperty("Tag", i);
        auto* kpar = new QLineEdit(upper);
        kpar->setObjectName(QStringLiteral("Model%1KparEdit").arg(i + 1));
        kpar->setProperty("Tag", i);
        kpar->setMaximumWidth(60);
        auto* range = new QLabel(QStringLiteral("- NA -"), upper);
        range->setObjectName(QStringLiteral("Model%1KparRangeLabel").arg(i + 1));
        range->setMinimumWidth(90);
        auto* lo = new QLineEdit(upper);
        lo->setObjectName(QStringLiteral("Model%1LoEdit").arg(i + 1));
        lo->setProperty("Tag", i);
        lo->setMaximumWidth(60);
        modelPopCheckBoxes_[ui] = box;
        modelKparEdits_[ui] = kpar;
        modelKparRangeLabels_[ui] = range;
        modelLoEdits_[ui] = lo;
        pops->addWidget(box, i + 1, 0);
        pops->addWidget(kpar, i + 1, 1);
        pops->addWidget(range, i + 1, 2);
        pops->addWidget(lo, i + 1, 3);
    }
    // The population rows span all seven rows of the settings on the left. Column 3 is a gap and
    // the empty column 5 takes up the spare width.
    grid->addLayout(pops, 0, 4, 7, 1);
    grid->setColumnMinimumWidth(3, 16);
    grid->setColumnStretch(5, 1);
    outer->addWidget(upper);
}

QWidget* TAFTInputFrame::BuildLengthPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("LengthPanel"));
    auto* header = new QLabel(QStringLiteral("Length Data"), panel);
    header->setObjectName(QStringLiteral("LengthDataGridHeader"));
    QFont bold = font();
    bold.setBold(true);
    header->setFont(bold);
    lengthGOFComboBox_ = new QComboBox(panel);
    lengthGOFComboBox_->setObjectName(QStringLiteral("LengthGOFComboBox"));
    for (const char* name : kavra::kLengthGOFMethodNames) lengthGOFComboBox_->addItem(QString::fromUtf8(name));
    importLengthsButton_ = new QPushButton(QStringLiteral("Import..."), panel);
    importLengthsButton_->setObjectName(QStringLiteral("ImportLengthsButton"));
    lengthDataGrid_ = new TFixedColumnStringGrid(panel);
    lengthDataGrid_->setObjectName(QStringLiteral("LengthDataGrid"));
    // Just a starting size: ShowTable later sets the columns and rows to fit the table.
    lengthDataGrid_->SetColCount(6);
    lengthDataGrid_->SetRowCount(kGridRows);

    auto* top = new QHBoxLayout;
    top->addWidget(header);
    top->addStretch();
    top->addWidget(importLengthsButton_);
    auto* gof = new QHBoxLayout;
    gof->addWidget(new QLabel(QStringLiteral("Goodness of fit method:"), panel));
    gof->addWidget(lengthGOFComboBox_);
    gof->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(gof);
    layout->addWidget(lengthDataGrid_, 1);
    return panel;
}

QWidget* TAFTInputFrame::BuildAgePanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("AgePanel"));
    auto* header = new QLabel(QStringLiteral("Age Data"), panel);
    header->setObjectName(QStringLiteral("AgeDataGridHeader"));
    QFont bold = font();
    bold.setBold(true);
    header->setFont(bold);
    zetaModeComboBox_ = new QComboBox(panel);
    zetaModeComboBox_->setObjectName(QStringLiteral("ZetaModeComboBox"));
    // Entries are added in the order of the mode constants, so a combo index can be passed on as a
    // mode, here and in the uncertainty list below. The name is a string_view, which need not end
    // in a null, so its size is passed along.
    for (const auto name : kavra::kZetaModeNames)
        zetaModeComboBox_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    ageUncModeComboBox_ = new QComboBox(panel);
    ageUncModeComboBox_->setObjectName(QStringLiteral("AgeUncModeComboBox"));
    for (const auto name : kavra::kUncertaintyModeNames)
        ageUncModeComboBox_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    importAgesButton_ = new QPushButton(QStringLiteral("Import..."), panel);
    importAgesButton_->setObjectName(QStringLiteral("ImportAgesButton"));
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(70);
        return e;
    };
    zetaEdit_ = edit("ZetaEdit");
    sigZetaEdit_ = edit("SigZetaEdit");
    rhoDEdit_ = edit("RhoDEdit");
    numDEdit_ = edit("NumDEdit");
    auto lbl = [&](const char* name) {
        auto* l = new QLabel(panel);
        l->setObjectName(QString::fromLatin1(name));
        // ShowCalibrationLabels writes subscripts as markup, which would show as raw tags in a
        // plain text label.
        l->setTextFormat(Qt::RichText);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    zetaLabel_ = lbl("ZetaLabel");
    sigZetaLabel_ = lbl("SigZetaLabel");
    rhoDRhoLabel_ = lbl("RhoDRhoLabel");
    nDNLabel_ = lbl("NDNLabel");
    ageDataGrid_ = new TFixedColumnStringGrid(panel);
    ageDataGrid_->setObjectName(QStringLiteral("AgeDataGrid"));
    // Replaced by ShowTable, since the uncertainty mode decides whether the table has one error
    // column or two.
    ageDataGrid_->SetColCount(7);
    ageDataGrid_->SetRowCount(kGridRows);

    auto* top = new QHBoxLayout;
    top->addWidget(header);
    top->addStretch();
    top->addWidget(importAgesButton_);
    auto* modes = new QHBoxLayout;
    modes->addWidget(new QLabel(QStringLiteral("Zeta mode:"), panel));
    modes->addWidget(zetaModeComboBox_);
    modes->addWidget(new QLabel(QStringLiteral("Uncertainty mode:"), panel));
    modes->addWidget(ageUncModeComboBox_);
    modes->addStretch();
    auto* calib = new QHBoxLayout;
    calib->addWidget(zetaLabel_);
    calib->addWidget(zetaEdit_);
    calib->addWidget(sigZetaLabel_);
    calib->addWidget(sigZetaEdit_);
    calib->addWidget(rhoDRhoLabel_);
    calib->addWidget(rhoDEdit_);
    calib->addWidget(nDNLabel_);
    calib->addWidget(numDEdit_);
    calib->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(modes);
    layout->addLayout(calib);
    layout->addWidget(ageDataGrid_, 1);
    return panel;
}

// For the Qt controls this uses activated, clicked and textEdited, which fire on user action and
// not when the program sets an index, a check or a text. A refresh therefore does not come back as
// an edit.
void TAFTInputFrame::Connect() {
    connect(annealModelComboBox_, &QComboBox::activated, this, &TAFTInputFrame::AnnealModelComboBoxChange);
    connect(cAxisProjComboBox_, &QComboBox::activated, this, &TAFTInputFrame::CAxisProjComboBoxChange);
    connect(modelProjLengthCheckBox_, &QCheckBox::clicked, this, &TAFTInputFrame::ModelProjLengthCheckBoxClick);
    connect(usedCfCheckBox_, &QCheckBox::clicked, this, &TAFTInputFrame::UsedCfCheckBoxClick);
    connect(defaultLoComboBox_, &QComboBox::activated, this, &TAFTInputFrame::DefaultLoComboBoxChange);
    connect(constantLoEdit_, &QLineEdit::textEdited, this, &TAFTInputFrame::ConstantLoEditChange);
    connect(lengthReductionStdEdit_, &QLineEdit::textEdited, this,
            &TAFTInputFrame::LengthReductionStdLabeledEditChange);
    connect(kPar1ComboBox_, &QComboBox::activated, this, &TAFTInputFrame::KPar1ComboBoxChange);
    connect(populationsButton_, &QPushButton::clicked, this, &TAFTInputFrame::PopulationsButtonClick);
    for (int i = 0; i < kPopulationRows; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        connect(modelPopCheckBoxes_[ui], &QCheckBox::clicked, this,
                [this, i](bool checked) { ModelPop1CheckBoxClick(i, checked); });
        connect(modelKparEdits_[ui], &QLineEdit::textEdited, this,
                [this, i](const QString& text) { Model1KparEditChange(i, text); });
        connect(modelLoEdits_[ui], &QLineEdit::textEdited, this,
                [this, i](const QString& text) { Model1LoEditChange(i, text); });
    }
    connect(lengthGOFComboBox_, &QComboBox::activated, this, &TAFTInputFrame::LengthGOFComboBoxChange);
    connect(zetaModeComboBox_, &QComboBox::activated, this, &TAFTInputFrame::ZetaModeComboBoxChange);
    connect(ageUncModeComboBox_, &QComboBox::activated, this, &TAFTInputFrame::AgeUncModeComboBoxChange);
    // The four calibration edits share one handler, and the captured pointer tells it which value
    // was typed.
    for (QLineEdit* e : {zetaEdit_, sigZetaEdit_, rhoDEdit_, numDEdit_})
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& text) { CalibrationEditChange(e, text); });
    connect(importLengthsButton_, &QPushButton::clicked, this, &TAFTInputFrame::ImportLengthsButtonClick);
    connect(importAgesButton_, &QPushButton::clicked, this, &TAFTInputFrame::ImportAgesButtonClick);
    connect(lengthDataGrid_, &TFixedColumnStringGrid::SetEditText, this, &TAFTInputFrame::LengthDataGridSetEditText);
    connect(ageDataGrid_, &TFixedColumnStringGrid::SetEditText, this, &TAFTInputFrame::AgeDataGridSetEditText);
    // Without the custom policy Qt would not emit customContextMenuRequested, and the shared edit
    // menu would not open.
    for (TFixedColumnStringGrid* g : {lengthDataGrid_, ageDataGrid_}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& pos) { DataEditMenuPopup(g, pos); });
    }
}

// ---- Showing the model.

void TAFTInputFrame::RefreshFromModel() {
    // Marks must go first: ShowTable skips marked cells, so refused text would otherwise stay on
    // screen over the values now in the model.
    lengthDataGrid_->ClearCellMarks();
    ageDataGrid_->ClearCellMarks();
    ShowCalibration();
    RefreshControls();
}

void TAFTInputFrame::ShowData() {
    // The tables hold the data as stored; showing them recomputes nothing, so a document opens
    // with the projected lengths and ages it was saved with.
    ShowCalibration();
    RefreshControls();
}

void TAFTInputFrame::ShowCalibration() {
    const auto& data = model_.Data();
    const QSignalBlocker b1(zetaEdit_), b2(sigZetaEdit_), b3(rhoDEdit_), b4(numDEdit_);
    ShowFieldValue(zetaEdit_, data.GetZeta(), false);
    ShowFieldValue(sigZetaEdit_, data.GetSigmaZeta(), false);
    // LA-ICPMS has no use for these two values, and ShowCalibrationLabels hides their edits. Their
    // old text stays, so ShowCalibration has to run again when the mode changes back.
    if (data.GetZetaMode() != kavra::kZetaLaIcpms) {
        ShowFieldValue(rhoDEdit_, data.GetRhoD(), false);
        ShowFieldValue(numDEdit_, data.GetNd(), false);
    }
}

void TAFTInputFrame::ShowCalibrationLabels() {
    zetaLabel_->setText(QStringLiteral("ζ:"));
    sigZetaLabel_->setText(QStringLiteral("σ(ζ):"));
    // The same two stored values, rhoD and nd, change meaning with the mode: a density and a count
    // in Traditional, a fluence term and its error in Phi.
    switch (model_.Data().GetZetaMode()) {
        case kavra::kZetaTraditional:
            rhoDRhoLabel_->setText(QStringLiteral("ρ<sub>d</sub>:"));
            nDNLabel_->setText(QStringLiteral("N<sub>d</sub>:"));
            break;
        case kavra::kZetaPhi:
            rhoDRhoLabel_->setText(QStringLiteral("φ:"));
            nDNLabel_->setText(QStringLiteral("σ(φ):"));
            break;
        default:
            rhoDRhoLabel_->clear();
            nDNLabel_->clear();
            break;
    }
    const bool laser = model_.Data().GetZetaMode() == kavra::kZetaLaIcpms;
    rhoDEdit_->setVisible(!laser);
    numDEdit_->setVisible(!laser);
}

// Rewrites the controls from the model and reads nothing back from them. This is what undoes a
// refused choice: the combo or box already shows what the user picked, and this sets it to what
// the model kept.
void TAFTInputFrame::RefreshControls() {
    const auto& params = model_.Params();
    const auto& data = model_.Data();
    const auto& calc = model_.Calculator();
    const auto& annealing = params.AnnealingModels().CurrentModel();
    const std::int32_t kind = params.KparKind();
    {
        // Keeps the changes below from being announced while the controls are half updated, in
        // particular while the Lo list is cleared and refilled. The block ends with this scope.
        const QSignalBlocker b1(annealModelComboBox_), b2(cAxisProjComboBox_), b3(kPar1ComboBox_),
            b4(modelProjLengthCheckBox_), b5(usedCfCheckBox_), b6(defaultLoComboBox_), b7(lengthGOFComboBox_),
            b8(zetaModeComboBox_), b9(ageUncModeComboBox_), b10(constantLoEdit_), b11(lengthReductionStdEdit_);
        annealModelComboBox_->setCurrentIndex(params.AnnealingModels().Current());
        cAxisProjComboBox_->setCurrentIndex(params.Projection().Current());
        kPar1ComboBox_->setCurrentIndex(kind + 1);
        modelProjLengthCheckBox_->setEnabled(annealing.caxisCapable);
        modelProjLengthCheckBox_->setChecked(params.CaxisProjection());
        usedCfCheckBox_->setEnabled(annealing.cfCapable);
        usedCfCheckBox_->setChecked(calc.CfIrradiated());

        // The list is rebuilt because its second entry exists just while a kinetic parameter is
        // chosen and carries that parameter's name.
        defaultLoComboBox_->clear();
        defaultLoComboBox_->addItem(QStringLiteral("Constant"));
        if (kind >= 0)
            defaultLoComboBox_->addItem(QStringLiteral("From ") +
                                        QString::fromStdString(kavra::zorvAFTKinetics::KindName(kind)));
        // Without a kinetic parameter the list has one entry, so the stored source is not used as
        // an index: a source of 1 would select nothing.
        defaultLoComboBox_->setCurrentIndex(kind >= 0 ? params.L0Source() : 0);
        constantLoEdit_->setEnabled(defaultLoComboBox_->currentIndex() == 0);
        ShowFieldValue(constantLoEdit_, params.StoredConstantL0(), false);
        ShowFieldValue(lengthReductionStdEdit_, calc.LengthReductionStd(), false);

        // Dividing into populations needs both something measured and a kinetic parameter to
        // divide by. PopulationsChanged applies the same test, so the two must stay alike.
        populationsButton_->setEnabled((!data.Lengths().empty() || !data.Ages().empty()) && kind >= 0);
        zetaModeComboBox_->setCurrentIndex(data.GetZetaMode());
        // The mode is locked while grains are stored, matching SetZetaMode, which refuses a change
        // then.
        zetaModeComboBox_->setEnabled(data.Ages().empty());
        ageUncModeComboBox_->setCurrentIndex(data.GetUncertaintyMode());
        lengthGOFComboBox_->setCurrentIndex(model_.GOF().LengthGOFMethod());
    }
    ShowCalibrationLabels();
    ShowTable(lengthDataGrid_, model_.LengthTable());
    ShowTable(ageDataGrid_, model_.AgeTable());
    RefreshPopulationControls();
}

void TAFTInputFrame::RefreshPopulationControls() {
    const auto& params = model_.Params();
    const auto& data = model_.Data();
    const std::int32_t kind = params.KparKind();
    const QString kindName =
        kind >= 0 ? QString::fromStdString(kavra::zorvAFTKinetics::KindName(kind)) : QStringLiteral("Kpar");
    popKparLabel_->setText(kindName);
    popKparRangeLabel_->setText(kindName + QStringLiteral(" range"));
    for (int i = 0; i < kPopulationRows; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        modelKparRangeLabels_[ui]->setText(Localised(data.KparRangeText(i)));
        QLineEdit* kpar = modelKparEdits_[ui];
        const QSignalBlocker block(kpar);
        // The frame has a fixed number of rows while the model may have fewer populations, so the
        // count is tested before the population is looked up. An undefined row shows "-", except
        // in the field that has the focus, so that a value being typed is not wiped.
        const bool defined = i < params.PopulationCount() && params.Population(i).defined;
        if (defined)
            ShowRounded(kpar, params.Population(i).kpar, Localised(params.KparText(i)));
        else if (!kpar->hasFocus())
            kpar->setText(QStringLiteral("-"));
        QCheckBox* box = modelPopCheckBoxes_[ui];
        const QSignalBlocker blockBox(box);
        box->setChecked(params.IsModelled(i));
        // A row past the model's populations is disabled before PopulationSelectable is asked
        // about it.
        box->setEnabled(i < params.PopulationCount() && model_.PopulationSelectable(i));
    }
    RefreshLoEdits();
}

// Kept apart from RefreshPopulationControls so that an edit of a kinetic value can refresh the Lo
// column without touching the field being typed in.
void TAFTInputFrame::RefreshLoEdits() {
    const auto& params = model_.Params();
    popL0Label_->setText(params.CaxisProjection() ? QStringLiteral("Loc (µm)") : QStringLiteral("Lo (µm)"));
    for (int i = 0; i < kPopulationRows; ++i) {
        QLineEdit* lo = modelLoEdits_[static_cast<std::size_t>(i)];
        const QSignalBlocker block(lo);
        const bool defined = i < params.PopulationCount() && params.Population(i).defined;
        if (defined)
            ShowRounded(lo, params.Population(i).l0, Localised(params.L0Text(i)));
        else if (!lo->hasFocus())
            lo->setText(QStringLiteral("-"));
    }
}

void TAFTInputFrame::ShowTable(TFixedColumnStringGrid* grid, const DataTable& table) {
    // Column 0 and row 0 of the grid are its headers, so table cell (r, c) sits at grid cell (c +
    // 1, r + 1); note that the grid takes the column first. A table of 5 columns gives 6 grid
    // columns, and a short table is still shown with kGridRows empty or filled rows below the
    // header.
    const int cols = table.ColumnCount() + 1;
    const int rows = std::max(table.RowCount(), DataTable::kGridRows) + 1;
    if (grid->ColCount() != cols) grid->SetColCount(cols);
    if (grid->RowCount() != rows) grid->SetRowCount(rows);
    for (int c = 1; c < cols; ++c) {
        const auto& column = table.Columns()[static_cast<std::size_t>(c - 1)];
        SetGridText(grid, c, 0, QString::fromStdString(column.title));
        // Set again at each showing because the layout can change: a column that held input may
        // hold a computed value after a change of mode.
        if (grid->ColumnReadOnly(c) != Computed(column.key)) grid->SetColumnReadOnly(c, Computed(column.key));
    }
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < cols; ++c) {
            // A refused cell keeps the user's text to mend; the table kept its old value.
            if (grid->CellMarked(c, r)) continue;
            const QString shown = CellDisplayText(table.Cell(r - 1, c - 1));
            if (GridText(grid, c, r) != shown) SetGridText(grid, c, r, shown);
        }
    }
}

// ---- Grids.

void TAFTInputFrame::TakeChangedCells(TFixedColumnStringGrid* grid, DataTable& table) {
    // Handles a paste, cut or delete, where many cells changed at once. It compares the grid with
    // what the table would show and takes over the differences alone, because the grid may hold
    // rounded text while the table holds full digits.
    const int gridRows = grid->RowCount() - 1;
    if (gridRows > table.RowCount()) table.SetRowCount(gridRows);
    // The copy is taken after the table has grown, so it has a row for each grid row. It is needed
    // because rows of the table are overwritten below while later rows still have to be compared
    // with, or copied from, their old content.
    const DataTable old = table;
    const int cols = std::min(grid->ColCount() - 1, table.ColumnCount());
    // Computed columns are left out of the comparison; their values do not move with an edit, so
    // they would make rows look different that hold the same input.
    std::vector<int> inputs;
    for (int c = 0; c < cols; ++c)
        if (!Computed(table.Columns()[static_cast<std::size_t>(c)].key)) inputs.push_back(c);
    auto shownRow = [&](int r) {
        QString s;
        for (int c : inputs) s += CellDisplayText(old.Cell(r, c)) + QLatin1Char('\t');
        return s;
    };
    auto gridRow = [&](int r) {
        QString s;
        for (int c : inputs) s += GridText(grid, c + 1, r + 1) + QLatin1Char('\t');
        return s;
    };
    // Rows that moved up when whole rows were deleted keep their stored digits: they are found by
    // what they showed.
    std::unordered_map<QString, std::vector<int>> byShown;
    bool mapped = false;
    // Example: rows A, B, C with A deleted leave B, C and a blank row in the grid. Row 0 now shows
    // B and copies old row 1 with all its digits, row 1 copies old row 2, and the blank row finds
    // no match and has its cells cleared one by one.
    for (int r = 0; r < gridRows; ++r) {
        const QString now = gridRow(r);
        if (now == shownRow(r)) continue;
        if (!mapped) {
            // Built at the first changed row, so an unchanged grid costs no map. Walking from the
            // bottom puts the topmost of several equal rows at the back of its list, and it is
            // handed out first.
            for (int j = old.RowCount() - 1; j >= 0; --j) {
                const QString s = shownRow(j);
                // A blank row consists of its tabs alone, one per input column, so a longer text
                // means that something is filled in. Blank rows are not worth matching.
                if (s.size() > static_cast<qsizetype>(inputs.size())) byShown[s].push_back(j);
            }
            mapped = true;
        }
        auto it = byShown.find(now);
        if (it != byShown.end() && !it->second.empty()) {
            const int from = it->second.back();
            // Each stored row is handed out once, so two rows that look alike but differ in hidden
            // digits keep their own values.
            it->second.pop_back();
            for (int c : inputs) table.SetCell(r, c, old.Cell(from, c));
            continue;
        }
        for (int c : inputs) {
            const QString text = GridText(grid, c + 1, r + 1);
            // The text still matches what was shown, so the stored digits are more exact than the
            // text and are kept.
            if (text == CellDisplayText(old.Cell(r, c))) continue;
            QString reason;
            if (const auto typed = TypedCellText(text, &reason)) {
                table.SetCell(r, c, *typed);
                MarkGridCell(grid, c + 1, r + 1, QString());
            } else {
                // The table keeps its old value here, and ShowTable leaves the marked cell alone,
                // so the user can correct the text.
                MarkGridCell(grid, c + 1, r + 1, reason);
            }
        }
    }
}

void TAFTInputFrame::GridEdited(TFixedColumnStringGrid* grid, DataTable& table, int col, int row, const QString& text) {
    // Leaves out changes that arrive while the grid is in the middle of an operation of its own;
    // the report for cell (0, 0) brings them in together.
    if (grid->IsBusy()) return;
    if (col == 0 && row == 0) {
        // The end of a paste or delete: every changed cell at once.
        TakeChangedCells(grid, table);
    } else {
        if (col < 1 || row < 1 || col > table.ColumnCount()) return;
        // Typing below the last stored row extends the table up to that row.
        if (row > table.RowCount()) table.SetRowCount(row);
        if (Computed(table.Columns()[static_cast<std::size_t>(col - 1)].key)) {
            // Computed cells are the program's; typing there changes nothing.
            SetGridText(grid, col, row, CellDisplayText(table.Cell(row - 1, col - 1)));
            return;
        }
        QString reason;
        const auto typed = TypedCellText(text, &reason);
        if (!typed) {
            MarkGridCell(grid, col, row, reason);
            // Leaves before the model reads the table, so a refused text causes no recalculation.
            return;
        }
        // Comes before the test for an unchanged value: typing the old value back over refused
        // text must still remove the mark.
        MarkGridCell(grid, col, row, QString());
        // Compares normalised digits, so "12.50" typed over a stored "12.5" changes nothing and
        // the models are not recalculated.
        if (table.Cell(row - 1, col - 1) == *typed) return;
        table.SetCell(row - 1, col - 1, *typed);
    }
    // Reading the table rebuilds the records and the computed columns, so it must come before
    // AfterEdit, which shows them.
    if (grid == lengthDataGrid_)
        model_.ReadLengthGrid();
    else
        model_.ReadAgeGrid();
    AfterEdit();
}

void TAFTInputFrame::LengthDataGridSetEditText(int col, int row, const QString& text) {
    RunGuarded(this, [&] { GridEdited(lengthDataGrid_, model_.LengthTable(), col, row, text); });
}

void TAFTInputFrame::AgeDataGridSetEditText(int col, int row, const QString& text) {
    RunGuarded(this, [&] { GridEdited(ageDataGrid_, model_.AgeTable(), col, row, text); });
}

void TAFTInputFrame::DataEditMenuPopup(TFixedColumnStringGrid* grid, const QPoint& pos) {
    // Must be set before the menu opens, since its entries act on this grid.
    menuGrid_ = grid;
    const TFixedColumnStringGrid::TGridRect sel = grid->Selection();
    // The top left cell of the selection stands for the whole of it: if that cell is blank, cut
    // and copy are disabled even where other selected cells are filled.
    const bool filled = !GridText(grid, sel.left, sel.top).isEmpty();
    undoItem_->setEnabled(grid->CanUndo());
    cutItem_->setEnabled(filled);
    copyItem_->setEnabled(filled);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // The clipboard may offer no MIME data at all, so the pointer is tested first.
    pasteItem_->setEnabled(mime && mime->hasText());
    dataEditMenu_->popup(grid->viewport()->mapToGlobal(pos));
}

// ---- After every edit.

void TAFTInputFrame::AfterEdit() {
    // Common end of most edits, whether made or refused. The frame, the populations window and the
    // output panels follow the model first, and the document recalculates last, when the panels
    // already match the populations.
    RefreshControls();
    RefreshPopsWindow();
    // The cast gives null when there is no output frame or one of another type, and the step is
    // then skipped.
    if (auto* out = dynamic_cast<TAFTOutputFrame1*>(model_.OutputFrame())) out->LayoutPopulations();
    if (auto* doc = model_.Document()) {
        doc->SetModified();
        doc->RecalculateModels();
    }
}

void TAFTInputFrame::RefreshPopsWindow() {
    // A hidden window is brought up to date when it is shown again.
    if (popsWindow_ && popsWindow_->isVisible()) {
        popsWindow_->RefreshSeries();
        popsWindow_->PlaceDividers();
    }
}

// Called back by the populations window after a change made there. Unlike AfterEdit it does not
// refresh that window.
void TAFTInputFrame::PopulationsChanged() {
    // Only the population panels follow: the grids and settings are as they were.
    RefreshPopulationControls();
    populationsButton_->setEnabled((!model_.Data().Lengths().empty() || !model_.Data().Ages().empty()) &&
                                   model_.Params().KparKind() >= 0);
    model_.RefreshMeasured();
    if (auto* out = dynamic_cast<TAFTOutputFrame1*>(model_.OutputFrame())) out->LayoutPopulations();
    if (auto* doc = model_.Document()) {
        doc->SetModified();
        doc->RecalculateModels();
    }
}

// ---- Handlers of the settings.

void TAFTInputFrame::AnnealModelComboBoxChange(int index) {
    // An index below 0 means that no entry is selected, so there is nothing to apply.
    if (index < 0) return;
    RunGuarded(this, [&] {
        // The result is not looked at, here and in the other setting handlers: AfterEdit redraws
        // the controls from the model, which puts a refused choice back.
        model_.SetAnnealingModel(index);
        AfterEdit();
    });
}

void TAFTInputFrame::CAxisProjComboBoxChange(int index) {
    if (index < 0) return;
    RunGuarded(this, [&] {
        model_.SetProjectionModel(index);
        AfterEdit();
    });
}

// Qt has already toggled the box when this runs. If the model refuses, the redraw in AfterEdit
// sets the check back.
void TAFTInputFrame::ModelProjLengthCheckBoxClick(bool checked) {
    RunGuarded(this, [&] {
        model_.SetCaxisProjection(checked);
        AfterEdit();
    });
}

void TAFTInputFrame::UsedCfCheckBoxClick(bool checked) {
    RunGuarded(this, [&] {
        model_.SetCfIrradiated(checked);
        AfterEdit();
    });
}

void TAFTInputFrame::DefaultLoComboBoxChange(int index) {
    if (index < 0) return;
    RunGuarded(this, [&] {
        model_.SetL0Source(index);
        AfterEdit();
    });
}

void TAFTInputFrame::ConstantLoEditChange(const QString& text) {
    // A track cannot start without length.
    const auto value = ReadFieldNumber(constantLoEdit_, text, NumberRule::Positive, false);
    // Without a usable number the handler stops and the model keeps its last good value, so
    // half-typed text does not disturb the calculation. The other number edits do the same.
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetConstantL0(*value);
        // Runs after the new constant is stored and before the Lo edits are redrawn, since they
        // show the populations' values and not the constant itself.
        model_.Params().RecomputeL0s();
        RefreshLoEdits();
        AfterEdit();
    });
}

void TAFTInputFrame::LengthReductionStdLabeledEditChange(const QString& text) {
    // Lengths are divided by it.
    const auto value = ReadFieldNumber(lengthReductionStdEdit_, text, NumberRule::Positive, false);
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetLengthReductionStd(*value);
        AfterEdit();
    });
}

void TAFTInputFrame::KPar1ComboBoxChange(int index) {
    if (index < 0) return;
    RunGuarded(this, [&] {
        // "-none-" under a model with kinetic populations is refused: the list shows the kind again.
        model_.SetKineticKind(index - 1);
        AfterEdit();
    });
}

void TAFTInputFrame::PopulationsButtonClick() {
    RunGuarded(this, [&] {
        // Created at the first click and then kept, so later clicks show the same window again.
        // The callback is how its edits reach this frame.
        if (!popsWindow_) popsWindow_ = new TAFTPopsForm(model_, this, [this] { PopulationsChanged(); });
        // RefreshPopsWindow passes over a hidden window, so its content may be out of date and is
        // renewed before it is shown.
        popsWindow_->RefreshSeries();
        popsWindow_->PlaceDividers();
        popsWindow_->show();
        popsWindow_->raise();
        popsWindow_->activateWindow();
    });
}

void TAFTInputFrame::ModelPop1CheckBoxClick(int tag, bool checked) {
    RunGuarded(this, [&] {
        // Refused (the only modelled population; without data, one below the last modelled): the
        // box simply shows the flag again.
        model_.SetPopulationModelled(tag, checked);
        // Redraws the populations window even if it is hidden, and before AfterEdit, which
        // refreshes it just when it is visible.
        if (popsWindow_) popsWindow_->Redraw();
        model_.RefreshMeasured();
        AfterEdit();
    });
}

void TAFTInputFrame::Model1KparEditChange(int tag, const QString& text) {
    QLineEdit* edit = modelKparEdits_[static_cast<std::size_t>(tag)];
    // A lone "-" is the placeholder of an undefined population, or the start of a negative number,
    // so it is neither applied nor marked as an error.
    if (text.trimmed() == QStringLiteral("-")) return;
    const auto value = ReadFieldNumber(edit, text, NumberRule::Any, false);
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetPopulationKpar(tag, *value);
        // The Lo column is the one part redrawn, as the values there can depend on the kinetic
        // value. The full AfterEdit is not run, so the other controls and the grids stay as they
        // are.
        RefreshLoEdits();
        if (auto* doc = model_.Document()) {
            doc->SetModified();
            doc->RecalculateModels();
        }
    });
}

void TAFTInputFrame::Model1LoEditChange(int tag, const QString& text) {
    QLineEdit* edit = modelLoEdits_[static_cast<std::size_t>(tag)];
    if (text.trimmed() == QStringLiteral("-")) return;
    // Zero and negative lengths are refused here, while the kinetic value above may be any number.
    const auto value = ReadFieldNumber(edit, text, NumberRule::Positive, false);
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetPopulationL0(tag, *value);
        // No control is redrawn: the field already shows what was typed, and the document is just
        // marked and recalculated.
        if (auto* doc = model_.Document()) {
            doc->SetModified();
            doc->RecalculateModels();
        }
    });
}

void TAFTInputFrame::LengthGOFComboBoxChange(int index) {
    if (index < 0) return;
    RunGuarded(this, [&] {
        model_.SetLengthGOFMethod(index);
        AfterEdit();
    });
}

void TAFTInputFrame::ZetaModeComboBoxChange(int index) {
    if (index < 0) return;
    RunGuarded(this, [&] {
        model_.SetZetaMode(index);
        // AfterEdit changes the calibration labels and hides or shows the edits but does not fill
        // them, so the values are written here first.
        ShowCalibration();
        AfterEdit();
    });
}

void TAFTInputFrame::AgeUncModeComboBoxChange(int index) {
    if (index < 0) return;
    RunGuarded(this, [&] {
        model_.SetUncertaintyMode(index);
        AfterEdit();
    });
}

void TAFTInputFrame::CalibrationEditChange(QLineEdit* edit, const QString& text) {
    // A blank edit is 0 (no calibration); text that is not a number is marked and changes nothing.
    const auto value = ReadFieldNumber(edit, text, NumberRule::NonNegative, true);
    if (!value) return;
    RunGuarded(this, [&] {
        const auto& data = model_.Data();
        // SetCalibration takes all four values at once, so the stored ones are copied, the typed
        // one is put in its place and the set is passed on. Typing 350 in the zeta edit passes 350
        // with sigma, rhoD and nd unchanged.
        double zeta = data.GetZeta(), sigma = data.GetSigmaZeta(), rhoD = data.GetRhoD(), nd = data.GetNd();
        double& target = edit == zetaEdit_ ? zeta : edit == sigZetaEdit_ ? sigma : edit == rhoDEdit_ ? rhoD : nd;
        // Text that changes without changing the value, such as "350" to "350.0", does not
        // recompute the grains.
        if (target == *value) return;
        target = *value;
        model_.SetCalibration(zeta, sigma, rhoD, nd);
        AfterEdit();
    });
}

// ---- Imports.

int TAFTInputFrame::ImportLengthFile(const QString& file) {
    const kavra::LengthFileImport r = model_.ImportLengthFile(file.toStdString());
    if (!r.errorStreamText.empty()) std::cerr << r.errorStreamText << std::flush;
    // Messages are shown before the result is tested, so they appear both for a failed import and
    // for one that succeeded with remarks.
    ShowMessages(this, r.messages);
    // A failed import has changed nothing in the model, so there is nothing to redraw and the
    // marks on refused cells stay.
    if (r.result != 0) return -1;
    // The table has been replaced. Marks left from the old content would make ShowTable skip those
    // cells and hide the imported values.
    lengthDataGrid_->ClearCellMarks();
    AfterEdit();
    return 0;
}

int TAFTInputFrame::ImportAgeFile(const QString& file) {
    const kavra::AgeFileImport r = model_.ImportAgeFile(file.toStdString());
    if (!r.errorStreamText.empty()) std::cerr << r.errorStreamText << std::flush;
    ShowMessages(this, r.messages);
    if (r.result != 0) return -1;
    ageDataGrid_->ClearCellMarks();
    // An age file can bring its own calibration and zeta mode, and AfterEdit alone would not fill
    // the calibration edits.
    ShowCalibration();
    AfterEdit();
    return 0;
}

void TAFTInputFrame::ImportLengthsButtonClick() {
    RunGuarded(this, [&] {
        const QString file = Prompts().OpenFileName(this, QStringLiteral("Specify length file"), QString());
        // An empty name means that the user chose no file. The return value is not needed, as
        // ImportLengthFile has already shown its messages.
        if (!file.isEmpty()) ImportLengthFile(file);
    });
}

void TAFTInputFrame::ImportAgesButtonClick() {
    RunGuarded(this, [&] {
        const QString file = Prompts().OpenFileName(this, QStringLiteral("Specify age file"), QString());
        if (!file.isEmpty()) ImportAgeFile(file);
    });
}
