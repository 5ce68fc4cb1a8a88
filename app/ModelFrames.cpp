/*
 * Builds the generic input and output frames of a thermal model and turns the model's state into
 * label text. Each frame holds a reference to its model, so the model has to outlive the frame,
 * and a refresh reads the model again. The constructors create the labels first and fill them
 * last, because the refresh methods write straight through the label pointers. Both frames take
 * the fit line from GOFText, so they word and round it alike.
 */
#include "app/ModelFrames.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

using kavra::ModelKind;
using kavra::zorvThermalModel;

TModelInputFrame* CreateModelInputFrame(zorvThermalModel& model, QWidget* parent) {
    // Kinds with frames of their own are chosen here.
    return new TGenericInputFrame(model, parent);
}

TModelOutputFrame* CreateModelOutputFrame(zorvThermalModel& model, QWidget* parent) {
    return new TGenericOutputFrame(model, parent);
}

QString ModelKindText(ModelKind kind) {
    switch (kind) {
        case ModelKind::AFT:
            return QStringLiteral("Apatite fission-track model");
        case ModelKind::He:
            return QStringLiteral("(U-Th)/He model");
        case ModelKind::Ro:
            return QStringLiteral("Vitrinite reflectance (EASY %Ro) model");
    }
    // Reached when `kind` holds a value outside the cases above; with no default label, a compiler
    // can still warn about an enumerator left out of the switch.
    return QStringLiteral("Thermal model");
}

QString GOFText(const zorvThermalModel& model) {
    // The number follows the default locale: 0.5234 reads 0.523 in English and 0,523 in German.
    return QStringLiteral("Goodness of fit: %1").arg(QLocale().toString(model.GetGOF(), 'f', 3));
}

TGenericInputFrame::TGenericInputFrame(zorvThermalModel& model, QWidget* parent)
    : TModelInputFrame(parent), model_(model) {
    setObjectName(QStringLiteral("GenericInputFrame"));
    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName(QStringLiteral("NameLabel"));
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    nameLabel_->setFont(bold);
    gofLabel_ = new QLabel(this);
    gofLabel_->setObjectName(QStringLiteral("GOFLabel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel_);
    layout->addWidget(gofLabel_);
    layout->addStretch();
    RefreshFromModel();
}

void TGenericInputFrame::RefreshFromModel() {
    nameLabel_->setText(QString::fromStdString(model_.GetName()) + QStringLiteral(": ") + ModelKindText(model_.Kind()) +
                        (model_.IsPassive() ? QStringLiteral(" (passive)") : QString()));
    gofLabel_->setText(GOFText(model_));
}

TGenericOutputFrame::TGenericOutputFrame(zorvThermalModel& model, QWidget* parent)
    : TModelOutputFrame(parent), model_(model) {
    setObjectName(QStringLiteral("GenericOutputFrame"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(120, 60);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    gofLabel_ = new QLabel(this);
    gofLabel_->setObjectName(QStringLiteral("GOFLabel"));
    gofLabel_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel_);
    layout->addWidget(gofLabel_);
    layout->addStretch();
    // The model's name is just the starting title. RefreshResults leaves the title alone, so a
    // later SetTitle lasts across refreshes.
    SetTitle(model_.GetName());
    RefreshResults();
}

void TGenericOutputFrame::SetTitle(std::string_view title) {
    // A string_view need not end in a null character, so the length is passed along with the data.
    titleLabel_->setText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void TGenericOutputFrame::RefreshResults() {
    gofLabel_->setText(GOFText(model_));
}
