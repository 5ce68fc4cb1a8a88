#pragma once
// "Axis Parameters": the maximum, label increment and grid of one chart axis.

#include <QDialog>

#include "widgets/ChartAxis.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TAxisEditor : public QDialog {
    Q_OBJECT
public:
    explicit TAxisEditor(QWidget* parent = nullptr);

    // Shows `axis` and remembers the largest maximum the user may set.
    void SetAxis(const TAxisParams& axis, double limit);
    // After OK: the new maximum (with its label format), increment and grid into `axis`.
    void ApplyTo(TAxisParams& axis) const;

    QLineEdit* MaxValEdit() const { return maxValEdit_; }
    QLineEdit* IncrEdit() const { return incrEdit_; }
    QCheckBox* AutoCheckBox() const { return autoCheckBox_; }
    QCheckBox* GridsCheckBox() const { return gridsCheckBox_; }
    QPushButton* OKButton() const { return okButton_; }

private slots:
    void AutoCheckBoxClick();
    void OKButtonClick();

private:
    // Reads `edit` with the shared typed-number rules; a refused number is marked and reported.
    bool ReadNumber(QLineEdit* edit, double& value);

    QLineEdit* maxValEdit_ = nullptr;
    QLineEdit* incrEdit_ = nullptr;
    QCheckBox* autoCheckBox_ = nullptr;
    QCheckBox* gridsCheckBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    double limit_ = 0.0;
    // Values read by the last successful validation.
    double maximum_ = 0.0;
    double increment_ = 0.0;
};
