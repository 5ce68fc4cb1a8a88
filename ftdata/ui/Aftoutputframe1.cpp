/*
 * Draws modelled and measured track-length distributions as stacked chart panels, with a result
 * table below them in which row r and panel r - 1 belong to the r-th modelled population. The
 * constructor makes the whole set of panels with their bars and curves; LayoutPopulations then
 * moves panels in and out of the chart layout and sets the row count. ShowModel fills the curves
 * and the calculated columns, ShowMeasured the bars and the measured columns, and both lay out
 * again first when the row count no longer fits the modelled populations. ShowMeasured clears the
 * data's changed flag, which ShowModel reads to decide whether the measured side needs redrawing.
 */
#include "ftdata/ui/Aftoutputframe1.h"

#include <qcustomplot.h>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ftdata/Zorvaftthermalmodel.h"
#include "widgets/ChartCopy.h"
#include "widgets/ChartLegend.h"
#include "widgets/UserPrompts.h"

using kavra::zorvAFTThermalModel;

namespace {

// Least upper end of the frequency axes: ShowModel raises it for a higher peak but does not go
// below it, so flat distributions keep a common scale.
constexpr double kDefaultFrequencyMax = 0.35;
constexpr int kRowHeight = 15;
// The order here fixes the column numbers used by the SetCell calls, and the tips below are read
// with the same index, so both lists must keep the same length. Titles that occur twice are told
// apart by the heading over the table.
const QStringList kColumnTitles{"Pop", "Model", "Measured", "GOF", "Old", "Model", "Measured", "GOF"};
// What each short column title stands for.
const QStringList kColumnTips{"Kinetic population",
                              "Model fission-track age (Ma)",
                              "Measured pooled fission-track age (Ma)",
                              "Goodness of fit of the age",
                              "Oldest track age (Ma): the age of the oldest track the model still holds",
                              "Model mean track length ± standard deviation (µm)",
                              "Measured mean track length ± standard deviation (µm)",
                              "Goodness of fit of the length distribution"};

QString Fixed2(double v) {
    return QLocale().toString(v, 'f', 2);
}

}  // namespace

