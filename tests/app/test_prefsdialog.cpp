// The preferences dialog: lists and formats, the Lo and axis editing copies, Restore Default
// Values per page, and OK, which stores nothing until every field reads as a number.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "aft/Zorvaftkinetics.h"
#include "app/TKavraPrefsDialog.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/NumberEntry.h"

namespace {

// Reads the captions in list order, so a comparison with an expected QStringList checks the order
// and the number of entries as well as their wording. An empty list gives an empty QStringList.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
    return items;
}

// Entry k is the caption of kind k, for k from 0 to 4. The lists that hold just the kinds use the
// same numbering. DefKparComboBox has "-none-" in front, so there kind k stands at index k + 1.
QStringList KindNames() {
    QStringList names;
    for (int k = 0; k < 5; ++k) names.push_back(QString::fromStdString(kavra::zorvAFTKinetics::KindName(k)));
    return names;
}

}  // namespace

// Each test edits prefs_, hands it to the dialog through Open() or Fill(), works the widgets by
// object name and then looks at prefs_ again. QtTest calls init() and cleanup() around every test
// function and every data row, so no state passes from one row to the next.
class PrefsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TKavraPrefsDialog> dialog_;
    // The object given to Fill() is also the one OK writes to: the tests read results here after
    // ClickOK() with no further call. It must therefore stay alive while a filled dialog can still
    // be accepted. Tests that expect no change take a copy before acting and compare the whole
    // struct.
    kavra::zorvPrefs prefs_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scope_;

    // A missing widget ends the whole run through qFatal. The QVERIFY macros can't be used here,
    // because on failure they return without a value and this method has to return a pointer.
    QLineEdit* Edit(const char* name) const {
        auto* edit = dialog_->findChild<QLineEdit*>(QString::fromLatin1(name));
        if (!edit) qFatal("no edit %s", name);
        return edit;
    }
    QComboBox* Combo(const char* name) const {
        auto* combo = dialog_->findChild<QComboBox*>(QString::fromLatin1(name));
        if (!combo) qFatal("no list %s", name);
        return combo;
    }
    QString Label(const char* name) const { return dialog_->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // Selecting everything first makes the first key replace the old content. With an empty text
    // no key is sent and the old content stays, so tests that need an empty field call clear()
    // themselves.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Shows the dialog modelessly so that whether OK closed it can be seen.
    void Open() {
        // Filling comes before showing, so the window appears with its values already in place.
        // Calling Open() again on a closed dialog refills it from prefs_, and some tests use that
        // to see what was really stored.
        dialog_->Fill(prefs_);
        dialog_->show();
        // The clicks that follow are sent to a real window, so wait until the window system has
        // exposed it.
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    // Gives true just when the dialog is gone and was accepted. Both halves matter: a refused OK
    // leaves the window visible, while a cancelled dialog is hidden too but has a different
    // result.
    bool ClickOK() {
        QTest::mouseClick(dialog_->OKButton(), Qt::LeftButton);
        return !dialog_->isVisible() && dialog_->result() == QDialog::Accepted;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The order counts. The locale and the scripted prompts are in place before the dialog is
    // built, so nothing it does can meet the settings of an earlier row. A test that needs another
    // locale sets it and then builds a new dialog.
    void init() {
        QLocale::setDefault(QLocale::c());
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        prefs_ = kavra::zorvPrefs{};
        dialog_ = std::make_unique<TKavraPrefsDialog>();
    }

    // Runs after a failed test as well, so a German row can't leave its locale behind. The dialog
    // goes first, while the prompts scope and prefs_ still exist. Left to the destructor, the
    // members would go in reverse order of declaration and the dialog would be last.
    void cleanup() {
        dialog_.reset();
        scope_.reset();
        QLocale::setDefault(QLocale::c());
    }

    void pagesListsAndFormats() {
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("Kavra Preferences"));
        QTabWidget* pages = dialog_->PageControl();
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QStringLiteral("General"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Apatite FT"));
        QCOMPARE(pages->tabText(2), QStringLiteral("(U-Th)/He"));
        QCOMPARE(dialog_->RestoreDefaultsButton()->text(), QStringLiteral("Restore Default Values"));
        QVERIFY(dialog_->OKButton()->isDefault());

        // The extra first entry shifts this list by one against the kinds: kind 3 is shown at
        // index 4, and index 0 stands for kind -1.
        QCOMPARE(Items(Combo("DefKparComboBox")), QStringList{"-none-"} + KindNames());
        QCOMPARE(Items(Combo("LoKparComboBox")), KindNames());
        QCOMPARE(Items(Combo("AxisKparComboBox")), KindNames());
        QCOMPARE(Items(Combo("DefAnnealingModelComboBox")).size(), 3);
        QCOMPARE(Items(Combo("DefAnnealingModelComboBox")).front(), QStringLiteral("Orsbeck et al., 1999"));
        QCOMPARE(Items(Combo("DefCAxisProjModelComboBox")).size(), 2);
        QCOMPARE(Items(Combo("DefAgeReportingComboBox")),
                 (QStringList{"1 standard error", "2 standard errors", "95% +/-", "95% interval"}));
        QCOMPARE(Items(Combo("DefZetaModeComboBox")),
                 (QStringList{"Traditional", "Phi method (J2003)", "LA-ICPMS Ratio"}));
        QCOMPARE(Items(Combo("DefLengthGOFComboBox")), (QStringList{"Kolmogorov-Smirnov", "Kuiper's Statistic"}));
        QCOMPARE(Items(Combo("DefaultLoSourceComboBox")), (QStringList{"Constant", "From Kpar"}));
        QCOMPARE(Items(Combo("DefDiffCalibComboBox")).size(), 5);
        QCOMPARE(Items(Combo("DefDiffCalibComboBox")).back(), QStringLiteral("Other"));
        QCOMPARE(Items(Combo("DefOtherMineralComboBox")), (QStringList{"Apatite", "Titanite", "Zircon", "Other"}));
        QCOMPARE(Items(Combo("DefOtherDinfTypeComboBox")),
                 (QStringList{"Do", "Do/a\u00b2", "log(Do)", "log(Do/a\u00b2)"}));
        QVERIFY(!Combo("DefGeometryComboBox")->isEnabled());

        // 250.125 has an exact binary form, so this is a true tie at two decimals. The expected
        // "250.13" fixes that it rounds up; rounding half to even would give "250.12".
        prefs_.defaultMaxTemp = 250.125;           // "#0.##"
        prefs_.aftPrefs.lengthReductionStd = 0.9;  // "0.###", no trailing zeros
        prefs_.aftPrefs.kparKind = 3;
        // The four values appear in the order of the four edits: mean slope, mean intercept, then
        // the slope and intercept of the second pair. With four decimals 0.123456 becomes
        // "0.1235", and 17.0 loses its decimals altogether.
        prefs_.aftPrefs.loDefs[3] = kavra::loDef{0.123456, 16.5, -0.25, 17.0};
        prefs_.aftPrefs.axisMax[3] = 12.3456;  // "#0.###"
        // Form 3 is the last entry, log(Do/a²), and its unit label must read "1/sec". Form 2,
        // chosen further down, has no a² in it and goes back to "cm²/sec".
        prefs_.hePrefs.otherDiffusivityForm = 3;
        dialog_->Fill(prefs_);
        QCOMPARE(Edit("DefaultMaxTempEdit")->text(), QStringLiteral("250.13"));
        QCOMPARE(Edit("DefaultMaxTimeEdit")->text(), QStringLiteral("100"));
        QCOMPARE(Edit("DefStdLenRedEdit")->text(), QStringLiteral("0.9"));
        QCOMPARE(Edit("DefaultKparValueText")->text(), QStringLiteral("1.65"));
        QCOMPARE(Combo("DefKparComboBox")->currentIndex(), 4);
        // The Lo and axis editors start on the default kind.
        QCOMPARE(Combo("LoKparComboBox")->currentIndex(), 3);
        QCOMPARE(Edit("LomSlopeEdit")->text(), QStringLiteral("0.1235"));
        QCOMPARE(Edit("LomIntEdit")->text(), QStringLiteral("16.5"));
        QCOMPARE(Edit("LocSlopeEdit")->text(), QStringLiteral("-0.25"));
        QCOMPARE(Edit("LocIntEdit")->text(), QStringLiteral("17"));
        QCOMPARE(Label("LocKparLabel"), KindNames()[3]);
        QCOMPARE(Combo("AxisKparComboBox")->currentIndex(), 3);
        QCOMPARE(Edit("KparAxisMaxEdit")->text(), QStringLiteral("12.346"));
        QCOMPARE(Label("DefOtherDinfUnitsLabel"), QStringLiteral("1/sec"));
        // Changing the index from code is enough to update the unit label, so the label can't be
        // tied to a signal that is sent on user choices alone.
        Combo("DefOtherDinfTypeComboBox")->setCurrentIndex(2);
        QCOMPARE(Label("DefOtherDinfUnitsLabel"), QStringLiteral("cm\u00b2/sec"));

        // Without a kinetic parameter the editors start on the first kind.
        prefs_.aftPrefs.kparKind = -1;
        // Kind -1 selects "-none-" at index 0 of the default list. The Lo list has no such entry,
        // so it falls back to kind 0 instead of being left without a selection.
        dialog_->Fill(prefs_);
        QCOMPARE(Combo("DefKparComboBox")->currentIndex(), 0);
        QCOMPARE(Combo("LoKparComboBox")->currentIndex(), 0);
        QCOMPARE(Label("LocKparLabel"), KindNames()[0]);
    }

    // The decimal comma is used both for showing and for reading: 1.65 appears as "1,65", and
    // typing "2,25" stores 2.25. 1234.5 appears without a group separator, since the reading side
    // would refuse one, and it comes through OK unchanged.
    void userLocaleIsUsedBothWays() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The dialog made by init() was built under the C locale, so it is replaced after the
        // default has changed.
        dialog_ = std::make_unique<TKavraPrefsDialog>();
        prefs_.defaultMaxTime = 1234.5;
        Open();
        QCOMPARE(Edit("DefaultKparValueText")->text(), QStringLiteral("1,65"));
        QCOMPARE(Edit("DefaultMaxTimeEdit")->text(), QStringLiteral("1234,5"));  // no grouping
        Type(Edit("DefaultKparValueText"), QStringLiteral("2,25"));
        QVERIFY(ClickOK());
        QCOMPARE(prefs_.aftPrefs.kparValue, 2.25);
        QCOMPARE(prefs_.defaultMaxTime, 1234.5);
    }

    // A typed number is read by the shared rules under the user's locale: a digit-group separator
    // is refused with the field marked, never read as a thousands group.
    void typedNumbersFollowTheSharedRules_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        // Three locales with seven texts each give 21 rows. The same text is tried in every locale
        // because whether it is a number depends on the decimal separator alone.
        for (const char* name : {"C", "en_US", "de_DE"}) {
            const bool comma = QLatin1String(name) == QLatin1String("de_DE");
            auto row = [&](const char* text, bool accepted, double value) {
                // The locale is part of the row name because each text occurs three times and the
                // names should tell the rows apart in the results.
                QTest::addRow("%s %s", name, text)
                    << QString::fromLatin1(name) << QString::fromLatin1(text) << accepted << value;
            };
            row("0,625", comma, 0.625);
            row("0.625", !comma, 0.625);
            // The telling case: in the C and en_US locales "1,250" looks like a well formed
            // thousands group, yet it must be refused and not read as 1250. In de_DE the comma is
            // the decimal separator and the value is 1.25.
            row("1,250", comma, 1.25);
            row("1.5", !comma, 1.5);
            row("1,5", comma, 1.5);
            // Many number parsers take "nan" as a value, so its refusal is checked on its own.
            row("nan", false, 0.0);
            row("", false, 0.0);
        }
    }

    void typedNumbersFollowTheSharedRules() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        QLocale::setDefault(QLocale(locale));
        dialog_ = std::make_unique<TKavraPrefsDialog>();
        // Copied before anything is typed, so a refused row can be compared with the complete
        // earlier state and not just with the one field.
        const kavra::zorvPrefs before = prefs_;
        Open();
        QLineEdit* edit = Edit("DefStdLenRedEdit");
        // The row with the empty text sends no keys, so the field has to be emptied here for it to
        // test a blank field.
        edit->clear();
        QTest::keyClicks(edit, text);
        QCOMPARE(ClickOK(), accepted);
        QCOMPARE(FieldMarkedInvalid(edit), !accepted);
        if (accepted) {
            QCOMPARE(prefs_.aftPrefs.lengthReductionStd, value);
        } else {
            QCOMPARE(prefs_, before);
            // Picks the phrase that fits the reason for the refusal. Once the empty text and "nan"
            // are dealt with, every other refused row fails because of its separator, for example
            // "1.5" under de_DE.
            QVERIFY(edit->toolTip().contains(text.isEmpty()                 ? QStringLiteral("number is needed")
                                             : text == QLatin1String("nan") ? QStringLiteral("not a number")
                                                                            : QStringLiteral("digit-group"),
                                             Qt::CaseInsensitive));
        }
    }

    // Fields on all three pages are changed first, then the pages are restored one at a time.
    // After each click the page in view must show defaults, the pages not yet restored must keep
    // their edits, and prefs_ must stay as it was until OK.
    void restoreResetsOnlyThePageInView() {
        prefs_.defaultMaxTemp = 300;
        prefs_.aftPrefs.kparKind = 1;
        prefs_.aftPrefs.loDefs[1].meanSlope = 9.0;
        prefs_.aftPrefs.axisMax[1] = 7.0;
        prefs_.aftPrefs.annealingModel = 2;
        prefs_.hePrefs.calibration = 3;
        prefs_.hePrefs.radius = 42;
        prefs_.hePrefs.ageToReport = 1;
        prefs_.hePrefs.alphaCorrection = 1;
        prefs_.hePrefs.alphaMode = 0;
        prefs_.hePrefs.otherMineral = 2;
        prefs_.hePrefs.otherActivationEnergy = 40;
        prefs_.hePrefs.otherDiffusivityForm = 1;
        prefs_.hePrefs.otherDiffusivity = 7;
        const kavra::zorvPrefs before = prefs_;
        Open();

        // The button acts on the page in view, so the page has to be chosen before each click.
        dialog_->PageControl()->setCurrentIndex(TKavraPrefsDialog::HePage);
        QTest::mouseClick(dialog_->RestoreDefaultsButton(), Qt::LeftButton);
        QCOMPARE(Combo("DefDiffCalibComboBox")->currentText(), QStringLiteral("Farley, 2000 (Durango Apatite)"));
        QCOMPARE(Edit("DefRadiusEdit")->text(), QStringLiteral("100"));
        QCOMPARE(Combo("DefAgeToReportComboBox")->currentText(), QStringLiteral("Corrected"));
        QCOMPARE(Combo("DefAlphaCorrComboBox")->currentText(), QStringLiteral("Orsbeck in prep."));
        QCOMPARE(Combo("DefAlphaComboBox")->currentText(), QStringLiteral("Redistribution"));
        QCOMPARE(Combo("DefGeometryComboBox")->currentText(), QStringLiteral("Sphere"));
        QCOMPARE(Combo("DefOtherMineralComboBox")->currentText(), QStringLiteral("Apatite"));
        QCOMPARE(Edit("DefOtherActivationEnergyEdit")->text(), QStringLiteral("32.9"));
        QCOMPARE(Combo("DefOtherDinfTypeComboBox")->currentText(), QStringLiteral("Do"));
        QCOMPARE(Edit("DefOtherDinfEdit")->text(), QStringLiteral("50"));
        // The label must follow the form that the restore put back. It gives the unit for "Do"
        // again, not the "1/sec" that belongs to an a² form like the one set above.
        QCOMPARE(Label("DefOtherDinfUnitsLabel"), QStringLiteral("cm\u00b2/sec"));
        // The other pages keep what they showed.
        QCOMPARE(Edit("DefaultMaxTempEdit")->text(), QStringLiteral("300"));
        QCOMPARE(Combo("DefAnnealingModelComboBox")->currentIndex(), 2);
        QCOMPARE(Edit("LomSlopeEdit")->text(), QStringLiteral("9"));
        QCOMPARE(prefs_, before);  // nothing is stored before OK

        dialog_->PageControl()->setCurrentIndex(TKavraPrefsDialog::AFTPage);
        QTest::mouseClick(dialog_->RestoreDefaultsButton(), Qt::LeftButton);
        QCOMPARE(Combo("DefAnnealingModelComboBox")->currentIndex(), 0);
        // Index 1 is kind 0, because "-none-" is at index 0. Before the restore kind 1 was
        // selected, which is index 2.
        QCOMPARE(Combo("DefKparComboBox")->currentIndex(), 1);
        // The editing copies are reset too: the kind shown and every other kind.
        QCOMPARE(Combo("LoKparComboBox")->currentIndex(), 0);
        // Kind 1 held the slope 9.0 and wasn't in view after the restore. Switching to it shows
        // its editing copy, which proves that the copies out of sight were reset too.
        Combo("LoKparComboBox")->setCurrentIndex(1);
        // The expected text is made from default preferences with the same four decimals the edit
        // uses, so this check doesn't depend on what the default slope is.
        QCOMPARE(Edit("LomSlopeEdit")->text(),
                 TKavraPrefsDialog::FormatNumber(kavra::zorvAFTPrefs{}.loDefs[1].meanSlope, 4));
        Combo("AxisKparComboBox")->setCurrentIndex(1);
        QCOMPARE(Edit("KparAxisMaxEdit")->text(), QStringLiteral("1"));
        QCOMPARE(Edit("DefaultMaxTempEdit")->text(), QStringLiteral("300"));

        dialog_->PageControl()->setCurrentIndex(TKavraPrefsDialog::GeneralPage);
        QTest::mouseClick(dialog_->RestoreDefaultsButton(), Qt::LeftButton);
        QCOMPARE(Edit("DefaultMaxTempEdit")->text(), QStringLiteral("200"));
        QCOMPARE(prefs_, before);

        QVERIFY(ClickOK());
        // Comparing the whole struct after all three restores shows that no changed field was left
        // out by its page. It also shows that the defaults are stored in full and not as the
        // rounded texts in the edits.
        QCOMPARE(prefs_, kavra::zorvPrefs{});
    }

    void badFieldKeepsTheDialogOpenAndStoresNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");  // the page brought into view
        QTest::addColumn<QString>("message");
        // Both places are filled by one call of arg() with two strings, so a typed text is never
        // searched for place markers itself.
        const QString notNumber = QStringLiteral("'%1' was not accepted: %2.");
        QTest::newRow("general") << "DefaultMaxTimeEdit"
                                 << "ten" << 0 << notNumber.arg("ten", "not a number");
        // The second character is the letter O, not a zero. The field also comes late in storing
        // order, so an OK that stored as it went would have written others before reaching it.
        QTest::newRow("last He field") << "DefOtherDinfEdit"
                                       << "5O" << 2 << notNumber.arg("5O", "not a number");
        QTest::newRow("Lo edit") << "LocIntEdit"
                                 << "" << 1 << notNumber.arg("", "a number is needed");
        // Two dots are reported as a separator problem and not as "not a number", so the wording
        // depends on which characters are found in the text.
        QTest::newRow("axis copy") << "KparAxisMaxEdit"
                                   << "1..2" << 1
                                   << notNumber.arg("1..2",
                                                    "digit-group separators are not allowed (the decimal separator is "
                                                    "\".\")");
        QTest::newRow("grouped length reduction")
            << "DefStdLenRedEdit"
            << "0,893" << 1
            << notNumber.arg("0,893", "digit-group separators are not allowed (the decimal separator is \".\")");
        QTest::newRow("not finite") << "DefConstLoEdit"
                                    << "inf" << 1 << notNumber.arg("inf", "not a number");
        // These rows hold readable numbers that are out of range. 0 is refused as well as anything
        // above the limit, and the limit differs by axis: 1000 for temperature and 5000 for time.
        QTest::newRow("zero chart extent") << "DefaultMaxTempEdit"
                                           << "0" << 0 << "Maximum axis value must be between 0 and 1000";
        QTest::newRow("chart beyond its limit") << "DefaultMaxTimeEdit"
                                                << "6000" << 0 << "Maximum axis value must be between 0 and 5000";
        QTest::newRow("zero radius") << "DefRadiusEdit"
                                     << "0" << 2 << "The radius must be greater than 0.";
    }

    // Each row spoils one field among good edits. OK must then keep the window open, store
    // nothing, mark the field, bring its page into view and show exactly one message. After the
    // field is mended the same dialog must accept everything.
    void badFieldKeepsTheDialogOpenAndStoresNothing() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QString, message);
        const kavra::zorvPrefs before = prefs_;
        Open();
        // Good edits before and after the bad one in storing order must not be stored either.
        Type(Edit("DefaultMaxTempEdit"), QStringLiteral("150"));
        Type(Edit("DefRadiusEdit"), QStringLiteral("75"));
        Combo("DefKparComboBox")->setCurrentIndex(0);
        // Puts a different page in view than the one with the bad field, so the page check below
        // can pass only if the refused OK switched pages. For page 0 it shows page 2, otherwise
        // page 0.
        dialog_->PageControl()->setCurrentIndex(page == 0 ? 2 : 0);
        QLineEdit* bad = Edit(field.toLatin1().constData());
        bad->clear();
        QTest::keyClicks(bad, text);

        QVERIFY(!ClickOK());
        QVERIFY(dialog_->isVisible());
        QCOMPARE(prefs_, before);
        QVERIFY(FieldMarkedInvalid(bad));
        QVERIFY(!bad->toolTip().isEmpty());
        QCOMPARE(dialog_->PageControl()->currentIndex(), page);
        QCOMPARE(prompts_.MessageTexts(), QStringList{message});

        // Mended, OK stores everything and closes.
        Type(bad, field == QLatin1String("DefaultMaxTempEdit") ? QStringLiteral("150") : QStringLiteral("20"));
        // The mark must go as soon as the field is typed in again, before OK is clicked a second
        // time.
        QVERIFY(!FieldMarkedInvalid(bad));
        QVERIFY(ClickOK());
        QCOMPARE(prefs_.defaultMaxTemp, 150.0);
        // In the radius row the bad field is the radius itself, so the mending 20 replaces the 75
        // typed earlier. In all other rows the 75 is stored.
        QCOMPARE(prefs_.hePrefs.radius, field == QLatin1String("DefRadiusEdit") ? 20.0 : 75.0);
        QCOMPARE(prefs_.aftPrefs.kparKind, -1);  // "-none-"
    }

    // The Lo and axis edits show one kind at a time, with an editing copy behind them for each
    // kind. Changing the kind must put the typed values into the copy of the kind being left and
    // load the copy of the new one. Only OK carries the copies to prefs_.
    void loAndAxisCopiesFollowTheKindsAndOnlyOKStoresThem() {
        Open();
        Type(Edit("LomSlopeEdit"), QStringLiteral("0.5"));
        Type(Edit("KparAxisMaxEdit"), QStringLiteral("8"));
        Combo("LoKparComboBox")->setCurrentIndex(2);
        Combo("AxisKparComboBox")->setCurrentIndex(2);
        QCOMPARE(Label("LocKparLabel"), KindNames()[2]);
        Type(Edit("LomIntEdit"), QStringLiteral("15.25"));
        // Back on kind 0 the typed 0.5 and 8 must reappear, though kind 2 was shown and edited in
        // between.
        Combo("LoKparComboBox")->setCurrentIndex(0);
        Combo("AxisKparComboBox")->setCurrentIndex(0);
        QCOMPARE(Edit("LomSlopeEdit")->text(), QStringLiteral("0.5"));
        QCOMPARE(Edit("KparAxisMaxEdit")->text(), QStringLiteral("8"));

        // Cancel discards the copies; the next filling shows the stored values.
        QTest::mouseClick(dialog_->CancelButton(), Qt::LeftButton);
        QCOMPARE(prefs_, kavra::zorvPrefs{});
        // The same dialog is filled again, so copies left over from the cancelled session would
        // show up here as "0.5" in place of the default slope.
        Open();
        QCOMPARE(Edit("LomSlopeEdit")->text(),
                 TKavraPrefsDialog::FormatNumber(kavra::zorvAFTPrefs{}.loDefs[0].meanSlope, 4));
        Combo("LoKparComboBox")->setCurrentIndex(2);
        QCOMPARE(Edit("LomIntEdit")->text(),
                 TKavraPrefsDialog::FormatNumber(kavra::zorvAFTPrefs{}.loDefs[2].meanIntercept, 4));

        // Edited on two kinds, OK stores both (the one in view straight from its edits).
        Type(Edit("LomIntEdit"), QStringLiteral("15.25"));
        // Leaving kind 2 moves its 15.25 into the copy. Kind 4 stays in view until OK, so its -1.5
        // is still just text in the edit and has to be fetched from there.
        Combo("LoKparComboBox")->setCurrentIndex(4);
        Type(Edit("LocSlopeEdit"), QStringLiteral("-1.5"));
        QVERIFY(ClickOK());
        QCOMPARE(prefs_.aftPrefs.loDefs[2].meanIntercept, 15.25);
        QCOMPARE(prefs_.aftPrefs.loDefs[4].caxisSlope, -1.5);
        // Kind 0 was edited before the cancel only, so it must still equal the default in every
        // field.
        QCOMPARE(prefs_.aftPrefs.loDefs[0], kavra::zorvAFTPrefs{}.loDefs[0]);
    }

    // A text that is no number can't go into the editing copy, so the change of kind is undone:
    // the list returns to kind 0 and the edit keeps its "x", marked. One message is expected, so
    // putting the index back must not raise a second one.
    void badLoEditKeepsItsKindInView() {
        Open();
        Type(Edit("LomSlopeEdit"), QStringLiteral("x"));
        Combo("LoKparComboBox")->setCurrentIndex(3);
        QCOMPARE(Combo("LoKparComboBox")->currentIndex(), 0);
        QCOMPARE(Edit("LomSlopeEdit")->text(), QStringLiteral("x"));
        QVERIFY(FieldMarkedInvalid(Edit("LomSlopeEdit")));
        QCOMPARE(prompts_.MessageTexts(), QStringList{"'x' was not accepted: not a number."});
    }

    void untouchedFieldsKeepTheirFullValue() {
        // The edits show few decimals; a value nobody edited must not be rounded by OK.
        prefs_.hePrefs.otherDiffusivity = 0.00046;
        prefs_.aftPrefs.lengthReductionStd = 0.89312;
        prefs_.aftPrefs.loDefs[0].meanSlope = 0.123456789;
        Open();
        // 0.00046 rounds to "0" at the decimals shown. Reading this text back on OK would wipe out
        // the value, so an untouched field must keep the number it was filled with.
        QCOMPARE(Edit("DefOtherDinfEdit")->text(), QStringLiteral("0"));
        const kavra::zorvPrefs before = prefs_;
        QVERIFY(ClickOK());
        QCOMPARE(prefs_, before);
        // Typed over, the edit's own number counts.
        Open();
        Type(Edit("DefOtherDinfEdit"), QStringLiteral("0.5"));
        QVERIFY(ClickOK());
        QCOMPARE(prefs_.hePrefs.otherDiffusivity, 0.5);
    }

    // Every selection is checked against its own field after one OK, so two lists that were
    // crossed or one that was forgotten would show. The geometry list is left out because it is
    // disabled.
    void everyListReachesItsPreference() {
        Open();
        Combo("DefAnnealingModelComboBox")->setCurrentIndex(2);
        Combo("DefCAxisProjModelComboBox")->setCurrentIndex(1);
        // Index 5 is the last kind, stored as kparKind 4 once the "-none-" entry is taken off.
        Combo("DefKparComboBox")->setCurrentIndex(5);
        Combo("DefDoCAxisProjComboBox")->setCurrentIndex(1);
        Combo("DefCfIrradComboBox")->setCurrentIndex(1);
        Combo("DefAgeReportingComboBox")->setCurrentIndex(3);
        Combo("DefZetaModeComboBox")->setCurrentIndex(2);
        Combo("DefLengthGOFComboBox")->setCurrentIndex(0);
        Combo("DefaultLoSourceComboBox")->setCurrentIndex(0);
        Combo("DefDiffCalibComboBox")->setCurrentIndex(4);
        Combo("DefAgeToReportComboBox")->setCurrentIndex(1);
        Combo("DefAlphaCorrComboBox")->setCurrentIndex(1);
        Combo("DefAlphaComboBox")->setCurrentIndex(1);
        Combo("DefOtherMineralComboBox")->setCurrentIndex(2);
        Combo("DefOtherDinfTypeComboBox")->setCurrentIndex(2);
        Type(Edit("DefConstLoEdit"), QStringLiteral("15.5"));
        Type(Edit("DparConvSlopeEdit"), QStringLiteral("1.125"));
        Type(Edit("DparConvIntEdit"), QStringLiteral("-0.2"));
        Type(Edit("DefOtherActivationEnergyEdit"), QStringLiteral("40.4"));
        QVERIFY(ClickOK());
        const kavra::zorvAFTPrefs& a = prefs_.aftPrefs;
        QCOMPARE(a.annealingModel, 2);
        QCOMPARE(a.projectionModel, 1);
        QCOMPARE(a.kparKind, 4);
        QCOMPARE(a.caxisProjection, 1);
        QCOMPARE(a.cfIrradiated, 1);
        QCOMPARE(a.uncertaintyMode, 3);
        QCOMPARE(a.zetaMode, 2);
        QCOMPARE(a.lengthGOFMethod, 0);
        QCOMPARE(a.l0Source, 0);
        QCOMPARE(a.constantL0, 15.5);
        QCOMPARE(a.dparConvSlope, 1.125);
        QCOMPARE(a.dparConvIntercept, -0.2);
        const kavra::zorvHePrefs& h = prefs_.hePrefs;
        QCOMPARE(h.calibration, 4);
        QCOMPARE(h.ageToReport, 1);
        QCOMPARE(h.alphaCorrection, 1);
        QCOMPARE(h.alphaMode, 1);
        QCOMPARE(h.otherMineral, 2);
        QCOMPARE(h.otherDiffusivityForm, 2);
        QCOMPARE(h.otherActivationEnergy, 40.4);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(PrefsDialogTest)
#include "test_prefsdialog.moc"
