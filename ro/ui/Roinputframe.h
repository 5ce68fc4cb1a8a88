#pragma once
// The input tab of a vitrinite reflectance model: the calibration, the measured %Ro with its 1σ,
// and whether the model is calculated only on the part of the path the others constrain.

#include "widgets/ModelFrames.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kavra {
class zorvRoThermalModel;
}

class TRoInputFrame : public TModelInputFrame {
    Q_OBJECT
public:
    TRoInputFrame(kavra::zorvRoThermalModel& model, QWidget* owner);

    // Edits show the model's values; a field whose text already means its value is left as typed.
    void RefreshFromModel() override;

    QComboBox* ComboBox1() const { return comboBox1_; }
    QLineEdit* MeasuredRoEdit() const { return measuredRoEdit_; }
    QLineEdit* MeasuredRoErrorEdit() const { return measuredRoErrorEdit_; }
    QCheckBox* PassiveModeCheckBox() const { return passiveModeCheckBox_; }
    QPlainTextEdit* Memo1() const { return memo1_; }

private:
    void MeasuredRoEditChange(const QString& text);
    void MeasuredRoErrorEditChange(const QString& text);
    void PassiveModeCheckBoxClick(bool checked);
    // A value of the model changed: every model of the document is calculated again.
    void ModelEdited();

    kavra::zorvRoThermalModel& model_;
    QComboBox* comboBox1_ = nullptr;
    QLineEdit* measuredRoEdit_ = nullptr;
    QLineEdit* measuredRoErrorEdit_ = nullptr;
    QCheckBox* passiveModeCheckBox_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
};
