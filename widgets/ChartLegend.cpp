/*
 * Restyles the legend the plot already owns and moves it by aligning item 0 of the rect's inset
 * layout, so the legend must be that item.
 */
#include "widgets/ChartLegend.h"

#include <algorithm>

void ShowInsetLegend(QCustomPlot& plot, QCPAxisRect& rect, Qt::Alignment corner, QSize icon) {
    QCPLegend* legend = plot.legend;
    legend->setVisible(true);
    rect.insetLayout()->setInsetAlignment(0, corner);
    legend->setBrush(QColor(255, 255, 255, 215));
    legend->setBorderPen(QPen(QColor(150, 150, 150)));
    QFont small = plot.font();
    // A 9-point font gives 8. A font sized in pixels reports -1 and gets the floor of 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.0));
    legend->setFont(small);
    legend->setIconSize(icon);
    legend->setRowSpacing(0);
    legend->setMargins(QMargins(4, 2, 4, 2));
    legend->setSelectableParts(QCPLegend::spNone);
}
