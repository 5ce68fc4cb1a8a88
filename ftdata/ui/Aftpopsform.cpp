/*
 * Plots grain ages over track lengths on one kinetic axis and lets the user cut that axis into
 * populations with dividers; population i lies between divider i - 1 and divider i. The working
 * list dividerValues_ must stay in ascending order: adding, dragging and deleting change it, pass
 * it to the model and then report through the callback. The mouse handlers think in pixels and
 * convert through the current axis, so hit distances and gaps keep their size on screen at any
 * zoom. Redraw sets bands, texts and check boxes, and its replot triggers PlaceLabels, which needs
 * the finished axes.
 */
#include "ftdata/ui/Aftpopsform.h"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ftdata/Zorvaftthermalmodel.h"
#include "widgets/ChartCopy.h"
#include "widgets/UserPrompts.h"

using kavra::zorvAFTThermalModel;

namespace {

// How close to a divider (pixels) a press or the popup counts as on it.
constexpr double kDividerHit = 4.0;
// Pixels a dragged divider keeps from its neighbours.
constexpr double kDragGap = 2.0;
// Pixels left free at each end of the kinetic axis when it is fitted to the data.
constexpr double kAxisOffset = 5.0;
const QColor kMaroon(128, 0, 0, 77);      // 70 % transparent
const QColor kLastBands(128, 0, 64, 77);  // colour value 4194432
const QColor kPassColour(0, 0, 255);
const QColor kFailColour(255, 0, 0);

QString OneDecimal(double v) {
    return QLocale().toString(v, 'f', 1);
}

QString TwoDecimals(double v) {
    return QLocale().toString(v, 'f', 2);
}

}  // namespace

