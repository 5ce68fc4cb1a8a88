/*
 * Applies axis settings to a QCustomPlot axis through a TAxisTicker, which the plot then asks for
 * tick steps and labels. ApplyAxisParams() installs that ticker once and afterwards only updates
 * it.
 */
#include "widgets/ChartAxis.h"

#include <cmath>

QString TAxisTicker::PlainLabel(double value, const QLocale& locale) {
    // Rounding first keeps -0.0004 from showing as "-0".
    double rounded = std::round(value * 1000.0) / 1000.0;
    // -0.0 compares equal to 0.0, so this assignment drops the sign.
    if (rounded == 0.0) rounded = 0.0;
    QString text = locale.toString(rounded, 'f', 3);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

QString TAxisTicker::ExponentLabel(double value) {
    if (value == 0.0 || !std::isfinite(value)) return QStringLiteral("0e0");
    // For 0.02 the logarithm is about -1.7, which floors to -2; the mantissa is 2 and the label
    // "2e-2".
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    long mantissa = std::lround(value / std::pow(10.0, exponent));
    if (std::labs(mantissa) >= 10) {  // 9.6e-1 rounds up to 1e0
        mantissa /= 10;
        ++exponent;
    }
    return QStringLiteral("%1e%2").arg(mantissa).arg(exponent);
}

double TAxisTicker::getTickStep(const QCPRange& range) {
    // A range of 1000 with increment 1 would need 1000 labels, over the limit of 500, so the
    // automatic step is used.
    if (increment_ > 0.0 && range.size() / increment_ <= kMaxAxisLabels) return increment_;
    return QCPAxisTicker::getTickStep(range);
}

QString TAxisTicker::getTickLabel(double tick, const QLocale& locale, QChar, int) {
    return exponentLabels_ ? ExponentLabel(tick) : PlainLabel(tick, locale);
}

void ApplyAxisParams(QCPAxis* axis, const TAxisParams& params) {
    auto ticker = qSharedPointerDynamicCast<TAxisTicker>(axis->ticker());
    if (!ticker) {
        ticker = QSharedPointer<TAxisTicker>::create();
        ticker->setTickCount(6);
        axis->setTicker(ticker);
    }
    ticker->SetIncrement(params.increment);
    ticker->SetExponentLabels(params.exponentLabels);
    axis->setRange(params.minimum, params.maximum);
    axis->grid()->setVisible(params.grids);
}