// Builds chart, legend and table before the first fill, because the layout and show methods write
// into all of them.
TAFTOutputFrame1::TAFTOutputFrame1(zorvAFTThermalModel& model, QWidget* owner)
    : TModelOutputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("AFTOutputFrame1"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumHeight(220);

    chart_ = new QCustomPlot(this);
    chart_->setObjectName(QStringLiteral("FTHist"));
    chart_->setBackground(palette().button());
    // The new row 0 pushes the chart's own axis rect down to row 1, which is why panel k sits in
    // row k + 1 from here on.
    chart_->plotLayout()->insertRow(0);
    QFont titleFont = font();
    titleFont.setBold(true);
    title_ = new QCPTextElement(chart_, QString::fromLatin1(kChartTitle), titleFont);
    chart_->plotLayout()->addElement(0, 0, title_);
    chart_->plotLayout()->setRowSpacing(0);

    // Shared left and right margins keep the length axes of the stacked panels aligned, even when
    // their frequency labels differ in width.
    auto* margins = new QCPMarginGroup(chart_);
    const kavra::zorvAFTCalculator& calc = model_.Calculator();
    const std::int32_t bars = model_.Data().HistogramBins();
    for (int k = 0; k < kPanelCount; ++k) {
        // Panel 0 is the rect the chart came with; the others start outside the layout and wait
        // for LayoutPopulations to place them.
        QCPAxisRect* rect = k == 0 ? chart_->axisRect() : new QCPAxisRect(chart_);
        panels_[static_cast<std::size_t>(k)] = rect;
        rect->setBackground(Qt::white);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        QCPAxis* frequency = rect->axis(QCPAxis::atLeft);
        QCPAxis* length = rect->axis(QCPAxis::atBottom);
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(0.05);
        frequency->setTicker(ticker);
        frequency->setNumberFormat(QStringLiteral("f"));
        frequency->setNumberPrecision(2);
        frequency->setRange(0.0, kDefaultFrequencyMax);
        length->setRange(0.0, 20.0);

        auto* data = new QCPBars(length, frequency);
        data->setName(QStringLiteral("FTData%1Series").arg(k + 1));
        data->setWidth(1.0);
        data->setPen(QPen(Qt::darkRed));
        data->setBrush(QColor(Qt::red));
        QVector<double> x, y;
        // With a width of 1, bar i covers lengths i to i + 1: bar 14 is centred at 14.5 and spans
        // 14 to 15 µm.
        for (int i = 0; i < bars; ++i) x.push_back(i + 0.5);
        y.fill(0.0, x.size());
        data->setData(x, y, true);
        dataSeries_[static_cast<std::size_t>(k)] = data;

        QCPGraph* curve = chart_->addGraph(length, frequency);
        curve->setName(QStringLiteral("FTModel%1Series").arg(k + 1));
        curve->setPen(QPen(QColor(0, 160, 0), 1.5));
        // The curve gets the calculator's bins as its keys once. ShowModel later replaces the
        // values by position, so value i of a population's distribution must belong to bin i.
        QVector<double> bx(calc.Bins().begin(), calc.Bins().end()), by(static_cast<qsizetype>(calc.Bins().size()), 0.0);
        curve->setData(bx, by, true);
        modelSeries_[static_cast<std::size_t>(k)] = curve;
    }
    BuildLegend();
    popup_ = AttachChartCopyPopup(*chart_, QStringLiteral("AFTOutput1Popup"), palette().button(),
                                  [this] { return ChartTitle(); });

    auto* resultPanel = new QWidget(this);
    resultPanel->setObjectName(QStringLiteral("ResultPanel"));
    resultPanel->setAutoFillBackground(true);
    QPalette sky = resultPanel->palette();
    sky.setColor(QPalette::Window, QColor(166, 202, 240));
    resultPanel->setPalette(sky);
    resultLabel_ = new QLabel(resultPanel);
    resultLabel_->setObjectName(QStringLiteral("ResultLabel"));
    // Row 0 holds the titles in place of a header, so rowCount() - 1 is the number of populations
    // laid out; ShowModel and ShowMeasured rely on that.
    grid_ = new QTableWidget(1, static_cast<int>(kColumnTitles.size()), resultPanel);
    grid_->setObjectName(QStringLiteral("ResultGrid"));
    grid_->horizontalHeader()->setVisible(false);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(RowHeight());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < kColumnTitles.size(); ++c) {
        SetCell(0, c, kColumnTitles[c]);
        grid_->item(0, c)->setToolTip(kColumnTips[c]);
    }
    auto* panelLayout = new QVBoxLayout(resultPanel);
    panelLayout->setContentsMargins(2, 0, 2, 2);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(resultLabel_);
    panelLayout->addWidget(grid_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(chart_, 1);
    layout->addWidget(resultPanel);

    SetColumnWidths();
    // Called outright, because with no modelled population the one-row table already matches the
    // count and ShowModel would not lay out the empty first panel.
    LayoutPopulations();
    ShowModel();
    // ShowModel brings in the measured side just for a new layout or changed data, so the first
    // fill asks for it here.
    ShowMeasured();
}

TAFTOutputFrame1::~TAFTOutputFrame1() {
    // Panels out of the layout go back into it, so the chart frees them with their series.
    for (int k = panelsShown_; k < kPanelCount; ++k)
        chart_->plotLayout()->addElement(k + 1, 0, panels_[static_cast<std::size_t>(k)]);
}

// Prints value with the number of decimals that suits formatFrom, so an uncertainty can follow the
// precision of its age. For example 3.456 becomes "3" beside an age of 120, "3.5" beside 45 and
// "3.46" beside 8; exactly 100 still gives one decimal and exactly 10 gives two.
QString TAFTOutputFrame1::AgeText(double value, double formatFrom) {
    const int decimals = formatFrom > 100.0 ? 0 : formatFrom > 10.0 ? 1 : 2;
    return QLocale().toString(value, 'f', decimals);
}

