/*
 * Lets a chart be copied to the clipboard or saved as PNG, SVG or PDF, and gives its axes
 * tooltips. AttachChartCopyPopup() builds the context menu and registers the title that a later
 * save looks up. Helper objects are stored as children of the chart, found again by scanning its
 * children, and destroyed with it. Copies are drawn without a background and files on white, and
 * both ways put the screen's brush back afterwards.
 */
#include "widgets/ChartCopy.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <functional>
#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

namespace {

// The caller passes the brush to restore, and it must be the one the chart shows on screen.
void RenderWithoutBackground(QCustomPlot& chart, const QBrush& background, const std::function<void()>& render) {
    chart.setBackground(Qt::NoBrush);
    render();
    chart.setBackground(background);
}

// What a chart is saved as; a child of the chart, so it goes with it.
class TChartExport : public QObject {
public:
    // The title is kept as a function and called at each export, so it can follow changes to the
    // chart.
    TChartExport(QCustomPlot& chart, std::function<QString()> title) : QObject(&chart), title_(std::move(title)) {
        setObjectName(QStringLiteral("ChartExport"));
    }
    QString Title() const { return title_ ? title_() : QStringLiteral("Chart"); }

private:
    std::function<QString()> title_;
};

const TChartExport* ExportOf(const QCustomPlot& chart) {
    // The helper classes have no Q_OBJECT macro, so qobject_cast cannot tell them apart and
    // dynamic_cast does it.
    for (QObject* child : chart.children())
        if (auto* e = dynamic_cast<TChartExport*>(child)) return e;
    return nullptr;
}

// The chart's background brush, which QCustomPlot keeps to itself.
struct TBackgroundOf : QCustomPlot {
    // A derived class may name the protected member, and the resulting pointer belongs to
    // QCustomPlot itself. It can thus be applied to any chart without a cast.
    static QBrush Of(const QCustomPlot& chart) { return chart.*(&TBackgroundOf::mBackgroundBrush); }
};

// Drawn on white, whatever the window's colours; the screen's background comes back afterwards.
QString RenderOnWhite(QCustomPlot& chart, const std::function<bool()>& render) {
    const QBrush background = TBackgroundOf::Of(chart);
    chart.setBackground(Qt::white);
    const bool ok = render();
    chart.setBackground(background);
    // Queued, so the redraw in the restored colours waits for the event loop.
    chart.replot(QCustomPlot::rpQueuedReplot);
    return ok ? QString() : QStringLiteral("The chart could not be written.");
}

// Tooltips of a chart's axes, explained where a label is short.
class TAxisToolTips : public QObject {
public:
    explicit TAxisToolTips(QCustomPlot& chart) : QObject(&chart), chart_(chart) {
        setObjectName(QStringLiteral("AxisToolTips"));
        chart.installEventFilter(this);
    }
    // Keys are plain pointers that eventFilter() dereferences. Before an axis is deleted, its
    // entry must be removed by setting an empty tip.
    QHash<QCPAxis*, QString> tips;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // False passes the event on, so the filter leaves everything but tooltip requests to the
        // chart.
        if (watched != &chart_ || event->type() != QEvent::ToolTip) return false;
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        for (auto it = tips.cbegin(); it != tips.cend(); ++it) {
            // selectTest() gives a negative number when the point misses the axis. The false
            // argument includes axes that are not selectable.
            if (it.key()->visible() && it.key()->selectTest(pos, false) >= 0) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), it.value(), &chart_);
                return true;
            }
        }
        QToolTip::hideText();
        return false;
    }

private:
    QCustomPlot& chart_;
};

}  // namespace

