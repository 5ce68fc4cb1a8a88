#pragma once
// Typing a path point or a constraint box exactly, instead of placing it with the mouse. The
// limits are those of dragging: a point stays strictly between its neighbours in time, the
// present-day point and box stay at 0 Ma, boxes keep their order in time, and nothing goes below
// absolute zero or beyond the longest axes. A refused value is explained and the dialog stays.

#include <QDialog>
#include <optional>
#include <vector>

#include "core/TTPath.h"
#include "inverse/Zorvconstraint.h"

class QLineEdit;

// Why point `index` of `path` cannot be at `p`; empty when it can.
QString PathPointProblem(const kavra::TTPath& path, int index, const kavra::TTPathPoint& p);
// Why box `index` of `boxes` cannot have the bounds of `box`; empty when it can.
QString ConstraintProblem(const std::vector<kavra::zorvConstraint>& boxes, int index, const kavra::zorvConstraint& box);

class TPathPointDialog : public QDialog {
    Q_OBJECT
public:
    TPathPointDialog(const kavra::TTPath& path, int index, QWidget* parent = nullptr);
    QLineEdit* TimeEdit() const { return timeEdit_; }
    QLineEdit* TemperatureEdit() const { return tempEdit_; }
    // The point typed, once accepted.
    kavra::TTPathPoint Point() const { return point_; }
    void accept() override;

private:
    kavra::TTPath path_;
    int index_;
    kavra::TTPathPoint point_;
    QLineEdit* timeEdit_ = nullptr;
    QLineEdit* tempEdit_ = nullptr;
};

class TConstraintDialog : public QDialog {
    Q_OBJECT
public:
    TConstraintDialog(const std::vector<kavra::zorvConstraint>& boxes, int index, QWidget* parent = nullptr);
    QLineEdit* OlderTimeEdit() const { return edits_[0]; }
    QLineEdit* YoungerTimeEdit() const { return edits_[1]; }
    QLineEdit* LowerTempEdit() const { return edits_[2]; }
    QLineEdit* UpperTempEdit() const { return edits_[3]; }
    // The box typed (its segment parameters kept), once accepted.
    kavra::zorvConstraint Box() const { return box_; }
    void accept() override;

private:
    std::vector<kavra::zorvConstraint> boxes_;
    int index_;
    kavra::zorvConstraint box_;
    QLineEdit* edits_[4] = {};
};
