/*
 * Shows one model's predicted %Ro, measured value and fit as a row of labels. Nothing is cached:
 * RefreshResults and RefreshMeasured read the model each time they are called. The two are
 * separate, so a changed measurement can be shown before the fit has been recalculated.
 */
#include "ro/ui/Rooutputframe1.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <algorithm>

#include "ro/Zorvrothermalmodel.h"

using kavra::zorvRoCalculator;
using kavra::zorvRoThermalModel;

namespace {

// Uses the default locale's decimal sign: 0.456 reads 0.46, or 0,46 where a comma is customary.
QString Fixed2(double v) {
    return QLocale().toString(v, 'f', 2);
}

// The dash stands until a refresh supplies a value, and the minimum width limits shifting of the
// row as numbers change.
QLabel* ValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumWidth(40);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

}  // namespace

TRoOutputFrame1::TRoOutputFrame1(zorvRoThermalModel& model, QWidget* owner) : TModelOutputFrame(owner), model_(model) {
    setObjectName(QStringLiteral("RoOutputFrame1"));
    setFrameShape(QFrame::StyledPanel);

    titleLabel_ = new QLabel(QString::fromLatin1(kDefaultTitle), this);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    modelRoLabel_ = ValueLabel(this, "ModelRoLabel");
    measuredRoLabel_ = ValueLabel(this, "MeasuredRoLabel");
    measuredRoLabel_->setMinimumWidth(80);
    gofLabel_ = ValueLabel(this, "GOFLabel");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 1, 4, 1);
    grid->setVerticalSpacing(0);
    grid->addWidget(titleLabel_, 0, 0, 1, 8);
    grid->addWidget(new QLabel(QStringLiteral("% Ro:"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Model"), this), 1, 1, Qt::AlignRight);
    grid->addWidget(modelRoLabel_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Measured"), this), 1, 3, Qt::AlignRight);
    grid->addWidget(measuredRoLabel_, 1, 4);
    auto* gofCaption = new QLabel(QStringLiteral("GOF"), this);
    gofCaption->setToolTip(QStringLiteral("Goodness of fit of the model %Ro to the measured %Ro (1 is a perfect fit)"));
    grid->addWidget(gofCaption, 1, 5, Qt::AlignRight);
    grid->addWidget(gofLabel_, 1, 6);
    grid->setColumnStretch(7, 1);

    // One row of results; a larger font than the row was drawn for still fits.
    setFixedHeight(std::max(kFrameHeight, grid->sizeHint().height()));

    // Both refreshes write into the labels, so they can run only once all of them exist.
    RefreshResults();
    RefreshMeasured();
}

void TRoOutputFrame1::SetTitle(std::string_view title) {
    // A string_view need not end in a null character, so its length is passed explicitly.
    titleLabel_->setText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void TRoOutputFrame1::RefreshResults() {
    const zorvRoCalculator& calc = model_.Calculator();
    switch (calc.State()) {
        case zorvRoCalculator::kLowerBound:
            // A lower bound of 0.62 is shown as >0.62.
            modelRoLabel_->setText(QStringLiteral(">") + Fixed2(calc.Ro()));
            break;
        case zorvRoCalculator::kComplete:
            modelRoLabel_->setText(Fixed2(calc.Ro()));
            break;
        // Covers kNotComputed. The calculator may still hold an earlier number, so both labels get
        // a dash and the function returns before reading it.
        default:
            modelRoLabel_->setText(QStringLiteral("-"));
            gofLabel_->setText(QStringLiteral("-"));
            return;
    }
    // Without a measured value the stored fit has no meaning for the user, so a dash replaces it.
    gofLabel_->setText(model_.Data().HasMeasuredValue() ? Fixed2(model_.GetGOF()) : QStringLiteral("-"));
}

void TRoOutputFrame1::RefreshMeasured() {
    const auto& data = model_.Data();
    // For example 0.9 with error 0.05 reads 0.90 ± 0.05. The GOF label is left alone here and
    // follows with the next RefreshResults.
    measuredRoLabel_->setText(data.HasMeasuredValue() ? Fixed2(data.ro) + QStringLiteral(" ± ") + Fixed2(data.error)
                                                      : QStringLiteral("-"));
}
