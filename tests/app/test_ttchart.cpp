// Path editing on the t-T chart by simulated mouse events: adding, dragging within the limits,
// the popup's delete and clear, copying, the readout, zoom and pan, and the axis editor.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "tests/gui/ChartTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/TAxisEditor.h"

using kavra::TTPath;

// Drives a sample window's t-T chart with simulated mouse events and checks the path, axes and
// readout that result. Each test gets a fresh form from init(), holding one path point at 0 Ma and
// 20 °C and one TestModel that records the last path and counts calculations. Tests name positions
// in Ma and °C, turn them into pixels with At(), and send clicks, drags or popup requests there.
// Results are read back from the chart, and often from the document and model too, since an edit
// has to reach all three. Time grows to the left and temperature downwards, which decides the sign
// of every pixel offset used here.
class TTChartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    // Both pointers are borrowed from what form_ holds. init() sets them anew for each test, and
    // they must not be used once cleanup() has reset form_.
    THistoryChart* chart_ = nullptr;
    TestModel* model_ = nullptr;

    // The result is in whole pixels, so converting it back gives a value slightly off the one
    // asked for. It also holds only for the axis scale at the time of the call: after a zoom, pan
    // or axis change the same time and temperature lie at another pixel.
    QPoint At(double time, double temperature) const { return ChartPoint(*chart_, time, temperature); }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(chart_, Qt::LeftButton, modifiers, at);
    }
    // The button and modifier choose the gesture: plain left moves a path point, left with Ctrl
    // zooms, and middle pans a zoomed chart.
    void Drag(QPoint from, const std::vector<QPoint>& through, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {}) {
        DragOnChart(chart_, from, through, button, modifiers);
    }
    void OpenPopup(QPoint at) { RequestChartPopup(chart_, at); }
    // The chart's path also reached the document and the model.
    void VerifyModelsFollow() {
        // A failed QCOMPARE returns from this helper only. The test is marked as failed, but the
        // calling function runs on.
        QCOMPARE(form_->Document().Path(), chart_->Path());
        QCOMPARE(model_->lastPath, chart_->Path());
    }

