#pragma once
// "Parameters for this segment": how the path runs from the previous constraint to this one.

#include <QDialog>
#include <optional>

#include "inverse/Zorvconstraint.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TSegmentParamDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSegmentParamDialog(QWidget* parent = nullptr);

    void SetParams(const kavra::SegmentParams& params);
    // The parameters shown, with direction 0; nothing (the rate field marked) when the rate was
    // edited and is not a positive number. An untouched rate is the stored one, unrounded.
    std::optional<kavra::SegmentParams> GetParams();

    QComboBox* SegTypeComboBox() const { return segType_; }
    QComboBox* SegDivsComboBox() const { return segDivs_; }
    QComboBox* RandomizerComboBox() const { return randomizer_; }
    QCheckBox* MaxRateCheckBox() const { return maxRate_; }
    QLineEdit* MaxRateText() const { return rateText_; }

    void accept() override;

private:
    // The rate in the field (marked when refused); the stored rate when the field was not edited.
    std::optional<double> ReadRate(QString* reason);

    kavra::SegmentParams shown_;
    QString shownRateText_;
    QComboBox* segType_ = nullptr;
    QComboBox* segDivs_ = nullptr;
    QComboBox* randomizer_ = nullptr;
    QCheckBox* maxRate_ = nullptr;
    QLineEdit* rateText_ = nullptr;
};