// Builds both panels, the bands, labels, boxes and menu before the first fill, because Redraw
// touches them all. The callback may be empty.
TAFTPopsForm::TAFTPopsForm(zorvAFTThermalModel& model, QWidget* owner, std::function<void()> populationsChanged)
    : QWidget(owner, Qt::Window), model_(model), populationsChanged_(std::move(populationsChanged)) {
    setObjectName(QStringLiteral("AFTPopsForm"));
    setWindowTitle(QStringLiteral("Define Populations"));
    resize(678, 471);

    chart_ = new QCustomPlot(this);
    chart_->setObjectName(QStringLiteral("DefinePopsChart"));
    chart_->setBackground(palette().button());
    // The chart's own dragging and zooming stay off, since a plain left press adds or moves a
    // divider here.
    chart_->setInteractions(QCP::Interactions());
    chart_->setSelectionRectMode(QCP::srmNone);
    chart_->plotLayout()->insertRow(0);
    QFont titleFont = font();
    titleFont.setBold(true);
    chart_->plotLayout()->addElement(0, 0, new QCPTextElement(chart_, QStringLiteral("Define Populations"), titleFont));

    // Ages over the upper half, lengths over the lower half, one kinetic axis below both.
    ageRect_ = chart_->axisRect();
    lengthRect_ = new QCPAxisRect(chart_);
    chart_->plotLayout()->addElement(2, 0, lengthRect_);
    // The shared side margins give a kinetic value the same horizontal pixel in both panels, so
    // the pixel conversions can use the length panel alone.
    auto* margins = new QCPMarginGroup(chart_);
    for (QCPAxisRect* rect : {ageRect_, lengthRect_}) {
        rect->setBackground(Qt::white);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        rect->setRangeDrag(Qt::Orientations());
        rect->setRangeZoom(Qt::Orientations());
    }
    chart_->plotLayout()->setRowSpacing(0);
    // The bottom margin is left out of the automatic ones and set to 0, so the age panel sits
    // directly on the length panel.
    ageRect_->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msTop);
    ageRect_->setMargins(QMargins(0, 0, 0, 0));
    ageRect_->axis(QCPAxis::atBottom)->setTickLabels(false);
    ageRect_->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Age (Ma)"));
    ageRect_->axis(QCPAxis::atLeft)->setRange(0.0, 100.0);
    lengthRect_->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Length (µm)"));
    lengthRect_->axis(QCPAxis::atLeft)->setRange(0.0, 20.0);
    lengthRect_->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("KPar"));
    // The link runs one way: the age panel's bottom axis follows the length panel's. A range has
    // to be set on the length panel's axis, or the two panels drift apart.
    connect(lengthRect_->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& r) { ageRect_->axis(QCPAxis::atBottom)->setRange(r); });

    // A zoom drawn in either panel narrows the one kinetic axis both share.
    ageRect_->setRangeZoomAxes(lengthRect_->axis(QCPAxis::atBottom), ageRect_->axis(QCPAxis::atLeft));

    ageSeries_ = chart_->addGraph(ageRect_->axis(QCPAxis::atBottom), ageRect_->axis(QCPAxis::atLeft));
    ageSeries_->setName(QStringLiteral("GrainAgeSeries"));
    ageSeries_->setLineStyle(QCPGraph::lsNone);
    ageSeries_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::red, Qt::red, 7));
    errorBars_ = new QCPErrorBars(ageRect_->axis(QCPAxis::atBottom), ageRect_->axis(QCPAxis::atLeft));
    errorBars_->setDataPlottable(ageSeries_);
    errorBars_->setWhiskerWidth(5);
    errorBars_->setPen(QPen(Qt::black));
    // A straight item runs on without end through its two points, here along age 0 at any
    // horizontal range.
    zeroLine_ = new QCPItemStraightLine(chart_);
    zeroLine_->setClipAxisRect(ageRect_);
    for (auto* p : {zeroLine_->point1, zeroLine_->point2})
        p->setAxes(ageRect_->axis(QCPAxis::atBottom), ageRect_->axis(QCPAxis::atLeft));
    zeroLine_->point1->setCoords(0.0, 0.0);
    zeroLine_->point2->setCoords(1.0, 0.0);
    zeroLine_->setPen(QPen(Qt::black));
    lengthSeries_ = chart_->addGraph(lengthRect_->axis(QCPAxis::atBottom), lengthRect_->axis(QCPAxis::atLeft));
    lengthSeries_->setName(QStringLiteral("TrackLengthSeries"));
    lengthSeries_->setLineStyle(QCPGraph::lsNone);
    lengthSeries_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(0, 128, 0), QColor(0, 128, 0), 4));

    for (int i = 0; i < kSlots; ++i) {
        const QColor colour = i < 4 ? kMaroon : kLastBands;
        for (int r = 0; r < 2; ++r) {
            QCPAxisRect* rect = r == 0 ? ageRect_ : lengthRect_;
            auto* band = new QCPItemRect(chart_);
            band->setClipAxisRect(rect);
            band->topLeft->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
            band->bottomRight->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
            // Vertical positions are fractions of the panel height, so a band from 0 to 1 fills
            // the panel whatever its age or length range is, while the horizontal ones stay in
            // kinetic units and follow the zoom.
            band->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
            band->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
            band->topLeft->setAxisRect(rect);
            band->bottomRight->setAxisRect(rect);
            band->setPen(Qt::NoPen);
            band->setBrush(colour);
            band->setVisible(false);
            // On the background layer the tint lies behind the points instead of covering them.
            band->setLayer(QStringLiteral("background"));
            bands_[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)] = band;
        }
        auto* ageLabel = new QLabel(chart_);
        ageLabel->setObjectName(QStringLiteral("Pop%1AgeLabel").arg(i + 1));
        auto* lenLabel = new QLabel(chart_);
        lenLabel->setObjectName(QStringLiteral("Pop%1LenLabel").arg(i + 1));
        for (QLabel* l : {ageLabel, lenLabel}) {
            // A press on a label must reach the chart below it, or no divider could be added or
            // grabbed there.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            l->hide();
        }
        ageLabels_[static_cast<std::size_t>(i)] = ageLabel;
        lengthLabels_[static_cast<std::size_t>(i)] = lenLabel;
    }

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 2, 6, 2);
    currKparLabel_ = new QLabel(QStringLiteral("Cursor Value = "), bottom);
    currKparLabel_->setObjectName(QStringLiteral("CurrKparLabel"));
    currKparLabel_->setMinimumWidth(200);
    bottomLayout->addWidget(currKparLabel_);
    bottomLayout->addStretch();
    bottomLayout->addWidget(new QLabel(QStringLiteral("Modelled:"), bottom));
    for (int i = 0; i < kSlots; ++i) {
        auto* box = new QCheckBox(QString::number(i + 1), bottom);
        box->setObjectName(QStringLiteral("ModelPop%1Box").arg(i + 1));
        box->setToolTip(QStringLiteral("Model population %1").arg(i + 1));
        // The clicked signal comes from the user and not from setChecked, so Redraw can set the
        // boxes without starting another edit.
        connect(box, &QCheckBox::clicked, this, [this, i](bool checked) { ModelledBoxClick(i, checked); });
        bottomLayout->addWidget(box);
        modelledBoxes_[static_cast<std::size_t>(i)] = box;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chart_, 1);
    layout->addWidget(bottom);

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("DefinePopsPopup"));
    deleteDividerItem_ = popup_->addAction(QStringLiteral("Delete divider"));
    deleteDividerItem_->setObjectName(QStringLiteral("DeleteDividerItem"));
    connect(deleteDividerItem_, &QAction::triggered, this, &TAFTPopsForm::DeleteDividerItemClick);
    togglePopulationItem_ = popup_->addAction(QStringLiteral("Toggle population"));
    togglePopulationItem_->setObjectName(QStringLiteral("Togglepopulation1"));
    connect(togglePopulationItem_, &QAction::triggered, this, &TAFTPopsForm::Togglepopulation1Click);
    popup_->addSeparator();
    QAction* bitmap = popup_->addAction(QStringLiteral("Copy as Bitmap"));
    connect(bitmap, &QAction::triggered, this, [this] { CopyChartAsBitmap(*chart_, palette().button()); });
    QAction* metafile = popup_->addAction(QStringLiteral("Copy as Metafile"));
    connect(metafile, &QAction::triggered, this,
            [this] { CopyChartAsMetafile(*chart_, palette().button(), QStringLiteral("Define Populations")); });
    RegisterChartExport(*chart_, [] { return QStringLiteral("Define Populations"); });
    AddSaveChartAction(*popup_, *chart_);
    chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart_, &QWidget::customContextMenuRequested, this, &TAFTPopsForm::DefinePopsPopupPopup);

    // The cursor value is shown with no button held, which needs move events at such times too.
    chart_->setMouseTracking(true);
    connect(chart_, &QCustomPlot::mousePress, this, &TAFTPopsForm::DefinePopsChartMouseDown);
    connect(chart_, &QCustomPlot::mouseMove, this, &TAFTPopsForm::DefinePopsChartMouseMove);
    connect(chart_, &QCustomPlot::mouseRelease, this, &TAFTPopsForm::DefinePopsChartMouseUp);
    connect(chart_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* e) {
        // A double click undoes a zoom.
        if (e->button() == Qt::LeftButton) RefreshSeries();
    });
    // Labels sit where the drawn axes put them.
    connect(chart_, &QCustomPlot::afterReplot, this, &TAFTPopsForm::PlaceLabels);

    // The dividers are not loaded yet, so this first pass draws one undivided population;
    // PlaceDividers then reads them and draws again.
    RefreshSeries();
    PlaceDividers();
}

