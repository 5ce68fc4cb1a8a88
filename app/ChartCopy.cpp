/*
 * Puts a chart on the clipboard as a bitmap or as SVG, and builds the context menu that starts
 * either copy. Both copies render with the chart's background brush taken away for the moment, so
 * the chart's own background is left out of the result.
 */
#include "app/ChartCopy.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSvgGenerator>
#include <functional>
#include "app/UserPrompts.h"

namespace {

// background must be the chart's usual brush, since it is what the chart is left with afterwards.
void RenderWithoutBackground(QCustomPlot& chart, const QBrush& background, const std::function<void()>& render) {
    chart.setBackground(Qt::NoBrush);
    render();
    chart.setBackground(background);
}

}  // namespace

void CopyChartAsBitmap(QCustomPlot& chart, const QBrush& background) {
    QImage image;
    RenderWithoutBackground(chart, background,
                            [&] { image = chart.toPixmap(chart.width(), chart.height()).toImage(); });
    // The PNG bytes go beside the plain image so that a program reading image/png gets the
    // transparency too.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void CopyChartAsMetafile(QCustomPlot& chart, const QBrush& background, const QString& title) {
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(chart.size());
    generator.setViewBox(chart.rect());
    generator.setTitle(title);
    RenderWithoutBackground(chart, background, [&] {
        QCPPainter painter;
        painter.begin(&generator);
        chart.toPainter(&painter, chart.width(), chart.height());
        // Ending the painter completes the SVG, so svg must not be read before this.
        painter.end();
    });
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    QApplication::clipboard()->setMimeData(data);
}

// The menu is a child of the chart and is destroyed with it. The brush is captured by value, while
// title is called at each metafile copy, so the heading is the one current at that time.
QMenu* AttachChartCopyPopup(QCustomPlot& chart, const QString& objectName, const QBrush& background,
                            std::function<QString()> title) {
    auto* popup = new QMenu(&chart);
    popup->setObjectName(objectName);
    QAction* bitmap = popup->addAction(QStringLiteral("Copy as Bitmap"));
    QAction* metafile = popup->addAction(QStringLiteral("Copy as Metafile"));
    QCustomPlot* plot = &chart;
    QObject::connect(bitmap, &QAction::triggered, plot,
                     [plot, background] { RunGuarded(plot, [&] { CopyChartAsBitmap(*plot, background); }); });
    QObject::connect(metafile, &QAction::triggered, plot, [plot, background, title] {
        RunGuarded(plot, [&] { CopyChartAsMetafile(*plot, background, title()); });
    });
    chart.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(plot, &QWidget::customContextMenuRequested, popup,
                     [plot, popup](const QPoint& pos) { popup->popup(plot->mapToGlobal(pos)); });
    return popup;
}

// The name is UTF-8 and need not end in a null, so its length is passed. "A" and "Ages" give "A:
// Ages"; an empty name gives the title alone.
QString ModelChartTitle(std::string_view modelName, const char* title) {
    const QString n = QString::fromUtf8(modelName.data(), static_cast<qsizetype>(modelName.size()));
    return n.isEmpty() ? QString::fromLatin1(title) : n + QStringLiteral(": ") + QString::fromLatin1(title);
}
