/*
 * Lays out one field per named constant of the model that was current when the dialog opened,
 * working on a private copy of the settings. fields_ and typed_ run parallel to
 * DamageParameters(model_), so one index serves all three. Typing lands in typed_ through
 * FieldEdited, while "Defaults" rewrites base_ and empties typed_. Result lays typed_ over base_;
 * the caller decides whether to hand that to the model.
 */
#include "he/ui/Hedamagedialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string_view>

#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

using kavra::DamageParameters;
using kavra::HeDamageSettings;

namespace {

// Enough digits that every default shows as it is documented.
constexpr int kShownDigits = 12;

QString UnitOf(std::string_view name) {
    struct Unit {
        std::string_view name;
        const char* unit;
    };
    static const Unit units[] = {
        {"L", "cm"},
        {"lambdaF", "1/yr"},
        {"lambdaD", "1/yr"},
        {"rhoAp", "g/cm³"},
        {"D0L", "cm²/s"},
        {"D0z", "cm²/s"},
        {"D0N17", "cm²/s"},
        {"EL", "kJ/mol"},
        {"Etrap", "kJ/mol"},
        {"Ez", "kJ/mol"},
        {"EN17", "kJ/mol"},
        {"Ba", "g/α"},
        {"SV", "1/nm"},
        {"lintA", ""},
        {"lint0", "nm"},
        {"lintB", "nm"},
        {"doseFloor", "α/g"},
        {"densityCut", ""},
        {"gasConstant", "kJ/(mol·K)"},
    };
    for (const Unit& u : units)
        if (u.name == name) return QString::fromUtf8(u.unit);
    return {};
}

}  // namespace

THeDamageDialog::THeDamageDialog(const HeDamageSettings& settings, QWidget* parent)
    : QDialog(parent), base_(settings), model_(settings.damageModel) {
    setObjectName(QStringLiteral("HeDamageDialog"));
    setWindowTitle(model_ == kavra::kDamageZrdaam ? QStringLiteral("ZRDAAM Parameters")
                                                  : QStringLiteral("RDAAM Parameters"));
    auto* grid = new QGridLayout;
    const auto params = DamageParameters(model_);
    // Rounded up, so an odd count leaves the longer half on the left: 5 constants give 3 rows,
    // with 0 to 2 in the left block and 3 and 4 in the block starting at grid column 4.
    const std::size_t rows = (params.size() + 1) / 2;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int row = static_cast<int>(i % rows), col = static_cast<int>(i / rows) * 4;
        const QString name = QString::fromLatin1(params[i].name.data(), static_cast<qsizetype>(params[i].name.size()));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(120);
        grid->addWidget(new QLabel(name + QLatin1Char(':'), this), row, col, Qt::AlignRight);
        grid->addWidget(edit, row, col + 1);
        grid->addWidget(new QLabel(UnitOf(params[i].name), this), row, col + 2);
        fields_.push_back(edit);
        // textEdited is emitted for the user's typing only, so the setText calls behind ShowValues
        // never count as typed values.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) { FieldEdited(i, text); });
    }
    grid->setColumnMinimumWidth(3, 16);
    typed_.assign(fields_.size(), std::nullopt);

    defaultsButton_ = new QPushButton(QStringLiteral("Defaults"), this);
    defaultsButton_->setObjectName(QStringLiteral("DefaultsButton"));
    // Without this, Enter in a field could press "Defaults" instead of accepting the dialog.
    defaultsButton_->setAutoDefault(false);
    connect(defaultsButton_, &QPushButton::clicked, this, &THeDamageDialog::DefaultsButtonClick);
    auto* note = new QLabel(QStringLiteral("kappa follows rmr0 (1.04 - rmr0) until it is typed here."), this);
    note->setVisible(model_ == kavra::kDamageRdaam);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaultsButton_);
    buttons->addStretch(1);
    buttons->addWidget(MakeOkCancelButtons(this));
    layout->addLayout(buttons);
    ShowValues();
}

QLineEdit* THeDamageDialog::Field(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

// Fills the fields from base_ alone. The dereference relies on GetDamageParameter knowing every
// name that DamageParameters lists for the same model.
void THeDamageDialog::ShowValues() {
    const auto params = DamageParameters(model_);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        ShowFieldValue(fields_[i], *kavra::GetDamageParameter(base_, model_, params[i].name), false, kShownDigits);
}

void THeDamageDialog::FieldEdited(std::size_t i, const QString& text) {
    // A refused text is marked and leaves the constant as it was.
    typed_[i] = ReadFieldNumber(fields_[i], text, NumberRule::Any, false);
}

void THeDamageDialog::DefaultsButtonClick() {
    const HeDamageSettings defaults;
    for (const kavra::DamageParamInfo& p : DamageParameters(model_))
        kavra::SetDamageParameter(base_, model_, p.name, p.defaultValue);
    // Put back after the loop, so that the default flag stands whatever writing the constants did
    // to it; kappa then follows rmr0 again.
    if (model_ == kavra::kDamageRdaam) base_.kappaGiven = defaults.kappaGiven;
    // Earlier typing must be forgotten here, or Result would lay it over the defaults just
    // written.
    typed_.assign(fields_.size(), std::nullopt);
    ShowValues();
}

// Works on a copy, so it can be called repeatedly. Fields without a typed value pass on what base_
// holds, not the rounded text on screen.
HeDamageSettings THeDamageDialog::Result() const {
    HeDamageSettings s = base_;
    const auto params = DamageParameters(model_);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (typed_[i]) kavra::SetDamageParameter(s, model_, params[i].name, *typed_[i]);
    return s;
}
