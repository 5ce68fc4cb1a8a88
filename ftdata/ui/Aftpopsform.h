#pragma once
// "Define Populations": every grain age and track length against the kinetic parameter. The user
// places vertical dividers with the mouse, drags and deletes them, and chooses which of the
// populations they make are modelled; each change goes to the data at once and the window labels
// every population with its pooled age and mean length, blue when its grains pass the chi-square
// test and red when they do not.

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QCPAxisRect;
class QCPErrorBars;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;
class QLabel;
class QMenu;
class QAction;
class QMouseEvent;

namespace kavra {
class zorvAFTThermalModel;
}

class TAFTPopsForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 6;

    // `populationsChanged` runs after every change of the dividers or of a modelled flag, and when
    // the window closes: the owner refreshes its population controls and the model's results.
    TAFTPopsForm(kavra::zorvAFTThermalModel& model, QWidget* owner, std::function<void()> populationsChanged);
    ~TAFTPopsForm() override;

    // Both point series from the data, then Redraw.
    void RefreshSeries();
    // One divider for each of the data's dividers, drawn with the labels and bands.
    void PlaceDividers();
    // Labels, bands and modelled boxes from the data and parameters.
    void Redraw();

    // Adds a divider at a kinetic value as a click there would; false when none can be added.
    bool AddDividerAt(double kpar);
    // Moves divider k as dragging it would (kept between its neighbours).
    void DragDividerTo(int k, double kpar);
    void DeleteDivider(int k);
    // Inverts the modelled flag of population i; refused for the only modelled one.
    bool TogglePopulation(int i);

    const std::vector<double>& DividerValues() const { return dividerValues_; }
    QCustomPlot* DefinePopsChart() const { return chart_; }
    QLabel* CurrKparLabel() const { return currKparLabel_; }
    QLabel* AgeLabel(int i) const { return ageLabels_.at(static_cast<std::size_t>(i)); }
    QLabel* LengthLabel(int i) const { return lengthLabels_.at(static_cast<std::size_t>(i)); }
    bool BandShown(int i) const;
    QCheckBox* ModelledBox(int i) const { return modelledBoxes_.at(static_cast<std::size_t>(i)); }
    QMenu* DefinePopsPopup() const { return popup_; }
    QAction* DeleteDividerItem() const { return deleteDividerItem_; }
    QAction* TogglePopulationItem() const { return togglePopulationItem_; }
    QCPGraph* GrainAgeSeries() const { return ageSeries_; }
    QCPGraph* TrackLengthSeries() const { return lengthSeries_; }
    // Screen x of a kinetic value, and back.
    double KparToPixel(double kpar) const;
    double PixelToKpar(double x) const;
    // The divider within a few pixels of screen x, or −1.
    int DividerAt(double x) const;
    int DragIndex() const { return dragIndex_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DefinePopsChartMouseDown(QMouseEvent* event);
    void DefinePopsChartMouseMove(QMouseEvent* event);
    void DefinePopsChartMouseUp(QMouseEvent* event);
    void DefinePopsPopupPopup(const QPoint& pos);
    void DeleteDividerItemClick();
    void Togglepopulation1Click();
    void ModelledBoxClick(int i, bool checked);
    // The dividers into the data, drawn, and the owner told.
    void ApplyDividers();
    void ShowDividers();
    void ComputeDragRange(int k);
    bool InPlot(const QPointF& p) const;
    // Bottom-axis range spanned by the points and dividers.
    void FitKparAxis();
    void PlaceLabels();
    void Changed();

    kavra::zorvAFTThermalModel& model_;
    std::function<void()> populationsChanged_;
    QCustomPlot* chart_ = nullptr;
    QCPAxisRect* ageRect_ = nullptr;
    QCPAxisRect* lengthRect_ = nullptr;
    QCPGraph* ageSeries_ = nullptr;
    QCPGraph* lengthSeries_ = nullptr;
    QCPErrorBars* errorBars_ = nullptr;
    QCPItemStraightLine* zeroLine_ = nullptr;
    // Each divider is a line in both panels.
    std::vector<std::array<QCPItemStraightLine*, 2>> dividerTools_;
    std::array<std::array<QCPItemRect*, 2>, kSlots> bands_{};
    std::array<QLabel*, kSlots> ageLabels_{};
    std::array<QLabel*, kSlots> lengthLabels_{};
    std::array<QCheckBox*, kSlots> modelledBoxes_{};
    QLabel* currKparLabel_ = nullptr;
    QMenu* popup_ = nullptr;
    QAction* deleteDividerItem_ = nullptr;
    QAction* togglePopulationItem_ = nullptr;
    std::vector<double> dividerValues_;
    int dragIndex_ = -1;
    int popupDivider_ = -1;
    double dragLower_ = 0.0;
    double dragUpper_ = 0.0;
    QPoint popupPoint_;
    bool kparRangeEmpty_ = true;
    bool zooming_ = false;
};
