/*
 * Shows a He thermal model in an input frame and passes the user's edits to it. Controls are
 * built, filled from the model and only then connected; after that a handler typically reads the
 * control, calls a model setter, refreshes what depends on it and marks the document modified. The
 * zoning chart holds its own copy of the U and Th nodes: a press picks or adds a node, a move
 * drags it, and the release sends both profiles to the model through StoreZoning. Signal blockers
 * and user-only signals keep refreshes from coming back as edits.
 */
#include "he/ui/Heinputframe.h"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "he/Zoningimport.h"
#include "he/Zorvhethermalmodel.h"
#include "he/ui/Hedamagedialog.h"
#include "he/ui/Heoutputframe1.h"
#include "widgets/ChartCopy.h"
#include "widgets/TAxisEditor.h"
#include "widgets/UserPrompts.h"

using kavra::zoningNodeType;
using kavra::zorvHeThermalModel;

namespace {

// Half the width of a node's diamond, and how far from its centre a press still grabs it.
constexpr double kMarkerRadius = 4.5;
// How far from a profile line a press still hits it, in pixels.
constexpr double kLineHitDistance = 3.0;
// The full width of the drawn diamond, twice kMarkerRadius. It also sets how far the clip
// rectangle of the profile graphs is widened.
constexpr double kMarkerSize = 9.0;

const QColor kUColour(Qt::red);
const QColor kThColour(0, 160, 0);

// Profile lines whose end nodes sit on the plot's edges: their markers may hang over it.
class TZoningGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    // A node at position 0 or 1 is centred on the plot's edge, so the ordinary clip would cut its
    // diamond in half. With a marker size of 9 the rectangle grows by 9 pixels to the left and top
    // and 10 to the right and bottom.
    QRect clipRect() const override {
        const int m = static_cast<int>(std::ceil(kMarkerSize));
        return QCPGraph::clipRect().adjusted(-m, -m, m + 1, m + 1);
    }
};

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QComboBox* List(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QLineEdit* NumberEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(90);
    return edit;
}

template <std::size_t N>
void AddItems(QComboBox* box, const std::array<const char*, N>& items) {
    for (const char* item : items) box->addItem(QString::fromUtf8(item));
}

// Distance from p to the segment a–b, in pixels.
double SegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // t is where the perpendicular from p meets the line, as a fraction of a–b. Two nodes on the
    // same pixel give length 0, and t = 0 then measures to a instead of dividing by zero.
    double t = length2 > 0.0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
    // Clamping measures to the nearer end when p lies beyond the segment. For a = (0,0), b =
    // (10,0) and p = (13,4), t falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// The flat line a grain without a profile shows: its uniform concentration from centre to rim.
std::vector<zoningNodeType> Flat(double ppm) {
    return {{0.0, ppm}, {1.0, ppm}};
}

// The highest finite concentration. An empty profile, or one without a positive finite node, gives
// 0, which callers treat as having no top.
double TopOf(const std::vector<zoningNodeType>& nodes) {
    double top = 0.0;
    for (const auto& n : nodes)
        if (std::isfinite(n.ppm)) top = std::max(top, n.ppm);
    return top;
}

// Rejects NaN, infinities, zero, negative values and anything above the axis limit; the limit
// itself is accepted.
bool UsableMaximum(double stored) {
    return std::isfinite(stored) && stored > 0.0 && stored <= THeInputFrame::kAxisLimit;
}

// An axis maximum worth showing: the stored one as it stands (the user may have chosen to cut a
// spike off; "Fit Axes" brings it back), or for a missing or absurd value the default, raised so
// that the highest node stays in view.
double ShownMaximum(double stored, double fallback, const std::vector<zoningNodeType>& nodes) {
    if (UsableMaximum(stored)) return stored;
    const double top = TopOf(nodes);
    // The 5 % keeps the top node off the frame: with a fallback of 50, a top of 60 gives 63, while
    // a top of 40 leaves 50.
    return top > fallback ? std::min(top * 1.05, THeInputFrame::kAxisLimit) : fallback;
}

}  // namespace

// The order matters. BuildChart adds to the layout that BuildControls installs, RefreshFromModel
// touches widgets of both, and Connect comes last so that filling the controls triggers no
// handler. building_ also makes StoreZoning return early during this time.
THeInputFrame::THeInputFrame(zorvHeThermalModel& model, QWidget* owner) : TModelInputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("HeInputFrame"));
    building_ = true;
    BuildControls();
    BuildChart();
    selectedPoint_ = -1;
    dragSeries_ = nullptr;
    popupPoint_ = -1;
    popupSeries_ = nullptr;
    RefreshFromModel();
    Connect();
    building_ = false;
}

