#pragma once
// Charts onto the clipboard: a PNG image ("Copy as Bitmap") or an SVG drawing ("Copy as
// Metafile"), drawn on a transparent background so they sit on any page.

#include <QBrush>
#include <QString>
#include <functional>
#include <string_view>

class QCustomPlot;
class QMenu;

// `background` is the chart's own background, put back after the copy.
void CopyChartAsBitmap(QCustomPlot& chart, const QBrush& background);
void CopyChartAsMetafile(QCustomPlot& chart, const QBrush& background, const QString& title);

// The chart's popup with "Copy as Bitmap" and "Copy as Metafile", opened by a right click.
QMenu* AttachChartCopyPopup(QCustomPlot& chart, const QString& objectName, const QBrush& background,
                            std::function<QString()> title);
// "model name: title", or the bare title for an unnamed model.
QString ModelChartTitle(std::string_view modelName, const char* title);
