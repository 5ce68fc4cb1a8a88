#pragma once
// The settings of one value axis of a chart, as the axis editor edits them, and their application
// to a QCustomPlot axis.

#include <qcustomplot.h>

// More labels than this on one axis are unreadable; a finer increment falls back to automatic.
inline constexpr double kMaxAxisLabels = 500.0;

// Temperatures below absolute zero are not a history.
inline constexpr double kAbsoluteZeroC = -273.15;
// Upper limits of the axis editor's maximum.
inline constexpr double kTimeAxisLimit = 5000.0;
inline constexpr double kTemperatureAxisLimit = 1000.0;

struct TAxisParams {
    double minimum = 0.0;
    double maximum = 100.0;
    double increment = 0.0;  // label increment; 0 = automatic
    bool grids = true;
    bool automaticMaximum = false;
    bool exponentLabels = false;  // "0e-0" labels for maxima below 1, else "#,##0.###"
    friend bool operator==(const TAxisParams&, const TAxisParams&) = default;
};

// Ticks at a fixed increment (or automatic) with labels in the chosen number format.
class TAxisTicker : public QCPAxisTicker {
public:
    void SetIncrement(double increment) { increment_ = increment; }
    void SetExponentLabels(bool on) { exponentLabels_ = on; }
    // "#,##0.###": grouped thousands, at most three decimals, no trailing zeros.
    static QString PlainLabel(double value, const QLocale& locale);
    // "0e-0": one-digit mantissa, exponent without padding.
    static QString ExponentLabel(double value);

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    double increment_ = 0.0;
    bool exponentLabels_ = false;
};

// Range [minimum, maximum], ticker, label format and grid of `axis`.
void ApplyAxisParams(QCPAxis* axis, const TAxisParams& params);