// Creates the controls first and places them in three panels afterwards; the grid and box layouts
// reparent them to their panels. The list boxes are filled in the order of the model's own tables
// and item lists, because handlers pass the chosen index straight to the model.
void THeInputFrame::BuildControls() {
    calibrationsComboBox_ = List("CalibrationsComboBox", this);
    const auto& params = model_.Params();
    // Items follow the table's order, so item i is calibration i. Sorting or filtering this list
    // would break CalibrationsComboBoxChange and ApplyCalibration, which exchange bare indices
    // with the model.
    for (std::int32_t i = 0; i < params.Calibrations().Count(); ++i)
        calibrationsComboBox_->addItem(
            QString::fromStdString(kavra::CalibrationLabel(params.Calibrations().Calibration(i), params.Minerals())));
    modelPrecisionComboBox_ = List("ModelPrecisionComboBox", this);
    AddItems(modelPrecisionComboBox_, kavra::kHePrecisionItems);
    mineralComboBox_ = List("MineralComboBox", this);
    // Typing is allowed; only the name of a mineral of the table is taken.
    mineralComboBox_->setEditable(true);
    // Otherwise Enter would append the typed text as a new item, and the list would no longer
    // match the mineral table index for index.
    mineralComboBox_->setInsertPolicy(QComboBox::NoInsert);
    for (std::int32_t i = 0; i < params.Minerals().Count(); ++i)
        mineralComboBox_->addItem(QString::fromStdString(params.Minerals().Mineral(i).name));
    activationEnergyEdit_ = NumberEdit("ActivationEnergyEdit", this);
    radiusEdit_ = NumberEdit("RadiusEdit", this);
    geometryComboBox_ = List("GeometryComboBox", this);
    AddItems(geometryComboBox_, kavra::kGeometryItems);
    // Set here once; RefreshFromModel does not touch this box.
    geometryComboBox_->setCurrentIndex(0);
    geometryComboBox_->setEnabled(false);  // only the sphere is in effect
    dinfTypeComboBox_ = List("DinfTypeComboBox", this);
    AddItems(dinfTypeComboBox_, kavra::kDiffusivityFormItems);
    dinfEdit_ = NumberEdit("DinfEdit", this);
    dinfUnitsLabel_ = new QLabel(QStringLiteral("cm²/sec"), this);
    dinfUnitsLabel_->setObjectName(QStringLiteral("DinfUnitsLabel"));
    alphaComboBox_ = List("AlphaComboBox", this);
    AddItems(alphaComboBox_, kavra::kAlphaModeItems);
    damageModelComboBox_ = List("DamageModelComboBox", this);
    AddItems(damageModelComboBox_, kavra::kDamageModelItems);
    rmr0Edit_ = NumberEdit("Rmr0Edit", this);
    advancedButton_ = new QPushButton(QStringLiteral("Advanced..."), this);
    advancedButton_->setObjectName(QStringLiteral("AdvancedButton"));

    ageEdit_ = NumberEdit("AgeEdit", this);
    errorEdit_ = NumberEdit("ErrorEdit", this);
    corrAgeLabel_ = new QLabel(QStringLiteral("-"), this);
    corrAgeLabel_->setObjectName(QStringLiteral("CorrAgeLabel"));
    corrAgeLabel_->setMinimumWidth(110);
    ageToReportComboBox_ = List("AgeToReportComboBox", this);
    AddItems(ageToReportComboBox_, kavra::kAgeToReportItems);
    alphaCorrComboBox_ = List("AlphaCorrComboBox", this);
    AddItems(alphaCorrComboBox_, kavra::kAlphaCorrectionItems);

    zonedCheckBox_ = new QCheckBox(QStringLiteral("Zoned?"), this);
    zonedCheckBox_->setObjectName(QStringLiteral("ZonedCheckBox"));
    uppmEdit_ = NumberEdit("UppmEdit", this);
    thppmEdit_ = NumberEdit("ThppmEdit", this);

    // "Model parameters:"
    auto* paramPanel = new QWidget(this);
    paramPanel->setObjectName(QStringLiteral("ParamPanel"));
    auto* pg = new QGridLayout(paramPanel);
    pg->setContentsMargins(6, 4, 6, 2);
    pg->setVerticalSpacing(3);
    auto label = [&](const QString& text) { return new QLabel(text, paramPanel); };
    pg->addWidget(BoldLabel(QStringLiteral("Model parameters:"), paramPanel), 0, 0, 1, 3);
    pg->addWidget(label(QStringLiteral("Calibrations:")), 1, 0);
    pg->addWidget(calibrationsComboBox_, 1, 1, 1, 3);
    pg->addWidget(label(QStringLiteral("Model precision:")), 1, 5);
    pg->addWidget(modelPrecisionComboBox_, 1, 6, 1, 2);
    pg->addWidget(label(QStringLiteral("Mineral:")), 2, 0);
    pg->addWidget(mineralComboBox_, 2, 1, 1, 2);
    pg->addWidget(label(QStringLiteral("Activation energy (E):")), 2, 5);
    pg->addWidget(activationEnergyEdit_, 2, 6);
    pg->addWidget(label(QStringLiteral("kcal/mol")), 2, 7);
    pg->addWidget(label(QStringLiteral("Radius: ")), 3, 0);
    pg->addWidget(radiusEdit_, 3, 1);
    pg->addWidget(label(QStringLiteral("µm")), 3, 2);
    pg->addWidget(dinfTypeComboBox_, 3, 5, Qt::AlignRight);
    pg->addWidget(dinfEdit_, 3, 6);
    pg->addWidget(dinfUnitsLabel_, 3, 7);
    pg->addWidget(label(QStringLiteral("Geometry:")), 4, 0);
    pg->addWidget(geometryComboBox_, 4, 1, 1, 2);
    pg->addWidget(label(QStringLiteral("Alpha calculation:")), 4, 5);
    pg->addWidget(alphaComboBox_, 4, 6, 1, 2);
    pg->addWidget(label(QStringLiteral("Diffusion kinetics:")), 5, 0);
    pg->addWidget(damageModelComboBox_, 5, 1, 1, 3);
    // Kept in a member, unlike the other labels of this panel, because ShowDamage hides and shows
    // it together with its field.
    rmr0Label_ = label(QStringLiteral("rmr0"));
    rmr0Label_->setObjectName(QStringLiteral("Rmr0Label"));
    pg->addWidget(rmr0Label_, 5, 5, Qt::AlignRight);
    pg->addWidget(rmr0Edit_, 5, 6);
    pg->addWidget(advancedButton_, 5, 7);
    pg->setColumnMinimumWidth(4, 16);
    // An empty last column takes the spare width, so the controls stay together on the left when
    // the frame grows.
    pg->setColumnStretch(8, 1);

    // "Data:"
    auto* dataPanel = new QWidget(this);
    dataPanel->setObjectName(QStringLiteral("DataPanel"));
    auto* dg = new QGridLayout(dataPanel);
    dg->setContentsMargins(6, 2, 6, 2);
    dg->setVerticalSpacing(3);
    auto dlabel = [&](const QString& text) { return new QLabel(text, dataPanel); };
    auto* ageLabel = dlabel(QStringLiteral("Measured age (uncorrected):"));
    ageLabel->setObjectName(QStringLiteral("AgeLabel"));
    auto* errorNote = dlabel(QStringLiteral("(1σ)"));
    errorNote->setObjectName(QStringLiteral("ErrorNoteLabel"));
    dg->addWidget(BoldLabel(QStringLiteral("Data:"), dataPanel), 0, 0, 1, 3);
    dg->addWidget(ageLabel, 1, 0);
    dg->addWidget(ageEdit_, 1, 1);
    dg->addWidget(dlabel(QStringLiteral("Ma  ±")), 1, 2);
    dg->addWidget(errorEdit_, 1, 3);
    dg->addWidget(errorNote, 1, 4);
    dg->addWidget(dlabel(QStringLiteral("Corrected age:")), 1, 6);
    dg->addWidget(corrAgeLabel_, 1, 7);
    dg->addWidget(dlabel(QStringLiteral("Age to report:")), 2, 0, Qt::AlignRight);
    dg->addWidget(ageToReportComboBox_, 2, 1, 1, 2);
    dg->addWidget(dlabel(QStringLiteral("Age alpha correction:")), 2, 3, 1, 4, Qt::AlignRight);
    dg->addWidget(alphaCorrComboBox_, 2, 7);
    dg->setColumnMinimumWidth(5, 16);
    dg->setColumnStretch(8, 1);

    // "Composition:"
    auto* noZoningPanel = new QWidget(this);
    noZoningPanel->setObjectName(QStringLiteral("NoZoningPanel"));
    auto* cg = new QHBoxLayout(noZoningPanel);
    cg->setContentsMargins(6, 2, 6, 2);
    cg->addWidget(BoldLabel(QStringLiteral("Composition:"), noZoningPanel));
    cg->addSpacing(8);
    cg->addWidget(zonedCheckBox_);
    cg->addSpacing(16);
    cg->addWidget(new QLabel(QStringLiteral("U:"), noZoningPanel));
    cg->addWidget(uppmEdit_);
    cg->addWidget(new QLabel(QStringLiteral("ppm"), noZoningPanel));
    cg->addSpacing(16);
    cg->addWidget(new QLabel(QStringLiteral("Th:"), noZoningPanel));
    cg->addWidget(thppmEdit_);
    cg->addWidget(new QLabel(QStringLiteral("ppm"), noZoningPanel));
    cg->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(paramPanel);
    layout->addWidget(dataPanel);
    layout->addWidget(noZoningPanel);
}

