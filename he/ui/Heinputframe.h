#pragma once
// The input tab of a (U-Th)/He model: calibration and kinetics, grain radius, precision and alpha
// handling, the measured age with its corrected value, and the composition, uniform or as radial
// zoning profiles of U and Th drawn with the mouse or imported from a text file.

#include <QPointF>
#include <vector>

#include "he/Zorvheparams.h"
#include "widgets/ChartAxis.h"
#include "widgets/ModelFrames.h"

class QAction;
class QCheckBox;
class QComboBox;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QWidget;

namespace kavra {
class zorvHeThermalModel;
}

class THeInputFrame : public TModelInputFrame {
    Q_OBJECT
public:
    static constexpr const char* kChartTitle = "Zoning profiles";
    // Largest maximum the axis editor accepts for either concentration axis, ppm.
    static constexpr double kAxisLimit = 100000.0;
    // A press this close (pixels, both ways) to a node grabs it instead of adding one.
    static constexpr double kGrabDistance = 2.0;

    THeInputFrame(kavra::zorvHeThermalModel& model, QWidget* owner);

    // Every control from the model; nothing is stored.
    void RefreshFromModel() override;

    // Operations of the frame.
    void ShowCorrectedAge();
    void ApplyCalibration();
    void RefreshAlphaControls();
    void RefreshDiffusivityUnits();
    // The diffusion-kinetics list, rmr0 (RDAAM) and "Advanced..." (either damage model).
    void ShowDamage();
    void UpdateNodeLimits();
    void StoreZoning();
    void RefreshChartLooks();
    void ImportZoningFile(const QString& path);

    // Controls.
    QComboBox* CalibrationsComboBox() const { return calibrationsComboBox_; }
    QComboBox* ModelPrecisionComboBox() const { return modelPrecisionComboBox_; }
    QComboBox* MineralComboBox() const { return mineralComboBox_; }
    QLineEdit* ActivationEnergyEdit() const { return activationEnergyEdit_; }
    QLineEdit* RadiusEdit() const { return radiusEdit_; }
    QComboBox* GeometryComboBox() const { return geometryComboBox_; }
    QComboBox* DinfTypeComboBox() const { return dinfTypeComboBox_; }
    QLineEdit* DinfEdit() const { return dinfEdit_; }
    QLabel* DinfUnitsLabel() const { return dinfUnitsLabel_; }
    QComboBox* AlphaComboBox() const { return alphaComboBox_; }
    QComboBox* DamageModelComboBox() const { return damageModelComboBox_; }
    QLineEdit* Rmr0Edit() const { return rmr0Edit_; }
    QPushButton* AdvancedButton() const { return advancedButton_; }
    QLineEdit* AgeEdit() const { return ageEdit_; }
    QLineEdit* ErrorEdit() const { return errorEdit_; }
    QLabel* CorrAgeLabel() const { return corrAgeLabel_; }
    QComboBox* AgeToReportComboBox() const { return ageToReportComboBox_; }
    QComboBox* AlphaCorrComboBox() const { return alphaCorrComboBox_; }
    QCheckBox* ZonedCheckBox() const { return zonedCheckBox_; }
    QLineEdit* UppmEdit() const { return uppmEdit_; }
    QLineEdit* ThppmEdit() const { return thppmEdit_; }
    QPushButton* ImportButton() const { return importButton_; }
    QLabel* CurrCompLabel() const { return currCompLabel_; }
    QCustomPlot* ZoningChart() const { return zoningChart_; }
    QCPGraph* UZoningSeries() const { return uZoningSeries_; }
    QCPGraph* ThZoningSeries() const { return thZoningSeries_; }
    QMenu* ZoningPopup() const { return zoningPopup_; }
    QAction* DeletePointAction() const { return deletePointAction_; }
    QAction* ClearProfileAction() const { return clearProfileAction_; }
    QAction* ClearAllZoningAction() const { return clearAllZoningAction_; }
    QAction* FitAxesAction() const { return fitAxesAction_; }
    // Diamond markers on the nodes; off for a thinned imported profile.
    bool MarkersShown() const { return markersShown_; }

    // Drag state, for the chart's users and tests.
    int SelectedPoint() const { return selectedPoint_; }
    QCPGraph* DragSeries() const { return dragSeries_; }
    int PopupPoint() const { return popupPoint_; }
    QCPGraph* PopupSeries() const { return popupSeries_; }
    double DragMin() const { return dragMin_; }
    double DragMax() const { return dragMax_; }
    // Pixel position of node `index` of `series` on the chart.
    QPointF NodePixel(const QCPGraph* series, int index) const;
    // Sets the pop-up state for a right click at `pos` (chart pixels) as opening the menu does;
    // false when the click hits neither profile and no menu opens.
    bool PreparePopup(const QPointF& pos);

private:
    void BuildControls();
    void BuildChart();
    void Connect();