// Reuses the chart's tooltip object if there is one, so that a single filter answers for all its
// axes. An empty tip removes the axis's entry.
void SetChartAxisToolTip(QCPAxis* axis, const QString& tip) {
    QCustomPlot* chart = axis->parentPlot();
    TAxisToolTips* tips = nullptr;
    for (QObject* child : chart->children())
        if (auto* t = dynamic_cast<TAxisToolTips*>(child)) tips = t;
    if (!tips) tips = new TAxisToolTips(*chart);
    if (tip.isEmpty())
        tips->tips.remove(axis);
    else
        tips->tips.insert(axis, tip);
}

void RegisterChartExport(QCustomPlot& chart, std::function<QString()> title) {
    // Removes an earlier registration first, because ExportOf() returns the first one it finds.
    // Deleting null does nothing, and the new object is owned by the chart.
    delete ExportOf(chart);
    new TChartExport(chart, std::move(title));
}

QString ChartExportTitle(const QCustomPlot& chart) {
    const TChartExport* e = ExportOf(chart);
    return e ? e->Title() : QStringLiteral("Chart");
}

// Returns an empty string on success, else the message to show. The suffix alone picks the format,
// and whatever is neither svg nor pdf is written as PNG.
QString SaveChartToFile(QCustomPlot& chart, const QString& file, double dpi) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    const int w = chart.width(), h = chart.height();
    QString problem;
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator generator;
        generator.setFileName(file);
        generator.setSize(chart.size());
        generator.setViewBox(chart.rect());
        generator.setTitle(ChartExportTitle(chart));
        generator.setDescription(QStringLiteral("Kavra chart"));
        problem = RenderOnWhite(chart, [&] {
            QCPPainter painter;
            if (!painter.begin(&generator)) return false;
            chart.toPainter(&painter, w, h);
            return painter.end();
        });
    } else if (suffix == QLatin1String("pdf")) {
        problem = RenderOnWhite(chart, [&] {
            // epNoCosmetic gives cosmetic pens a fixed width; otherwise they would stay hairlines
            // however far the PDF is enlarged.
            return chart.savePdf(file, w, h, QCP::epNoCosmetic, QStringLiteral("Kavra"), ChartExportTitle(chart));
        });
    } else {
        // kScreenDpi gives scale 1, the size on screen; twice that resolution doubles width and
        // height in pixels.
        const double scale = std::clamp(dpi, kMinChartDpi, kMaxChartDpi) / kScreenDpi;
        problem = RenderOnWhite(chart, [&] {
            return chart.savePng(file, w, h, scale, -1, static_cast<int>(std::lround(dpi)), QCP::ruDotsPerInch);
        });
    }
    // A success report from the renderer is not enough: the file must also exist and hold
    // something. The message names the file, whichever check failed.
    if (!problem.isEmpty() || !QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        return QStringLiteral("Cannot write the chart to %1.").arg(file);
    return {};
}

// False means that nothing was saved, whether the user cancelled or a warning was shown.
bool SaveChartAs(QCustomPlot& chart, QWidget* parent) {
    QString suggested = ChartExportTitle(chart);
    suggested.replace(QRegularExpression(QStringLiteral("[\\/:*?\"<>|]")), QStringLiteral("-"));
    const QString file = Prompts().SaveFileName(
        parent, QString::fromLatin1(kSaveChartAsText).remove(QStringLiteral("...")), suggested + QStringLiteral(".png"),
        QString::fromLatin1(kChartFileFilter), QStringLiteral("png"));
    if (file.isEmpty()) return false;
    const QString suffix = QFileInfo(file).suffix().toLower();
    double dpi = kScreenDpi;
    // Only the pixel format needs a resolution, so SVG and PDF skip the question.
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        const auto typed =
            Prompts().InputText(parent, QStringLiteral("PNG Resolution"),
                                QStringLiteral("Resolution in dots per inch (%1 to %2; %3 is the size on screen):")
                                    .arg(kMinChartDpi)
                                    .arg(kMaxChartDpi)
                                    .arg(kScreenDpi),
                                FieldText(300.0));
        // No text at all means the prompt was cancelled, so this leaves without a message; text
        // that was typed but is unusable gets the warning below.
        if (!typed) return false;
        const auto value = ParseUserNumber(*typed, NumberRule::Positive).value;
        if (!value || *value < kMinChartDpi || *value > kMaxChartDpi) {
            Prompts().Message(parent, QMessageBox::Warning, QStringLiteral("Save Chart As"),
                              QStringLiteral("\"%1\" is not a resolution between %2 and %3 dots per inch.")
                                  .arg(*typed)
                                  .arg(kMinChartDpi)
                                  .arg(kMaxChartDpi));
            return false;
        }
        dpi = *value;
    }
    const QString problem = SaveChartToFile(chart, file, dpi);
    if (!problem.isEmpty()) {
        Prompts().Message(parent, QMessageBox::Warning, QStringLiteral("Save Chart As"), problem);
        return false;
    }
    return true;
}

