#include "he/ui/Heoutputframe1.h"

#include <qcustomplot.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <cmath>

#include "he/Zorvhethermalmodel.h"
#include "widgets/ChartCopy.h"
#include "widgets/ChartLegend.h"
#include "widgets/UserPrompts.h"

using kavra::zorvHeThermalModel;

namespace {

QLabel* ValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

}  // namespace

THeOutputFrame1::THeOutputFrame1(zorvHeThermalModel& model, QWidget* owner) : TModelOutputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("HeOutputFrame1"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(180);

    chart_ = new QCustomPlot(this);
    chart_->setObjectName(QStringLiteral("HeProfileChart"));
    chart_->setBackground(palette().button());
    chart_->axisRect()->setBackground(palette().button());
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
    legendEntry_ = new QCPGraph(chart_->xAxis, chart_->yAxis);
    legendEntry_->setPen(series_->pen());
    legendEntry_->setName(QStringLiteral("Model He profile"));
    legendEntry_->setSelectable(QCP::stNone);
    ShowInsetLegend(*chart_, *chart_->axisRect(), Qt::AlignBottom | Qt::AlignLeft);
    popup_ = AttachChartCopyPopup(*chart_, QStringLiteral("HeOutput1Popup"), palette().button(),
                                  [this] { return ChartTitle(); });

    ageRowLabel_ = new QLabel(QStringLiteral("Age (corr):"), this);
    ageRowLabel_->setObjectName(QStringLiteral("AgeRowLabel"));
    modelAgeLabel_ = ValueLabel(this, "ModelAgeLabel");
    measuredAgeLabel_ = ValueLabel(this, "MeasuredAgeLabel");
    gofLabel_ = ValueLabel(this, "GOFLabel");
    auto* results = new QWidget(this);
    results->setObjectName(QStringLiteral("ResultsPanel"));
    auto* row = new QHBoxLayout(results);
    row->setContentsMargins(4, 0, 4, 0);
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(chart_, 1);
    layout->addWidget(results);

    ShowMeasured();
    ShowModel();
}

QString THeOutputFrame1::AgeText(double value, double formatFrom) {
    const int decimals = formatFrom > 10.0 ? 1 : formatFrom > 1.0 ? 2 : 3;
    return QLocale().toString(value, 'f', decimals);
}

void THeOutputFrame1::SetTitle(std::string_view name) {
    title_->setText(ModelChartTitle(name, kChartTitle));
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

QString THeOutputFrame1::ChartTitle() const {
    return title_->text();
}

void THeOutputFrame1::ResetProfilePoints() {
    const std::vector<float>& radius = model_.Calculator().ProfileRadius();
    QVector<double> x, y;
    x.reserve(static_cast<qsizetype>(radius.size()));
    for (float r : radius) x.push_back(r);
    y.fill(0.0, x.size());
    series_->setData(x, y, true);
}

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
    const double d = uncorrected ? 1.0 : c / static_cast<double>(a);
    ResetProfilePoints();
    if (!(d > 0.0) && !(d < 0.0))
        measuredAgeLabel_->setText(QStringLiteral("-inf-"));  // no correction factor (no measured age)
    else if (c > 1e-9)
        measuredAgeLabel_->setText(AgeText(c, c) + QStringLiteral(" ± ") + AgeText(d * model_.Data().Error(), c) +
                                   QStringLiteral(" Ma"));
    else
        measuredAgeLabel_->setText(QStringLiteral("-"));
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void THeOutputFrame1::ShowModel() {
    const kavra::zorvHeCalculator& calc = model_.Calculator();
    const bool uncorrected = model_.Params().AgeToReport() == kavra::kReportUncorrected;
    // A precision change alters the number of profile values.
    if (series_->dataCount() != static_cast<int>(calc.ProfileRadius().size())) ResetProfilePoints();
    const std::vector<float>& profile = calc.Profile();
    auto points = series_->data();
    int i = 0;
    for (auto it = points->begin(); it != points->end(); ++it, ++i)
        it->value =
            calc.Valid() && static_cast<std::size_t>(i) < profile.size() ? profile[static_cast<std::size_t>(i)] : 0.0;
    if (calc.Valid()) {
        const double m = uncorrected ? calc.AgeUncorrected() : calc.AgeCorrected();
        modelAgeLabel_->setText(m > 1e-9 ? AgeText(m, m) + QStringLiteral(" Ma") : QStringLiteral("-"));
        // Without a measured age there is nothing to fit: "-", as every other fit shows it.
        gofLabel_->setText(calc.AgeCorrected() >= 1e-9f && model_.Data().HasAge()
                               ? QLocale().toString(model_.GetGOF(), 'f', 2)
                               : QStringLiteral("-"));
    } else {
        modelAgeLabel_->setText(QStringLiteral("invalid"));
        gofLabel_->setText(QStringLiteral("-"));
    }
    chart_->replot(QCustomPlot::rpQueuedReplot);
}
