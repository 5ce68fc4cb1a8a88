/*
 * Two dialogs take exact numbers for one point of a t-T path or one constraint box. The
 * constructors fill the fields through MakeEdit, which keeps the full value on the widget beside
 * its rounded text, and ReadField uses that pair when OK is pressed. Each accept() builds a
 * candidate and hands it to PathPointProblem or ConstraintProblem, where an empty text means it
 * may stand. Only then is the candidate stored in the dialog and the dialog closed; the path or
 * list of boxes is not changed here. Index 0 is the present day, with its time held at 0.
 */
#include "widgets/TExactEntryDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/ChartAxis.h"
#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

using kavra::TTPath;
using kavra::TTPathPoint;
using kavra::zorvConstraint;

namespace {

// Ten digits, against the six a field shows, so that a bound in a message is precise enough to
// type against: 12.3456789 stays whole instead of becoming 12.3457.
QString Num(double value) {
    return FieldText(value, 'g', 10);
}

// Limits every point and box shares: not before today, not below absolute zero, within the
// longest axes.
QString RangeProblem(double time, double temperature) {
    // The comparisons are strict, so 0 Ma, absolute zero and both axis limits pass themselves.
    // Time is tested first, so it alone is reported when both values are out of range.
    if (time < 0.0) return QStringLiteral("times cannot be negative (0 Ma is the present)");
    if (time > kTimeAxisLimit)
        return QStringLiteral("times can be at most %1 Ma, the longest time axis").arg(Num(kTimeAxisLimit));
    if (temperature < kAbsoluteZeroC)
        return QStringLiteral("temperatures cannot be below absolute zero (%1 °C)").arg(Num(kAbsoluteZeroC));
    if (temperature > kTemperatureAxisLimit)
        return QStringLiteral("temperatures can be at most %1 °C, the highest temperature axis")
            .arg(Num(kTemperatureAxisLimit));
    return {};
}

// Reads one field through the shared parser; marks it and says why when refused.
std::optional<double> ReadField(QWidget* dialog, QLineEdit* edit, const QString& what) {
    // A value shown rounded and not edited is the stored one, to the last digit.
    if (edit->text() == edit->property("shownText").toString()) {
        // A stored 12.3456789 is shown as 12.3457, and OK without an edit gives back 12.3456789.
        // The test compares text, so typing something else and then restoring 12.3457 counts as
        // not edited too.
        ClearFieldMark(edit);
        return edit->property("storedValue").toDouble();
    }
    // No sign rule here, because temperatures may be negative. Ranges are checked later on the
    // whole point or box.
    const TypedNumberResult r = ParseUserNumber(edit->text(), NumberRule::Any);
    if (r.value) {
        ClearFieldMark(edit);
        return r.value;
    }
    const QString reason = r.empty ? QStringLiteral("a number is needed") : r.reason;
    MarkFieldInvalid(edit, reason);
    Prompts().Message(dialog, QMessageBox::Warning, QStringLiteral("Kavra"),
                      QStringLiteral("'%1' was not accepted as the %2: %3.").arg(edit->text(), what, reason));
    edit->setFocus();
    edit->selectAll();
    return std::nullopt;
}

// The fields, the limits they must keep under them, then OK and Cancel.
void LayOut(QDialog* dialog, QLayout* form, const QString& limits) {
    auto* hint = new QLabel(limits, dialog);
    hint->setObjectName(QStringLiteral("LimitsLabel"));
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(MakeOkCancelButtons(dialog));
}

QLineEdit* MakeEdit(QDialog* dialog, const QString& name, double value, bool fixed) {
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(name);
    edit->setText(FieldText(value));
    // Taken from the widget after setText, so that ReadField later compares the field with exactly
    // what it held at the start.
    edit->setProperty("shownText", edit->text());
    edit->setProperty("storedValue", value);
    edit->setReadOnly(fixed);
    edit->setEnabled(!fixed);
    QObject::connect(edit, &QLineEdit::textEdited, dialog, [edit] { ClearFieldMark(edit); });
    return edit;
}

}  // namespace

// Judges `p` as a replacement for path[index], which still holds the old point. Only the direct
// neighbours are compared, which is enough as long as the rest of the path is already in order.
// With neighbours at 10 and 50 Ma, 10 and 50 are refused and 10.1 passes.
QString PathPointProblem(const TTPath& path, int index, const TTPathPoint& p) {
    if (index < 0 || index >= static_cast<int>(path.size())) return QStringLiteral("there is no such point");
    if (QString range = RangeProblem(p.time, p.temperature); !range.isEmpty()) return range;
    const auto i = static_cast<std::size_t>(index);
    // Must return before the neighbour tests: i - 1 would wrap around for the first point. Its
    // temperature is free within the common range.
    if (index == 0) {
        if (p.time != 0.0) return QStringLiteral("the first point is the present day and stays at 0 Ma");
        return {};
    }
    if (p.time <= path[i - 1].time)
        return QStringLiteral("the time must be older than that of the point before it (%1 Ma)")
            .arg(Num(path[i - 1].time));
    // The last point has no older neighbour, so only the time axis limit bounds it from above.
    if (i + 1 < path.size() && p.time >= path[i + 1].time)
        return QStringLiteral("the time must be younger than that of the point after it (%1 Ma)")
            .arg(Num(path[i + 1].time));
    return {};
}