QAction* AddSaveChartAction(QMenu& popup, QCustomPlot& chart) {
    QAction* save = popup.addAction(QString::fromLatin1(kSaveChartAsText));
    save->setObjectName(QStringLiteral("SaveChartAsAction"));
    QCustomPlot* plot = &chart;
    // The chart is the connection's context object, so the lambda is not called once the chart is
    // gone.
    QObject::connect(save, &QAction::triggered, plot, [plot] { RunGuarded(plot, [&] { SaveChartAs(*plot, plot); }); });
    return save;
}

void CopyChartAsBitmap(QCustomPlot& chart, const QBrush& background) {
    QImage image;
    // With no background brush the pixmap starts out transparent, and the pasted chart takes on
    // the colour beneath it.
    RenderWithoutBackground(chart, background,
                            [&] { image = chart.toPixmap(chart.width(), chart.height()).toImage(); });
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* data = new QMimeData;
    // Offered in two forms: as a general image and as PNG bytes, which carry the transparency to
    // programs that ask for that type.
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// The vector copy is SVG, written to memory and offered under its MIME type.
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
        // The generator writes its document out when painting ends, so this must come before svg
        // is handed to the clipboard.
        painter.end();
    });
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), svg);
    QApplication::clipboard()->setMimeData(data);
}

// The brush is captured by value: each copy restores the background given here, so a chart that
// changes its background needs a popup with the new one. `title` must be callable, as the metafile
// action calls it directly. The returned menu belongs to the chart.
QMenu* AttachChartCopyPopup(QCustomPlot& chart, const QString& objectName, const QBrush& background,
                            std::function<QString()> title) {
    auto* popup = new QMenu(&chart);
    popup->setObjectName(objectName);
    QAction* bitmap = popup->addAction(QStringLiteral("Copy as Bitmap"));
    QAction* metafile = popup->addAction(QStringLiteral("Copy as Metafile"));
    RegisterChartExport(chart, title);
    AddSaveChartAction(*popup, chart);
    QCustomPlot* plot = &chart;
    QObject::connect(bitmap, &QAction::triggered, plot,
                     [plot, background] { RunGuarded(plot, [&] { CopyChartAsBitmap(*plot, background); }); });
    QObject::connect(metafile, &QAction::triggered, plot, [plot, background, title] {
        RunGuarded(plot, [&] { CopyChartAsMetafile(*plot, background, title()); });
    });
    // Without this policy the chart would not emit the signal connected below.
    chart.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(plot, &QWidget::customContextMenuRequested, popup,
                     [plot, popup](const QPoint& pos) { popup->popup(plot->mapToGlobal(pos)); });
    return popup;
}

QString ModelChartTitle(std::string_view modelName, const char* title) {
    // A string_view need not end in a zero, so the length is passed along. Name "A" and title "B"
    // give "A: B"; an empty name gives just "B".
    const QString n = QString::fromUtf8(modelName.data(), static_cast<qsizetype>(modelName.size()));
    return n.isEmpty() ? QString::fromLatin1(title) : n + QStringLiteral(": ") + QString::fromLatin1(title);
}
