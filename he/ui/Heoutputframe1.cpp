/*
 * Builds and refreshes the result pane of one helium model: a tab with the concentration profile,
 * a tab with the diffusivity over time, and below them the ages, the fit and the damage values.
 * The pane keeps no results of its own; each refresh reads them from the model, held by reference,
 * so the model must outlive the pane. ShowMeasured writes the measured age but also flattens the
 * profile to zero, and ShowModel fills in the profile, the model age, the fit and the diffusivity
 * curve. When both are due, ShowMeasured has to run first. Both update the damage row.
 */
#include "he/ui/Heoutputframe1.h"

#include <qcustomplot.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "he/Zorvhedamagehistory.h"
#include "he/Zorvhethermalmodel.h"
#include "widgets/ChartCopy.h"
#include "widgets/ChartLegend.h"
#include "widgets/UserPrompts.h"

using kavra::zorvHeThermalModel;

namespace {

// The dash stands until a refresh writes a value. The bold font is a changed copy of the label's
// own, so family and size stay as inherited.
QLabel* ValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

}  // namespace

// Every widget gets this pane, or a widget inside it, as parent, so Qt deletes them together and
// the raw member pointers need no cleanup. Values are filled in last, once all the labels and
// graphs that the refresh methods write to exist.
THeOutputFrame1::THeOutputFrame1(zorvHeThermalModel& model, QWidget* owner) : TModelOutputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("HeOutputFrame1"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(180);

    chart_ = new QCustomPlot(this);
    chart_->setObjectName(QStringLiteral("HeProfileChart"));
    chart_->setBackground(palette().button());
    chart_->axisRect()->setBackground(palette().button());
    // The axis rect occupies cell (0, 0) of a new plot. The inserted row pushes it down to row 1
    // and frees the cell for the title.
    chart_->plotLayout()->insertRow(0);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    title_ = new QCPTextElement(chart_, QString::fromLatin1(kChartTitle), titleFont);
    chart_->plotLayout()->addElement(0, 0, title_);
    chart_->xAxis->setLabel(QStringLiteral("Normalized Radius"));
    chart_->yAxis->setLabel(QStringLiteral("Normalized Concentration"));
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(0.1);
    chart_->xAxis->setTicker(ticker);
    // Both quantities are normalised: the axes stay put.
    chart_->xAxis->setRange(0.0, 1.0);
    chart_->yAxis->setRange(0.0, 1.0);
    series_ = chart_->addGraph();
    series_->setName(QStringLiteral("He Profile"));
    series_->setPen(QPen(Qt::red, 1.5));
    // The only curve is the model's; the legend says so, in the lower left, which the profile
    // leaves free (it is highest at the centre and falls towards the rim).
    chart_->legend->clearItems();
    // The constructor registers the graph with the plot, which then owns it and adds it to the
    // legend. It never receives data, so it draws no curve. The legend was cleared just before
    // because addGraph had already entered series_ there, and the profile would otherwise be
    // listed twice.
    legendEntry_ = new QCPGraph(chart_->xAxis, chart_->yAxis);
    legendEntry_->setPen(series_->pen());
    legendEntry_->setName(QStringLiteral("Model He profile"));
    legendEntry_->setSelectable(QCP::stNone);
    ShowInsetLegend(*chart_, *chart_->axisRect(), Qt::AlignBottom | Qt::AlignLeft);
    // A function is passed, not the text, so that a call made after SetTitle returns the new
    // title.
    popup_ = AttachChartCopyPopup(*chart_, QStringLiteral("HeOutput1Popup"), palette().button(),
                                  [this] { return ChartTitle(); });

    // The diffusivity the grain had along the path: where it falls steeply the grain closed.
    diffusivityChart_ = new QCustomPlot(this);
    diffusivityChart_->setObjectName(QStringLiteral("HeDiffusivityChart"));
    diffusivityChart_->setBackground(palette().button());
    diffusivityChart_->axisRect()->setBackground(palette().button());
    diffusivityChart_->plotLayout()->insertRow(0);
    diffusivityTitle_ = new QCPTextElement(diffusivityChart_, QString::fromLatin1(kDiffusivityTitle), titleFont);
    diffusivityChart_->plotLayout()->addElement(0, 0, diffusivityTitle_);
    diffusivityChart_->xAxis->setLabel(QStringLiteral("Time (Ma)"));
    diffusivityChart_->yAxis->setLabel(QStringLiteral("log(D/a²) (1/s)"));
    // The past on the left, the present on the right, as on the t-T chart.
    diffusivityChart_->xAxis->setRangeReversed(true);
    diffusivitySeries_ = diffusivityChart_->addGraph();
    diffusivitySeries_->setName(QStringLiteral("log(D/a²)"));
    diffusivitySeries_->setPen(QPen(Qt::blue, 1.5));
    diffusivityChart_->legend->setVisible(false);
    AttachChartCopyPopup(*diffusivityChart_, QStringLiteral("HeDiffusivityPopup"), palette().button(),
                         [this] { return DiffusivityChartTitle(); });

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("HeOutputTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setTabPosition(QTabWidget::South);
    // The tab widget takes each chart over as a page and replaces the parent given at
    // construction; the member pointers stay valid.
    tabs_->addTab(chart_, QStringLiteral("Profile"));
    tabs_->addTab(diffusivityChart_, QStringLiteral("Diffusivity"));

    ageRowLabel_ = new QLabel(QStringLiteral("Age (corr):"), this);
    ageRowLabel_->setObjectName(QStringLiteral("AgeRowLabel"));
    modelAgeLabel_ = ValueLabel(this, "ModelAgeLabel");
    measuredAgeLabel_ = ValueLabel(this, "MeasuredAgeLabel");
    gofLabel_ = ValueLabel(this, "GOFLabel");
    auto* results = new QWidget(this);
    results->setObjectName(QStringLiteral("ResultsPanel"));
    auto* rows = new QVBoxLayout(results);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(0);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(ageRowLabel_);
    row->addWidget(new QLabel(QStringLiteral("Model"), results));
    row->addWidget(modelAgeLabel_);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Measured"), results));
    row->addWidget(measuredAgeLabel_);
    row->addSpacing(8);
    auto* gofCaption = new QLabel(QStringLiteral("GOF"), results);
    gofCaption->setToolTip(QStringLiteral("Goodness of fit of the model age to the measured age (1 is a perfect fit)"));
    row->addWidget(gofCaption);
    row->addWidget(gofLabel_);
    row->addStretch(1);
    // eU and the present-day damage, under damage kinetics, on a line of their own so that a
    // narrow pane never cuts them off.
    damageBox_ = new QWidget(results);
    // The row has a widget of its own, not just a layout, so that ShowDamage can hide captions and
    // values with a single setVisible.
    damageBox_->setObjectName(QStringLiteral("DamagePanel"));
    auto* damageRow = new QHBoxLayout(damageBox_);
    damageRow->setContentsMargins(0, 0, 0, 0);
    auto* eUCaption = new QLabel(QStringLiteral("eU"), damageBox_);
    eUCaption->setToolTip(QStringLiteral("Effective uranium, U + 0.235 Th, ppm (bulk grain)"));
    eULabel_ = ValueLabel(damageBox_, "EULabel");
    damageCaption_ = new QLabel(QStringLiteral("Damage"), damageBox_);
    damageCaption_->setObjectName(QStringLiteral("DamageCaption"));
    damageLabel_ = ValueLabel(damageBox_, "DamageLabel");
    damageRow->addWidget(eUCaption);
    damageRow->addWidget(eULabel_);
    damageRow->addSpacing(8);
    damageRow->addWidget(damageCaption_);
    damageRow->addWidget(damageLabel_);
    damageRow->addStretch(1);
    rows->addWidget(damageBox_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // The stretch factor gives spare height to the charts, while the result rows keep the height
    // they need.
    layout->addWidget(tabs_, 1);
    layout->addWidget(results);

    // The order matters: ShowMeasured resets the profile points to zero, and ShowModel then fills
    // them from the model.
    ShowMeasured();
    ShowModel();
}

// The number of decimals follows formatFrom, not value, so an error can be printed to the
// precision of its age: an error of 0.456 with an age of 12.34 gives "0.5" beside "12.3". The
// limits are exclusive, so exactly 10 still gets two decimals.
QString THeOutputFrame1::AgeText(double value, double formatFrom) {
    const int decimals = formatFrom > 10.0 ? 1 : formatFrom > 1.0 ? 2 : 3;
    return QLocale().toString(value, 'f', decimals);
}

// Both charts carry the model name, including the one on the hidden tab. Queued replots are merged
// by QCustomPlot, so several changes in one pass of the event loop cost one drawing.
void THeOutputFrame1::SetTitle(std::string_view name) {
    title_->setText(ModelChartTitle(name, kChartTitle));
    diffusivityTitle_->setText(ModelChartTitle(name, kDiffusivityTitle));
    chart_->replot(QCustomPlot::rpQueuedReplot);
    diffusivityChart_->replot(QCustomPlot::rpQueuedReplot);
}

QString THeOutputFrame1::ChartTitle() const {
    return title_->text();
}

QString THeOutputFrame1::DiffusivityChartTitle() const {
    return diffusivityTitle_->text();
}

// Scientific notation with two decimals, since track densities and doses span many orders of
// magnitude.
QString THeOutputFrame1::DamageText(double value) {
    return QLocale().toString(value, 'e', 2);
}

// Fixed kinetics have no damage to report, so the row disappears and its old texts stay unseen.
// The other models share the row; only RDAAM shows a track density, and the rest are labelled as a
// dose.
void THeOutputFrame1::ShowDamage() {
    const kavra::zorvHeCalculator& calc = model_.Calculator();
    const std::int32_t damage = calc.DamageModel();
    damageBox_->setVisible(damage != kavra::kDamageFixed);
    if (damage == kavra::kDamageFixed) return;
    const bool rdaam = damage == kavra::kDamageRdaam;
    damageCaption_->setText(rdaam ? QStringLiteral("eρs") : QStringLiteral("Dose"));
    damageCaption_->setToolTip(rdaam ? QStringLiteral("Present-day effective track density (RDAAM), tracks/cm²")
                                     : QStringLiteral("Present-day annealed alpha dose (ZRDAAM), α/g"));
    // Present damage needs a computed diffusivity history as well as a valid calculator, whereas
    // eU below needs only the latter. The row can therefore show eU beside a dash.
    const bool result = calc.Valid() && !calc.DiffusivityHistory().empty();
    eULabel_->setText(calc.Valid() ? QLocale().toString(calc.EU(), 'f', 1) + QStringLiteral(" ppm")
                                   : QStringLiteral("-"));
    damageLabel_->setText(result ? DamageText(calc.PresentDamage()) +
                                       (rdaam ? QStringLiteral(" /cm²") : QStringLiteral(" α/g"))
                                 : QStringLiteral("-"));
}

// Plots one point per time step, log10 of D/a². With D = 1e-20 cm²/s and a radius of 0.005 cm, a²
// is 2.5e-5 and the point lies at log10(4e-16), about -15.4. An invalid result leaves the curve
// empty.
void THeOutputFrame1::ShowDiffusivity() {
    const kavra::zorvHeCalculator& calc = model_.Calculator();
    QVector<double> x, y;
    const std::vector<double>& d = calc.DiffusivityHistory();
    const std::vector<kavra::HeStep>& steps = calc.Steps();
    const double a = calc.GrainRadiusCm();
    // A diffusivity belongs to the interval between two neighbouring steps, so there is one fewer
    // than there are steps. The check keeps steps[i + 1] in range below, and a zero radius would
    // make the division meaningless.
    if (calc.Valid() && d.size() + 1 == steps.size() && a > 0.0) {
        x.reserve(static_cast<qsizetype>(d.size()));
        y.reserve(static_cast<qsizetype>(d.size()));
        for (std::size_t i = 0; i < d.size(); ++i) {
            const double value = std::log10(d[i] / (a * a));
            // A step without diffusion (D = 0) or without bound leaves a gap, not an axis of ±inf.
            if (!std::isfinite(value)) continue;
            // The value is placed at the middle of its interval, converted from seconds to Ma:
            // steps at 10 and 8 Ma give a point at 9 Ma.
            x.push_back((steps[i].time + steps[i + 1].time) * 0.5 / kavra::kSecondsPerMa);
            y.push_back(value);
        }
    }
    diffusivitySeries_->setData(x, y, true);
    if (!x.isEmpty()) {
        // The time axis runs from the present to the first step, not just over the plotted
        // midpoints. With no points both axes keep their previous ranges.
        diffusivityChart_->xAxis->setRange(0.0, steps.front().time / kavra::kSecondsPerMa);
        bool found = false;
        const QCPRange values = diffusivitySeries_->getValueRange(found);
        // Half a log unit of margin on either side also gives a constant diffusivity an axis of
        // non-zero height.
        if (found) diffusivityChart_->yAxis->setRange(values.lower - 0.5, values.upper + 0.5);
    }
    diffusivityChart_->replot(QCustomPlot::rpQueuedReplot);
}

// Takes the radii from the calculator as keys and sets all values to zero. The last argument of
// setData tells QCustomPlot that the keys are already sorted, so the radii must come in ascending
// order.
void THeOutputFrame1::ResetProfilePoints() {
    const std::vector<float>& radius = model_.Calculator().ProfileRadius();
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(radius.size()));
    for (float r : radius) x.push_back(r);
    y.fill(0.0, x.size());
    series_->setData(x, y, true);
}

// Shows the measured age in the form chosen for reporting, and sets the row caption and tooltips
// to match, including the one for the model age. The profile falls to zero here and stays there
// until ShowModel runs.
void THeOutputFrame1::ShowMeasured() {
    const bool uncorrected = model_.Params().AgeToReport() == kavra::kReportUncorrected;
    const float a = static_cast<float>(model_.Data().Age());
    const float b = model_.Calculator().CorrectMeasuredAge(a);
    ageRowLabel_->setText(uncorrected ? QStringLiteral("Age (unc):") : QStringLiteral("Age (corr):"));
    const QString which = uncorrected ? QStringLiteral("uncorrected") : QStringLiteral("corrected for alpha ejection");
    ageRowLabel_->setToolTip(QStringLiteral("Model and measured ages, both %1").arg(which));
    modelAgeLabel_->setToolTip(QStringLiteral("Model age, %1").arg(which));
    measuredAgeLabel_->setToolTip(QStringLiteral("Measured age, %1").arg(which));
    const double c = uncorrected ? a : b;
    // The factor by which the correction changed the age, applied to the error too so that the
    // relative error is kept. A measured 8.5 ± 0.5 Ma corrected to 10.2 gives d = 1.2 and is shown
    // as 10.2 ± 0.6 Ma.
    const double d = uncorrected ? 1.0 : c / static_cast<double>(a);
    ResetProfilePoints();
    // Both comparisons fail for zero and for NaN alone. A zero age that stays zero gives 0/0,
    // hence NaN, and ends up here; an uncorrected age has d = 1 and never does.
    if (!(d > 0.0) && !(d < 0.0))
        measuredAgeLabel_->setText(QStringLiteral("-inf-"));  // no correction factor (no measured age)
    else if (c > 1e-9)
        measuredAgeLabel_->setText(AgeText(c, c) + QStringLiteral(" ± ") + AgeText(d * model_.Data().Error(), c) +
                                   QStringLiteral(" Ma"));
    else
        measuredAgeLabel_->setText(QStringLiteral("-"));
    ShowDamage();
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

// Brings the pane in line with the latest calculation. An invalid one shows "invalid" as the age,
// a dash as the fit and a profile of zeros, so no earlier result remains visible.
void THeOutputFrame1::ShowModel() {
    const kavra::zorvHeCalculator& calc = model_.Calculator();
    const bool uncorrected = model_.Params().AgeToReport() == kavra::kReportUncorrected;
    // A precision change alters the number of profile values.
    if (series_->dataCount() != static_cast<int>(calc.ProfileRadius().size())) ResetProfilePoints();
    const std::vector<float>& profile = calc.Profile();
    // The values are overwritten in place through the shared data container. The radii, which are
    // the sort keys, are not touched, so the points need no sorting. A profile shorter than the
    // radii leaves the remaining points at zero.
    auto points = series_->data();
    int i = 0;
    for (auto it = points->begin(); it != points->end(); ++it, ++i)
        it->value =
            calc.Valid() && static_cast<std::size_t>(i) < profile.size() ? profile[static_cast<std::size_t>(i)] : 0.0;
    if (calc.Valid()) {
        const double m = uncorrected ? calc.AgeUncorrected() : calc.AgeCorrected();
        // An age of practically zero counts as no result and shows a dash.
        modelAgeLabel_->setText(m > 1e-9 ? AgeText(m, m) + QStringLiteral(" Ma") : QStringLiteral("-"));
        // Without a measured age there is nothing to fit: "-", as every other fit shows it.
        gofLabel_->setText(calc.AgeCorrected() >= 1e-9f && model_.Data().HasAge()
                               ? QLocale().toString(model_.GetGOF(), 'f', 2)
                               : QStringLiteral("-"));
    } else {
        modelAgeLabel_->setText(QStringLiteral("invalid"));
        gofLabel_->setText(QStringLiteral("-"));
    }
    ShowDamage();
    ShowDiffusivity();
    chart_->replot(QCustomPlot::rpQueuedReplot);
}
