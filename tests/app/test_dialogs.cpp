// The axis editor's validation and its effect on an axis, the axis label formats, the popup
// delay, and the about box.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "app/TAboutBox.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/ChartAxis.h"
#include "widgets/NumberEntry.h"
#include "widgets/TAxisEditor.h"
#include "widgets/TDelayThread.h"

namespace {

// Fields not set here keep the defaults of TAxisParams. An increment of 0 stands for automatic
// labels: axisEditorShowsTheAxis passes 0.0 and expects the automatic box to be checked.
TAxisParams Axis(double maximum, double increment, bool grids = true) {
    TAxisParams a;
    a.maximum = maximum;
    a.increment = increment;
    a.grids = grids;
    return a;
}

}  // namespace

// Each slot builds the dialog or plot it needs, so the application's default locale is the main
// state that could carry over from one test to the next. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The default locale decides how numbers are written and read. The C locale fixes "." as the
    // decimal separator, so the expected texts do not depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Runs after every test function and row, also after a failed check, so the German locale set
    // in axisEditorReadsTheUsersDecimalComma cannot reach a later test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The rows assume what the test sets up: an axis with maximum 200 and increment 20, and 1000
    // as the highest maximum allowed. Rows about the increment keep the maximum valid, so that
    // only the increment can be refused.
    void axisEditorValidatesBeforeClosing_data() {
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("increment");
        QTest::addColumn<QString>("title");  // of the message; empty when accepted
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("markedField");
        const QString tooHigh = QStringLiteral("Maximum axis value must be between 0 and 1000");
        // The bound in this text belongs to a maximum of 200: 200 / 0.4 gives 500 steps, while the
        // 0.001 of a later row would give 200,000.
        const QString increment = QStringLiteral("Label increment must be a positive number of at least 0.4");
        QTest::newRow("above the limit") << "1500" << true << ""
                                         << "Value too high" << tooHigh << "MaxValEdit";
        // Zero and negative values share the title of the too-high case, since one message states
        // both ends of the range.
        QTest::newRow("zero") << "0" << true << ""
                              << "Value too high" << tooHigh << "MaxValEdit";
        QTest::newRow("negative") << "-5" << true << ""
                                  << "Value too high" << tooHigh << "MaxValEdit";
        // Text that cannot be read as a number is a separate case from a number out of range:
        // another title, and a message that quotes what was typed.
        QTest::newRow("not a number") << "abc" << true << ""
                                      << "Axis Parameters"
                                      << "'abc' was not accepted: not a number."
                                      << "MaxValEdit";
        // Read with grouping this would be 1000, which the range accepts, so the refusal must come
        // from the reading of the text and not from the range check.
        QTest::newRow("digit grouping") << "1,000" << true << ""
                                        << "Axis Parameters"
                                        << "'1,000' was not accepted: digit-group separators are not allowed "
                                           "(the decimal separator is \".\")."
                                        << "MaxValEdit";
        // Some number parsers take "inf" as a value, so it has its own row: it must end as
        // unreadable text, not as a very large increment.
        QTest::newRow("increment not finite") << "200" << false << "inf"
                                              << "Axis Parameters"
                                              << "'inf' was not accepted: not a number."
                                              << "IncrEdit";
        // The upper bound is inclusive: 1000 passes, and the empty title tells the test to expect
        // a closed dialog.
        QTest::newRow("the limit itself") << "1000" << true << ""
                                          << ""
                                          << ""
                                          << "";
        QTest::newRow("zero increment") << "200" << false << "0"
                                        << "Invalid increment" << increment << "IncrEdit";
        QTest::newRow("negative increment") << "200" << false << "-20"
                                            << "Invalid increment" << increment << "IncrEdit";
        QTest::newRow("absurdly many labels") << "200" << false << "0.001"
                                              << "Invalid increment" << increment << "IncrEdit";
        QTest::newRow("increment not a number") << "200" << false << "x"
                                                << "Axis Parameters"
                                                << "'x' was not accepted: not a number."
                                                << "IncrEdit";
        // The lower bound is inclusive too: exactly 0.4 is accepted for a maximum of 200.
        QTest::newRow("finest increment allowed") << "200" << false << "0.4"
                                                  << ""
                                                  << ""
                                                  << "";
        // With automatic labels the increment text is not checked, so even "x" must not keep the
        // dialog open.
        QTest::newRow("increment ignored when automatic") << "200" << true << "x"
                                                          << ""
                                                          << ""
                                                          << "";
    }

    void axisEditorValidatesBeforeClosing() {
        QFETCH(QString, maximum);
        QFETCH(bool, automatic);
        QFETCH(QString, increment);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, markedField);
        ScriptedPrompts prompts;
        // Messages go to the script instead of a real message box, which would wait for a user.
        // Declared after prompts, the scope is destroyed before the object it refers to.
        TScopedPrompts scope(prompts);
        TAxisEditor editor;
        editor.SetAxis(Axis(200.0, 20.0), 1000.0);
        editor.show();
        editor.MaxValEdit()->setText(maximum);
        // A click toggles the box, so it is sent only when the state differs from the row. The box
        // starts unchecked because the axis has an increment of 20.
        if (automatic != editor.AutoCheckBox()->isChecked()) editor.AutoCheckBox()->click();
        // setText also works on a disabled field, so the automatic rows can put text there that a
        // user could not type.
        editor.IncrEdit()->setText(increment);
        // The click handler runs before click() returns, so the message and the dialog result can
        // be read on the next lines without waiting.
        editor.OKButton()->click();
        if (title.isEmpty()) {
            QVERIFY(prompts.messages.empty());
            QCOMPARE(editor.result(), int(QDialog::Accepted));
            // The checks below apply to refused input only; an accepted row has no message and no
            // marked field.
            return;
        }
        QCOMPARE(prompts.messages.size(), std::size_t{1});
        QCOMPARE(prompts.messages[0].title, title);
        QCOMPARE(prompts.messages[0].text, message);
        QVERIFY(editor.isVisible());  // stays open
        // The row names the field by its object name, which proves that the mark is on the field
        // at fault and not just somewhere in the dialog.
        QVERIFY(FieldMarkedInvalid(editor.findChild<QLineEdit*>(markedField)));
        // Typing clears the mark; the old axis is untouched by the refused values.
        QTest::keyClicks(editor.findChild<QLineEdit*>(markedField), QStringLiteral("1"));
        QVERIFY(!FieldMarkedInvalid(editor.findChild<QLineEdit*>(markedField)));
    }

    void axisEditorShowsTheAxis() {
        TAxisEditor editor;
        editor.SetAxis(Axis(200.0, 20.0, false), 1000.0);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Axis Parameters"));
        QCOMPARE(editor.MaxValEdit()->text(), QStringLiteral("200"));
        QCOMPARE(editor.IncrEdit()->text(), QStringLiteral("20"));
        QVERIFY(!editor.AutoCheckBox()->isChecked());
        QVERIFY(editor.IncrEdit()->isEnabled());
        QVERIFY(!editor.GridsCheckBox()->isChecked());
        // The same editor is loaded a second time to show that SetAxis replaces the earlier state:
        // increment 0 must check the automatic box and disable the field that 20 had left enabled.
        editor.SetAxis(Axis(100.0, 0.0), 5000.0);
        QVERIFY(editor.AutoCheckBox()->isChecked());
        QVERIFY(!editor.IncrEdit()->isEnabled());
        editor.AutoCheckBox()->click();
        QVERIFY(editor.IncrEdit()->isEnabled());
    }

    void applyingTheEditor_data() {
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("increment");
        QTest::addColumn<bool>("grids");
        QTest::addColumn<double>("newMaximum");
        QTest::addColumn<double>("newIncrement");
        QTest::addColumn<bool>("exponentLabels");
        QTest::addColumn<bool>("automaticMaximum");
        // The axis starts at maximum 100, automatic increment and maximum, plain labels.
        QTest::newRow("below 1: exponent labels, auto increment a fifth")
            << "0.5" << true << "" << true << 0.5 << 0.1 << true << false;
        // Any maximum other than the starting 100 turns the automatic maximum off; here 50 also
        // stays above 1, so the labels remain plain.
        QTest::newRow("new maximum, own increment") << "50" << false << "5" << true << 50.0 << 5.0 << false << false;
        // Typing the maximum the axis already has counts as no change: the automatic maximum stays
        // on although the increment becomes 25.
        QTest::newRow("maximum unchanged keeps format and automatic maximum")
            << "100" << false << "25" << false << 100.0 << 25.0 << false << true;
        // Above 1 an automatic increment is stored as 0, unlike the first row, where 0.5 / 5 = 0.1
        // is stored as a fixed value.
        QTest::newRow("auto above 1 is automatic") << "300" << true << "" << true << 300.0 << 0.0 << false << false;
    }

    void applyingTheEditor() {
        QFETCH(QString, maximum);
        QFETCH(bool, automatic);
        QFETCH(QString, increment);
        QFETCH(bool, grids);
        QFETCH(double, newMaximum);
        QFETCH(double, newIncrement);
        QFETCH(bool, exponentLabels);
        QFETCH(bool, automaticMaximum);
        TAxisParams axis = Axis(100.0, 0.0);
        // Set to true beforehand, so that the rows can tell a flag that was kept from one that was
        // cleared.
        axis.automaticMaximum = true;
        TAxisEditor editor;
        editor.SetAxis(axis, 5000.0);
        editor.MaxValEdit()->setText(maximum);
        if (automatic != editor.AutoCheckBox()->isChecked()) editor.AutoCheckBox()->click();
        editor.IncrEdit()->setText(increment);
        if (grids != editor.GridsCheckBox()->isChecked()) editor.GridsCheckBox()->click();
        editor.OKButton()->click();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        // The axis is checked only after ApplyTo has written the accepted values into it; closing
        // with OK is a separate step before that.
        editor.ApplyTo(axis);
        QCOMPARE(axis.maximum, newMaximum);
        // QCOMPARE compares doubles with a relative tolerance, so 0.1 may carry a rounding error,
        // but an expected 0.0 matches nothing except zero.
        QCOMPARE(axis.increment, newIncrement);
        QCOMPARE(axis.exponentLabels, exponentLabels);
        QCOMPARE(axis.automaticMaximum, automaticMaximum);
        QCOMPARE(axis.grids, grids);
    }

    void axisEditorReadsTheUsersDecimalComma() {
        // Set before the editor is built, so the fields and their number reading start out with
        // the decimal comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TAxisEditor editor;
        TAxisParams axis = Axis(2.5, 0.5);
        editor.SetAxis(axis, 5000.0);
        QCOMPARE(editor.MaxValEdit()->text(), QStringLiteral("2,5"));
        editor.MaxValEdit()->setText(QStringLiteral("7,5"));
        editor.IncrEdit()->setText(QStringLiteral("1,5"));
        editor.OKButton()->click();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        editor.ApplyTo(axis);
        QCOMPARE(axis.maximum, 7.5);
        QCOMPARE(axis.increment, 1.5);
    }

    void axisLabelFormats_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("exponent");
        QTest::newRow("integer") << 20.0 << "20"
                                 << "2e1";
        // The plain label keeps three decimals and groups thousands, 1234.5678 giving 1,234.568;
        // the exponent label keeps one digit, so 1.23e3 becomes 1e3.
        QTest::newRow("thousands") << 1234.5678 << "1,234.568"
                                   << "1e3";
        QTest::newRow("fraction") << 0.1 << "0.1"
                                  << "1e-1";
        QTest::newRow("half") << 0.5 << "0.5"
                              << "5e-1";
        // 0.96 is 9.6e-1, and 9.6 rounds to 10. The label must carry this into the exponent and
        // show 1e0, not 10e-1.
        QTest::newRow("rounds up a decade") << 0.96 << "0.96"
                                            << "1e0";
        // Zero has no logarithm to take an exponent from, so it needs its own result.
        QTest::newRow("zero") << 0.0 << "0"
                              << "0e0";
        // At three decimals this rounds to zero, and the plain label must then drop the minus sign
        // instead of showing "-0".
        QTest::newRow("tiny negative") << -0.0001 << "0"
                                       << "-1e-4";
    }

    void axisLabelFormats() {
        QFETCH(double, value);
        QFETCH(QString, plain);
        QFETCH(QString, exponent);
        // The plain label takes its locale as an argument, so the grouping comma is expected here
        // even though the default locale is C.
        QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(TAxisTicker::PlainLabel(value, english), plain);
        QCOMPARE(TAxisTicker::ExponentLabel(value), exponent);
    }

    void aFineIncrementNeverFloodsTheAxis() {
        QCustomPlot plot;
        plot.resize(400, 300);
        // Taken literally, 100 / 1e-9 would ask for 1e11 ticks, enough to exhaust memory; the
        // ticker must fall back to a small number.
        ApplyAxisParams(plot.xAxis, Axis(100.0, 1e-9));
        // QCustomPlot fills the tick vector while replotting, so reading it earlier would show an
        // old state.
        plot.replot();
        QVERIFY(!plot.xAxis->tickVector().isEmpty());
        QVERIFY(plot.xAxis->tickVector().size() <= 20);
        ApplyAxisParams(plot.xAxis, Axis(100.0, 25.0, false));
        plot.replot();
        // An increment that fits is used as given, with a tick at both ends of the range.
        QCOMPARE(plot.xAxis->tickVector(), (QVector<double>{0.0, 25.0, 50.0, 75.0, 100.0}));
        QVERIFY(!plot.xAxis->grid()->visible());
    }

    void delayRunsOnceAfterItsTime() {
        QObject context;
        int runs = 0;
        TDelayThread::Create(kPopupCommandDelayMs, &context, [&] { ++runs; });
        // This check relies on kPopupCommandDelayMs being longer than 100 ms.
        QTest::qWait(100);
        QCOMPARE(runs, 0);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 2000);
        // Leaves time for a second run, which a repeating timer would cause, before the count is
        // checked again.
        QTest::qWait(250);
        QCOMPARE(runs, 1);
    }

    void delayIsDroppedWithItsContext() {
        int runs = 0;
        {
            QObject context;
            TDelayThread::Create(50, &context, [&] { ++runs; });
        }
        // Waits well past the 50 ms, so a command that outlived its context would have run and
        // raised the count.
        QTest::qWait(150);
        QCOMPARE(runs, 0);
    }

    void aboutBoxShowsNameVersionAndBuild() {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.findChild<QLabel*>(QStringLiteral("ProductName"))->text(), QStringLiteral("Kavra"));
        const QString version = box.findChild<QLabel*>(QStringLiteral("Version"))->text();
        QCOMPARE(version,
                 QStringLiteral("Version %1 (build %2)").arg(QStringLiteral(KAVRA_VERSION)).arg(KAVRA_BUILD_NUMBER));
        // The comparison above follows the build's own macros; this fixed text makes the test fail
        // when the version changes, so it has to be updated with it.
        QVERIFY(version.contains(QStringLiteral("0.2.0")));
        // Chosen before show(), to prove that showing the box does not move to another page.
        box.Pages()->setCurrentIndex(0);
        box.show();
        QCOMPARE(box.Pages()->currentIndex(), 0);
        QPushButton* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
        QVERIFY(ok);
        ok->click();
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
