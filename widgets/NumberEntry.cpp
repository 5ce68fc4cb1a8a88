#include "widgets/NumberEntry.h"

#include <QLineEdit>
#include <QVariant>
#include <cmath>

#include "core/NumberText.h"

namespace {

const char* const kInvalidProperty = "kavraInvalid";
// The model's value when the current edit of a field began, and the value it was last given.
const char* const kEditStartProperty = "kavraEditStart";
const char* const kEditLastProperty = "kavraEditLast";
const char* const kEditHookedProperty = "kavraEditHooked";

void EndEdit(QLineEdit* edit) {
    edit->setProperty(kEditStartProperty, QVariant());
    edit->setProperty(kEditLastProperty, QVariant());
}

// The edit ends at Enter or focus loss, and when the program sets the text (not a keystroke).
void HookEditEnd(QLineEdit* edit) {
    if (edit->property(kEditHookedProperty).toBool()) return;
    edit->setProperty(kEditHookedProperty, true);
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] { EndEdit(edit); });
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
        if (!edit->isModified()) EndEdit(edit);
    });
}

char DecimalPointOf(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    // Locales whose separator is not ASCII (Arabic) still type '.' on most keyboards.
    if (point.size() == 1 && point[0].unicode() < 128) return static_cast<char>(point[0].unicode());
    return '.';
}

}  // namespace

TypedNumberResult ParseUserNumber(const QString& text, NumberRule rule, const QLocale& locale) {
    TypedNumberResult result;
    const kavra::TypedNumber n = kavra::ParseTypedNumber(text.toStdString(), DecimalPointOf(locale));
    switch (n.status) {
        case kavra::TypedNumberStatus::Empty:
            result.empty = true;
            result.reason = QStringLiteral("a number is needed");
            return result;
        case kavra::TypedNumberStatus::NotANumber:
            result.reason = QStringLiteral("not a number");
            return result;
        case kavra::TypedNumberStatus::GroupSeparator:
            result.reason = QStringLiteral("digit-group separators are not allowed (the decimal separator is \"%1\")")
                                .arg(QChar::fromLatin1(DecimalPointOf(locale)));
            return result;
        case kavra::TypedNumberStatus::OutOfRange:
            result.reason = QStringLiteral("too large");
            return result;
        case kavra::TypedNumberStatus::Ok:
            break;
    }
    // "-0" on the way to a negative number is refused as the number will be.
    const bool negative = n.value < 0.0 || std::signbit(n.value);
    if (rule == NumberRule::NonNegative && negative) {
        result.reason = QStringLiteral("must not be negative");
        return result;
    }
    if (rule == NumberRule::Positive && (negative || n.value == 0.0)) {
        result.reason = QStringLiteral("must be positive");
        return result;
    }
    result.value = n.value;
    return result;
}

void MarkFieldInvalid(QWidget* field, const QString& reason) {
    if (reason.isEmpty()) {
        ClearFieldMark(field);
        return;
    }
    const QString tip = reason.left(1).toUpper() + reason.mid(1) + QStringLiteral(": the previous value is kept.");
    if (FieldMarkedInvalid(field) && field->toolTip() == tip) return;
    field->setProperty(kInvalidProperty, true);
    field->setStyleSheet(QStringLiteral("background-color: #ffd6d6;"));
    field->setToolTip(tip);
}

void ClearFieldMark(QWidget* field) {
    if (!FieldMarkedInvalid(field)) return;
    field->setProperty(kInvalidProperty, false);
    field->setStyleSheet(QString());
    field->setToolTip(QString());
}

bool FieldMarkedInvalid(const QWidget* field) {
    return field->property(kInvalidProperty).toBool();
}

std::optional<double> TypedFieldValue(QLineEdit* edit, std::optional<double> accepted, double current) {
    HookEditEnd(edit);
    QVariant start = edit->property(kEditStartProperty);
    const QVariant last = edit->property(kEditLastProperty);
    // A new edit, or the model changed by other means since the last keystroke: it starts here.
    if (!start.isValid() || !last.isValid() || last.toDouble() != current) start = current;
    std::optional<double> result = accepted;
    if (!accepted && current != start.toDouble()) result = start.toDouble();
    edit->setProperty(kEditStartProperty, start);
    edit->setProperty(kEditLastProperty, result ? *result : current);
    return result;
}

bool FieldHoldsRefusedEdit(const QLineEdit* edit) {
    return FieldMarkedInvalid(edit) && edit->property(kEditStartProperty).isValid();
}

std::optional<double> ReadFieldNumber(QLineEdit* edit, const QString& text, NumberRule rule, bool blankIsZero,
                                      std::optional<double> current) {
    const TypedNumberResult r = ParseUserNumber(text, rule);
    std::optional<double> accepted;
    if (r.empty && blankIsZero) {
        ClearFieldMark(edit);
        accepted = 0.0;
    } else if (!r.value) {
        MarkFieldInvalid(edit, r.reason);
    } else {
        ClearFieldMark(edit);
        accepted = r.value;
    }
    return current ? TypedFieldValue(edit, accepted, *current) : accepted;
}

QString FieldText(double value, char format, int precision) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, format, precision);
}

void ShowFieldValue(QLineEdit* edit, double value, bool blankForZero, int digits) {
    // The user is mending a refused text: it stays, marked, while the model keeps its value.
    if (FieldHoldsRefusedEdit(edit)) return;
    const TypedNumberResult shown = ParseUserNumber(edit->text());
    const bool same = (shown.empty && blankForZero && value == 0.0) || (shown.value && *shown.value == value);
    if (!same || FieldMarkedInvalid(edit)) {
        edit->setText(value == 0.0 && blankForZero ? QString() : FieldText(value, 'g', digits));
        EndEdit(edit);
    }
    ClearFieldMark(edit);
}
