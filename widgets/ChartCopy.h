#pragma once
// Charts onto the clipboard: a PNG image ("Copy as Bitmap") or an SVG drawing ("Copy as
// Metafile"), drawn on a transparent background so they sit on any page.

#include <QBrush>
#include <QString>
#include <functional>
#include <string_view>

class QCustomPlot;
class QAction;
class QCPAxis;
class QMenu;

// `background` is the chart's own background, put back after the copy.
void CopyChartAsBitmap(QCustomPlot& chart, const QBrush& background);
void CopyChartAsMetafile(QCustomPlot& chart, const QBrush& background, const QString& title);

// ---- Saving a chart to a file: PNG (at a chosen resolution), SVG or PDF, on a white page.
inline constexpr const char* kSaveChartAsText = "Save Chart As...";
inline constexpr const char* kChartFileFilter = "PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)";
inline constexpr double kScreenDpi = 96.0;
inline constexpr double kMinChartDpi = 72.0;
inline constexpr double kMaxChartDpi = 1200.0;

// Gives the chart the title that "Save Chart As..." suggests and writes into SVG and PDF files; a
// chart without one is saved as "Chart".
void RegisterChartExport(QCustomPlot& chart, std::function<QString()> title);
QString ChartExportTitle(const QCustomPlot& chart);
// Writes the chart to `file`, the kind by its ending (.png, .svg, .pdf; anything else is PNG).
// A PNG is drawn at `dpi` dots per inch (the screen's size at 96). Returns the reason it failed,
// or an empty text.
QString SaveChartToFile(QCustomPlot& chart, const QString& file, double dpi = kScreenDpi);
// "Save Chart As...": asks for the file and, for a PNG, the resolution; then writes the chart.
// False when cancelled or refused (the user was told why).
bool SaveChartAs(QCustomPlot& chart, QWidget* parent);
// Adds "Save Chart As..." to a chart's popup.
QAction* AddSaveChartAction(QMenu& popup, QCustomPlot& chart);

// The chart's popup with "Copy as Bitmap", "Copy as Metafile" and "Save Chart As...", opened by a
// right click.
QMenu* AttachChartCopyPopup(QCustomPlot& chart, const QString& objectName, const QBrush& background,
                            std::function<QString()> title);
// A tooltip shown while the mouse rests on `axis` (its line, ticks or label); empty removes it.
void SetChartAxisToolTip(QCPAxis* axis, const QString& tip);

// "model name: title", or the bare title for an unnamed model.
QString ModelChartTitle(std::string_view modelName, const char* title);