TAFTPopsForm::~TAFTPopsForm() = default;

void TAFTPopsForm::closeEvent(QCloseEvent* event) {
    // Hidden, not destroyed: the frame keeps the window.
    event->accept();
    RunGuarded(this, [&] {
        if (populationsChanged_) populationsChanged_();
    });
}

// Fits the kinetic axis to the ages, lengths and dividers together, so a divider outside the
// measured values stays in view. Values that are not finite are left out.
void TAFTPopsForm::FitKparAxis() {
    const auto& data = model_.Data();
    double lo = 0.0, hi = 0.0;
    bool any = false;
    auto take = [&](double v) {
        if (!std::isfinite(v)) return;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    };
    for (const auto& g : data.Ages()) take(g.kpar);
    for (const auto& t : data.Lengths()) take(t.kpar);
    for (double d : data.GetDividers()) take(d);
    // No values, or a single repeated one, give no usable span, and AddDividerAt refuses to cut
    // while this flag is set. The axis then runs from 0 to 1 without values, or half a unit to
    // either side of the one value: 2.0 gives 1.5 to 2.5.
    kparRangeEmpty_ = !any || !(hi > lo);
    QCPAxis* axis = lengthRect_->axis(QCPAxis::atBottom);
    if (kparRangeEmpty_) {
        axis->setRange(any ? lo - 0.5 : 0.0, any ? hi + 0.5 : 1.0);
        return;
    }
    // The 5-pixel offsets at both ends keep the outermost points off the frame.
    const double width = std::max(50, lengthRect_->width());
    const double pad = (hi - lo) * kAxisOffset / width;
    axis->setRange(lo - pad, hi + pad);
}

