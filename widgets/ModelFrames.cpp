/*
 * Builds the display texts for a model's kind and its goodness of fit.
 */
#include "widgets/ModelFrames.h"

#include <QLocale>

using kavra::ModelKind;

QString ModelKindText(ModelKind kind) {
    switch (kind) {
        case ModelKind::AFT:
            return QStringLiteral("Apatite fission-track model");
        case ModelKind::He:
            return QStringLiteral("(U-Th)/He model");
        case ModelKind::Ro:
            return QStringLiteral("Vitrinite reflectance (EASY %Ro) model");
    }
    // Reached when the kind matches none of the cases above.
    return QStringLiteral("Thermal model");
}

// Three decimals with the default locale's separator: 0.5234 reads 0.523, or 0,523 in German.
QString GOFText(const kavra::zorvThermalModel& model) {
    return QStringLiteral("Goodness of fit: %1").arg(QLocale().toString(model.GetGOF(), 'f', 3));
}
