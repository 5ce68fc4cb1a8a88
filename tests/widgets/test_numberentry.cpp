// Typed numbers in edit fields: the locale table every field obeys, and a refused field marked
// with its reason while the old value stays.

#include <QLineEdit>
#include <QtTest>

#include "widgets/NumberEntry.h"

// The macro makes the optional known to Qt's meta-type system and has to stand at namespace scope,
// outside the class.
Q_DECLARE_METATYPE(std::optional<double>)

class TestNumberEntry : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so a default locale set by
    // one row cannot leak into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Crosses three locales with the same five spellings, then adds a "nan" and an empty row for
    // each locale.
    void localeTable_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("reason");
        // Stored in accepted rows too, where localeTable() ignores it.
        const QString group = QStringLiteral("digit-group separators");
        struct Row {
            const char* text;
            bool dotOk;
            double dotValue;
            bool commaOk;
            double commaValue;
        };
        // Each spelling carries both expectations. "1,250" has to read as 1.25 under de_DE and be
        // refused under C and en_US, not taken as 1250.
        const Row rows[] = {
            {"0,625", false, 0, true, 0.625}, {"0.625", true, 0.625, false, 0}, {"1,250", false, 0, true, 1.25},
            {"1.5", true, 1.5, false, 0},     {"1,5", false, 0, true, 1.5},
        };
        for (const char* locale : {"C", "en_US", "de_DE"}) {
            const bool comma = QByteArray(locale) == "de_DE";
            for (const Row& r : rows) {
                QTest::addRow("%s %s", locale, r.text) << locale << r.text << (comma ? r.commaOk : r.dotOk)
                                                       << (comma ? r.commaValue : r.dotValue) << group;
            }
            QTest::addRow("%s nan", locale) << locale << "nan" << false << 0.0 << "not a number";
            QTest::addRow("%s empty", locale) << locale << "" << false << 0.0 << "a number is needed";
        }
    }

    // Checks each row twice: through the parser with an explicit locale, then through a field,
    // which must come to the same verdict.
    void localeTable() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        QFETCH(QString, reason);
        const QLocale loc(locale);
        const TypedNumberResult r = ParseUserNumber(text, NumberRule::Any, loc);
        QCOMPARE(r.value.has_value(), accepted);
        if (accepted) {
            QCOMPARE(*r.value, value);
        } else {
            // The parser's reason must begin with the expected text; the tooltip further down need
            // only contain it, in either case.
            QVERIFY2(r.reason.startsWith(reason), qPrintable(r.reason));
        }
        // The default locale is what fields read under.
        QLocale::setDefault(loc);
        QLineEdit edit;
        // The final false makes empty text a refusal. Left at its default, a blank field would
        // read as 0 and the "empty" rows would fail.
        const auto read = ReadFieldNumber(&edit, text, NumberRule::Any, false);
        QCOMPARE(read.has_value(), accepted);
        QCOMPARE(FieldMarkedInvalid(&edit), !accepted);
        if (!accepted) QVERIFY2(edit.toolTip().contains(reason, Qt::CaseInsensitive), qPrintable(edit.toolTip()));
    }

    void rulesSayWhy_data() {
        // The rule travels as an int and is cast back in the test, so NumberRule needs no
        // meta-type declaration.
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("negative where positive") << int(NumberRule::Positive) << "-1"
                                                 << "must be positive";
        QTest::newRow("zero where positive") << int(NumberRule::Positive) << "0"
                                             << "must be positive";
        // -0.0 compares equal to 0, so a plain "less than zero" test would let this text through.
        QTest::newRow("negative zero where not negative") << int(NumberRule::NonNegative) << "-0"
                                                          << "must not be negative";
        QTest::newRow("negative where not negative") << int(NumberRule::NonNegative) << "-0.2"
                                                     << "must not be negative";
        QTest::newRow("letters") << int(NumberRule::Any) << "abc"
                                 << "not a number";
        // The largest double is about 1.8e308. The text is a well-formed number, so the reason
        // must be its size.
        QTest::newRow("beyond a double") << int(NumberRule::Any) << "1e999"
                                         << "too large";
    }

    void rulesSayWhy() {
        QFETCH(int, rule);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QLineEdit edit;
        QVERIFY(!ReadFieldNumber(&edit, text, static_cast<NumberRule>(rule)));
        QVERIFY(FieldMarkedInvalid(&edit));
        QVERIFY2(edit.toolTip().contains(reason, Qt::CaseInsensitive), qPrintable(edit.toolTip()));
        // A good number clears the mark and the tooltip.
        QCOMPARE(ReadFieldNumber(&edit, QStringLiteral("2"), static_cast<NumberRule>(rule)),
                 std::optional<double>(2.0));
        QVERIFY(!FieldMarkedInvalid(&edit));
        QVERIFY(edit.toolTip().isEmpty());
    }

    // Blank text gives 0 even under Positive, which refuses a typed "0". With the last argument
    // false, the same rule refuses a blank.
    void blankFieldIsZeroWhereAllowed() {
        QLineEdit edit;
        QCOMPARE(ReadFieldNumber(&edit, QStringLiteral("  "), NumberRule::Positive), std::optional<double>(0.0));
        QVERIFY(!FieldMarkedInvalid(&edit));
        QVERIFY(!ReadFieldNumber(&edit, QString(), NumberRule::Positive, false));
        QVERIFY(FieldMarkedInvalid(&edit));
    }

    void showingKeepsTheUsersSpelling() {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QLineEdit edit;
        edit.setText(QStringLiteral("0,50"));
        // The text already reads as 0.5, so it must stay "0,50" and not become "0,5".
        ShowFieldValue(&edit, 0.5);
        QCOMPARE(edit.text(), QStringLiteral("0,50"));
        ShowFieldValue(&edit, 1234.5);
        // Shown without grouping, so that reading it back gives the same number.
        QCOMPARE(edit.text(), QStringLiteral("1234,5"));
        QCOMPARE(ReadFieldNumber(&edit, edit.text(), NumberRule::Any), std::optional<double>(1234.5));
        // Zero is shown as an empty field, the counterpart of a blank field reading as 0.
        ShowFieldValue(&edit, 0.0);
        QVERIFY(edit.text().isEmpty());
    }
};

// QTEST_MAIN supplies the application object that QLineEdit needs. The moc output is included
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestNumberEntry)
#include "test_numberentry.moc"