// Reloads the points from the data and fits the axes again, which also undoes a zoom.
void TAFTPopsForm::RefreshSeries() {
    const auto& data = model_.Data();
    const auto& params = model_.Params();
    lengthRect_->axis(QCPAxis::atBottom)
        ->setLabel(params.KparKind() >= 0 ? QString::fromStdString(kavra::zorvAFTKinetics::KindName(params.KparKind()))
                                          : QStringLiteral("KPar"));
    QVector<double> x, y, minus, plus;
    double top = 0.0;
    for (const auto& g : data.Ages()) {
        x.push_back(g.kpar);
        y.push_back(g.age);
        // Bars stop at age 0.
        minus.push_back(std::min(g.errMinus, std::max(g.age, 0.0)));
        plus.push_back(g.errPlus);
        top = std::max(top, static_cast<double>(static_cast<float>(g.age + g.errPlus)));
    }
    ageSeries_->setData(x, y, true);
    // Error bar k is drawn at point k of the age series, so both must be filled in the same order
    // and number.
    errorBars_->setData(minus, plus);
    // An infinite upper error must not reach the axis, so the old range stays in that case. A sum
    // that is not a number never gets into top, because it loses the comparison in std::max.
    if (!data.Ages().empty() && top > 0.0 && std::isfinite(top)) ageRect_->axis(QCPAxis::atLeft)->setRange(0.0, top);
    QVector<double> lx, ly;
    for (std::size_t i = 0; i < data.Lengths().size(); ++i) {
        lx.push_back(data.Lengths()[i].kpar);
        ly.push_back(static_cast<float>(data.TrackLength(static_cast<std::int32_t>(i))));
    }
    lengthSeries_->setData(lx, ly, true);
    // The range must be settled before Redraw, which takes the outer edges of the first and last
    // population from it.
    FitKparAxis();
    Redraw();
}

// Discards the divider lines and makes them anew from the data. It is needed when the number of
// dividers changes; a mere move goes through ShowDividers.
void TAFTPopsForm::PlaceDividers() {
    for (auto& tool : dividerTools_)
        for (auto* line : tool) chart_->removeItem(line);
    dividerTools_.clear();
    // The working copy is read back from the data, so it holds what the model stored rather than
    // what was handed in.
    dividerValues_ = model_.Data().GetDividers();
    for (double v : dividerValues_) {
        std::array<QCPItemStraightLine*, 2> tool{};
        for (int r = 0; r < 2; ++r) {
            QCPAxisRect* rect = r == 0 ? ageRect_ : lengthRect_;
            auto* line = new QCPItemStraightLine(chart_);
            line->setClipAxisRect(rect);
            for (auto* p : {line->point1, line->point2}) {
                p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
                p->setTypeY(QCPItemPosition::ptAxisRectRatio);
                p->setAxisRect(rect);
            }
            line->point1->setCoords(v, 0.0);
            line->point2->setCoords(v, 1.0);
            line->setPen(QPen(Qt::blue, 2));
            tool[static_cast<std::size_t>(r)] = line;
        }
        // Entry k holds the two lines, one per panel, of dividerValues_[k]; ShowDividers depends
        // on that pairing.
        dividerTools_.push_back(tool);
    }
    // The data already hold these dividers: nothing to hand on.
    ShowDividers();
}

// Moves the existing lines to the working values without making new ones, which suits the many
// small steps of a drag.
void TAFTPopsForm::ShowDividers() {
    for (std::size_t k = 0; k < dividerTools_.size() && k < dividerValues_.size(); ++k)
        for (auto* line : dividerTools_[k]) {
            line->point1->setCoords(dividerValues_[k], 0.0);
            line->point2->setCoords(dividerValues_[k], 1.0);
        }
    Redraw();
}

