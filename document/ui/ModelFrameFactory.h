#pragma once
// Makes the frames of a model's kind. A kind without frames of its own gets the generic ones,
// which show its name, goodness of fit and current results read-only.

#include "widgets/ModelFrames.h"

class QLabel;
class QTableWidget;

// The frames of `model`'s kind, created on `parent`.
TModelInputFrame* CreateModelInputFrame(kavra::zorvThermalModel& model, QWidget* parent);
TModelOutputFrame* CreateModelOutputFrame(kavra::zorvThermalModel& model, QWidget* parent);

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
