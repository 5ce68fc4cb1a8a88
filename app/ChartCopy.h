#pragma once
// Charts onto the clipboard: a PNG image ("Copy as Bitmap") or an SVG drawing ("Copy as
// Metafile"), drawn on a transparent background so they sit on any page.

#include <QBrush>
#include <QString>

class QCustomPlot;

// `background` is the chart's own background, put back after the copy.
void CopyChartAsBitmap(QCustomPlot& chart, const QBrush& background);
void CopyChartAsMetafile(QCustomPlot& chart, const QBrush& background, const QString& title);
