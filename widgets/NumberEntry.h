#pragma once
// Numbers typed into edit fields, read the one way every field of the program reads them: the
// user's decimal separator, no digit-group separators, finite values only. A field whose text is
// refused is marked (tinted, with the reason in its tooltip) and the model keeps its old value.

#include <QLocale>
#include <QString>
#include <optional>

class QWidget;
class QLineEdit;

// What a field accepts beyond being a finite number.
enum class NumberRule {
    Any,
    NonNegative,  // 0 and up
    Positive,     // above 0
};

struct TypedNumberResult {
    std::optional<double> value;  // empty when refused (or when the text is blank)
    bool empty = false;           // the text was blank
    QString reason;               // why it was refused: "not a number", ...
};

// Reads `text` under `locale` (the default QLocale when none is given).
TypedNumberResult ParseUserNumber(const QString& text, NumberRule rule = NumberRule::Any,
                                  const QLocale& locale = QLocale());

// The tint and tooltip of a refused field; an empty reason clears them.
void MarkFieldInvalid(QWidget* field, const QString& reason);
void ClearFieldMark(QWidget* field);
bool FieldMarkedInvalid(const QWidget* field);

// A number typed into `edit`. A blank field is 0 when `blankIsZero`, otherwise refused ("a number
// is needed"). Refused text marks the field and gives nothing: the model keeps its value.
std::optional<double> ReadFieldNumber(QLineEdit* edit, const QString& text, NumberRule rule, bool blankIsZero = true);

// Shows `value` from the program (general format, `digits` significant digits; empty for 0 when
// `blankForZero`) and clears the mark. A field whose text already reads as `value` keeps the
// user's spelling of it. Showing never stores anything.
void ShowFieldValue(QLineEdit* edit, double value, bool blankForZero = true, int digits = 6);

// `value` as a field shows it (locale decimal separator, no grouping).
QString FieldText(double value, char format = 'g', int precision = 6);