void TAFTOutputFrame1::SetTitle(std::string_view name) {
    title_->setText(ModelChartTitle(name, kChartTitle));
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

QString TAFTOutputFrame1::ChartTitle() const {
    return title_->text();
}

// Makes the cell's item on first use, since rows added by setRowCount start without items. The
// alignment is set just then; later calls change the text alone. The row must already exist in the
// table.
void TAFTOutputFrame1::SetCell(int row, int column, const QString& text) {
    auto* item = grid_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(column == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
        grid_->setItem(row, column, item);
    }
    item->setText(text);
}

int TAFTOutputFrame1::RowHeight() const {
    return std::max(kRowHeight, grid_->fontMetrics().height() + 2);
}

// Fits the columns to the text now in the cells, so it has to run after the cells are written.
void TAFTOutputFrame1::SetColumnWidths() {
    resultLabel_->setText(
        QStringLiteral("        ------------------- Age (Ma) -------------------   ---------------- Length (µm) "
                       "----------------"));
    const bool wide = model_.Data().GetUncertaintyMode() >= 2;  // the 95 % modes
    // The wide set gives the measured age 84 pixels instead of 72, for text with two limits, and
    // takes 4 pixels each from columns 1, 3 and 4. Both sets add up to 359, so the table's basic
    // width does not change with the mode.
    const std::array<int, 8> widths =
        wide ? std::array<int, 8>{23, 32, 84, 28, 30, 66, 66, 30} : std::array<int, 8>{23, 36, 72, 32, 34, 66, 66, 30};
    // The widths drawn for the original font, or what the text needs in this one.
    for (int c = 0; c < 8; ++c) {
        // The title row is measured too. A text 90 pixels wide needs 98 with the added room, which
        // wins over a drawn width of 84.
        int need = 0;
        for (int r = 0; r < grid_->rowCount(); ++r)
            if (const auto* item = grid_->item(r, c))
                need = std::max(need, grid_->fontMetrics().horizontalAdvance(item->text()));
        grid_->setColumnWidth(c, std::max(widths[static_cast<std::size_t>(c)], need + 8));
    }
}

// Rebuilds the panel stack and the table rows for the populations now modelled. With none
// modelled, one panel without series stays, so the chart is not blank.
void TAFTOutputFrame1::LayoutPopulations() {
    const auto& modelled = model_.Params().ModelledIndices();
    const int n = std::min<int>(static_cast<int>(modelled.size()), kPanelCount);
    const int shown = std::max(n, 1);
    QCPLayoutGrid* layout = chart_->plotLayout();
    // Take releases a panel without deleting it, and simplify then drops the emptied rows. The
    // title in row 0 stays, and the panels can be added again from row 1 without gaps.
    for (QCPAxisRect* rect : panels_)
        if (rect->layout() == layout) layout->take(rect);
    layout->simplify();
    for (int k = 0; k < kPanelCount; ++k) {
        QCPAxisRect* rect = panels_[static_cast<std::size_t>(k)];
        const bool active = k < shown;
        if (active) layout->addElement(k + 1, 0, rect);
        QCPAxis* frequency = rect->axis(QCPAxis::atLeft);
        QCPAxis* length = rect->axis(QCPAxis::atBottom);
        // A panel out of the layout keeps its last geometry: it must not be drawn there.
        rect->setVisible(active);
        for (QCPAxis* axis : {frequency, length}) {
            axis->setVisible(active);
            axis->grid()->setVisible(active);
        }
        // Population indices count from 0 and are shown from 1, so index 2 reads "Frq. 3". A
        // hidden panel has no population of its own and borrows the first one's index, which keeps
        // the lookup inside the list.
        frequency->setLabel(n <= 1
                                ? QStringLiteral("Frequency")
                                : QStringLiteral("Frq. %1").arg(modelled[static_cast<std::size_t>(k < n ? k : 0)] + 1));
        SetChartAxisToolTip(frequency, n <= 1 ? QStringLiteral("Frequency: the fraction of tracks per µm of length")
                                              : QStringLiteral("Frequency of population %1: the fraction of its "
                                                               "tracks per µm of length")
                                                    .arg(modelled[static_cast<std::size_t>(k < n ? k : 0)] + 1));
        // The lowest panel alone carries the length labels; the panels above share its scale.
        const bool last = k == shown - 1;
        length->setTickLabels(last);
        length->setLabel(last ? QStringLiteral("Length (µm)") : QString());
        dataSeries_[static_cast<std::size_t>(k)]->setVisible(active && k < n);
        modelSeries_[static_cast<std::size_t>(k)]->setVisible(active && k < n);
    }
    // This count and the row count below must change together with the layout: the destructor
    // relies on the first, the show methods on the second.
    panelsShown_ = shown;
    grid_->setRowCount(1 + n);
    for (int r = 1; r <= n; ++r) SetCell(r, 0, QString::number(modelled[static_cast<std::size_t>(r - 1)] + 1));
    // The table has no scroll bars, so its height must take in the rows, the frame on both sides
    // and one spare pixel.
    grid_->setFixedHeight(grid_->verticalHeader()->length() + 2 * grid_->frameWidth() + 1);
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

// Brings the curves, frequency ranges and calculated columns up to date after a calculation, and
// the measured side as well when the layout or the data changed.
void TAFTOutputFrame1::ShowModel() {
    const auto& modelled = model_.Params().ModelledIndices();
    const int n = std::min<int>(static_cast<int>(modelled.size()), kPanelCount);
    // A population switched on or off: new panels also need their measured bars.
    const bool relaid = n != grid_->rowCount() - 1;
    if (relaid) LayoutPopulations();
    const kavra::zorvAFTCalculator& calc = model_.Calculator();
    const bool hasData = model_.Data().PopulationCount() > 0;
    for (int r = 1; r <= n; ++r) {
        // Results are looked up by population index, panels and rows by position: with populations
        // 0 and 2 modelled, row 2 and panel 1 show population 2.
        const std::int32_t p = modelled[static_cast<std::size_t>(r - 1)];
        const auto& s = calc.Summary(p);
        QCPGraph* curve = modelSeries_[static_cast<std::size_t>(r - 1)];
        double top = 0.0;
        auto points = curve->data();
        std::size_t i = 0;
        for (auto it = points->begin(); it != points->end(); ++it, ++i) {
            // Values are replaced in place and the keys kept. Points beyond the end of the
            // distribution fall to 0, so no part of an earlier curve remains.
            it->value = i < s.lengthPdf.size() ? s.lengthPdf[i] : 0.0;
            top = std::max(top, it->value);
        }
        auto bars = dataSeries_[static_cast<std::size_t>(r - 1)]->data();
        // Bars already in the panel count as well: a bar of 0.5 raises the axis to 0.5 even when
        // the curve stays under 0.35.
        for (auto it = bars->begin(); it != bars->end(); ++it) top = std::max(top, it->value);
        panels_[static_cast<std::size_t>(r - 1)]
            ->axis(QCPAxis::atLeft)
            ->setRange(0.0, std::max(top, kDefaultFrequencyMax));

        // A path that could not be calculated leaves no reduced lengths: no result, not zeros.
        const bool calculated = !calc.ResampledPath().empty() && !s.reducedLengths.empty();
        const QString none = QStringLiteral("-");
        SetCell(r, 1, calculated ? AgeText(s.ftAge, s.ftAge) : none);
        SetCell(r, 4, calculated ? AgeText(s.oldestTrackAge, s.oldestTrackAge) : none);
        SetCell(r, 5, calculated ? Fixed2(s.meanLength) + QStringLiteral(" ± ") + Fixed2(s.lengthSd) : none);
        const auto& gof = model_.GOF();
        // A fit needs a calculated path, measured data and an entry for this population; the
        // bounds check comes before Gof(p) is read, and otherwise the cells show a dash.
        const bool fitted = calculated && hasData && p < static_cast<std::int32_t>(gof.Gofs().size());
        SetCell(r, 3, fitted ? Fixed2(gof.Gof(p).ageGOF) : QStringLiteral("-"));
        SetCell(r, 7, fitted ? Fixed2(gof.Gof(p).lengthGOF) : QStringLiteral("-"));
    }
    SetColumnWidths();
    UpdateLegend();
    chart_->replot(QCustomPlot::rpQueuedReplot);
    // The changed flag stays set until ShowMeasured has run, so repeated calculations on the same
    // data skip this work.
    if (relaid || model_.Data().IsChanged()) ShowMeasured();
}

void TAFTOutputFrame1::BuildLegend() {
    // Every series joined the legend as it was made; the legend names two kinds of them once.
    chart_->legend->clearItems();
    QCPAxisRect* first = panels_[0];
    // These two series hold no data and draw nothing; they lend the legend their pen, brush and
    // name. They hang on panel 0 because that panel stays in the layout even when no population is
    // modelled.
    legendMeasured_ = new QCPBars(first->axis(QCPAxis::atBottom), first->axis(QCPAxis::atLeft));
    legendMeasured_->setPen(QPen(Qt::darkRed));
    legendMeasured_->setBrush(QColor(Qt::red));
    legendModel_ = new QCPGraph(first->axis(QCPAxis::atBottom), first->axis(QCPAxis::atLeft));
    legendModel_->setPen(QPen(QColor(0, 160, 0), 1.5));
    for (QCPAbstractPlottable* p :
         {static_cast<QCPAbstractPlottable*>(legendMeasured_), static_cast<QCPAbstractPlottable*>(legendModel_)}) {
        p->setSelectable(QCP::stNone);
        p->removeFromLegend();
    }
    legendMeasured_->setName(QStringLiteral("Measured lengths"));
    legendModel_->setName(QStringLiteral("Model lengths"));
    ShowInsetLegend(*chart_, *first, Qt::AlignTop | Qt::AlignRight);
    UpdateLegend();
}

// Empties the legend and fills it again, so the measured entry comes and goes with the data and
// stays above the model entry.
void TAFTOutputFrame1::UpdateLegend() {
    if (!legendModel_) return;
    QCPLegend* legend = chart_->legend;
    legend->clearItems();
    // Measured bars are named only when there are measured lengths to draw.
    bool measured = false;
    const auto& modelled = model_.Params().ModelledIndices();
    // A modelled index can lie beyond the measured populations, so the count is checked before the
    // population is read.
    for (const std::int32_t p : modelled)
        measured =
            measured || (p < model_.Data().PopulationCount() && !model_.Data().Population(p).lengthIndices.empty());
    if (measured) legendMeasured_->addToLegend();
    legendModel_->addToLegend();
    legend->setVisible(!modelled.empty());
}

// Reads the names from the legend's own items, and skips items that do not stand for a series.
QStringList TAFTOutputFrame1::LegendTexts() const {
    QStringList texts;
    for (int i = 0; i < chart_->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart_->legend->item(i)))
            texts << item->plottable()->name();
    return texts;
}

// Writes the measured bars, ages and mean lengths. It can be called without ShowModel, so it makes
// the same check of the layout.
void TAFTOutputFrame1::ShowMeasured() {
    const auto& modelled = model_.Params().ModelledIndices();
    const int n = std::min<int>(static_cast<int>(modelled.size()), kPanelCount);
    if (n != grid_->rowCount() - 1) LayoutPopulations();
    kavra::zorvAFTData& data = model_.Data();
    const std::int32_t mode = data.GetUncertaintyMode();
    for (int r = 1; r <= n; ++r) {
        const std::int32_t p = modelled[static_cast<std::size_t>(r - 1)];
        // Rows without a measured population keep what they showed.
        if (p >= data.PopulationCount()) continue;
        const auto& pop = data.Population(p);
        // Bars are matched to the histogram by position, so a histogram with another number of
        // bins leaves them as they are.
        if (static_cast<std::int32_t>(pop.histogram.size()) == data.HistogramBins()) {
            auto bars = dataSeries_[static_cast<std::size_t>(r - 1)]->data();
            std::size_t i = 0;
            for (auto it = bars->begin(); it != bars->end() && i < pop.histogram.size(); ++it, ++i)
                it->value = pop.histogram[i];
        }
        const kavra::PopulationAge a = data.GetPopulationAge(p);
        QString age = QStringLiteral("-");
        // An age of zero, or one that is not a number, fails this test and leaves the dash.
        if (a.age > 1e-9) {
            const auto f = [&](double v) { return AgeText(v, a.age); };
            // In mode 2 plus and minus are printed as distances from the age, in mode 3 as the two
            // ends of an interval. An age of 12.34 with plus 1.26 and minus 1.14 gives "12.3
            // +1.3/-1.1" in mode 2; with minus 11.2 and plus 13.6 mode 3 gives "12.3 (11.2-13.6)".
            switch (mode) {
                case 2:
                    age = f(a.age) + QStringLiteral(" +") + f(a.plus) + QStringLiteral("/-") + f(a.minus);
                    break;
                case 3:
                    age = f(a.age) + QStringLiteral(" (") + f(a.minus) + QStringLiteral("-") + f(a.plus) +
                          QStringLiteral(")");
                    break;
                default:
                    age = f(a.age) + QStringLiteral(" ± ") + f(a.plus);
                    break;
            }
        }
        SetCell(r, 2, age);
        SetCell(r, 6, Fixed2(pop.meanLength) + QStringLiteral(" ± ") + Fixed2(pop.sdLength));
    }
    SetColumnWidths();
    UpdateLegend();
    chart_->replot(QCustomPlot::rpQueuedReplot);
    // Marks the data as drawn, after the bars and cells hold the new values.
    data.SetChanged(false);
}