void TAFTPopsForm::ApplyDividers() {
    // An unchanged list is not sent to the model again, though the display and the callback still
    // run.
    if (model_.Data().GetDividers() != dividerValues_) model_.SetDividers(dividerValues_);
    ShowDividers();
    Changed();
}

void TAFTPopsForm::Changed() {
    if (populationsChanged_) populationsChanged_();
}

// The bands of both panels are switched together, so the upper one answers for both. True means
// the population exists and is not modelled.
bool TAFTPopsForm::BandShown(int i) const {
    return bands_.at(static_cast<std::size_t>(i))[0]->visible();
}

// Sets texts, colours, bands and boxes from the model for the current range and dividers, then
// replots at once so that the labels move along.
void TAFTPopsForm::Redraw() {
    const auto& data = model_.Data();
    const auto& params = model_.Params();
    const QCPRange range = lengthRect_->axis(QCPAxis::atBottom)->range();
    // Axis ends and dividers together form the population edges: a range of 1 to 5 with dividers
    // at 2 and 3.5 gives 1, 2, 3.5, 5, and population 1 takes 2 to 3.5. In a zoom to 3 to 4 with a
    // divider at 2, the band of population 0 runs from 3 back to 2, left of the panel, and is
    // clipped away.
    std::vector<double> b{range.lower};
    b.insert(b.end(), dividerValues_.begin(), dividerValues_.end());
    b.push_back(range.upper);
    const int populations = static_cast<int>(dividerValues_.size()) + 1;
    const std::int32_t mode = data.GetUncertaintyMode();
    for (int i = 0; i < kSlots; ++i) {
        QLabel* age = ageLabels_[static_cast<std::size_t>(i)];
        QLabel* len = lengthLabels_[static_cast<std::size_t>(i)];
        auto& band = bands_[static_cast<std::size_t>(i)];
        QCheckBox* box = modelledBoxes_[static_cast<std::size_t>(i)];
        // A slot needs both a stretch between dividers and a place in the parameters; the rest are
        // hidden before any population data are read for them.
        const bool exists = i < populations && i < params.PopulationCount();
        box->setVisible(exists);
        if (!exists) {
            age->hide();
            len->hide();
            for (auto* r : band) r->setVisible(false);
            continue;
        }
        const auto& p = data.Population(i);
        QString ageText = OneDecimal(p.pooledAge);
        switch (mode) {
            case kavra::kUncertainty95PlusMinus:
                ageText += QStringLiteral(" +") + OneDecimal(p.pooledAgePlus) + QStringLiteral("/-") +
                           OneDecimal(p.pooledAgeMinus);
                break;
            // In this mode the minus and plus fields are printed as the lower and upper end of the
            // interval, not as distances from the age.
            case kavra::kUncertainty95Interval:
                ageText += QStringLiteral(" (") + OneDecimal(p.pooledAgeMinus) + QStringLiteral("-") +
                           OneDecimal(p.pooledAgePlus) + QStringLiteral(")");
                break;
            default:
                ageText += QStringLiteral(" ± ") + OneDecimal(p.pooledAgePlus);
                break;
        }
        age->setText(ageText);
        len->setText(TwoDecimals(p.meanLength) + QStringLiteral(" ± ") + TwoDecimals(p.sdLength));
        // A population that fails the test has its labels in red italics, so the sign does not
        // depend on colour alone.
        const bool passes = data.PassesChiSquareTest(i);
        for (QLabel* l : {age, len}) {
            QFont f = font();
            f.setItalic(!passes);
            l->setFont(f);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, passes ? kPassColour : kFailColour);
            l->setPalette(pal);
            l->adjustSize();
            l->show();
        }
        const bool modelled = params.IsModelled(i);
        for (auto* r : band) {
            r->topLeft->setCoords(b[static_cast<std::size_t>(i)], 0.0);
            r->bottomRight->setCoords(b[static_cast<std::size_t>(i) + 1], 1.0);
            // The tint marks what is left out of the model; a modelled population stays clear.
            r->setVisible(!modelled);
        }
        const QSignalBlocker block(box);
        box->setChecked(modelled);
    }
    chart_->replot();
}

