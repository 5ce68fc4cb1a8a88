#pragma once
// The input tab of an apatite fission-track model: annealing model, c-axis projection, Cf
// irradiation, initial track length, kinetic parameter, length reduction in the standard and six
// population rows above; the length and single-grain age grids below, each with an "Import..."
// button. Every edit goes to the model at once and the document recalculates; the grids are the
// editing copy of the measured data and are read again after every change.

#include <array>
#include <optional>
#include <string>

#include "widgets/ModelFrames.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class TAFTPopsForm;
class TFixedColumnStringGrid;

namespace kavra {
class DataTable;
class zorvAFTThermalModel;
}  // namespace kavra

class TAFTInputFrame : public TModelInputFrame {
    Q_OBJECT
public:
    static constexpr int kPopulationRows = 6;

    TAFTInputFrame(kavra::zorvAFTThermalModel& model, QWidget* owner);
    ~TAFTInputFrame() override;

    // Controls and both grids from the model, as stored: nothing is recomputed.
    void RefreshFromModel() override;
    void RefreshControls();
    void RefreshPopulationControls();
    void RefreshLoEdits();
    // Both grids and the calibration edits from the model's tables.
    void ShowData();
    // The populations window changed the dividers or a modelled flag, or was closed.
    void PopulationsChanged();
    // 0 on success, −1 on failure (messages shown).
    int ImportLengthFile(const QString& file);
    int ImportAgeFile(const QString& file);

    TAFTPopsForm* PopsWindow() const { return popsWindow_; }
    kavra::zorvAFTThermalModel& Model() const { return model_; }

    QComboBox* AnnealModelComboBox() const { return annealModelComboBox_; }
    QComboBox* CAxisProjComboBox() const { return cAxisProjComboBox_; }
    QCheckBox* ModelProjLengthCheckBox() const { return modelProjLengthCheckBox_; }
    QCheckBox* UsedCfCheckBox() const { return usedCfCheckBox_; }
    QComboBox* DefaultLoComboBox() const { return defaultLoComboBox_; }
    QLineEdit* ConstantLoEdit() const { return constantLoEdit_; }
    QLineEdit* LengthReductionStdLabeledEdit() const { return lengthReductionStdEdit_; }
    QComboBox* KPar1ComboBox() const { return kPar1ComboBox_; }
    QPushButton* PopulationsButton() const { return populationsButton_; }
    QCheckBox* ModelPopCheckBox(int i) const { return modelPopCheckBoxes_.at(static_cast<std::size_t>(i)); }
    QLineEdit* ModelKparEdit(int i) const { return modelKparEdits_.at(static_cast<std::size_t>(i)); }
    QLabel* ModelKparRangeLabel(int i) const { return modelKparRangeLabels_.at(static_cast<std::size_t>(i)); }
    QLineEdit* ModelLoEdit(int i) const { return modelLoEdits_.at(static_cast<std::size_t>(i)); }
    QLabel* PopKparLabel() const { return popKparLabel_; }
    QLabel* PopKparRangeLabel() const { return popKparRangeLabel_; }
    QLabel* PopL0Label() const { return popL0Label_; }
    QComboBox* LengthGOFComboBox() const { return lengthGOFComboBox_; }
    QPushButton* ImportLengthsButton() const { return importLengthsButton_; }
    TFixedColumnStringGrid* LengthDataGrid() const { return lengthDataGrid_; }
    QComboBox* ZetaModeComboBox() const { return zetaModeComboBox_; }
    QComboBox* AgeUncModeComboBox() const { return ageUncModeComboBox_; }
    QPushButton* ImportAgesButton() const { return importAgesButton_; }
    QLineEdit* ZetaEdit() const { return zetaEdit_; }
    QLineEdit* SigZetaEdit() const { return sigZetaEdit_; }
    QLineEdit* RhoDEdit() const { return rhoDEdit_; }
    QLineEdit* NumDEdit() const { return numDEdit_; }
    QLabel* ZetaLabel() const { return zetaLabel_; }
    QLabel* SigZetaLabel() const { return sigZetaLabel_; }
    QLabel* RhoDRhoLabel() const { return rhoDRhoLabel_; }
    QLabel* NDNLabel() const { return nDNLabel_; }
    TFixedColumnStringGrid* AgeDataGrid() const { return ageDataGrid_; }
    QMenu* DataEditMenu() const { return dataEditMenu_; }

