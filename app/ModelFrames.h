#pragma once
// The Qt side of a model's two frames: its input frame on its own tab of the document window and
// its output frame in one of the document's output positions. A model kind without frames of its
// own gets the generic ones, which show its name, goodness of fit and current results read-only.

#include <QFrame>
#include <optional>

#include "core/ModelViews.h"
#include "core/Zorvthermalmodel.h"

class QLabel;
class QLineEdit;
class QTableWidget;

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

// A number typed into `edit`, read in the user's locale. An empty field is 0. Text that is not a
// number, or a number below `minimum`, marks the field and gives nothing: the model keeps its value.
std::optional<double> ReadFieldNumber(QLineEdit* edit, const QString& text, double minimum);
// Shows `value` from the program (general format, 6 significant digits; empty for 0) and clears
// the mark. A field whose text already reads as `value` keeps the user's spelling of it.
void ShowFieldValue(QLineEdit* edit, double value);
// Whether ReadFieldNumber marked the field.
bool FieldMarkedInvalid(const QLineEdit* edit);

// "Apatite fission-track model", ...
QString ModelKindText(kavra::ModelKind kind);
// "Goodness of fit: 0.523"
QString GOFText(const kavra::zorvThermalModel& model);

// The current predictions of an AFT or He model, read-only, until those kinds have frames of their
// own: AFT one row per modelled population, He one row per quantity. Empty for other kinds.
class TModelResultsTable : public QWidget {
    Q_OBJECT
public:
    TModelResultsTable(const kavra::zorvThermalModel& model, QWidget* parent);
    void Refresh();
    QTableWidget* Table() const { return table_; }

private:
    void ShowAFT();
    void ShowHe();

    const kavra::zorvThermalModel& model_;
    QTableWidget* table_ = nullptr;
};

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
    TModelResultsTable* results_ = nullptr;
};

class TGenericOutputFrame : public TModelOutputFrame {
    Q_OBJECT
public:
    TGenericOutputFrame(kavra::zorvThermalModel& model, QWidget* parent);
    void SetTitle(std::string_view title) override;
    void RefreshResults() override;
    // The result rows show the measured values too.
    void RefreshMeasured() override { RefreshResults(); }

private:
    kavra::zorvThermalModel& model_;
    QLabel* titleLabel_ = nullptr;
    QLabel* gofLabel_ = nullptr;
    TModelResultsTable* results_ = nullptr;
};