// Centres the labels over their populations. It runs after a replot because the pixel positions
// come from the axes as just drawn.
void TAFTPopsForm::PlaceLabels() {
    const QCPRange range = lengthRect_->axis(QCPAxis::atBottom)->range();
    std::vector<double> b{range.lower};
    b.insert(b.end(), dividerValues_.begin(), dividerValues_.end());
    b.push_back(range.upper);
    QCPAxis* kpar = lengthRect_->axis(QCPAxis::atBottom);
    const int ageY = ageRect_->top() + 2;
    // At the 20 µm line, or the top of the length panel when a zoom left that line above it.
    const int lenY =
        std::max(lengthRect_->top(), static_cast<int>(lengthRect_->axis(QCPAxis::atLeft)->coordToPixel(20.0))) + 2;
    int prevAgeRight = -1, prevLenRight = -1;
    for (int i = 0; i < kSlots && i + 1 < static_cast<int>(b.size()); ++i) {
        const double centre =
            kpar->coordToPixel((b[static_cast<std::size_t>(i)] + b[static_cast<std::size_t>(i) + 1]) / 2);
        // With labels 80 pixels wide centred at 100, 150 and 240, the first covers 60 to 140, the
        // second would start at 110 and moves down, and the third starts at 200, past the second's
        // end at 190, and returns to the top row.
        auto place = [&](QLabel* l, int y, int& prevRight) {
            if (l->isHidden()) return;
            const int left = static_cast<int>(centre - l->width() / 2.0);
            // A label that would overlap its left neighbour moves down by its own height.
            const int top = left < prevRight ? y + l->height() : y;
            l->move(left, top);
            prevRight = left + l->width();
        };
        place(ageLabels_[static_cast<std::size_t>(i)], ageY, prevAgeRight);
        place(lengthLabels_[static_cast<std::size_t>(i)], lenY, prevLenRight);
    }
}

// Valid for both panels, which share margins and range; PixelToKpar is the inverse.
double TAFTPopsForm::KparToPixel(double kpar) const {
    return lengthRect_->axis(QCPAxis::atBottom)->coordToPixel(kpar);
}

double TAFTPopsForm::PixelToKpar(double x) const {
    return lengthRect_->axis(QCPAxis::atBottom)->pixelToCoord(x);
}

// Index of the first divider within reach of x, or -1. When two are in reach the one on the left
// wins, even if the other is nearer.
int TAFTPopsForm::DividerAt(double x) const {
    for (std::size_t k = 0; k < dividerValues_.size(); ++k)
        if (std::fabs(KparToPixel(dividerValues_[k]) - x) <= kDividerHit) return static_cast<int>(k);
    return -1;
}

// True inside the frame of either panel; axis labels and the title do not count.
bool TAFTPopsForm::InPlot(const QPointF& p) const {
    return ageRect_->rect().contains(p.toPoint()) || lengthRect_->rect().contains(p.toPoint());
}

// Sets the limits for moving divider k: two pixels short of its neighbours, or the axis end where
// there is none. With dividers at pixels 100, 160 and 240, divider 1 may go from 102 to 238. An
// index outside the list stands for no drag and gives the full axis range.
void TAFTPopsForm::ComputeDragRange(int k) {
    const QCPRange range = lengthRect_->axis(QCPAxis::atBottom)->range();
    if (k < 0 || k >= static_cast<int>(dividerValues_.size())) {
        dragLower_ = range.lower;
        dragUpper_ = range.upper;
        return;
    }
    const auto uk = static_cast<std::size_t>(k);
    dragLower_ = k == 0 ? range.lower : PixelToKpar(KparToPixel(dividerValues_[uk - 1]) + kDragGap);
    dragUpper_ =
        uk + 1 == dividerValues_.size() ? range.upper : PixelToKpar(KparToPixel(dividerValues_[uk + 1]) - kDragGap);
}