    // A number shown in a grid cell: the table's text (point as separator) in the user's locale,
    // shortened to the digits that give the same number back.
    static QString CellDisplayText(const std::string& tableText);
    // What a typed cell stores: empty, or the number it reads as in the user's locale. Nothing when
    // the text is refused (reason given).
    static std::optional<std::string> TypedCellText(const QString& text, QString* reason = nullptr);

private:
    void BuildUpperPanel();
    QWidget* BuildLengthPanel();
    QWidget* BuildAgePanel();
    void Connect();

    void AnnealModelComboBoxChange(int index);
    void CAxisProjComboBoxChange(int index);
    void ModelProjLengthCheckBoxClick(bool checked);
    void UsedCfCheckBoxClick(bool checked);
    void DefaultLoComboBoxChange(int index);
    void ConstantLoEditChange(const QString& text);
    void LengthReductionStdLabeledEditChange(const QString& text);
    void KPar1ComboBoxChange(int index);
    void PopulationsButtonClick();
    void ModelPop1CheckBoxClick(int tag, bool checked);
    void Model1KparEditChange(int tag, const QString& text);
    void Model1LoEditChange(int tag, const QString& text);
    void LengthGOFComboBoxChange(int index);
    void ZetaModeComboBoxChange(int index);
    void AgeUncModeComboBoxChange(int index);
    void CalibrationEditChange(QLineEdit* edit, const QString& text);
    void LengthDataGridSetEditText(int col, int row, const QString& text);
    void AgeDataGridSetEditText(int col, int row, const QString& text);
    void ImportLengthsButtonClick();
    void ImportAgesButtonClick();
    void DataEditMenuPopup(TFixedColumnStringGrid* grid, const QPoint& pos);

    // A grid cell typed (or every changed cell after a paste or delete) into the model's table,
    // then the table read into the data.
    void GridEdited(TFixedColumnStringGrid* grid, kavra::DataTable& table, int col, int row, const QString& text);
    void TakeChangedCells(TFixedColumnStringGrid* grid, kavra::DataTable& table);
    // The table into the grid (titles, size and every cell that differs).
    void ShowTable(TFixedColumnStringGrid* grid, const kavra::DataTable& table);
    void ShowCalibration();
    void ShowCalibrationLabels();
    // After a change of the data or a setting: frame, populations window, output frame, document.
    void AfterEdit();
    void RefreshPopsWindow();

    kavra::zorvAFTThermalModel& model_;
    TAFTPopsForm* popsWindow_ = nullptr;

    QComboBox* annealModelComboBox_ = nullptr;
    QComboBox* cAxisProjComboBox_ = nullptr;
    QCheckBox* modelProjLengthCheckBox_ = nullptr;
    QCheckBox* usedCfCheckBox_ = nullptr;
    QComboBox* defaultLoComboBox_ = nullptr;
    QLineEdit* constantLoEdit_ = nullptr;
    QLineEdit* lengthReductionStdEdit_ = nullptr;
    QComboBox* kPar1ComboBox_ = nullptr;
    QPushButton* populationsButton_ = nullptr;
    std::array<QCheckBox*, kPopulationRows> modelPopCheckBoxes_{};
    std::array<QLineEdit*, kPopulationRows> modelKparEdits_{};
    std::array<QLabel*, kPopulationRows> modelKparRangeLabels_{};
    std::array<QLineEdit*, kPopulationRows> modelLoEdits_{};
    QLabel* popKparLabel_ = nullptr;
    QLabel* popKparRangeLabel_ = nullptr;
    QLabel* popL0Label_ = nullptr;
    QComboBox* lengthGOFComboBox_ = nullptr;
    QPushButton* importLengthsButton_ = nullptr;
    TFixedColumnStringGrid* lengthDataGrid_ = nullptr;
    QComboBox* zetaModeComboBox_ = nullptr;
    QComboBox* ageUncModeComboBox_ = nullptr;
    QPushButton* importAgesButton_ = nullptr;
    QLineEdit* zetaEdit_ = nullptr;
    QLineEdit* sigZetaEdit_ = nullptr;
    QLineEdit* rhoDEdit_ = nullptr;
    QLineEdit* numDEdit_ = nullptr;
    QLabel* zetaLabel_ = nullptr;
    QLabel* sigZetaLabel_ = nullptr;
    QLabel* rhoDRhoLabel_ = nullptr;
    QLabel* nDNLabel_ = nullptr;
    TFixedColumnStringGrid* ageDataGrid_ = nullptr;
    QMenu* dataEditMenu_ = nullptr;
    QAction* undoItem_ = nullptr;
    QAction* cutItem_ = nullptr;
    QAction* copyItem_ = nullptr;
    QAction* pasteItem_ = nullptr;
    QAction* deleteItem_ = nullptr;
    TFixedColumnStringGrid* menuGrid_ = nullptr;
};
