#pragma once
// What a model needs of the windows that show it. The desktop frames implement these; without
// windows (console, tests, Monte Carlo workers) a model simply has none.

#include <string_view>

namespace kavra {

class zorvThermalModel;

// The model's input frame on its tab of the document window.
class ModelInputView {
public:
    virtual ~ModelInputView() = default;
    // Show the model's current parameters and data again.
    virtual void RefreshFromModel() = 0;
};

// The model's output frame in one of the document's output positions.
class ModelOutputView {
public:
    virtual ~ModelOutputView() = default;
    virtual void SetTitle(std::string_view title) = 0;
    // New predictions after a calculation.
    virtual void RefreshResults() = 0;
    // Measured data changed; the predictions did not.
    virtual void RefreshMeasured() = 0;
};

// Creates a model's frames where the window wants them (a tab, an output position).
class ModelViewFactory {
public:
    virtual ~ModelViewFactory() = default;
    virtual ModelInputView* CreateInputView(zorvThermalModel& model) = 0;
    virtual ModelOutputView* CreateOutputView(zorvThermalModel& model) = 0;
};

// What a model asks of the document that holds it.
class ModelDocument {
public:
    virtual ~ModelDocument() = default;
    // The model's default name was applied: make its caption unique among the document's models.
    virtual void MakeModelNameUnique(zorvThermalModel& model) = 0;
    // Settings of the model changed: recalculate every model on the document's path.
    virtual void RecalculateModels() = 0;
    virtual void SetModified() = 0;
};

}  // namespace kavra
