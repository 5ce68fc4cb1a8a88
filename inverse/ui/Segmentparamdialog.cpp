/*
 * Edits the parameters of one path segment: its type, how many times it is halved, the randomizer
 * and an optional maximum rate. SetParams fills the widgets and keeps both the stored parameters
 * and the rate text it showed; ReadRate compares against these to tell an edited rate from an
 * untouched one. accept() and GetParams() both go through ReadRate, so OK closes the dialog under
 * the same rate check that decides whether GetParams returns a value.
 */
#include "inverse/ui/Segmentparamdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

using kavra::SegmentParams;

TSegmentParamDialog::TSegmentParamDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SegmentParamDialog"));
    setWindowTitle(QStringLiteral("Parameters for this segment"));

    segType_ = new QComboBox(this);
    segType_->setObjectName(QStringLiteral("SegTypeComboBox"));
    segType_->addItems({QStringLiteral("Monotonic"), QStringLiteral("Monotonic consistent")});
    segDivs_ = new QComboBox(this);
    segDivs_->setObjectName(QStringLiteral("SegDivsComboBox"));
    // The entries run from 0 to kMaxHalvings inclusive, so the list index is itself the number of
    // halvings.
    for (int i = 0; i <= SegmentParams::kMaxHalvings; ++i) segDivs_->addItem(QString::number(i));
    randomizer_ = new QComboBox(this);
    randomizer_->setObjectName(QStringLiteral("RandomizerComboBox"));
    randomizer_->addItems({QStringLiteral("Episodic"), QStringLiteral("Intermediate"), QStringLiteral("Gradual")});
    maxRate_ = new QCheckBox(QStringLiteral("Impose maximum dT/dt:"), this);
    maxRate_->setObjectName(QStringLiteral("MaxRateCheckBox"));
    rateText_ = new QLineEdit(this);
    rateText_->setObjectName(QStringLiteral("MaxRateText"));
    connect(rateText_, &QLineEdit::textEdited, this, [this] { ClearFieldMark(rateText_); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Path between constraints:"), segType_);
    auto* halve = new QHBoxLayout;
    halve->addWidget(segDivs_);
    halve->addWidget(new QLabel(QStringLiteral("times"), this));
    halve->addStretch(1);
    form->addRow(QStringLiteral("Halve:"), halve);
    form->addRow(QStringLiteral("Randomizer style:"), randomizer_);
    auto* rate = new QHBoxLayout;
    rate->addWidget(rateText_);
    rate->addWidget(new QLabel(QStringLiteral("°C/My"), this));
    form->addRow(maxRate_, rate);

    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TSegmentParamDialog::SetParams(const SegmentParams& p) {
    shown_ = p;
    // A stored value outside the list shows as the nearest entry, and GetParams then returns that
    // entry: a segmentType of 5 becomes 1.
    segType_->setCurrentIndex(std::clamp(p.segmentType, 0, 1));
    segDivs_->setCurrentIndex(std::clamp(p.halvings, 0, SegmentParams::kMaxHalvings));
    randomizer_->setCurrentIndex(std::clamp(p.randomizer, 0, 2));
    maxRate_->setChecked(p.imposeMaxRate != 0);
    rateText_->setText(FieldText(p.maxRate));
    // Read back from the field, so that ReadRate later compares the text with exactly what the
    // field held.
    shownRateText_ = rateText_->text();
    ClearFieldMark(rateText_);
}

std::optional<double> TSegmentParamDialog::ReadRate(QString* reason) {
    // The shown text is rounded to 6 digits: a rate nobody edited stays as it was stored.
    if (rateText_->text() == shownRateText_ && (shown_.maxRate > 0.0 || !maxRate_->isChecked())) {
        // A stored rate that is not above 0 gets here only with the box unticked; once ticked, it
        // goes on to the parser, which wants a positive number.
        ClearFieldMark(rateText_);
        return shown_.maxRate;
    }
    // An edited rate is checked even while the box is unticked.
    const TypedNumberResult r = ParseUserNumber(rateText_->text(), NumberRule::Positive);
    MarkFieldInvalid(rateText_, r.reason);
    if (reason) *reason = r.reason;
    return r.value;
}

std::optional<SegmentParams> TSegmentParamDialog::GetParams() {
    const std::optional<double> rate = ReadRate(nullptr);
    if (!rate) return std::nullopt;
    // Starts from the stored parameters, so that a field without a widget here keeps its value.
    SegmentParams p = shown_;
    p.segmentType = segType_->currentIndex();
    p.halvings = segDivs_->currentIndex();
    p.randomizer = randomizer_->currentIndex();
    p.imposeMaxRate = maxRate_->isChecked() ? 1 : 0;
    p.maxRate = *rate;
    p.direction = 0;
    return p;
}

void TSegmentParamDialog::accept() {
    // A rate that is refused keeps the dialog open; the segment keeps its parameters.
    QString reason;
    if (!ReadRate(&reason)) {
        Prompts().Message(
            this, QMessageBox::Warning, QStringLiteral("Kavra"),
            QStringLiteral("'%1' was not accepted as the maximum dT/dt: %2.").arg(rateText_->text(), reason));
        rateText_->setFocus();
        rateText_->selectAll();
        return;
    }
    QDialog::accept();
}
