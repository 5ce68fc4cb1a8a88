/*
 * Copies one axis's maximum, increment and grid setting into the dialog's controls, checks them on
 * OK and writes them back on request. SetAxis has to come first, as it supplies the limit that
 * OKButtonClick checks against. OKButtonClick reads both numbers into locals and stores them only
 * when both pass. ApplyTo then combines the stored numbers with the present state of the two check
 * boxes.
 */
#include "widgets/TAxisEditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

TAxisEditor::TAxisEditor(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Axis Parameters"));
    setObjectName(QStringLiteral("AxisEditor"));

    maxValEdit_ = new QLineEdit(this);
    maxValEdit_->setObjectName(QStringLiteral("MaxValEdit"));
    incrEdit_ = new QLineEdit(this);
    incrEdit_->setObjectName(QStringLiteral("IncrEdit"));
    autoCheckBox_ = new QCheckBox(QStringLiteral("Auto?"), this);
    autoCheckBox_->setObjectName(QStringLiteral("AutoCheckBox"));
    gridsCheckBox_ = new QCheckBox(QStringLiteral("Show Grids"), this);
    gridsCheckBox_->setObjectName(QStringLiteral("GridsCheckBox"));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));

    auto* incrRow = new QHBoxLayout;
    incrRow->addWidget(incrEdit_);
    incrRow->addWidget(autoCheckBox_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Maximum Value:"), maxValEdit_);
    form->addRow(QStringLiteral("Label Increment:"), incrRow);
    form->addRow(QString(), gridsCheckBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(autoCheckBox_, &QCheckBox::clicked, this, &TAxisEditor::AutoCheckBoxClick);
    connect(okButton_, &QPushButton::clicked, this, &TAxisEditor::OKButtonClick);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's typing but not for setText, so a mark goes away once the
    // user starts to correct the field.
    connect(maxValEdit_, &QLineEdit::textEdited, this, [this] { ClearFieldMark(maxValEdit_); });
    connect(incrEdit_, &QLineEdit::textEdited, this, [this] { ClearFieldMark(incrEdit_); });
    maxValEdit_->setFocus();
}

void TAxisEditor::SetAxis(const TAxisParams& axis, double limit) {
    const QSignalBlocker b1(maxValEdit_), b2(incrEdit_), b3(autoCheckBox_), b4(gridsCheckBox_);
    // Shortest round-trip text without digit grouping: OK on an untouched field keeps the value.
    maxValEdit_->setText(FieldText(axis.maximum, 'g', QLocale::FloatingPointShortest));
    incrEdit_->setText(FieldText(axis.increment, 'g', QLocale::FloatingPointShortest));
    // The negated comparison makes a NaN increment count as automatic too, along with zero and
    // negative ones.
    autoCheckBox_->setChecked(!(axis.increment > 0.0));
    // setChecked does not emit clicked, so AutoCheckBoxClick does not run here and the field's
    // enabled state has to be set by hand.
    incrEdit_->setEnabled(!autoCheckBox_->isChecked());
    gridsCheckBox_->setChecked(axis.grids);
    ClearFieldMark(maxValEdit_);
    ClearFieldMark(incrEdit_);
    limit_ = limit;
    // Until an OK succeeds these hold the axis's own numbers, so ApplyTo would find the maximum
    // unchanged.
    maximum_ = axis.maximum;
    increment_ = axis.increment;
    maxValEdit_->setFocus();
    maxValEdit_->selectAll();
}

void TAxisEditor::AutoCheckBoxClick() {
    incrEdit_->setEnabled(!autoCheckBox_->isChecked());
}

// Checks only that the text is a finite number; sign and range are left to the caller. On refusal
// `value` is untouched, and the text is selected so that typing replaces it.
bool TAxisEditor::ReadNumber(QLineEdit* edit, double& value) {
    const TypedNumberResult r = ParseUserNumber(edit->text());
    if (r.value) {
        value = *r.value;
        return true;
    }
    MarkFieldInvalid(edit, r.reason);
    edit->setFocus();
    edit->selectAll();
    Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Axis Parameters"),
                      QStringLiteral("'%1' was not accepted: %2.").arg(edit->text(), r.reason));
    return false;
}

void TAxisEditor::OKButtonClick() {
    // Each return below leaves only this lambda. The dialog stays open because accept() was not
    // reached.
    RunGuarded(this, [&] {
        double maximum = 0.0;
        if (!ReadNumber(maxValEdit_, maximum)) return;
        // The limit itself is allowed and 0 is not: with a limit of 500, 500 passes while 0 and
        // 500.1 are refused.
        if (maximum <= 0.0 || maximum > limit_) {
            const QString range = QString::asprintf("Maximum axis value must be between 0 and %.0lf", limit_);
            MarkFieldInvalid(maxValEdit_, range);
            Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Value too high"), range,
                              QMessageBox::Ok | QMessageBox::Cancel);
            return;
        }
        ClearFieldMark(maxValEdit_);
        double increment = 0.0;
        // With automatic labels the disabled field is not read, so leftover text in it cannot
        // block OK, and the increment stays 0.
        if (!autoCheckBox_->isChecked()) {
            if (!ReadNumber(incrEdit_, increment)) return;
            // A tiny increment would have the axis draw millions of labels.
            const double smallest = maximum / kMaxAxisLabels;
            // The least increment grows with the maximum just typed: doubling the maximum doubles
            // it. An increment that was fine before can therefore be refused after the maximum is
            // raised.
            if (!(increment > 0.0) || increment < smallest) {
                const QString least =
                    QStringLiteral("Label increment must be a positive number of at least %1").arg(FieldText(smallest));
                MarkFieldInvalid(incrEdit_, least);
                Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Invalid increment"), least);
                return;
            }
            ClearFieldMark(incrEdit_);
        }
        // Stored together, after both checks, so a refused increment does not leave a new maximum
        // beside an old increment.
        maximum_ = maximum;
        increment_ = increment;
        accept();
    });
}

void TAxisEditor::ApplyTo(TAxisParams& axis) const {
    // Exact comparison works because SetAxis shows round-trip text, so an untouched field yields
    // the identical double and automaticMaximum stays as it was. A changed maximum becomes a fixed
    // one, with exponent labels below 1: 0.5 has them, 1 does not.
    if (maximum_ != axis.maximum) {
        axis.automaticMaximum = false;
        axis.maximum = maximum_;
        axis.exponentLabels = maximum_ < 1.0;
    }
    // Uses the maximum just updated above, so the order matters. A maximum of 250 gives 0, while
    // 0.5 gives an explicit step of 0.1.
    if (autoCheckBox_->isChecked())
        axis.increment = axis.maximum >= 1.0 ? 0.0 : 0.2 * axis.maximum;
    else
        axis.increment = increment_;
    axis.grids = gridsCheckBox_->isChecked();
}