// Cuts the population at kpar in two and leaves the new divider ready to be dragged. Returns
// false, with nothing changed, when there is no usable axis or value, no free population or
// already a divider at that value.
bool TAFTPopsForm::AddDividerAt(double kpar) {
    const auto& params = model_.Params();
    if (kparRangeEmpty_ || !std::isfinite(kpar)) return false;
    // There is one population more than dividers, so room for six populations allows five
    // dividers.
    if (static_cast<std::int32_t>(dividerValues_.size()) >= params.PopulationCount() - 1) return false;
    const auto pos = std::upper_bound(dividerValues_.begin(), dividerValues_.end(), kpar);
    // A second divider at the same value would enclose an empty population.
    if ((pos != dividerValues_.end() && *pos == kpar) || (pos != dividerValues_.begin() && *(pos - 1) == kpar))
        return false;
    const int index = static_cast<int>(pos - dividerValues_.begin());
    // Each existing population keeps its flag; the part cut off on the right inherits it.
    auto& mutableParams = model_.Params();
    const std::int32_t dataPops = model_.Data().PopulationCount();
    // Runs from the top down so that a flag is read before it is overwritten. On, off, on with a
    // cut in population 1 becomes on, off, off, on. The count was taken before SetDividers and so
    // still means the populations before the cut.
    for (std::int32_t i = dataPops - 1; i >= index; --i)
        mutableParams.SetPopulationModelled(i + 1, mutableParams.IsModelled(i));
    dividerValues_.insert(pos, kpar);
    model_.SetDividers(dividerValues_);
    PlaceDividers();
    // The press that made the divider can go on to drag it. The index was worked out before the
    // insertion, which makes pos invalid.
    dragIndex_ = index;
    ComputeDragRange(dragIndex_);
    Changed();
    return true;
}

// Moves divider k as near to kpar as its neighbours allow and hands the result to the model at
// once, so the populations follow during the drag.
void TAFTPopsForm::DragDividerTo(int k, double kpar) {
    if (k < 0 || k >= static_cast<int>(dividerValues_.size())) return;
    ComputeDragRange(k);
    // The limits are put in order first, because std::clamp needs the lower one first and they
    // cross when neighbours are close: at pixels 100 and 103 they would be 102 and 101.
    const double v = std::clamp(kpar, std::min(dragLower_, dragUpper_), std::max(dragLower_, dragUpper_));
    // Never onto or past a neighbour, whatever the pixel rounding.
    const auto uk = static_cast<std::size_t>(k);
    if (uk > 0 && !(v > dividerValues_[uk - 1])) return;
    if (uk + 1 < dividerValues_.size() && !(v < dividerValues_[uk + 1])) return;
    dividerValues_[uk] = v;
    ApplyDividers();
}

// Removes divider k, shifts the modelled flags to match and sees to it that a modelled population
// remains. An index outside the list does nothing.
void TAFTPopsForm::DeleteDivider(int k) {
    if (k < 0 || k >= static_cast<int>(dividerValues_.size())) return;
    auto& params = model_.Params();
    const std::int32_t dataPops = model_.Data().PopulationCount();
    // The two populations merge; those above move down by one.
    const bool mergedEither = params.IsModelled(k) || params.IsModelled(k + 1);
    // The merged population takes the flag of its right-hand part, and the freed last slot is
    // switched off. On, off, on without divider 0 becomes off, on, off. The merged flag had to be
    // noted before this loop overwrites it.
    for (std::int32_t i = k; i <= dataPops - 2; ++i) params.SetPopulationModelled(i, params.IsModelled(i + 1));
    if (dataPops >= 1) params.SetPopulationModelled(dataPops - 1, false);
    // The fission-track calculator needs one modelled population: if the merge left none, the
    // merged population stays modelled.
    if (params.ModelledIndices().empty() && mergedEither) params.SetPopulationModelled(k, true);
    // When neither merged part was modelled and no other population is, the first one has to
    // serve.
    if (params.ModelledIndices().empty()) params.SetPopulationModelled(0, true);
    dividerValues_.erase(dividerValues_.begin() + k);
    model_.SetDividers(dividerValues_);
    // Both indices may point at the removed divider or at one that has moved down, so neither may
    // survive the deletion.
    popupDivider_ = dragIndex_ = -1;
    PlaceDividers();
    ComputeDragRange(-1);
    Changed();
}

// Goes through the model's own edit, which can turn the change down, instead of setting the
// parameter flag directly. The redraw shows the flag as stored either way, and true means the edit
// was done.
bool TAFTPopsForm::TogglePopulation(int i) {
    const bool flag = model_.Params().IsModelled(i);
    const auto r = model_.SetPopulationModelled(i, !flag);
    Redraw();
    Changed();
    return r == kavra::EditResult::Done;
}

