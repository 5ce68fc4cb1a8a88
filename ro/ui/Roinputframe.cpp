/*
 * Lets the user edit the measured %Ro, its error and the passive flag of one model. The
 * constructor builds the widgets, fills them from the model and only then connects the handlers.
 * Each handler writes its value into the model and then calls ModelEdited, which has the models
 * recalculated and marks the document modified. RefreshFromModel carries values the other way.
 */
#include "ro/ui/Roinputframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ro/Zorvrothermalmodel.h"
#include "widgets/UserPrompts.h"

using kavra::zorvRoParams;
using kavra::zorvRoThermalModel;

TRoInputFrame::TRoInputFrame(zorvRoThermalModel& model, QWidget* owner) : TModelInputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("RoInputFrame"));

    // Widgets created with this frame as parent are deleted by Qt along with it, so the raw member
    // pointers need no cleanup.
    comboBox1_ = new QComboBox(this);
    comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
    comboBox1_->addItem(QString::fromUtf8(zorvRoParams::CalibrationName(0)));

    measuredRoEdit_ = new QLineEdit(this);
    measuredRoEdit_->setObjectName(QStringLiteral("MeasuredRoEdit"));
    measuredRoErrorEdit_ = new QLineEdit(this);
    measuredRoErrorEdit_->setObjectName(QStringLiteral("MeasuredRoErrorEdit"));
    for (QLineEdit* edit : {measuredRoEdit_, measuredRoErrorEdit_}) edit->setMaximumWidth(90);

    passiveModeCheckBox_ = new QCheckBox(QStringLiteral("Passive mode?"), this);
    passiveModeCheckBox_->setObjectName(QStringLiteral("PassiveModeCheckBox"));

    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setReadOnly(true);
    memo1_->setPlainText(
        QStringLiteral("In passive mode, %Ro is only calculated for the part of the \n"
                       "time-temperature path that is constrained by the other \n"
                       "thermochronometers concurrently being calculated."));
    memo1_->setMaximumSize(420, 70);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Calibration:"), this), 0, 0);
    grid->addWidget(comboBox1_, 0, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Measured value:"), this), 1, 0);
    grid->addWidget(measuredRoEdit_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("±"), this), 1, 2);
    grid->addWidget(measuredRoErrorEdit_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("(1σ)"), this), 1, 4);
    // The empty sixth column takes the spare width and keeps the fields together on the left.
    grid->setColumnStretch(5, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(passiveModeCheckBox_);
    layout->addWidget(memo1_);
    layout->addStretch();

    RefreshFromModel();

    // textEdited and clicked fire on user input, not on setText or setChecked, so filling the
    // fields from the model does not come back as an edit.
    connect(measuredRoEdit_, &QLineEdit::textEdited, this, &TRoInputFrame::MeasuredRoEditChange);
    connect(measuredRoErrorEdit_, &QLineEdit::textEdited, this, &TRoInputFrame::MeasuredRoErrorEditChange);
    connect(passiveModeCheckBox_, &QCheckBox::clicked, this, &TRoInputFrame::PassiveModeCheckBoxClick);
}

void TRoInputFrame::RefreshFromModel() {
    // The blockers also silence signals such as textChanged and toggled for other listeners while
    // the fields are filled; they release when the function returns.
    const QSignalBlocker blockCombo(comboBox1_);
    const QSignalBlocker blockRo(measuredRoEdit_);
    const QSignalBlocker blockError(measuredRoErrorEdit_);
    const QSignalBlocker blockPassive(passiveModeCheckBox_);
    comboBox1_->setCurrentIndex(0);
    ShowFieldValue(measuredRoEdit_, model_.Data().ro);
    ShowFieldValue(measuredRoErrorEdit_, model_.Data().error);
    passiveModeCheckBox_->setChecked(model_.IsPassive());
}

void TRoInputFrame::MeasuredRoEditChange(const QString& text) {
    // A reflectance is never negative; an empty field means no measured value.
    const auto value = ReadFieldNumber(measuredRoEdit_, text, NumberRule::NonNegative);
    // Text that gives no number leaves the model's last value in place and starts no
    // recalculation. A value of 0 is stored, and HasMeasuredValue() then reports false.
    if (!value) return;
    RunGuarded(this, [&] {
        // The value must be stored before ModelEdited, because the recalculation reads it from the
        // model.
        model_.SetMeasuredRo(*value);
        ModelEdited();
    });
}

void TRoInputFrame::MeasuredRoErrorEditChange(const QString& text) {
    const auto value = ReadFieldNumber(measuredRoErrorEdit_, text, NumberRule::NonNegative);
    // As for the reflectance, input without a usable number changes nothing. Zero passes this
    // rule, so the model can hold an error of 0.
    if (!value) return;
    RunGuarded(this, [&] {
        model_.SetMeasuredRoError(*value);
        ModelEdited();
    });
}

void TRoInputFrame::PassiveModeCheckBoxClick(bool checked) {
    RunGuarded(this, [&] {
        // The flag goes in first so that the recalculation already uses the new mode.
        model_.SetPassive(checked);
        ModelEdited();
    });
}

void TRoInputFrame::ModelEdited() {
    // The fit (and, for the passive flag, the part of the path) changed: all models again.
    model_.ChildClosed(this);
    // A model may have no document, in which case there is nothing to mark.
    if (model_.Document()) model_.Document()->SetModified();
}
