#include "app/ChartCopy.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QSvgGenerator>
#include <functional>

namespace {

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
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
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
        painter.end();
    });
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    QApplication::clipboard()->setMimeData(data);
}
