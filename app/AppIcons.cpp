/*
 * Paints each icon on a 24 by 24 unit canvas and returns it as a QIcon holding a normal and a
 * double-resolution pixmap. MakeAppIcon prepares the pixmap and painter, Draw picks the shapes for
 * the requested kind, and Page and Badge supply parts that several icons share. Shapes overlap, so
 * the order of drawing decides what shows, and pen and brush settings carry over from one shape to
 * the next within an icon.
 */
#include "app/AppIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 24;

// The fold takes 35 percent of the width, 4.9 units on a page 14 wide; the outline cuts that
// corner and the two lines draw the crease. The white fill hides whatever lies beneath.
void Page(QPainter& p, const QRectF& r) {
    QPainterPath path;
    const double fold = r.width() * 0.35;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 70), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void Badge(QPainter& p, const QRectF& r, const QColor& colour, const QString& text) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, 3, 3);
    QFont f = p.font();
    // Truncated to whole pixels: a badge 10 high gets 8, one 12 high gets 9.
    f.setPixelSize(static_cast<int>(r.height() * 0.8));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
}

const QColor kAFTColour(190, 40, 40);
const QColor kHeColour(30, 130, 60);
const QColor kRoColour(210, 120, 20);

// Each enumerator needs a case here; a kind without one would give a fully transparent icon.
void Draw(QPainter& p, AppIcon kind) {
    switch (kind) {
        case AppIcon::New:
            Page(p, QRectF(5, 2, 14, 20));
            break;
        case AppIcon::NewAFT:
            Page(p, QRectF(2, 1, 13, 18));
            // Drawn after the page so that it covers the lower right part; its right edge, 7 + 17
            // = 24, meets the edge of the canvas.
            Badge(p, QRectF(7, 13, 17, 10), kAFTColour, QStringLiteral("FT"));
            break;
        case AppIcon::NewHe:
            Page(p, QRectF(2, 1, 13, 18));
            Badge(p, QRectF(7, 13, 17, 10), kHeColour, QStringLiteral("He"));
            break;
        case AppIcon::AddAFT:
            Badge(p, QRectF(1, 6, 22, 12), kAFTColour, QStringLiteral("AFT"));
            break;
        case AppIcon::AddHe:
            Badge(p, QRectF(1, 6, 22, 12), kHeColour, QStringLiteral("He"));
            break;
        case AppIcon::AddRo:
            Badge(p, QRectF(1, 6, 22, 12), kRoColour, QStringLiteral("Ro"));
            break;
        // The braces give the path its own scope, without which the later case labels would jump
        // past its initialization.
        case AppIcon::Open: {
            p.setPen(QPen(QColor(140, 100, 20), 1.2));
            p.setBrush(QColor(240, 200, 90));
            QPainterPath back;
            back.moveTo(2, 6);
            back.lineTo(9, 6);
            back.lineTo(11, 8);
            back.lineTo(21, 8);
            back.lineTo(21, 20);
            back.lineTo(2, 20);
            back.closeSubpath();
            p.drawPath(back);
            p.setBrush(QColor(250, 220, 120));
            p.drawPolygon(QPolygonF({QPointF(2, 20), QPointF(6, 11), QPointF(23, 11), QPointF(20, 20)}));
            break;
        }
        case AppIcon::Save:
            p.setPen(QPen(QColor(20, 40, 90), 1.2));
            p.setBrush(QColor(60, 100, 180));
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6, 3, 12, 7));
            p.setBrush(QColor(200, 200, 210));
            p.drawRect(QRectF(7, 14, 10, 7));
            break;
        case AppIcon::AddModel:
            // No outline, so that no line shows where the two bars cross.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 140, 60));
            p.drawRect(QRectF(10, 3, 4, 18));
            p.drawRect(QRectF(3, 10, 18, 4));
            break;
        case AppIcon::Inverse:
            p.setPen(QPen(QColor(70, 70, 70), 1.2));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2, 2, 20, 20));
            p.setPen(QPen(QColor(0, 180, 0), 1.4));
            p.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(9, 8), QPointF(14, 13), QPointF(20, 5)}));
            p.setPen(QPen(QColor(200, 0, 200), 1.4));
            p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(10, 11), QPointF(15, 16), QPointF(20, 9)}));
            p.setPen(QPen(QColor(0, 0, 128), 1.2));
            // Without this the white brush set for the frame would fill the box and hide the
            // curves inside it.
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(8, 6, 4, 6));
            break;
        case AppIcon::Cut:
            p.setPen(QPen(QColor(60, 60, 60), 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(3, 15, 6, 6));
            p.drawEllipse(QRectF(15, 15, 6, 6));
            p.drawLine(QPointF(8, 15), QPointF(17, 2));
            p.drawLine(QPointF(16, 15), QPointF(7, 2));
            break;
        case AppIcon::Copy:
            Page(p, QRectF(2, 2, 12, 15));
            Page(p, QRectF(9, 7, 12, 15));
            break;
        case AppIcon::Paste:
            p.setPen(QPen(QColor(110, 70, 30), 1.2));
            p.setBrush(QColor(200, 150, 90));
            p.drawRoundedRect(QRectF(3, 4, 15, 18), 2, 2);
            p.setBrush(QColor(160, 160, 160));
            p.drawRect(QRectF(7, 2, 7, 4));
            Page(p, QRectF(10, 9, 11, 13));
            break;
        case AppIcon::Clear:
            // Round caps add 1.5 units past each end, so the strokes reach from 3.5 to 20.5 and
            // stay inside the canvas.
            p.setPen(QPen(QColor(200, 30, 30), 3.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(19, 19));
            p.drawLine(QPointF(19, 5), QPointF(5, 19));
            break;
    }
}

}  // namespace

QIcon MakeAppIcon(AppIcon kind) {
    QIcon icon;
    for (double scale : {1.0, 2.0}) {
        QPixmap pixmap(static_cast<int>(kSize * scale), static_cast<int>(kSize * scale));
        // Set before the painter is opened: with ratio 2 the 48-pixel pixmap measures 24 units, so
        // Draw uses the same coordinates for both sizes.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, so it is cleared before painting.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        Draw(painter, kind);
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