void TAFTPopsForm::ModelledBoxClick(int i, bool checked) {
    RunGuarded(this, [&] {
        if (model_.Params().IsModelled(i) != checked) TogglePopulation(i);
        // The box has already flipped itself on the click, so this sets it back when the model
        // kept the old flag.
        Redraw();
    });
}

// Decides what a left press means, in this order: with Shift a zoom, on a divider a drag,
// elsewhere in a panel a new divider.
void TAFTPopsForm::DefinePopsChartMouseDown(QMouseEvent* event) {
    RunGuarded(this, [&] {
        if (event->button() != Qt::LeftButton) return;
        const QPointF p = event->position();
        if (!InPlot(p)) return;
        if (event->modifiers() & Qt::ShiftModifier) {
            // Shift and drag zooms; nothing else happens.
            zooming_ = true;
            // The chart sends this signal before it starts a selection, so the zoom rectangle
            // begins with this same press.
            chart_->setSelectionRectMode(QCP::srmZoom);
            return;
        }
        const int hit = DividerAt(p.x());
        if (hit >= 0) {
            dragIndex_ = hit;
            ComputeDragRange(hit);
            return;
        }
        AddDividerAt(PixelToKpar(p.x()));
    });
}

// Shows the kinetic value under the cursor, or nothing outside the panels, and moves the held
// divider. The drag goes on outside the panels, where DragDividerTo keeps the value within its
// limits.
void TAFTPopsForm::DefinePopsChartMouseMove(QMouseEvent* event) {
    RunGuarded(this, [&] {
        const QPointF p = event->position();
        if (InPlot(p)) {
            const auto& params = model_.Params();
            const QString unit = params.KparKind() >= 0
                                     ? QString::fromStdString(kavra::zorvAFTKinetics::KindUnit(params.KparKind()))
                                     : QString();
            currKparLabel_->setText(
                QStringLiteral("Cursor Value = %1 ").arg(QLocale().toString(PixelToKpar(p.x()), 'f', 2)) + unit);
        } else {
            currKparLabel_->clear();
        }
        if (dragIndex_ >= 0 && (event->buttons() & Qt::LeftButton)) DragDividerTo(dragIndex_, PixelToKpar(p.x()));
    });
}

// Ends a drag whichever button was released, so a later move cannot shift the divider.
void TAFTPopsForm::DefinePopsChartMouseUp(QMouseEvent*) {
    dragIndex_ = -1;
    ComputeDragRange(-1);
    if (zooming_) {
        zooming_ = false;
        // The chart finishes the zoom after this handler; switching the zoom rectangle off now
        // would cancel it.
        QTimer::singleShot(0, this, [this] {
            chart_->setSelectionRectMode(QCP::srmNone);
            // The zoom gave the axis a new range, and the outer band edges have to be taken from
            // it again.
            Redraw();
        });
    }
}

void TAFTPopsForm::DefinePopsPopupPopup(const QPoint& pos) {
    RunGuarded(this, [&] {
        // The cursor moves on to the menu before an entry is chosen, so the point and the divider
        // under it are kept for the handlers.
        popupPoint_ = pos;
        popupDivider_ = DividerAt(pos.x());
        deleteDividerItem_->setEnabled(popupDivider_ >= 0);
        togglePopulationItem_->setEnabled(InPlot(pos));
        popup_->popup(chart_->mapToGlobal(pos));
    });
}

void TAFTPopsForm::DeleteDividerItemClick() {
    // With no divider under the point the index is -1, which DeleteDivider ignores.
    RunGuarded(this, [&] { DeleteDivider(popupDivider_); });
}

void TAFTPopsForm::Togglepopulation1Click() {
    RunGuarded(this, [&] {
        // Starts with the last population, which is right when no divider lies to the right of the
        // point; otherwise the first such divider gives the index. With dividers at pixels 100 and
        // 200, a point at 150 means population 1 and one at 250 population 2.
        int i = static_cast<int>(dividerValues_.size());
        for (std::size_t k = 0; k < dividerValues_.size(); ++k)
            if (KparToPixel(dividerValues_[k]) > popupPoint_.x()) {
                i = static_cast<int>(k);
                break;
            }
        TogglePopulation(i);
    });
}
