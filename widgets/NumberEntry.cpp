/*
 * Turns typed text into a number or a reason for refusing it, and keeps the refused state on the
 * widget itself, as a dynamic property beside its tint and tooltip. ReadFieldNumber parses and
 * then sets or clears that mark. ShowFieldValue goes the other way, but parses the field's present
 * text first to see whether it needs rewriting at all.
 */
#include "widgets/NumberEntry.h"

#include <QLineEdit>
#include <QVariant>
#include <cmath>

#include "core/NumberText.h"

namespace {

const char* const kInvalidProperty = "kavraInvalid";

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
    // The reason "not a number" becomes "Not a number: the previous value is kept."
    const QString tip = reason.left(1).toUpper() + reason.mid(1) + QStringLiteral(": the previous value is kept.");
    // A field already marked with the same tip is left alone, so repeated refusals while typing do
    // not apply the style sheet again.
    if (FieldMarkedInvalid(field) && field->toolTip() == tip) return;
    field->setProperty(kInvalidProperty, true);
    field->setStyleSheet(QStringLiteral("background-color: #ffd6d6;"));
    field->setToolTip(tip);
}

void ClearFieldMark(QWidget* field) {
    // An unmarked field keeps whatever tooltip and style sheet it has. On a marked one both are
    // emptied, not put back to an earlier text.
    if (!FieldMarkedInvalid(field)) return;
    field->setProperty(kInvalidProperty, false);
    field->setStyleSheet(QString());
    field->setToolTip(QString());
}

bool FieldMarkedInvalid(const QWidget* field) {
    // A property that was never set reads as an invalid QVariant, which toBool turns into false.
    return field->property(kInvalidProperty).toBool();
}

std::optional<double> ReadFieldNumber(QLineEdit* edit, const QString& text, NumberRule rule, bool blankIsZero) {
    const TypedNumberResult r = ParseUserNumber(text, rule);
    // The parser returns on blank text before it looks at the rule, so a blank gives 0 here
    // whatever the rule is.
    if (r.empty && blankIsZero) {
        ClearFieldMark(edit);
        return 0.0;
    }
    if (!r.value) {
        MarkFieldInvalid(edit, r.reason);
        return std::nullopt;
    }
    ClearFieldMark(edit);
    return r.value;
}

QString FieldText(double value, char format, int precision) {
    QLocale locale;
    // The parser refuses group separators, so 12345 must not be written as "12,345" or the field
    // could not be read back.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, format, precision);
}

void ShowFieldValue(QLineEdit* edit, double value, bool blankForZero, int digits) {
    const TypedNumberResult shown = ParseUserNumber(edit->text());
    // With a value of 1.5, a typed "1.50" counts as the same and stays. A value of 1.2345678 shown
    // with six digits reads back as 1.23457, which differs, so that text is set again.
    const bool same = (shown.empty && blankForZero && value == 0.0) || (shown.value && *shown.value == value);
    if (!same || FieldMarkedInvalid(edit))
        edit->setText(value == 0.0 && blankForZero ? QString() : FieldText(value, 'g', digits));
    ClearFieldMark(edit);
}
