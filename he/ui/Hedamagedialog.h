#pragma once
// "Advanced...": every named constant of the He model's radiation-damage kinetics (RDAAM or
// ZRDAAM), with "Defaults". Only the fields the user types into, or the defaults when asked for,
// are taken: a constant shown with fewer digits than it holds keeps its stored value.

#include <QDialog>
#include <optional>
#include <vector>

#include "he/Zorvhedamage.h"

class QLineEdit;
class QPushButton;

class THeDamageDialog : public QDialog {
    Q_OBJECT
public:
    THeDamageDialog(const kavra::HeDamageSettings& settings, QWidget* parent = nullptr);

    // The settings with what was typed (valid fields only) or reset.
    kavra::HeDamageSettings Result() const;

    QLineEdit* Field(const QString& name) const;
    QPushButton* DefaultsButton() const { return defaultsButton_; }

private:
    void ShowValues();
    void FieldEdited(std::size_t i, const QString& text);
    void DefaultsButtonClick();

    kavra::HeDamageSettings base_;
    std::int32_t model_;
    std::vector<QLineEdit*> fields_;
    std::vector<std::optional<double>> typed_;
    QPushButton* defaultsButton_ = nullptr;
};