// Needs the vertical layout from BuildControls to be in place already. The series start without
// nodes; ShowZoning fills them.
void THeInputFrame::BuildChart() {
    auto* zoningPanel = new QWidget(this);
    zoningPanel->setObjectName(QStringLiteral("ZoningPanel"));
    auto* zl = new QVBoxLayout(zoningPanel);
    zl->setContentsMargins(2, 2, 2, 2);
    zoningChart_ = new QCustomPlot(zoningPanel);
    zoningChart_->setObjectName(QStringLiteral("ZoningChart"));
    zoningChart_->setMinimumSize(420, 230);
    // Tick labels then use the default locale's decimal separator, as the node readout in
    // ZoningChartMouseMove does.
    zoningChart_->setLocale(QLocale());
    zoningChart_->setBackground(palette().button());
    zl->addWidget(zoningChart_);
    // The cast is valid because BuildControls installed a QVBoxLayout on this frame. Stretch 1
    // gives the chart all the height that the panels above do not need.
    static_cast<QVBoxLayout*>(layout())->addWidget(zoningPanel, 1);

    // The new row 0 pushes the axis rectangle down to row 1, which is why the legend further below
    // goes into row 2.
    zoningChart_->plotLayout()->insertRow(0);
    QFont titleFont = font();
    titleFont.setBold(true);
    zoningChart_->plotLayout()->addElement(
        0, 0, new QCPTextElement(zoningChart_, QString::fromLatin1(kChartTitle), titleFont));
    zoningChart_->xAxis->setLabel(QStringLiteral("Fractional radial position"));
    zoningChart_->xAxis->setRange(0.0, 1.0);
    zoningChart_->yAxis->setLabel(QStringLiteral("U (ppm)"));
    zoningChart_->yAxis->grid()->setPen(QPen(QColor(255, 0, 0, 110), 0, Qt::DotLine));
    // The right-hand axis is hidden by default in QCustomPlot. Th has an axis of its own, so the
    // two elements can differ widely in concentration and both remain readable.
    zoningChart_->yAxis2->setVisible(true);
    zoningChart_->yAxis2->setLabel(QStringLiteral("Th (ppm)"));
    zoningChart_->yAxis2->grid()->setPen(QPen(QColor(0, 160, 0, 110), 0, Qt::DotLine));
    zoningChart_->xAxis->grid()->setVisible(false);

    auto makeSeries = [&](QCPAxis* valueAxis, const QColor& colour, const QString& title) {
        // The graph registers itself with the plot of its key axis, and the plot then owns it.
        // That is why nothing here deletes it.
        auto* series = new TZoningGraph(zoningChart_->xAxis, valueAxis);
        series->setName(title);
        series->setPen(QPen(colour, 1.5));
        series->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(colour), QBrush(colour), kMarkerSize));
        series->setLineStyle(QCPGraph::lsLine);
        // Adaptive sampling may merge points that lie close together on screen, but every node has
        // to be drawn where it can be grabbed.
        series->setAdaptiveSampling(false);
        return series;
    };
    uZoningSeries_ = makeSeries(zoningChart_->yAxis, kUColour, QStringLiteral("U Zoning"));
    thZoningSeries_ = makeSeries(zoningChart_->yAxis2, kThColour, QStringLiteral("Th Zoning"));

    // The legend in a row of its own under the plot, so that it never hides a node.
    auto* legendRow = new QCPLayoutGrid;
    zoningChart_->plotLayout()->addElement(2, 0, legendRow);
    // The tiny stretch factor leaves the legend row little more than its minimum height, so the
    // plot gets the rest.
    zoningChart_->plotLayout()->setRowStretchFactor(2, 0.001);
    // Adding the legend here takes it out of the axis rectangle's inset layout, where QCustomPlot
    // puts it by default.
    legendRow->addElement(0, 0, zoningChart_->legend);
    zoningChart_->legend->setVisible(true);
    zoningChart_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    zoningChart_->legend->setBorderPen(Qt::NoPen);
    zoningChart_->legend->setBrush(Qt::NoBrush);
    legendRow->setMargins(QMargins(0, 0, 0, 2));

    // "Import" in the upper right corner; the node readout in the upper left one, clear of the
    // legend.
    importButton_ = new QPushButton(QStringLiteral("Import"), zoningChart_);
    importButton_->setObjectName(QStringLiteral("ImportButton"));
    importButton_->setEnabled(false);
    currCompLabel_ = new QLabel(QStringLiteral("- "), zoningChart_);
    currCompLabel_->setObjectName(QStringLiteral("CurrCompLabel"));
    // A layout set on the plot widget itself lets the button and the readout float over the
    // drawing. The stretching row 1 holds them at the top and the stretching column 0 pushes the
    // button to the right.
    auto* overlay = new QGridLayout(zoningChart_);
    overlay->setContentsMargins(6, 4, 6, 4);
    overlay->addWidget(importButton_, 0, 1, Qt::AlignRight | Qt::AlignTop);
    overlay->addWidget(currCompLabel_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    overlay->setRowStretch(1, 1);
    overlay->setColumnStretch(0, 1);

    zoningPopup_ = new QMenu(zoningChart_);
    zoningPopup_->setObjectName(QStringLiteral("ZoningPopup"));
    // The click that closes the menu is not a click on the chart.
    zoningPopup_->setAttribute(Qt::WA_NoMouseReplay);
    deletePointAction_ = zoningPopup_->addAction(QStringLiteral("Delete point"));
    clearProfileAction_ = zoningPopup_->addAction(QStringLiteral("Clear profile"));
    clearAllZoningAction_ = zoningPopup_->addAction(QStringLiteral("Clear all zoning"));
    fitAxesAction_ = zoningPopup_->addAction(QStringLiteral("Fit Axes"));
    fitAxesAction_->setObjectName(QStringLiteral("FitAxesItem"));
    zoningPopup_->addSeparator();
    copyBitmapAction_ = zoningPopup_->addAction(QStringLiteral("Copy as Bitmap"));
    copyMetafileAction_ = zoningPopup_->addAction(QStringLiteral("Copy as SVG"));
    // Makes Qt emit customContextMenuRequested, to which ZoningChartContextMenu is connected.
    zoningChart_->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Uses activated, textEdited and clicked rather than currentIndexChanged, textChanged and toggled:
// the former report user actions only, so setting a control from the model does not run its
// handler.
void THeInputFrame::Connect() {
    connect(calibrationsComboBox_, &QComboBox::activated, this, &THeInputFrame::CalibrationsComboBoxChange);
    connect(modelPrecisionComboBox_, &QComboBox::activated, this, &THeInputFrame::ModelPrecisionComboBoxChange);
    connect(mineralComboBox_, &QComboBox::activated, this, &THeInputFrame::MineralComboBoxChange);
    // A typed mineral name is looked up when editing finishes and not at every key, since half a
    // name matches nothing and would be replaced while the user is still typing.
    connect(mineralComboBox_->lineEdit(), &QLineEdit::editingFinished, this, &THeInputFrame::MineralTextEntered);
    connect(activationEnergyEdit_, &QLineEdit::textEdited, this, &THeInputFrame::ActivationEnergyEditChange);
    connect(radiusEdit_, &QLineEdit::textEdited, this, &THeInputFrame::RadiusEditChange);
    connect(dinfTypeComboBox_, &QComboBox::activated, this, &THeInputFrame::DinfTypeComboBoxChange);
    connect(dinfEdit_, &QLineEdit::textEdited, this, &THeInputFrame::DinfEditChange);
    connect(alphaComboBox_, &QComboBox::activated, this, &THeInputFrame::AlphaComboBoxChange);
    connect(damageModelComboBox_, &QComboBox::activated, this, &THeInputFrame::DamageModelComboBoxChange);
    connect(rmr0Edit_, &QLineEdit::textEdited, this, &THeInputFrame::Rmr0EditChange);
    connect(advancedButton_, &QPushButton::clicked, this, &THeInputFrame::AdvancedButtonClick);
    connect(ageEdit_, &QLineEdit::textEdited, this, &THeInputFrame::AgeEditChange);
    connect(errorEdit_, &QLineEdit::textEdited, this, &THeInputFrame::ErrorEditChange);
    connect(ageToReportComboBox_, &QComboBox::activated, this, &THeInputFrame::AgeToReportComboBoxChange);
    connect(alphaCorrComboBox_, &QComboBox::activated, this, &THeInputFrame::AlphaCorrComboBoxChange);
    connect(zonedCheckBox_, &QCheckBox::clicked, this, &THeInputFrame::ZonedCheckBoxClick);
    connect(uppmEdit_, &QLineEdit::textEdited, this, &THeInputFrame::UppmEditChange);
    connect(thppmEdit_, &QLineEdit::textEdited, this, &THeInputFrame::ThppmEditChange);
    connect(importButton_, &QPushButton::clicked, this, &THeInputFrame::ImportButtonClick);
    connect(zoningChart_, &QCustomPlot::mousePress, this, &THeInputFrame::ZoningChartMouseDown);
    connect(zoningChart_, &QCustomPlot::mouseMove, this, &THeInputFrame::ZoningChartMouseMove);
    connect(zoningChart_, &QCustomPlot::mouseRelease, this, &THeInputFrame::ZoningChartMouseUp);
    connect(zoningChart_, &QCustomPlot::mouseDoubleClick, this, &THeInputFrame::ZoningChartDoubleClick);
    connect(zoningChart_, &QWidget::customContextMenuRequested, this, &THeInputFrame::ZoningChartContextMenu);
    connect(deletePointAction_, &QAction::triggered, this, &THeInputFrame::ZoningPopupDeletePointClick);
    connect(clearProfileAction_, &QAction::triggered, this, &THeInputFrame::ZoningPopupClearZoningClick);
    connect(clearAllZoningAction_, &QAction::triggered, this, &THeInputFrame::ZoningPopupClearAllZoningClick);
    connect(fitAxesAction_, &QAction::triggered, this, &THeInputFrame::ZoningPopupFitAxesClick);
    connect(copyBitmapAction_, &QAction::triggered, this, &THeInputFrame::CopyasBitmap1Click);
    connect(copyMetafileAction_, &QAction::triggered, this, &THeInputFrame::CopyasMetafile1Click);
    // The title is passed as a function, so it is produced when an export asks for it.
    RegisterChartExport(*zoningChart_, [] { return QString::fromLatin1(kChartTitle); });
    AddSaveChartAction(*zoningPopup_, *zoningChart_);
}

// ---- Showing the model

void THeInputFrame::RefreshFromModel() {
    const auto& params = model_.Params();
    {
        const QSignalBlocker b1(radiusEdit_), b2(modelPrecisionComboBox_), b3(ageToReportComboBox_),
            b4(alphaCorrComboBox_);
        ShowFieldValue(radiusEdit_, params.Radius(), false);
        modelPrecisionComboBox_->setCurrentIndex(model_.Calculator().Precision());
        ageToReportComboBox_->setCurrentIndex(params.AgeToReport());
        alphaCorrComboBox_->setCurrentIndex(params.AlphaCorrection());
    }
    // The order counts from here on. ShowComposition enables or disables the chart before
    // RefreshChartLooks reads that state, and ShowData fills the age field before ApplyCalibration
    // ends in ShowCorrectedAge, which looks at its text.
    ShowComposition();
    ShowData();
    ShowZoning();
    RefreshChartLooks();
    ApplyCalibration();
}

// The uniform fields keep showing their values while the grain is zoned; they are only disabled,
// so switching zoning off brings them back into use.
void THeInputFrame::ShowComposition() {
    const auto& params = model_.Params();
    const QSignalBlocker b1(uppmEdit_), b2(thppmEdit_), b3(zonedCheckBox_);
    ShowFieldValue(uppmEdit_, params.Uppm(), false);
    ShowFieldValue(thppmEdit_, params.Thppm(), false);
    const bool zoned = params.Zoned();
    zonedCheckBox_->setChecked(zoned);
    // The profiles are edited on the chart while the grain is zoned, the uniform values otherwise.
    zoningChart_->setEnabled(zoned);
    uppmEdit_->setEnabled(!zoned);
    thppmEdit_->setEnabled(!zoned);
    importButton_->setEnabled(zoned);
}

// A measured age of 0 stands for no measurement. The field is rewritten only if it disagrees with
// that: "12" is cleared, while an empty field or a typed "0" stays, so a refresh does not wipe out
// what the user has just entered.
void THeInputFrame::ShowData() {
    const auto& data = model_.Data();
    const QSignalBlocker b1(ageEdit_), b2(errorEdit_);
    const bool measured = data.Age() > 0.0;
    if (measured) {
        ShowFieldValue(ageEdit_, data.Age(), true, 10);
    } else if (!FieldHoldsRefusedEdit(ageEdit_)) {
        // No measured age: an empty field, or the 0 the user typed.
        const TypedNumberResult shown = ParseUserNumber(ageEdit_->text(), NumberRule::NonNegative);
        if (!shown.empty && !(shown.value && *shown.value == 0.0)) ageEdit_->clear();
        ClearFieldMark(ageEdit_);
    }
    ShowFieldValue(errorEdit_, data.Error(), !measured, 10);
}

// Puts the model's profiles on the chart and drops any drag in progress. A missing profile is
// drawn as a flat line at the uniform concentration without being stored in the model; zoning has
// to be switched on for that.
void THeInputFrame::ShowZoning() {
    const auto& params = model_.Params();
    const auto u = params.UZoning().empty() ? Flat(params.Uppm()) : params.UZoning();
    const auto th = params.ThZoning().empty() ? Flat(params.Thppm()) : params.ThZoning();
    SetNodes(uZoningSeries_, u);
    SetNodes(thZoningSeries_, th);
    uAxis_.maximum = ShownMaximum(params.UZoning().empty() ? 50.0 : params.UAxisMax(), 50.0, u);
    thAxis_.maximum = ShownMaximum(params.ThZoning().empty() ? 100.0 : params.ThAxisMax(), 100.0, th);
    // Maxima below 1 ppm get exponent labels, as plain decimals would be long or round to the same
    // text.
    uAxis_.exponentLabels = uAxis_.maximum < 1.0;
    thAxis_.exponentLabels = thAxis_.maximum < 1.0;
    ApplyAxes();
    // The index and series refer to the nodes just replaced, so a drag must not go on with them.
    // UpdateNodeLimits then opens the limits to the whole axis.
    selectedPoint_ = -1;
    dragSeries_ = nullptr;
    UpdateNodeLimits();
    // Queued replots requested within one pass of the event loop are merged into a single redraw,
    // so handlers may ask for several.
    zoningChart_->replot(QCustomPlot::rpQueuedReplot);
}

// The radial axis is always put back to 0 to 1, since positions are fractions of the radius; only
// the two concentration axes are adjustable.
void THeInputFrame::ApplyAxes() {
    ApplyAxisParams(zoningChart_->yAxis, uAxis_);
    ApplyAxisParams(zoningChart_->yAxis2, thAxis_);
    zoningChart_->xAxis->setRange(0.0, 1.0);
}

// Fills the "Corrected age" label and, as a side effect, updates the calculator's copy of the
// corrected age. Handlers whose edit can alter the correction must therefore call it even though
// it looks like mere display.
void THeInputFrame::ShowCorrectedAge() {
    const auto& data = model_.Data();
    auto& calculator = model_.Calculator();
    const float a = static_cast<float>(data.Age());
    // Also remembered by the calculator for the time stepping.
    const float b = calculator.CorrectMeasuredAge(a);
    // Tested after the call to CorrectMeasuredAge, so the calculator gets the present age even
    // when the label only shows a dash.
    if (ageEdit_->text().trimmed().isEmpty() || !calculator.Valid()) {
        corrAgeLabel_->setText(QStringLiteral("-"));
        return;
    }
    if (b == 0.0f) {
        corrAgeLabel_->setText(QStringLiteral("-inf-"));
        return;
    }
    // Written as a negated comparison so that NaN is caught too; negative and vanishingly small
    // results also end here.
    if (!(b > 1e-9f) || !std::isfinite(b)) {
        corrAgeLabel_->setText(QStringLiteral("-"));
        return;
    }
    // The error is scaled by the same factor as the age, which keeps the relative error. An age of
    // 50 corrected to 62.5 turns an error of 2 into 2.5.
    const double s = static_cast<double>(b) / static_cast<double>(a) * data.Error();
    QString text = THeOutputFrame1::AgeText(b, b);
    if (s > 0.0) text += QStringLiteral(" ± ") + THeOutputFrame1::AgeText(s, b);
    corrAgeLabel_->setText(text + QStringLiteral(" Ma"));
}

// Despite its name this sets no parameter of the model. It shows the current calibration, mineral
// and damage settings, decides which controls are enabled, and ends with the corrected age.
// Handlers also call it after a refused choice, to put the boxes back to the model's state.
void THeInputFrame::ApplyCalibration() {
    const auto& params = model_.Params();
    const auto& calibration = params.Calibrations().Current();
    // A damage model has its own kinetics and mineral: the calibration's wait, unchanged.
    const bool fixed = params.Damage().damageModel == kavra::kDamageFixed;
    // Both conditions are needed: a fixed calibration may be edited only if it is "Other", and
    // under RDAAM or ZRDAAM even "Other" is locked.
    const bool editable = calibration.IsEditable() && fixed;
    calibrationsComboBox_->setEnabled(fixed);
    {
        const QSignalBlocker b1(calibrationsComboBox_), b2(mineralComboBox_), b3(dinfTypeComboBox_),
            b4(activationEnergyEdit_), b5(dinfEdit_);
        calibrationsComboBox_->setCurrentIndex(params.Calibrations().CurrentIndex());
        mineralComboBox_->setCurrentIndex(params.Minerals().CurrentIndex());
        mineralComboBox_->setEditText(QString::fromStdString(params.Minerals().Current().name));
        dinfTypeComboBox_->setCurrentIndex(calibration.diffusivityForm);
        ShowFieldValue(activationEnergyEdit_, calibration.activationEnergy, false);
        ShowFieldValue(dinfEdit_, calibration.diffusivity, false);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{mineralComboBox_, dinfTypeComboBox_, activationEnergyEdit_, dinfEdit_})
        w->setEnabled(editable);
    RefreshAlphaControls();
    // Must follow the update of dinfTypeComboBox_ above, because the unit is taken from that box
    // and not from the model.
    RefreshDiffusivityUnits();
    ShowDamage();
    ShowCorrectedAge();
}

// rmr0 is offered here for RDAAM only, whereas the dialog with all constants is offered for both
// damage models. The value is filled in even while hidden, so it is right as soon as it appears.
void THeInputFrame::ShowDamage() {
    const auto& damage = model_.Params().Damage();
    {
        const QSignalBlocker b1(damageModelComboBox_), b2(rmr0Edit_);
        damageModelComboBox_->setCurrentIndex(damage.damageModel);
        ShowFieldValue(rmr0Edit_, damage.rmr0, false);
    }
    const bool rdaam = damage.damageModel == kavra::kDamageRdaam;
    rmr0Label_->setVisible(rdaam);
    rmr0Edit_->setVisible(rdaam);
    advancedButton_->setVisible(damage.damageModel != kavra::kDamageFixed);
}

// The mode is shown even when the box is disabled, so the user sees what applies to a mineral that
// has no alpha calculation.
void THeInputFrame::RefreshAlphaControls() {
    const QSignalBlocker block(alphaComboBox_);
    alphaComboBox_->setCurrentIndex(model_.Params().AlphaMode());
    alphaComboBox_->setEnabled(model_.Params().Minerals().CurrentIsAlphaCapable());
}

// Reads the index in the box, so callers bring the box in line with the model first.
void THeInputFrame::RefreshDiffusivityUnits() {
    dinfUnitsLabel_->setText(QString::fromUtf8(kavra::DiffusivityUnits(dinfTypeComboBox_->currentIndex())));
}

void THeInputFrame::RefreshChartLooks() {
    auto* rect = zoningChart_->axisRect();
    // A disabled chart gets a dark hatched plot area, showing that the profiles are not in effect.
    // Call this after each change of the enabled state, and after the background was removed for
    // copying.
    if (zoningChart_->isEnabled())
        rect->setBackground(QBrush(palette().color(QPalette::Button)));
    else
        rect->setBackground(QBrush(palette().color(QPalette::Dark), Qt::FDiagPattern));
    zoningChart_->replot(QCustomPlot::rpQueuedReplot);
}

// ---- Edits

void THeInputFrame::Edited() {
    // A model need not belong to a document; there is then nothing to mark.
    if (model_.Document()) model_.Document()->SetModified();
}

void THeInputFrame::ModelRenamed() {
    // The tab that hosts this frame carries the model's name.
    for (QWidget* page = this; page; page = page->parentWidget()) {
        // QTabWidget keeps its pages in an internal QStackedWidget, so a page's tab widget is its
        // grandparent. The loop climbs from this frame until some ancestor has such a pair above
        // it.
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (!tabs) continue;
        const int index = tabs->indexOf(page);
        if (index >= 0) tabs->setTabText(index, QString::fromStdString(model_.GetName()));
        // Stops at the innermost tab widget, so outer tabs that merely contain it keep their
        // titles.
        return;
    }
}

void THeInputFrame::CalibrationsComboBoxChange(int index) {
    RunGuarded(this, [&] {
        // activated is also emitted when the current item is picked again; returning here keeps
        // that from marking the document modified.
        if (index == model_.Params().Calibrations().CurrentIndex()) return;
        model_.SetCalibration(index);
        ApplyCalibration();
        // The mineral follows the calibration and is part of the default name, so the tab title
        // may have to change as well.
        ModelRenamed();
        Edited();
    });
}

void THeInputFrame::MineralComboBoxChange(int index) {
    RunGuarded(this, [&] {
        // SetMineral runs only for a different index and may still refuse, for instance under a
        // calibration that is not "Other". The tab and the document are touched only when the
        // model really changed.
        if (index != model_.Params().Minerals().CurrentIndex() && model_.SetMineral(index)) {
            ModelRenamed();
            Edited();
        }
        // The box shows the model's mineral, whatever was chosen.
        ApplyCalibration();
    });
}

// Looks for a whole name, ignoring case and surrounding blanks. The reset at the end runs after a
// match too; by then the current mineral is the new one, or the old one if the model refused.
void THeInputFrame::MineralTextEntered() {
    const QString typed = mineralComboBox_->currentText().trimmed();
    const auto& minerals = model_.Params().Minerals();
    for (std::int32_t i = 0; i < minerals.Count(); ++i) {
        if (typed.compare(QString::fromStdString(minerals.Mineral(i).name), Qt::CaseInsensitive) == 0) {
            if (i != minerals.CurrentIndex()) MineralComboBoxChange(i);
            break;
        }
    }
    // Text that names no mineral changes nothing: the box shows the current one again.
    const QSignalBlocker block(mineralComboBox_);
    mineralComboBox_->setCurrentIndex(minerals.CurrentIndex());
    mineralComboBox_->setEditText(QString::fromStdString(minerals.Current().name));
}

void THeInputFrame::DinfTypeComboBoxChange(int index) {
    RunGuarded(this, [&] {
        // The form is sent to the model only if it differs, and the document is marked only if the
        // model accepted it. The lines after this run in every case and undo a refused choice in
        // the box.
        if (index != model_.Params().Calibrations().Current().diffusivityForm && model_.SetDiffusivityForm(index))
            Edited();
        const QSignalBlocker block(dinfTypeComboBox_);
        dinfTypeComboBox_->setCurrentIndex(model_.Params().Calibrations().Current().diffusivityForm);
        RefreshDiffusivityUnits();
        ShowCorrectedAge();
    });
}

void THeInputFrame::ActivationEnergyEditChange(const QString& text) {
    const auto value = ReadFieldNumber(activationEnergyEdit_, text, NumberRule::Positive, false,
                                       model_.Params().Calibrations().Current().activationEnergy);
    // Without an accepted value the model keeps its last one, so a half-typed number never reaches
    // the calculation.
    if (!value) return;
    RunGuarded(this, [&] {
        // The model refuses this unless the calibration is "Other"; nothing is refreshed or marked
        // then.
        if (!model_.SetActivationEnergy(*value)) return;
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::DinfEditChange(const QString& text) {
    // A logarithm may be negative; a diffusivity itself may not.
    const std::int32_t form = model_.Params().Calibrations().Current().diffusivityForm;
    // The rule depends on the form currently in the model: a D0 below 1 has a negative logarithm,
    // so the two logarithmic forms accept a minus sign and the others do not.
    const bool logarithm = form == static_cast<std::int32_t>(kavra::DiffusivityForm::LogD0) ||
                           form == static_cast<std::int32_t>(kavra::DiffusivityForm::LogD0OverA2);
    const auto value = ReadFieldNumber(dinfEdit_, text, logarithm ? NumberRule::Any : NumberRule::NonNegative, false,
                                       model_.Params().Calibrations().Current().diffusivity);
    if (!value) return;
    RunGuarded(this, [&] {
        if (!model_.SetDiffusivity(*value)) return;
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::DamageModelComboBoxChange(int index) {
    RunGuarded(this, [&] {
        // Changes only the switch in a copy of the whole set, so rmr0 and the constants of both
        // models survive switching back and forth.
        kavra::HeDamageSettings damage = model_.Params().Damage();
        if (index != damage.damageModel) {
            damage.damageModel = index;
            if (model_.SetDamage(damage)) Edited();
        }
        // The mineral, the calibration's controls and the damage controls follow.
        ApplyCalibration();
    });
}

void THeInputFrame::Rmr0EditChange(const QString& text) {
    const auto value = ReadFieldNumber(rmr0Edit_, text, NumberRule::NonNegative, false);
    if (!value) return;
    // The number rule covers only the lower bound, so the upper one is checked here: 0 and 0.83
    // pass, while 1 is marked in the field and the model keeps its earlier value.
    if (*value >= 1.0) {
        MarkFieldInvalid(rmr0Edit_, QStringLiteral("rmr0 must be below 1"));
        return;
    }
    RunGuarded(this, [&] {
        // Starts from the model's current settings, so constants changed in the "Advanced..."
        // dialog are kept.
        kavra::HeDamageSettings damage = model_.Params().Damage();
        damage.rmr0 = *value;
        model_.SetDamage(damage);
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::AdvancedButtonClick() {
    RunGuarded(this, [&] {
        // The button is hidden under a fixed calibration; the test also covers a click that
        // arrives in that state, for which there are no constants to show.
        if (model_.Params().Damage().damageModel == kavra::kDamageFixed) return;
        THeDamageDialog dialog(model_.Params().Damage(), this);
        if (Prompts().ExecDialog(dialog) != QDialog::Accepted) return;
        const kavra::HeDamageSettings damage = dialog.Result();
        // Accepting the dialog without a real change must not mark the document modified.
        if (damage == model_.Params().Damage()) return;
        model_.SetDamage(damage);
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::ModelPrecisionComboBoxChange(int index) {
    RunGuarded(this, [&] {
        // The second condition is evaluated only for a different level, so choosing the current
        // precision again costs no new grid.
        if (index == model_.Calculator().Precision() || !model_.SetPrecision(index)) return;
        ShowCorrectedAge();
        Edited();
    });
}

// The radius field itself is not rewritten here, so the text and the cursor stay as they are while
// the user types. ShowCorrectedAge is enough, because it reads the model after SetRadius.
void THeInputFrame::RadiusEditChange(const QString& text) {
    const auto value = ReadFieldNumber(radiusEdit_, text, NumberRule::Positive, false, model_.Params().Radius());
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetRadius(*value);
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::UppmEditChange(const QString& text) {
    const auto value = ReadFieldNumber(uppmEdit_, text, NumberRule::NonNegative, true, model_.Params().Uppm());
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetUppm(*value);
        // A grain without a U profile shows its uniform value as a flat line.
        if (model_.Params().UZoning().empty()) ShowZoning();
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::ThppmEditChange(const QString& text) {
    const auto value = ReadFieldNumber(thppmEdit_, text, NumberRule::NonNegative, true, model_.Params().Thppm());
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetThppm(*value);
        // As for U, only a grain without a Th profile is redrawn; a stored profile does not depend
        // on the uniform value.
        if (model_.Params().ThZoning().empty()) ShowZoning();
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::AlphaComboBoxChange(int index) {
    RunGuarded(this, [&] {
        // A refused mode leaves the model alone, and RefreshAlphaControls then puts the box back
        // to the mode in effect.
        if (index != model_.Params().AlphaMode() && model_.SetAlphaMode(index)) Edited();
        RefreshAlphaControls();
        ShowCorrectedAge();
    });
}

void THeInputFrame::AgeEditChange(const QString& text) {
    const auto value = ReadFieldNumber(ageEdit_, text, NumberRule::NonNegative, true, model_.Data().Age());
    if (!value) return;
    RunGuarded(this, [&] {
        // Must come before ShowCorrectedAge, which takes the age from the model's data and not
        // from the field.
        model_.SetMeasuredAge(*value);
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::ErrorEditChange(const QString& text) {
    const auto value = ReadFieldNumber(errorEdit_, text, NumberRule::NonNegative, true, model_.Data().Error());
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetMeasuredError(*value);
        // The correction factor does not depend on the error, but the label shows the error scaled
        // by it.
        ShowCorrectedAge();
        Edited();
    });
}

// The corrected age label does not depend on this choice, so only the document is marked.
void THeInputFrame::AgeToReportComboBoxChange(int index) {
    RunGuarded(this, [&] {
        if (index == model_.Params().AgeToReport() || !model_.SetAgeToReport(index)) return;
        Edited();
    });
}

void THeInputFrame::AlphaCorrComboBoxChange(int index) {
    RunGuarded(this, [&] {
        if (index == model_.Params().AlphaCorrection() || !model_.SetAlphaCorrection(index)) return;
        ShowCorrectedAge();
        Edited();
    });
}

void THeInputFrame::ZonedCheckBoxClick(bool checked) {
    RunGuarded(this, [&] {
        // Zoning on gives a grain without profiles the flat lines the chart shows.
        model_.SetZoned(checked);
        // These calls follow SetZoned because it may have stored new flat profiles.
        // ShowComposition has to precede RefreshChartLooks, which draws the plot according to
        // whether the chart is enabled.
        ShowComposition();
        ShowZoning();
        RefreshChartLooks();
        ShowCorrectedAge();
        Edited();
    });
}

// ---- Zoning import

void THeInputFrame::ImportButtonClick() {
    RunGuarded(this, [&] {
        const QString path = Prompts().OpenFileName(this, QString::fromLatin1(kavra::kZoningOpenTitle), QString());
        // An empty path means that the user cancelled.
        if (!path.isEmpty()) ImportZoningFile(path);
    });
}

void THeInputFrame::ImportZoningFile(const QString& path) {
    const kavra::ZoningImport imported =
        kavra::ReadZoningFile(std::filesystem::path(QFile::encodeName(path).toStdString()));
    // Each failure shows its message and returns before the model is touched, so the old profiles
    // stay in place; only a successful import gets past the switch.
    switch (imported.status) {
        case kavra::ZoningImportStatus::CannotOpen:
            std::cerr << path.toStdString() << ": " << imported.systemError << '\n';
            Prompts().Message(this, QMessageBox::Warning, QString::fromLatin1(kavra::kZoningFormatCaption),
                              QStringLiteral("Could not open the zoning file \"%1\": %2")
                                  .arg(path, QString::fromStdString(imported.systemError)));
            return;
        case kavra::ZoningImportStatus::TooBig:
            Prompts().Message(this, QMessageBox::Critical, QString::fromLatin1(kavra::kZoningTooBigCaption),
                              QString::fromLatin1(kavra::kZoningTooBigMessage));
            return;
        case kavra::ZoningImportStatus::BadFormat:
            Prompts().Message(this, QMessageBox::Warning, QString::fromLatin1(kavra::kZoningFormatCaption),
                              QString::fromLatin1(kavra::kZoningFormatMessage));
            return;
        case kavra::ZoningImportStatus::Imported:
            break;
    }
    // An exact comparison, so even a slight difference asks. "No" keeps the model's radius and
    // still imports the profiles.
    if (imported.fileRadius != model_.Params().Radius()) {
        const auto answer = Prompts().Message(this, QMessageBox::Question, QStringLiteral("Confirm"),
                                              QString::fromStdString(kavra::ZoningRadiusQuestion(imported.fileRadius)),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            model_.SetRadius(imported.fileRadius);
            // The radius was changed by the import and not by typing, so the field is brought up
            // to date here without signalling an edit.
            const QSignalBlocker block(radiusEdit_);
            ShowFieldValue(radiusEdit_, model_.Params().Radius(), false);
        }
    }
    // Positions come from the file's own radius whatever the answer.
    model_.ApplyZoningImport(imported);
    // Reads back the imported profiles and the axis maxima that ApplyZoningImport has set, so it
    // must come after it.
    ShowZoning();
    // A thinned profile is a curve of many nodes: markers would only clutter it.
    SetMarkersShown(!imported.simplified);
    currCompLabel_->clear();  // the readout belonged to the profiles just replaced
    ShowCorrectedAge();
    Edited();
}

// ---- Zoning chart

QRect THeInputFrame::PlotRect() const {
    // QRect::right() is left + width - 1, but position 1.0 is drawn at left + width. For a plot
    // with left 50 and width 400 the rim lies at pixel 450, and without the extra pixel it would
    // count as outside.
    return zoningChart_->axisRect()->rect().adjusted(0, 0, 1, 1);
}

QCPAxis* THeInputFrame::ValueAxisOf(const QCPGraph* series) const {
    return series == thZoningSeries_ ? zoningChart_->yAxis2 : zoningChart_->yAxis;
}

// The index is not checked: callers must pass one from 0 to dataCount() - 1.
QPointF THeInputFrame::NodePixel(const QCPGraph* series, int index) const {
    const auto it = series->data()->constBegin() + index;
    return {zoningChart_->xAxis->coordToPixel(it->key), ValueAxisOf(series)->coordToPixel(it->value)};
}

// Returns the nearest node whose marker is under pos, or else the index of the left node of the
// first segment close enough, or else -1. onMarker tells the first two apart. Markers are tried
// first, since near a node the line is within reach as well and would otherwise win.
int THeInputFrame::HitNode(const QCPGraph* series, const QPointF& pos, bool* onMarker) const {
    if (onMarker) *onMarker = false;
    const int n = series->dataCount();
    int best = -1;
    double bestDistance = kMarkerRadius;
    for (int i = 0; i < n; ++i) {
        const QPointF p = NodePixel(series, i);
        // The larger of the two offsets makes the target a square around the node: 3 pixels across
        // and 4 down count as 4, which is within the 4.5 allowed.
        const double d = std::max(std::fabs(p.x() - pos.x()), std::fabs(p.y() - pos.y()));
        // bestDistance starts at the marker radius, so one test checks both reach and nearness. At
        // equal distance the later node wins, which decides between two nodes drawn on the same
        // spot.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (best >= 0) {
        if (onMarker) *onMarker = true;
        return best;
    }
    for (int i = 0; i + 1 < n; ++i)
        if (SegmentDistance(pos, NodePixel(series, i), NodePixel(series, i + 1)) <= kLineHitDistance) return i;
    return -1;
}

std::pair<QCPGraph*, int> THeInputFrame::HitTest(const QPointF& pos, bool* onMarker) const {
    // U is tested completely before Th, so where the profiles overlap the U profile is picked,
    // even if a Th marker lies under a U line.
    for (QCPGraph* series : {uZoningSeries_, thZoningSeries_}) {
        const int a = HitNode(series, pos, onMarker);
        if (a >= 0) return {series, a};
    }
    return {nullptr, -1};
}

std::vector<zoningNodeType> THeInputFrame::NodesOf(const QCPGraph* series) {
    std::vector<zoningNodeType> nodes;
    nodes.reserve(static_cast<std::size_t>(series->dataCount()));
    for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it)
        nodes.push_back({it->key, it->value});
    return nodes;
}

void THeInputFrame::SetNodes(QCPGraph* series, const std::vector<zoningNodeType>& nodes) {
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(nodes.size()));
    y.reserve(static_cast<qsizetype>(nodes.size()));
    for (const auto& n : nodes) {
        x.push_back(n.position);
        y.push_back(n.ppm);
    }
    // Already in profile order; sorting again could swap the two nodes of a step.
    series->setData(x, y, true);
}

// Keeps the value at the centre: nodes (0, 30), (0.5, 80), (1, 10) become (0, 30), (1, 30). Only
// the chart changes; the caller still has to call StoreZoning.
void THeInputFrame::Flatten(QCPGraph* series) {
    const double y0 = series->dataCount() > 0 ? series->data()->constBegin()->value : 0.0;
    SetNodes(series, Flat(y0));
}

// Sets dragMin_ and dragMax_, between which ZoningChartMouseMove holds the dragged node. It has to
// run again whenever the selection, the nodes or the axes change.
void THeInputFrame::UpdateNodeLimits() {
    const QCPRange range = zoningChart_->xAxis->range();
    const int n = dragSeries_ ? dragSeries_->dataCount() : 0;
    // With nothing selected, or an index that no longer fits the series, the limits open to the
    // whole axis.
    if (!dragSeries_ || selectedPoint_ < 0 || selectedPoint_ >= n) {
        dragMin_ = range.lower;
        dragMax_ = range.upper;
        return;
    }
    // The end nodes stay at the centre and at the rim.
    if (selectedPoint_ == 0) {
        dragMin_ = dragMax_ = range.lower;
        return;
    }
    if (selectedPoint_ == n - 1) {
        dragMin_ = dragMax_ = range.upper;
        return;
    }
    // An interior node neither reaches nor passes its neighbours.
    const auto* xAxis = zoningChart_->xAxis;
    const auto data = dragSeries_->data();
    const double previous = (data->constBegin() + selectedPoint_ - 1)->key;
    const double next = (data->constBegin() + selectedPoint_ + 1)->key;
    // The gap is one pixel on each side, so it looks the same at any chart width: neighbours at
    // pixels 100 and 200 allow 101 to 199. Neighbours at 100 and 101 would give 101 to 100, the
    // inverted case handled next.
    dragMin_ = xAxis->pixelToCoord(xAxis->coordToPixel(previous) + 1.0);
    dragMax_ = xAxis->pixelToCoord(xAxis->coordToPixel(next) - 1.0);
    if (dragMax_ < dragMin_) {
        // Neighbours closer than two pixels: the node keeps its position.
        dragMin_ = dragMax_ = (data->constBegin() + selectedPoint_)->key;
    }
}

void THeInputFrame::ZoningChartMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;  // the right button's menu opens on its own
    RunGuarded(this, [&] {
        const QPointF pos = event->position();
        bool onMarker = false;
        const auto [series, a] = HitTest(pos, &onMarker);
        // End nodes hang over the plot's edge: a press on their markers still counts.
        if (!PlotRect().contains(pos.toPoint()) && !onMarker) return;
        if (!series) return;
        dragSeries_ = series;
        const QPointF p = NodePixel(series, a);
        // For a press on a line, a is the segment's left node. If that node is close enough it is
        // grabbed, so a slightly missed marker does not leave a second node right beside it.
        const bool near = std::fabs(p.x() - pos.x()) <= kGrabDistance && std::fabs(p.y() - pos.y()) <= kGrabDistance;
        if (onMarker || near) {
            selectedPoint_ = a;
        } else {
            // A press on the line adds a node there, between the two it joins.
            auto nodes = NodesOf(series);
            const double x = zoningChart_->xAxis->pixelToCoord(pos.x());
            const double y = ValueAxisOf(series)->pixelToCoord(pos.y());
            // The search leaves out the first and last nodes, so a new node always lands between
            // centre and rim; this needs at least two nodes. With positions 0, 0.4 and 1, a press
            // at 0.6 gives index 2 and the profile 0, 0.4, 0.6, 1.
            const auto at = std::upper_bound(nodes.begin() + 1, nodes.end() - 1, x,
                                             [](double v, const zoningNodeType& n) { return v < n.position; });
            // Taken before the insertion, which may invalidate the iterator.
            const auto index = at - nodes.begin();
            nodes.insert(at, {x, y});
            SetNodes(series, nodes);
            selectedPoint_ = static_cast<int>(index);
        }
        // The same press can go on as a drag, so the limits must fit the picked or new node before
        // the first move arrives.
        UpdateNodeLimits();
        zoningChart_->replot(QCustomPlot::rpQueuedReplot);
    });
}

void THeInputFrame::ZoningChartMouseMove(QMouseEvent* event) {
    RunGuarded(this, [&] {
        QPointF pos = event->position();
        const QRect plot = PlotRect();
        if (selectedPoint_ >= 0 && dragSeries_) {
            // A node on the plot's edge is dragged with the pointer on or just beside that edge.
            const int m = static_cast<int>(std::ceil(kMarkerRadius));
            // The tolerance is 5 pixels, the marker radius of 4.5 rounded up. Inside that band the
            // pointer is moved back to the edge; further out the test below ends the update.
            if (plot.adjusted(-m, -m, m, m).contains(pos.toPoint()))
                pos = {std::clamp<double>(pos.x(), plot.left(), plot.right()),
                       std::clamp<double>(pos.y(), plot.top(), plot.bottom())};
        }
        // Outside the plot, or with nothing being dragged, only the readout is cleared; a dragged
        // node stays where the last move left it.
        if (!plot.contains(pos.toPoint()) || selectedPoint_ < 0 || !dragSeries_ ||
            selectedPoint_ >= dragSeries_->dataCount()) {
            currCompLabel_->setText(QString());
            return;
        }
        // The position is held within the drag limits, so the end nodes move only up and down. The
        // concentration is bounded by the plot itself, as pos lies inside it.
        const double x = std::clamp(zoningChart_->xAxis->pixelToCoord(pos.x()), dragMin_, dragMax_);
        const double y = ValueAxisOf(dragSeries_)->pixelToCoord(pos.y());
        // A semicolon and the element's name keep the two numbers apart whatever the decimal
        // separator ("rad = 0,500; U = 12,3 ppm").
        const QLocale locale;
        currCompLabel_->setText(QStringLiteral("rad = %1; %2 = %3 ppm")
                                    .arg(locale.toString(x, 'f', 3),
                                         dragSeries_ == thZoningSeries_ ? QStringLiteral("Th") : QStringLiteral("U"),
                                         locale.toString(y, 'f', 1)));
        // Writes straight into the graph's container, which expects its keys in order and is not
        // sorted again here. The drag limits keep the node from passing its neighbours, so the
        // order holds.
        auto it = dragSeries_->data()->begin() + selectedPoint_;
        it->key = x;
        it->value = y;
        zoningChart_->replot(QCustomPlot::rpQueuedReplot);
    });
}

void THeInputFrame::ZoningChartMouseUp(QMouseEvent*) {
    RunGuarded(this, [&] {
        // Ends the drag for any button. StoreZoning compares the profiles with the model's, so a
        // click that moved nothing changes nothing.
        selectedPoint_ = -1;
        dragSeries_ = nullptr;
        UpdateNodeLimits();
        StoreZoning();
    });
}

// The single way from nodes edited on the chart to the model. Both profiles go together, and the
// model takes both or neither.
void THeInputFrame::StoreZoning() {
    if (building_) return;
    const auto u = NodesOf(uZoningSeries_);
    const auto th = NodesOf(thZoningSeries_);
    const auto& params = model_.Params();
    // An exact comparison with the stored nodes; it keeps plain clicks from recalculating and from
    // marking the document modified.
    if (u == params.UZoning() && th == params.ThZoning()) return;
    if (!model_.SetZoning(u, th)) {
        // Profiles the calculator cannot use are not taken: the chart shows the model's again.
        ShowZoning();
        return;
    }
    ShowCorrectedAge();
    Edited();
}

void THeInputFrame::ZoningChartDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    RunGuarded(this, [&] {
        // selectTest returns a negative number when the position misses the axis. Passing false
        // makes the test work whether or not the axis is selectable.
        if (zoningChart_->yAxis->selectTest(event->position(), false) >= 0.0)
            EditAxis(true);
        else if (zoningChart_->yAxis2->selectTest(event->position(), false) >= 0.0)
            EditAxis(false);
    });
}

void THeInputFrame::EditAxis(bool uAxis) {
    TAxisEditor editor(this);
    TAxisParams& axis = uAxis ? uAxis_ : thAxis_;
    editor.SetAxis(axis, kAxisLimit);
    if (Prompts().ExecDialog(editor) != QDialog::Accepted) return;
    editor.ApplyTo(axis);
    // The axes must be updated before their ranges are read back below, so that the model stores
    // the maxima actually in effect.
    ApplyAxes();
    UpdateNodeLimits();
    zoningChart_->replot();
    auto& params = model_.Params();
    const double uMax = zoningChart_->yAxis->range().upper;
    const double thMax = zoningChart_->yAxis2->range().upper;
    // Only a changed maximum is stored and marks the document; other axis settings stay with this
    // frame.
    if (uMax != params.UAxisMax() || thMax != params.ThAxisMax()) {
        params.SetUAxisMax(uMax);
        params.SetThAxisMax(thMax);
        Edited();
    }
}

// Finds what was right-clicked and remembers it for the menu's actions. popupPoint_ stays -1 for a
// click on a line away from its left node, which disables "Delete point" but still allows "Clear
// profile". In a profile of 5 nodes only 1 to 3 can be deleted.
bool THeInputFrame::PreparePopup(const QPointF& pos) {
    popupSeries_ = nullptr;
    popupPoint_ = -1;
    bool onMarker = false;
    const auto [series, a] = HitTest(pos, &onMarker);
    if (!series) return false;
    popupSeries_ = series;
    const QPointF p = NodePixel(series, a);
    if (onMarker || (std::fabs(p.x() - pos.x()) <= kGrabDistance && std::fabs(p.y() - pos.y()) <= kGrabDistance))
        popupPoint_ = a;
    // The centre and rim nodes stay: the calculator needs both ends of a profile.
    deletePointAction_->setEnabled(popupPoint_ > 0 && popupPoint_ < series->dataCount() - 1);
    clearProfileAction_->setEnabled(popupSeries_ != nullptr);
    clearAllZoningAction_->setEnabled(true);
    return true;
}

void THeInputFrame::ZoningChartContextMenu(const QPoint& pos) {
    RunGuarded(this, [&] {
        // Only a right click on a profile opens the menu.
        if (!PreparePopup(pos)) return;
        // popup() returns at once and the action runs later, which is why the series and the node
        // are kept in members.
        zoningPopup_->popup(zoningChart_->mapToGlobal(pos));
    });
}

void THeInputFrame::ZoningPopupDeletePointClick() {
    RunGuarded(this, [&] {
        // Tested again at the time of the action, so that an index no longer inside the profile,
        // or an end node, is never erased.
        if (popupSeries_ && popupPoint_ > 0 && popupPoint_ < popupSeries_->dataCount() - 1) {
            auto nodes = NodesOf(popupSeries_);
            nodes.erase(nodes.begin() + popupPoint_);
            SetNodes(popupSeries_, nodes);
        }
        popupPoint_ = -1;
        popupSeries_ = nullptr;
        UpdateNodeLimits();
        zoningChart_->replot(QCustomPlot::rpQueuedReplot);
        // Must come after SetNodes, because StoreZoning reads the nodes from the chart.
        StoreZoning();
    });
}

void THeInputFrame::ZoningPopupClearZoningClick() {
    RunGuarded(this, [&] {
        // Affects only the profile that was right-clicked; the other one is sent to the model
        // unchanged.
        if (popupSeries_) Flatten(popupSeries_);
        popupPoint_ = -1;
        popupSeries_ = nullptr;
        UpdateNodeLimits();
        zoningChart_->replot(QCustomPlot::rpQueuedReplot);
        StoreZoning();
    });
}

void THeInputFrame::ZoningPopupClearAllZoningClick() {
    RunGuarded(this, [&] {
        Flatten(uZoningSeries_);
        Flatten(thZoningSeries_);
        // A simplified import may have hidden the markers. Two flat lines have few nodes, and
        // these should be visible for further editing.
        SetMarkersShown(true);
        popupPoint_ = -1;
        popupSeries_ = nullptr;
        UpdateNodeLimits();
        zoningChart_->replot(QCustomPlot::rpQueuedReplot);
        StoreZoning();
    });
}

void THeInputFrame::SetMarkersShown(bool shown) {
    markersShown_ = shown;
    for (QCPGraph* series : {uZoningSeries_, thZoningSeries_}) {
        // Changing the shape in a copy of the style keeps the series' own pen, brush and marker
        // size.
        QCPScatterStyle style = series->scatterStyle();
        style.setShape(shown ? QCPScatterStyle::ssDiamond : QCPScatterStyle::ssNone);
        series->setScatterStyle(style);
    }
    zoningChart_->replot(QCustomPlot::rpQueuedReplot);
}

void THeInputFrame::ZoningPopupFitAxesClick() {
    RunGuarded(this, [&] {
        // Both concentration axes reach the highest node of their profile, as after an import.
        auto& params = model_.Params();
        const double uTop = TopOf(NodesOf(uZoningSeries_)), thTop = TopOf(NodesOf(thZoningSeries_));
        // Fits exactly to the top node, without the 5 % of ShownMaximum: a top of 63.2 gives 63.2.
        // A profile without a positive node leaves its axis as it is.
        const double uMax = uTop > 0.0 ? std::min(uTop, kAxisLimit) : uAxis_.maximum;
        const double thMax = thTop > 0.0 ? std::min(thTop, kAxisLimit) : thAxis_.maximum;
        popupPoint_ = -1;
        popupSeries_ = nullptr;
        // Compares with both the stored and the shown maxima, since they can differ when a default
        // is on display. If all agree there is nothing to redraw or to mark.
        if (uMax == params.UAxisMax() && thMax == params.ThAxisMax() && uMax == uAxis_.maximum &&
            thMax == thAxis_.maximum)
            return;
        uAxis_.maximum = uMax;
        thAxis_.maximum = thMax;
        uAxis_.exponentLabels = uMax < 1.0;
        thAxis_.exponentLabels = thMax < 1.0;
        ApplyAxes();
        UpdateNodeLimits();
        zoningChart_->replot(QCustomPlot::rpQueuedReplot);
        params.SetUAxisMax(uMax);
        params.SetThAxisMax(thMax);
        Edited();
    });
}

void THeInputFrame::CopyasBitmap1Click() {
    RunGuarded(this, [&] {
        // The plot area's fill, hatched when the chart is disabled, should not appear in the copy.
        // RefreshChartLooks puts it back once the copy is made.
        zoningChart_->axisRect()->setBackground(Qt::NoBrush);
        CopyChartAsBitmap(*zoningChart_, palette().button());
        RefreshChartLooks();
    });
}

void THeInputFrame::CopyasMetafile1Click() {
    RunGuarded(this, [&] {
        // As for the bitmap, the fill is taken away for the copy only and restored right after it.
        zoningChart_->axisRect()->setBackground(Qt::NoBrush);
        CopyChartAsMetafile(*zoningChart_, palette().button(), QString::fromLatin1(kChartTitle));
        RefreshChartLooks();
    });
}