    // Handlers.
    void CalibrationsComboBoxChange(int index);
    void MineralComboBoxChange(int index);
    void MineralTextEntered();
    void DinfTypeComboBoxChange(int index);
    void ActivationEnergyEditChange(const QString& text);
    void DinfEditChange(const QString& text);
    void ModelPrecisionComboBoxChange(int index);
    void RadiusEditChange(const QString& text);
    void UppmEditChange(const QString& text);
    void ThppmEditChange(const QString& text);
    void AlphaComboBoxChange(int index);
    void DamageModelComboBoxChange(int index);
    void Rmr0EditChange(const QString& text);
    void AdvancedButtonClick();
    void AgeEditChange(const QString& text);
    void ErrorEditChange(const QString& text);
    void AgeToReportComboBoxChange(int index);
    void AlphaCorrComboBoxChange(int index);
    void ZonedCheckBoxClick(bool checked);
    void ImportButtonClick();
    void ZoningChartMouseDown(QMouseEvent* event);
    void ZoningChartMouseMove(QMouseEvent* event);
    void ZoningChartMouseUp(QMouseEvent* event);
    void ZoningChartDoubleClick(QMouseEvent* event);
    void ZoningChartContextMenu(const QPoint& pos);
    void ZoningPopupDeletePointClick();
    void ZoningPopupClearZoningClick();
    void ZoningPopupClearAllZoningClick();
    void ZoningPopupFitAxesClick();
    void CopyasBitmap1Click();
    void CopyasMetafile1Click();

    // Both profiles onto the chart as the model holds them (a profile without nodes as a flat
    // line at the uniform value), with their axes.
    void ShowZoning();
    void ShowComposition();
    void ShowData();
    void ApplyAxes();
    void EditAxis(bool uAxis);
    // The node of `series` under `pos`: its marker, or the line leaving it to the right.
    int HitNode(const QCPGraph* series, const QPointF& pos, bool* onMarker = nullptr) const;
    // The series and node under `pos`, U first.
    std::pair<QCPGraph*, int> HitTest(const QPointF& pos, bool* onMarker = nullptr) const;
    QRect PlotRect() const;
    QCPAxis* ValueAxisOf(const QCPGraph* series) const;
    static std::vector<kavra::zoningNodeType> NodesOf(const QCPGraph* series);
    static void SetNodes(QCPGraph* series, const std::vector<kavra::zoningNodeType>& nodes);
    static void Flatten(QCPGraph* series);
    void SetMarkersShown(bool shown);
    // The document is told of a user edit; the tab caption follows a new model name.
    void Edited();
    void ModelRenamed();

    kavra::zorvHeThermalModel& model_;
    bool building_ = false;
    int selectedPoint_ = -1;
    QCPGraph* dragSeries_ = nullptr;
    int popupPoint_ = -1;
    QCPGraph* popupSeries_ = nullptr;
    double dragMax_ = 1.0;
    double dragMin_ = 0.0;
    TAxisParams uAxis_{0.0, 50.0, 0.0, true, false, false};
    TAxisParams thAxis_{0.0, 100.0, 0.0, true, false, false};

    QComboBox* calibrationsComboBox_ = nullptr;
    QComboBox* modelPrecisionComboBox_ = nullptr;
    QComboBox* mineralComboBox_ = nullptr;
    QLineEdit* activationEnergyEdit_ = nullptr;
    QLineEdit* radiusEdit_ = nullptr;
    QComboBox* geometryComboBox_ = nullptr;
    QComboBox* dinfTypeComboBox_ = nullptr;
    QLineEdit* dinfEdit_ = nullptr;
    QLabel* dinfUnitsLabel_ = nullptr;
    QComboBox* alphaComboBox_ = nullptr;
    QComboBox* damageModelComboBox_ = nullptr;
    QLabel* rmr0Label_ = nullptr;
    QLineEdit* rmr0Edit_ = nullptr;
    QPushButton* advancedButton_ = nullptr;
    QLineEdit* ageEdit_ = nullptr;
    QLineEdit* errorEdit_ = nullptr;
    QLabel* corrAgeLabel_ = nullptr;
    QComboBox* ageToReportComboBox_ = nullptr;
    QComboBox* alphaCorrComboBox_ = nullptr;
    QCheckBox* zonedCheckBox_ = nullptr;
    QLineEdit* uppmEdit_ = nullptr;
    QLineEdit* thppmEdit_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* currCompLabel_ = nullptr;
    QCustomPlot* zoningChart_ = nullptr;
    QCPGraph* uZoningSeries_ = nullptr;
    QCPGraph* thZoningSeries_ = nullptr;
    QMenu* zoningPopup_ = nullptr;
    QAction* deletePointAction_ = nullptr;
    QAction* clearProfileAction_ = nullptr;
    QAction* clearAllZoningAction_ = nullptr;
    QAction* fitAxesAction_ = nullptr;
    bool markersShown_ = true;
    QAction* copyBitmapAction_ = nullptr;
    QAction* copyMetafileAction_ = nullptr;
};