// Judges `box` as a replacement for boxes[index]. The index is tested first because the list is
// read with it below.
QString ConstraintProblem(const std::vector<zorvConstraint>& boxes, int index, const zorvConstraint& box) {
    if (index < 0 || index >= static_cast<int>(boxes.size())) return QStringLiteral("there is no such constraint");
    // Equal sides are allowed, and the present-day box needs that, as both its times are 0.
    if (box.timeMin > box.timeMax) return QStringLiteral("the older time must not be younger than the younger time");
    if (box.tempMin > box.tempMax)
        return QStringLiteral("the upper temperature must not be below the lower temperature");
    // With the sides known to be in order, two opposite corners are enough: the low one covers the
    // lower bounds and the high one the upper bounds.
    if (QString range = RangeProblem(box.timeMin, box.tempMin); !range.isEmpty()) return range;
    if (QString range = RangeProblem(box.timeMax, box.tempMax); !range.isEmpty()) return range;
    const auto i = static_cast<std::size_t>(index);
    if (index == 0) {
        if (box.timeMin != 0.0 || box.timeMax != 0.0)
            return QStringLiteral("the first constraint is the present day and stays at 0 Ma");
        return {};
    }
    // Boxes keep their order in time, as dragging keeps it: each one after the box before it and
    // before the box after it, by its sides and its centre.
    const zorvConstraint& previous = boxes[i - 1];
    // Boxes may overlap. After a box from 10 to 30 Ma, with its middle at 20, a box from 15 to 26
    // passes with its middle at 20.5, but 15 to 25 is refused because the middles are equal.
    if (box.timeMin <= previous.timeMin || box.MidTime() <= previous.MidTime())
        return QStringLiteral(
                   "the box must come after the constraint before it (%1 to %2 Ma): its younger time above "
                   "%1 Ma and its middle older than %3 Ma")
            .arg(Num(previous.timeMin), Num(previous.timeMax), Num(previous.MidTime()));
    if (i + 1 < boxes.size()) {
        const zorvConstraint& next = boxes[i + 1];
        // The mirror of the test above, with the older sides compared. Before a box from 40 to 60
        // Ma, 30 to 55 passes although it overlaps, and 30 to 60 is refused.
        if (box.timeMax >= next.timeMax || box.MidTime() >= next.MidTime())
            return QStringLiteral(
                       "the box must come before the constraint after it (%1 to %2 Ma): its older time "
                       "below %2 Ma and its middle younger than %3 Ma")
                .arg(Num(next.timeMin), Num(next.timeMax), Num(next.MidTime()));
    }
    return {};
}

TPathPointDialog::TPathPointDialog(const TTPath& path, int index, QWidget* parent)
    : QDialog(parent), path_(path), index_(index) {
    setObjectName(QStringLiteral("PathPointDialog"));
    setWindowTitle(QStringLiteral("Edit Point"));
    // An index outside the path still opens the dialog, with 0 Ma and 20 °C, but accept() cannot
    // succeed because PathPointProblem refuses that index.
    point_ = index >= 0 && index < static_cast<int>(path.size()) ? path[static_cast<std::size_t>(index)]
                                                                 : TTPathPoint{0.0, 20.0};
    timeEdit_ = MakeEdit(this, QStringLiteral("TimeEdit"), point_.time, index == 0);
    tempEdit_ = MakeEdit(this, QStringLiteral("TemperatureEdit"), point_.temperature, false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Time (Ma):"), timeEdit_);
    form->addRow(QStringLiteral("Temperature (°C):"), tempEdit_);
    QString limits;
    if (index == 0) {
        limits = QStringLiteral("The present-day point stays at 0 Ma.");
    } else if (index > 0 && index < static_cast<int>(path.size())) {
        const auto i = static_cast<std::size_t>(index);
        // The last point gets a hint with one bound only; the longest time axis still caps it when
        // OK is pressed.
        limits = i + 1 < path.size()
                     ? QStringLiteral("Time between %1 and %2 Ma (the neighbouring points).")
                           .arg(Num(path[i - 1].time), Num(path[i + 1].time))
                     : QStringLiteral("Time older than %1 Ma (the point before it).").arg(Num(path[i - 1].time));
    }
    LayOut(this, form, limits);
}

// Overrides QDialog's slot, so the dialog is accepted only through the base call at the end. Each
// earlier return leaves it open with the typed text in place.
void TPathPointDialog::accept() {
    // The present-day time is not read from its disabled field but set to exactly 0, which
    // PathPointProblem demands.
    const auto time = index_ == 0 ? std::optional<double>(0.0) : ReadField(this, timeEdit_, QStringLiteral("time"));
    // ReadField has already marked the field and told the user why.
    if (!time) return;
    const auto temp = ReadField(this, tempEdit_, QStringLiteral("temperature"));
    if (!temp) return;
    const TTPathPoint p{*time, *temp};
    if (const QString problem = PathPointProblem(path_, index_, p); !problem.isEmpty()) {
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                          QStringLiteral("The point cannot be placed at %1 Ma, %2 °C: %3.")
                              .arg(Num(p.time), Num(p.temperature), problem));
        return;
    }
    // Stored before the base call, which emits accepted(), so a slot on that signal finds the new
    // point.
    point_ = p;
    QDialog::accept();
}

