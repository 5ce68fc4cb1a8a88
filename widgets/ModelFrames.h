#pragma once
// The Qt side of a model's two frames: its input frame on its own tab of the document window and
// its output frame in one of the document's output positions. Each model kind's ui folder makes
// its own frames; the document window knows them only through these bases.

#include <QFrame>
#include <QString>

#include "core/ModelViews.h"
#include "core/Zorvthermalmodel.h"
#include "widgets/NumberEntry.h"

class TModelInputFrame : public QFrame, public kavra::ModelInputView {
    Q_OBJECT
public:
    using QFrame::QFrame;
    // Every model of the document was calculated again (GUI thread only).
    virtual void ModelsRecalculated() {}
};

class TModelOutputFrame : public QFrame, public kavra::ModelOutputView {
    Q_OBJECT
public:
    using QFrame::QFrame;
};

// "Apatite fission-track model", ...
QString ModelKindText(kavra::ModelKind kind);
// "Goodness of fit: 0.523"
QString GOFText(const kavra::zorvThermalModel& model);
