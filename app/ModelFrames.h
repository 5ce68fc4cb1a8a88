#pragma once
// The Qt side of a model's two frames: its input frame on its own tab of the document window and
// its output frame in one of the document's output positions. A model kind without frames of its
// own gets the generic ones, which show its name and goodness of fit read-only.

#include <QFrame>

#include "core/ModelViews.h"
#include "core/Zorvthermalmodel.h"

class QLabel;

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

// The frames of `model`'s kind, created on `parent`.
TModelInputFrame* CreateModelInputFrame(kavra::zorvThermalModel& model, QWidget* parent);
TModelOutputFrame* CreateModelOutputFrame(kavra::zorvThermalModel& model, QWidget* parent);

// "Apatite fission-track model", ...
QString ModelKindText(kavra::ModelKind kind);
// "Goodness of fit: 0.523"
QString GOFText(const kavra::zorvThermalModel& model);

class TGenericInputFrame : public TModelInputFrame {
    Q_OBJECT
public:
    TGenericInputFrame(kavra::zorvThermalModel& model, QWidget* parent);
    void RefreshFromModel() override;
    void ModelsRecalculated() override { RefreshFromModel(); }

private:
    kavra::zorvThermalModel& model_;
    QLabel* nameLabel_ = nullptr;
    QLabel* gofLabel_ = nullptr;
};

class TGenericOutputFrame : public TModelOutputFrame {
    Q_OBJECT
public:
    TGenericOutputFrame(kavra::zorvThermalModel& model, QWidget* parent);
    void SetTitle(std::string_view title) override;
    void RefreshResults() override;
    void RefreshMeasured() override {}

private:
    kavra::zorvThermalModel& model_;
    QLabel* titleLabel_ = nullptr;
    QLabel* gofLabel_ = nullptr;
};