private slots:
    // With the C locale as default, number texts use a decimal point on every machine, as the
    // expected readout strings require.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Qt Test runs this before every test function, and once for each data row, so no path, zoom
    // or axis setting carries over.
    void init() {
        form_ = std::make_unique<TSampleChildForm>();
        form_->resize(900, 700);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        auto model = std::make_unique<TestModel>();
        // The raw pointer is taken before the move, because the unique_ptr is empty once the form
        // has the model.
        model_ = model.get();
        form_->AddModel(std::move(model));
        form_->PageControl()->setCurrentIndex(0);
        chart_ = form_->Chart();
        // A replot lays out the axis rectangles; At() needs that layout to convert coordinates to
        // pixels.
        chart_->replot();
        // Cleared last, so that a later IsModified() reflects what the test did and not the
        // set-up.
        form_->Document().SetModified(false);
    }

    void cleanup() {
        form_->Document().SetModified(false);
        form_.reset();
    }

    // The older point is clicked first and the younger one second, yet the younger must end up at
    // index 1: points are inserted by time, not appended. With the starting point that makes
    // three.
    void clicksAddPointsInTimeOrder() {
        const QPoint a = At(50.0, 100.0), b = At(20.0, 60.0);
        Click(a);
        Click(b);
        const TTPath& path = chart_->Path();
        QCOMPARE(path.size(), std::size_t{3});
        QCOMPARE(path[0], (kavra::TTPathPoint{0.0, 20.0}));
        // A new point takes the coordinates of the clicked pixel, not the 20.0 passed to At().
        // Exact comparisons therefore go through pixelToCoord, and those against round numbers
        // allow a tolerance.
        QCOMPARE(path[1].time, chart_->xAxis->pixelToCoord(b.x()));
        QCOMPARE(path[1].temperature, chart_->yAxis->pixelToCoord(b.y()));
        QCOMPARE(path[2].time, chart_->xAxis->pixelToCoord(a.x()));
        QVERIFY(std::abs(path[2].time - 50.0) < 0.5 && std::abs(path[2].temperature - 100.0) < 1.0);
        QVERIFY(form_->IsModified());
        VerifyModelsFollow();
    }

    void clickAtAnExistingTimeAddsNothingButModifies() {
        const QPoint p = At(40.0, 80.0);
        // The stored time is computed from the pixel that will be clicked. A plain 40.0 could
        // differ from it by a fraction of a pixel, and the click would then add a second point
        // close by.
        const TTPath path{{0.0, 20.0}, {chart_->xAxis->pixelToCoord(p.x()), 80.0}};
        chart_->SetPath(path);
        // Exactly that time, far from the marker.
        Click(QPoint(p.x(), At(0.0, 180.0).y()));
        QCOMPARE(chart_->Path(), path);
        QVERIFY(form_->IsModified());
    }

    void clicksOutsideThePlotDoNothing() {
        // 20 pixels left of the plot is inside the widget but beside the axis, so the chart gets
        // the click and has to ignore it.
        Click(QPoint(chart_->PlotRect().left() - 20, chart_->PlotRect().center().y()));
        QCOMPARE(chart_->Path().size(), std::size_t{1});
        QVERIFY(!form_->IsModified());
    }

    void dragFollowsTheMouseAndRecalculatesOnEveryMove() {
        chart_->SetPath({{0.0, 20.0}, {30.0, 80.0}, {60.0, 120.0}});
        // Brings the document and model up to date with the path first, so the count taken next
        // covers only the drag.
        form_->UpdatePathFromChart();
        const int before = model_->calculations;
        // The press is sent by itself instead of through Drag(), so that the drag index and the
        // path can be checked between the single events. All three moves stay between the
        // neighbours at 0 and 60 Ma, so no limit interferes.
        QTest::mousePress(chart_, Qt::LeftButton, {}, At(30.0, 80.0));
        QCOMPARE(chart_->DragIndex(), 1);
        const std::vector<QPoint> moves{At(35.0, 90.0), At(40.0, 100.0), At(45.0, 60.0)};
        for (const QPoint& p : moves) {
            QTest::mouseMove(chart_, p);
            QCOMPARE(chart_->Path()[1].time, chart_->xAxis->pixelToCoord(p.x()));
            QCOMPARE(chart_->Path()[1].temperature, chart_->yAxis->pixelToCoord(p.y()));
            VerifyModelsFollow();
        }
        QTest::mouseRelease(chart_, Qt::LeftButton, {}, moves.back());
        QCOMPARE(chart_->DragIndex(), -1);
        // The press and each move recalculated every model.
        QCOMPARE(model_->calculations, before + 1 + static_cast<int>(moves.size()));
        QVERIFY(form_->IsModified());
    }

    void dragStopsOnePixelShortOfTheNeighbours() {
        chart_->SetPath({{0.0, 20.0}, {30.0, 80.0}, {60.0, 120.0}});
        // Past the older neighbour: one pixel younger than it.
        Drag(At(30.0, 80.0), {At(70.0, 80.0), At(90.0, 80.0)});
        // Older times lie further left, so one pixel to the right of 60 Ma is the oldest place the
        // middle point may take. This keeps times strictly increasing, as two points never share a
        // time.
        const double olderLimit = chart_->xAxis->pixelToCoord(chart_->xAxis->coordToPixel(60.0) + 1.0);
        QCOMPARE(chart_->Path()[1].time, olderLimit);
        QVERIFY(chart_->Path()[1].time < 60.0);
        // Past the younger neighbour: one pixel older than it.
        Drag(At(chart_->Path()[1].time, 80.0), {At(10.0, 80.0), At(0.0, 80.0)});
        const double youngerLimit = chart_->xAxis->pixelToCoord(chart_->xAxis->coordToPixel(0.0) - 1.0);
        QCOMPARE(chart_->Path()[1].time, youngerLimit);
        QVERIFY(chart_->Path()[1].time > 0.0);
        QCOMPARE(chart_->Path().size(), std::size_t{3});
        // The last point may go as far as the axis maximum.
        Drag(At(60.0, 120.0), {QPoint(chart_->PlotRect().left(), At(0.0, 120.0).y())});
        QCOMPARE(chart_->Path()[2].time, chart_->xAxis->range().upper);
    }

    void firstPointMovesOnlyInTemperature() {
        // The mouse goes to 40 Ma and 90 °C, but only the temperature is taken over: the first
        // point stays at time 0.
        Drag(At(0.0, 20.0), {At(40.0, 90.0)});
        QCOMPARE(chart_->Path().size(), std::size_t{1});
        QCOMPARE(chart_->Path()[0].time, 0.0);
        QCOMPARE(chart_->Path()[0].temperature, chart_->yAxis->pixelToCoord(At(40.0, 90.0).y()));
        VerifyModelsFollow();
    }

    void deletePointActsAfterTheDelay() {
        chart_->SetPath({{0.0, 20.0}, {30.0, 80.0}, {60.0, 120.0}});
        OpenPopup(At(30.0, 80.0));
        QVERIFY(chart_->PathPopup()->isVisible());
        QCOMPARE(chart_->PopupPointIndex(), 1);
        QVERIFY(chart_->DeletePointAction()->isEnabled());
        QVERIFY(chart_->ClearAllAction()->isEnabled());
        // Hiding the menu and then triggering the action stands in for choosing an item. The point
        // index found when the popup opened has to outlast the hiding, because the deletion uses
        // it later.
        chart_->PathPopup()->hide();
        chart_->DeletePointAction()->trigger();
        QVERIFY(!chart_->PopupShown());
        // The wait must stay shorter than the chart's own delay, or the size check after it would
        // already see two points.
        QTest::qWait(100);
        QCOMPARE(chart_->Path().size(), std::size_t{3});  // not yet: the menu is still closing
        QTRY_COMPARE_WITH_TIMEOUT(chart_->Path().size(), std::size_t{2}, 2000);
        QCOMPARE(chart_->Path(), (TTPath{{0.0, 20.0}, {60.0, 120.0}}));
        QCOMPARE(chart_->PopupPointIndex(), -1);
        QVERIFY(form_->IsModified());
        VerifyModelsFollow();
    }

    // "Delete Point" depends on the point under the mouse: index 0 and index -1 (no point) both
    // disable it. "Clear All" depends only on the path, and is disabled when just the first point
    // is left.
    void popupItemsFollowThePointAndPath() {
        chart_->SetPath({{0.0, 20.0}, {30.0, 80.0}});
        OpenPopup(At(0.0, 20.0));  // the present-day point is never deleted
        QCOMPARE(chart_->PopupPointIndex(), 0);
        QVERIFY(!chart_->DeletePointAction()->isEnabled());
        QVERIFY(chart_->ClearAllAction()->isEnabled());
        chart_->PathPopup()->hide();
        OpenPopup(At(50.0, 150.0));  // no point there
        QCOMPARE(chart_->PopupPointIndex(), -1);
        QVERIFY(!chart_->DeletePointAction()->isEnabled());
        chart_->PathPopup()->hide();
        chart_->SetPath({{0.0, 20.0}});
        OpenPopup(At(50.0, 150.0));
        QVERIFY(!chart_->ClearAllAction()->isEnabled());
        chart_->PathPopup()->hide();
        const QStringList texts{"&Delete Point", "Clear &All",       "", "Copy as Bitmap",
                                "Copy as SVG",   "Save Chart As...", "", "Fit Axes to Path",
                                "Reset Zoom"};
        QStringList shown;
        // Order, wording and the & shortcut marks are all compared, so any change to the menu has
        // to be repeated in the list above.
        for (QAction* a : chart_->PathPopup()->actions()) shown.push_back(a->text());
        QCOMPARE(shown, texts);
    }

    void clearAllLeavesThePresentDayPoint() {
        chart_->SetPath({{0.0, 40.0}, {30.0, 80.0}, {60.0, 120.0}});
        OpenPopup(At(45.0, 150.0));
        chart_->PathPopup()->hide();
        chart_->ClearAllAction()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(chart_->Path().size(), std::size_t{1}, 2000);
        // The path began at 40 °C but ends at 20 °C: clearing puts back the default starting point
        // instead of keeping the edited one.
        QCOMPARE(chart_->Path(), (TTPath{{0.0, 20.0}}));
        QVERIFY(form_->IsModified());
        VerifyModelsFollow();
    }

    void copiesPutImagesOnTheClipboardAndTheNextClickIsSwallowed() {
        OpenPopup(At(50.0, 100.0));
        chart_->PathPopup()->hide();
        chart_->CopyBitmapAction()->trigger();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY(data->hasImage());
        // PNG data begins with the byte 0x89 followed by the letters PNG, so this checks the
        // content and not just the format's name.
        QVERIFY(data->data(QStringLiteral("image/png")).startsWith("\x89PNG"));
        // The click that closes the menu after a copy is not a new point.
        Click(At(50.0, 100.0));
        QCOMPARE(chart_->Path().size(), std::size_t{1});
        QVERIFY(!chart_->PopupShown());
        Click(At(50.0, 100.0));
        QCOMPARE(chart_->Path().size(), std::size_t{2});

        chart_->CopyMetafileAction()->trigger();
        // The clipboard's data is fetched again, because the second copy replaces what the earlier
        // pointer referred to.
        const QByteArray svg = QApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
        QVERIFY(svg.contains("<svg"));
        // Finding the axis title as plain characters shows that the SVG keeps text as text.
        QVERIFY(svg.contains("Time (Ma)"));
    }

    // The axis maximum chooses the number format: one decimal at 100 Ma (12.345 gives 12.3), two
    // at 5 Ma, and an exponent at 0.5 Ma. The temperature keeps one decimal throughout.
    void readoutFormatFollowsTheTimeAxis_data() {
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("long axis") << 100.0 << 12.345 << " 12.3 Ma, 45.6°C";
        QTest::newRow("5 Ma axis") << 5.0 << 2.5 << " 2.50 Ma, 45.6°C";
        QTest::newRow("0.5 Ma axis") << 0.5 << 0.25 << " 2.500e-01 Ma, 45.6°C";
    }

    void readoutFormatFollowsTheTimeAxis() {
        QFETCH(double, maximum);
        QFETCH(double, time);
        QFETCH(QString, text);
        TAxisParams axis = chart_->TimeAxis();
        axis.maximum = maximum;
        chart_->SetTimeAxis(axis);
        QCOMPARE(chart_->ReadoutText(time, 45.6), text);
        // Hovering shows the position under the mouse; leaving the plot empties it.
        const QPoint p = At(time, 45.6);
        QMouseEvent move(QEvent::MouseMove, p, chart_->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart_, &move);
        QCOMPARE(form_->CurrTTLabel()->text(),
                 chart_->ReadoutText(chart_->xAxis->pixelToCoord(p.x()), chart_->yAxis->pixelToCoord(p.y())));
        const QPoint out(chart_->PlotRect().left() - 30, p.y());
        QMouseEvent leave(QEvent::MouseMove, out, chart_->mapToGlobal(out), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart_, &leave);
        QVERIFY(form_->CurrTTLabel()->text().isEmpty());
    }

    // The direction of a Ctrl drag decides: to the lower right it zooms to the rectangle, here 20
    // to 60 Ma and 50 to 150 °C, and to the upper left it restores the full axes whatever the size
    // of the rectangle.
    void ctrlDragZoomsAndADragTowardsTheUpperLeftUndoesIt() {
        const QPoint a = At(60.0, 50.0), b = At(20.0, 150.0);  // b is right of and below a
        Drag(a, {a + QPoint(10, 10), b}, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(chart_->IsZoomed());
        QCOMPARE(chart_->Path().size(), std::size_t{1});  // zooming adds no point
        QVERIFY(std::abs(chart_->xAxis->range().lower - 20.0) < 0.5);
        QVERIFY(std::abs(chart_->xAxis->range().upper - 60.0) < 0.5);
        QVERIFY(std::abs(chart_->yAxis->range().lower - 50.0) < 1.0);
        QVERIFY(std::abs(chart_->yAxis->range().upper - 150.0) < 1.0);
        const QPoint c = chart_->PlotRect().center();
        Drag(c, {c - QPoint(10, 10), c - QPoint(60, 60)}, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(!chart_->IsZoomed());
        QCOMPARE(chart_->xAxis->range().lower, 0.0);
        QCOMPARE(chart_->xAxis->range().upper, 100.0);
        QCOMPARE(chart_->yAxis->range().upper, 200.0);
    }

    // A zoom is undone by "Reset Zoom" or a Ctrl double click; while zoomed, the path is cut at
    // the plot's frame.
    void aZoomIsResetAndItsPathStaysInsideTheFrame() {
        // The line rises 1.6 °C per Ma. In the window of 40 to 60 Ma and 80 to 120 °C it therefore
        // crosses the sides, not the top or bottom, so a missing cut would show to the left and
        // right of the plot.
        chart_->SetPath({{0.0, 20.0}, {100.0, 180.0}});
        form_->UpdatePathFromChart();
        OpenPopup(At(50.0, 100.0));
        QVERIFY(!chart_->ResetZoomAction()->isEnabled());
        chart_->PathPopup()->hide();
        // The click that closes the menu adds no point.
        Click(At(50.0, 100.0));
        QCOMPARE(chart_->Path().size(), std::size_t{2});
        QVERIFY(!chart_->PopupShown());
        const QPoint a = At(60.0, 80.0), b = At(40.0, 120.0);
        Drag(a, {a + QPoint(10, 10), b}, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(chart_->IsZoomed());
        chart_->replot();
        // The line from 40 Ma, 84 °C to 60 Ma, 116 °C leaves the plot at its left and right sides:
        // nothing of it beside the frame.
        const QImage image = chart_->toPixmap(chart_->width(), chart_->height(), 1.0).toImage();
        const QRect plot = chart_->PlotRect();
        int outside = 0;
        // Looks at three columns on each side, 2 to 4 pixels beyond the plot, which skips the
        // frame line itself; the rows stop short of the corners for the same reason. A gray value
        // below 80 counts as part of a line.
        for (int y = plot.top() + 2; y < plot.bottom() - 1; ++y)
            for (int dx = 2; dx <= 4; ++dx)
                for (int x : {plot.left() - dx, plot.right() + dx})
                    if (qGray(image.pixel(x, y)) < 80) ++outside;
        QCOMPARE(outside, 0);

        OpenPopup(At(50.0, 100.0));
        QVERIFY(chart_->ResetZoomAction()->isEnabled());
        chart_->ResetZoomAction()->trigger();
        QVERIFY(!chart_->IsZoomed());
        QCOMPARE(chart_->xAxis->range().upper, 100.0);
        // The pixels a and b were taken at full scale. They mark the same rectangle again only
        // because the reset has restored that scale.
        Drag(a, {a + QPoint(10, 10), b}, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(chart_->IsZoomed());
        const std::size_t points = chart_->Path().size();
        QTest::mouseDClick(chart_, Qt::LeftButton, Qt::ControlModifier, chart_->PlotRect().center());
        QVERIFY(!chart_->IsZoomed());
        QCOMPARE(chart_->Path().size(), points);
    }

    // At full scale a middle drag must leave the range alone. While zoomed, both ends move by the
    // same amount, so the width of the window is kept: 40 Ma across 400 pixels, for example, would
    // shift by 25 Ma for 250 pixels.
    void middleButtonPansOnlyWhileZoomed() {
        const QPoint c = chart_->PlotRect().center();
        Drag(c, {c + QPoint(50, 0)}, Qt::MiddleButton);
        QCOMPARE(chart_->xAxis->range().lower, 0.0);
        QCOMPARE(chart_->xAxis->range().upper, 100.0);

        Drag(At(60.0, 50.0), {At(40.0, 80.0), At(20.0, 150.0)}, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(chart_->IsZoomed());
        const QCPRange before = chart_->xAxis->range();
        // The chart follows the mouse: dragging to the right brings older times into view.
        Drag(c, {c + QPoint(100, 0)}, Qt::MiddleButton);
        const double shift = chart_->xAxis->range().lower - before.lower;
        QVERIFY(shift > 0.0);
        QVERIFY(std::abs((chart_->xAxis->range().upper - before.upper) - shift) < 1e-9);
    }

    void clicksNeverMakeNegativeTimesOrTemperaturesBelowAbsoluteZero() {
        // Zoom in near the present, then pan so that negative times are in view.
        Drag(At(30.0, 20.0), {At(20.0, 40.0), At(5.0, 60.0)}, Qt::LeftButton, Qt::ControlModifier);
        const QPoint c = chart_->PlotRect().center();
        Drag(c, {c - QPoint(300, 0)}, Qt::MiddleButton);
        QVERIFY(chart_->xAxis->range().lower < -1.0);
        const QPoint negative(chart_->PlotRect().right() - 5, c.y());
        QVERIFY(chart_->xAxis->pixelToCoord(negative.x()) < 0.0);
        Click(negative);
        for (const auto& p : chart_->Path()) QVERIFY(p.time >= 0.0);
        QCOMPARE(chart_->Path().size(), std::size_t{1});

        chart_->UndoZoom();
        TAxisParams temperature = chart_->TemperatureAxis();
        temperature.minimum = -400.0;
        chart_->SetTemperatureAxis(temperature);
        // A click below absolute zero (-273.15 °C) is refused outright, so -350 adds nothing while
        // -250 adds a point. A drag to -390 is instead held at the limit, and the point stays in
        // the path.
        Click(At(40.0, -350.0));
        QCOMPARE(chart_->Path().size(), std::size_t{1});
        Click(At(40.0, -250.0));
        QCOMPARE(chart_->Path().size(), std::size_t{2});
        // Dragging stops at absolute zero too.
        Drag(At(chart_->Path()[1].time, chart_->Path()[1].temperature), {At(40.0, -390.0)});
        QCOMPARE(chart_->Path()[1].temperature, kAbsoluteZeroC);
    }

    // The limit is the largest maximum the editor accepts for that axis. The test first enters
    // limit + 1, so 5001 or 1001, and then the row's valid value.
    void doubleClickOnAnAxisOpensTheAxisEditor_data() {
        QTest::addColumn<bool>("timeAxis");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<double>("limit");
        QTest::newRow("time axis") << true << "50" << 5000.0;
        QTest::newRow("temperature axis") << false << "300" << 1000.0;
    }

    void doubleClickOnAnAxisOpensTheAxisEditor() {
        QFETCH(bool, timeAxis);
        QFETCH(QString, maximum);
        QFETCH(double, limit);
        ScriptedPrompts prompts;
        TScopedPrompts scope(prompts);
        // The handler acts as the user while the dialog is open, so it must be set before the
        // double click. The first OK has to leave the editor open with a message; the second is
        // accepted, and its result is returned.
        prompts.onDialog = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<TAxisEditor&>(dialog);
            // One above the limit is refused first.
            editor.MaxValEdit()->setText(QString::number(limit + 1.0));
            editor.OKButton()->click();
            editor.MaxValEdit()->setText(maximum);
            editor.OKButton()->click();
            return editor.result();
        };
        const QRect plot = chart_->PlotRect();
        // Both positions lie just outside the plot, on the axis itself: 12 pixels below it for
        // time, 15 pixels to its left for temperature.
        const QPoint onAxis =
            timeAxis ? QPoint(plot.center().x(), plot.bottom() + 12) : QPoint(plot.left() - 15, plot.center().y());
        QTest::mouseDClick(chart_, Qt::LeftButton, {}, onAxis);
        // This release arrives after the editor has closed and must not count as a click that adds
        // a point; the path size is checked below.
        QTest::mouseRelease(chart_, Qt::LeftButton, {}, onAxis);
        QCOMPARE(prompts.dialogs, QStringList{"Axis Parameters"});
        QCOMPARE(prompts.MessageTexts(),
                 QStringList{QStringLiteral("Maximum axis value must be between 0 and %1").arg(limit)});
        const double expected = maximum.toDouble();
        QCOMPARE(timeAxis ? chart_->TimeAxis().maximum : chart_->TemperatureAxis().maximum, expected);
        QCOMPARE((timeAxis ? chart_->xAxis : chart_->yAxis)->range().upper, expected);
        QCOMPARE(chart_->Path().size(), std::size_t{1});  // no point from the double click
        QVERIFY(form_->IsModified());
        // Has to come before the comparison, which reads the axis settings from the document and
        // not from the chart.
        form_->StoreDisplay();
        QCOMPARE(timeAxis ? form_->Document().Display().timeAxis.maximum
                          : form_->Document().Display().temperatureAxis.maximum,
                 expected);
        // The drag limits follow the new scale.
        QCOMPARE(chart_->DragTimeMax(), chart_->xAxis->range().upper);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it for
// the slots to be found and linked.
QTEST_MAIN(TTChartTest)
#include "test_ttchart.moc"