TConstraintDialog::TConstraintDialog(const std::vector<zorvConstraint>& boxes, int index, QWidget* parent)
    : QDialog(parent), boxes_(boxes), index_(index) {
    setObjectName(QStringLiteral("ConstraintDialog"));
    setWindowTitle(QStringLiteral("Edit Constraint"));
    // For an index outside the list box_ keeps its initial state, and ConstraintProblem refuses
    // the index on OK.
    if (index >= 0 && index < static_cast<int>(boxes.size())) box_ = boxes[static_cast<std::size_t>(index)];
    const bool present = index == 0;
    // The order older time, younger time, lower temperature, upper temperature is shared with
    // kWhat and v in accept(). Moving one field means changing all three, and the times must stay
    // the first two.
    edits_[0] = MakeEdit(this, QStringLiteral("OlderTimeEdit"), box_.timeMax, present);
    edits_[1] = MakeEdit(this, QStringLiteral("YoungerTimeEdit"), box_.timeMin, present);
    edits_[2] = MakeEdit(this, QStringLiteral("LowerTempEdit"), box_.tempMin, false);
    edits_[3] = MakeEdit(this, QStringLiteral("UpperTempEdit"), box_.tempMax, false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Older time (Ma):"), edits_[0]);
    form->addRow(QStringLiteral("Younger time (Ma):"), edits_[1]);
    form->addRow(QStringLiteral("Lower temperature (°C):"), edits_[2]);
    form->addRow(QStringLiteral("Upper temperature (°C):"), edits_[3]);
    QString limits;
    if (present) {
        limits = QStringLiteral("The present-day constraint stays at 0 Ma.");
    } else if (index > 0 && index < static_cast<int>(boxes.size())) {
        const auto i = static_cast<std::size_t>(index);
        // The hint gives the neighbours' extents only. The exact rule, by sides and middles,
        // appears in ConstraintProblem's message when a box is refused.
        limits = QStringLiteral("After the constraint at %1 to %2 Ma")
                     .arg(Num(boxes[i - 1].timeMin), Num(boxes[i - 1].timeMax));
        if (i + 1 < boxes.size())
            limits += QStringLiteral(" and before the one at %1 to %2 Ma")
                          .arg(Num(boxes[i + 1].timeMin), Num(boxes[i + 1].timeMax));
        limits += QLatin1Char('.');
    }
    LayOut(this, form, limits);
}

void TConstraintDialog::accept() {
    static const char* const kWhat[] = {"older time", "younger time", "lower temperature", "upper temperature"};
    double v[4];
    // Stops at the first refused field, so the user gets one message at a time, from the top of
    // the form down.
    for (int k = 0; k < 4; ++k) {
        // The first two entries are the times, which stay 0 for the present-day box.
        if (index_ == 0 && k < 2) {
            v[k] = 0.0;
            continue;
        }
        const auto value = ReadField(this, edits_[k], QString::fromLatin1(kWhat[k]));
        if (!value) return;
        v[k] = *value;
    }
    // Starts from a copy so that whatever has no field in the dialog is carried over.
    zorvConstraint box = box_;
    // The older time is the larger number of Ma: 60 and 40 become timeMax 60 and timeMin 40.
    box.timeMax = v[0];
    box.timeMin = v[1];
    box.tempMin = v[2];
    box.tempMax = v[3];
    if (const QString problem = ConstraintProblem(boxes_, index_, box); !problem.isEmpty()) {
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                          QStringLiteral("The constraint cannot take these bounds: %1.").arg(problem));
        return;
    }
    // The copy brought along the old hitCorner; the accepted box starts again from 0.
    box.hitCorner = 0;
    box_ = box;
    QDialog::accept();
}
