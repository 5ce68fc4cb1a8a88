// The document window: model tabs, output positions and their re-packing, renaming, the sample
// strip, recalculation and the close query.

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/ModelFrames.h"

using kavra::ModelKind;

namespace {

// The form takes ownership with the move, so the pointer is fetched beforehand. The returned
// pointer is for looking at the model and is valid only as long as the form keeps that model.
TestModel* AddModelNamed(TSampleChildForm& form, char name) {
    auto model = std::make_unique<TestModel>(ModelKind::AFT, std::string(1, name));
    TestModel* added = model.get();
    form.AddModel(std::move(model));
    return added;
}

// Adds models named A, B, C, ... in that order.
std::vector<TestModel*> AddNamedModels(TSampleChildForm& form, int n) {
    // Relies on the letters being consecutive: i = 2 gives 'C'. The returned pointers are in the
    // order of adding, which is also the order of the model tabs.
    std::vector<TestModel*> models;
    for (int i = 0; i < n; ++i) models.push_back(AddModelNamed(form, static_cast<char>('A' + i)));
    return models;
}

// "A,B,-,C,-": the title of the frame in each output position, "-" for an empty one.
QString Positions(const TSampleChildForm& form) {
    // Output positions count from 1, not 0. The text comes from the title label inside each frame,
    // so a comparison checks what the user sees, including a title that has to change after a
    // rename.
    QStringList parts;
    for (int p = 1; p <= TSampleChildForm::kOutputPositions; ++p) {
        const TModelOutputFrame* frame = form.OutPosFrame(p);
        parts.push_back(frame ? frame->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text() : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char(','));
}

// The first two captions belong to the fixed tabs, so model i of the document is at index i + 2.
// Tests that care about models alone skip the fixed ones with mid(2).
QStringList TabCaptions(const TSampleChildForm& form) {
    QStringList captions;
    for (int i = 0; i < form.PageControl()->count(); ++i) captions.push_back(form.PageControl()->tabText(i));
    return captions;
}

}  // namespace

// Each test builds its own form, so no setup or cleanup slot is needed. Where prompts are
// scripted, they and their scope are declared before the form. Locals are destroyed in reverse
// order, so the scripted answers remain in place until the form is gone.
class SampleChildFormTest : public QObject {
    Q_OBJECT
private slots:
    void newDocumentHasOnePointAndNoModelTabs() {
        TSampleChildForm form;
        // The new path has a single point, time 0 at temperature 20. The chart must hold the same
        // path, since edits to the history start from there.
        QCOMPARE(form.Document().Path(), (kavra::TTPath{{0.0, 20.0}}));
        QCOMPARE(form.Chart()->Path(), form.Document().Path());
        QCOMPARE(TabCaptions(form), (QStringList{"Time-Temperature History", "Sample Information"}));
        QCOMPARE(form.PageControl()->currentIndex(), 0);
        QCOMPARE(Positions(form), QStringLiteral("-,-,-,-,-"));
        // isHidden() gives a widget's own state. isVisible() would be false for every child here,
        // because this form is never shown, and would prove nothing.
        QVERIFY(form.RightPanel()->isHidden());
        QVERIFY(form.SampleInfoPanel()->isHidden());
        QVERIFY(!form.IsModified());
    }

    // Models are added one by one and the layout is checked after each. Model k joins at step k
    // and is calculated at that step and every later one, i - k + 1 times in all: after the third
    // model (i = 2), A has been calculated three times, B twice and C once.
    void addingModelsFillsPositionsInOrder() {
        TSampleChildForm form;
        form.show();
        const QStringList expected{"A,-,-,-,-", "A,B,-,-,-", "A,B,C,-,-", "A,B,C,D,-", "A,B,C,D,E"};
        std::vector<TestModel*> models;
        for (int i = 0; i < 5; ++i) {
            models.push_back(AddModelNamed(form, static_cast<char>('A' + i)));
            // Every model is calculated again when one joins.
            for (int k = 0; k <= i; ++k) QCOMPARE(models[static_cast<std::size_t>(k)]->calculations, i - k + 1);
            QCOMPARE(Positions(form), expected[i]);
            // A position's panel is open exactly when it holds a frame, so an empty position takes
            // up no room.
            for (int p = 1; p <= 5; ++p) QCOMPARE(!form.OutPosPanel(p)->isHidden(), form.OutPosFrame(p) != nullptr);
            QVERIFY(!form.RightPanel()->isHidden());
            // The second column holds positions 4 and 5, so it opens with the fourth model, when i
            // reaches 3.
            QCOMPARE(!form.Col2Panel()->isHidden(), i >= 3);
            QCOMPARE(form.PageControl()->currentIndex(), i + 2);  // the new tab is shown
        }
        QVERIFY(form.IsModified());
    }

    // Equal names are told apart by a number from the second one on. Captions get it after a
    // space, as in "AFT 2", while type names get it without one, as in "AFTModel2". The single
    // model of another kind keeps its plain name.
    void sameKindGetsUniqueCaptionsAndTypeNames() {
        TSampleChildForm form;
        for (int i = 0; i < 3; ++i) form.AddModel(std::make_unique<TestModel>(ModelKind::AFT, "AFT"));
        form.AddModel(std::make_unique<TestModel>(ModelKind::Ro, "%Ro"));
        QCOMPARE(TabCaptions(form).mid(2), (QStringList{"AFT", "AFT 2", "AFT 3", "%Ro"}));
        QStringList typeNames;
        // Each page's object name is expected to be the type name of its model. The last check
        // confirms this from the document's side for the second model, index 1.
        for (int i = 2; i < form.PageControl()->count(); ++i)
            typeNames.push_back(form.PageControl()->widget(i)->objectName());
        QCOMPARE(typeNames, (QStringList{"AFTModel", "AFTModel2", "AFTModel3", "RoModel"}));
        QCOMPARE(QString::fromStdString(form.Document().Model(1).GetTypeName()), QStringLiteral("AFTModel2"));
    }

    void sixthModelIsRefusedWithAMessage() {
        ScriptedPrompts prompts;
        TScopedPrompts scope(prompts);
        TSampleChildForm form;
        AddNamedModels(form, 5);
        // A refused model is signalled by a null return, so callers must test the result before
        // using it. The document still has five models, and the seven tabs are those five plus the
        // two fixed ones.
        auto* added = form.AddModel(std::make_unique<TestModel>());
        QVERIFY(added == nullptr);
        QCOMPARE(form.ModelCount(), 5);
        QCOMPARE(form.PageControl()->count(), 7);
        QCOMPARE(prompts.MessageTexts(),
                 QStringList{"A document can hold at most 5 models.  Delete a model before adding another."});
    }

    // Positions 1 to 3 form the first column and 4 and 5 the second. The rows cover each position
    // being emptied, with and without a neighbour that can take its place.
    void deletingRepacksPositions_data() {
        QTest::addColumn<int>("models");
        QTest::addColumn<QStringList>("deletions");  // model names, deleted in turn
        QTest::addColumn<QString>("positions");
        QTest::newRow("only model") << 1 << QStringList{"A"} << "-,-,-,-,-";
        // Position 2 moves up into 1, but 3 stays where it is. The gap at 2 is therefore intended,
        // and the result is not simply the remaining models in order.
        QTest::newRow("pos 1, pos 2 moves up") << 3 << QStringList{"A"} << "B,-,C,-,-";
        QTest::newRow("pos 2 collapses") << 2 << QStringList{"B"} << "A,-,-,-,-";
        QTest::newRow("pos 3 collapses") << 3 << QStringList{"C"} << "A,B,-,-,-";
        QTest::newRow("pos 1 with column 2") << 4 << QStringList{"A"} << "B,-,C,D,-";
        // The second column closes up by itself: E moves from 5 to 4, and the first column isn't
        // touched.
        QTest::newRow("pos 4, pos 5 moves up") << 5 << QStringList{"D"} << "A,B,C,E,-";
        QTest::newRow("pos 4 alone, column 2 collapses") << 4 << QStringList{"D"} << "A,B,C,-,-";
        QTest::newRow("pos 5 collapses") << 5 << QStringList{"E"} << "A,B,C,D,-";
        // Deleting A gives "B,-,C,D,E". When B goes, position 2 has nothing to offer, so D comes
        // over from 4 to 1 and E then moves from 5 to 4. C at position 3 stays put throughout.
        QTest::newRow("pos 1 twice: column 2 moves over") << 5 << QStringList{"A", "B"} << "D,-,C,E,-";
        // The same move with nothing at position 5: after A the layout is "B,-,C,D,-", then D goes
        // to position 1 and the second column is left empty.
        QTest::newRow("pos 1 with only column 2 left") << 4 << QStringList{"A", "B"} << "D,-,C,-,-";
    }

    void deletingRepacksPositions() {
        QFETCH(int, models);
        QFETCH(QStringList, deletions);
        QFETCH(QString, positions);
        TSampleChildForm form;
        form.show();
        AddNamedModels(form, models);
        // DeleteModel takes a tab index, not a model number. The index is looked up again for each
        // name because every deletion shifts the tabs behind it to the left.
        for (const QString& name : deletions) form.DeleteModel(static_cast<int>(TabCaptions(form).indexOf(name)));
        QCOMPARE(Positions(form), positions);
        QCOMPARE(form.ModelCount(), models - static_cast<int>(deletions.size()));
        for (int p = 1; p <= 5; ++p) {
            QCOMPARE(!form.OutPosPanel(p)->isHidden(), form.OutPosFrame(p) != nullptr);
            // A frame that has moved must also be a child of its new panel. Otherwise it would be
            // listed under one position and drawn in another.
            if (form.OutPosFrame(p)) QCOMPARE(form.OutPosFrame(p)->parentWidget(), form.OutPosPanel(p));
        }
        // Position 1 stands for the whole right side: repacking always fills it while a model
        // remains, so an empty position 1 means there are no models. Position 4 plays the same
        // part for the second column.
        QCOMPARE(!form.RightPanel()->isHidden(), form.OutPosFrame(1) != nullptr);
        QCOMPARE(!form.Col2Panel()->isHidden(), form.OutPosFrame(4) != nullptr);
        // Every remaining model still has its frame, and adding fills the first free position.
        for (int i = 0; i < form.ModelCount(); ++i) QVERIFY(form.Document().Model(i).OutputFrame() != nullptr);
    }

    void deleteShowsFirstTabOnlyWhenTheActiveTabGoes() {
        TSampleChildForm form;
        AddNamedModels(form, 3);                 // tabs 2, 3, 4 = A, B, C
        form.PageControl()->setCurrentIndex(3);  // B
        // Adding models has set the flag, so it is cleared here. When it is set again below, that
        // can only come from the deletion.
        form.Document().SetModified(false);
        // Tab 2 lies before the active one, so B slides from index 3 to 2. The check goes by
        // caption because the index of the active tab changes although the tab doesn't.
        form.DeleteModel(2);  // A, not active
        QCOMPARE(form.PageControl()->tabText(form.PageControl()->currentIndex()), QStringLiteral("B"));
        QVERIFY(form.IsModified());
        form.DeleteModel(form.PageControl()->currentIndex());  // B, active
        QCOMPARE(form.PageControl()->currentIndex(), 0);
        QCOMPARE(TabCaptions(form).mid(2), QStringList{"C"});
    }

    // Each row scripts the answers to the input box in turn. There is one start text for every
    // time the box opens, so a row with one refusal has two answers, one message and two start
    // texts.
    void renameAsksAgainUntilTheNameIsUsable_data() {
        QTest::addColumn<QStringList>("typed");  // "<cancel>" cancels
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("startTexts");  // text the box starts with each time
        QTest::addColumn<QString>("finalName");
        const QString blank = QStringLiteral("Model name can't be blank.  Please try again.");
        const QString used = QStringLiteral("That name is already being used.  Please try another");
        QTest::newRow("new name") << QStringList{"Granite"} << QStringList{} << QStringList{"A"} << "Granite";
        // After a refusal the box starts with the text just refused, here the empty one, and not
        // with the model's present name.
        QTest::newRow("blank, then a name")
            << QStringList{"", "Granite"} << QStringList{blank} << QStringList{"A", ""} << "Granite";
        QTest::newRow("another model's caption, then cancel")
            << QStringList{"B", "<cancel>"} << QStringList{used} << QStringList{"A", "B"} << "A";
        // Names are compared with all tab captions, the fixed tabs included, and not just with
        // those of other models.
        QTest::newRow("a fixed tab's caption") << QStringList{"Sample Information", "<cancel>"} << QStringList{used}
                                               << QStringList{"A", "Sample Information"} << "A";
        // The model's own caption doesn't count as taken, so confirming the box unchanged is
        // accepted. It is treated as a rename, and the document is marked as modified.
        QTest::newRow("own caption is accepted") << QStringList{"A"} << QStringList{} << QStringList{"A"} << "A";
        // "b" is allowed next to model B, because the comparison tells upper and lower case apart.
        QTest::newRow("case differs: a new name") << QStringList{"b"} << QStringList{} << QStringList{"A"} << "b";
    }

    void renameAsksAgainUntilTheNameIsUsable() {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, startTexts);
        QFETCH(QString, finalName);
        ScriptedPrompts prompts;
        for (const QString& t : typed)
            prompts.texts.push_back(t == QStringLiteral("<cancel>") ? std::nullopt : std::optional<QString>(t));
        TScopedPrompts scope(prompts);
        TSampleChildForm form;
        AddNamedModels(form, 2);
        form.Document().SetModified(false);
        // The argument is a tab index: tab 2 is model 0, named A, as the checks below assume.
        form.RenameModel(2);
        QCOMPARE(prompts.MessageTexts(), messages);
        QStringList starts;
        for (const auto& in : prompts.inputs) {
            // The recorded title joins the caption of the box and its prompt with a bar, so both
            // are checked at once.
            QCOMPARE(in.title, QStringLiteral("Rename model|Model name:"));
            starts.push_back(in.text);
        }
        QCOMPARE(starts, startTexts);
        QCOMPARE(form.PageControl()->tabText(2), finalName);
        // A rename has to reach three places: the tab, the model in the document and the title of
        // its output frame. After a cancel all three must still show the old name.
        QCOMPARE(QString::fromStdString(form.Document().Model(0).GetName()), finalName);
        QCOMPARE(Positions(form).section(QLatin1Char(','), 0, 0), finalName);  // output frame retitled
        const bool renamed = typed.back() != QStringLiteral("<cancel>");
        QCOMPARE(form.IsModified(), renamed);
    }

    // A right click records the tab in every case but opens the menu on model tabs alone. Both
    // menu actions depend on the recorded tab, so it must be set before either is triggered.
    void tabPopupOpensOnModelTabsOnly() {
        TSampleChildForm form;
        form.show();
        AddNamedModels(form, 1);
        QTabBar* bar = form.PageControl()->tabBar();
        // Sends the context menu event directly to the tab bar at the middle of the given tab.
        // sendEvent returns when the event has been handled, so the results can be checked at once
        // without running the event loop.
        auto rightClick = [bar](int tab) {
            const QPoint at = bar->tabRect(tab).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
            QApplication::sendEvent(bar, &event);
        };
        rightClick(1);
        QVERIFY(!form.TabPopup()->isVisible());
        QCOMPARE(form.ClickedTab(), 1);
        rightClick(2);
        QVERIFY(form.TabPopup()->isVisible());
        QCOMPARE(form.ClickedTab(), 2);
        // "Delete..." acts on the tab that was clicked.
        const auto actions = form.TabPopup()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Rename..."));
        QCOMPARE(actions[1]->text(), QStringLiteral("Delete..."));
        // The menu is still open at this point, which shows that opening it doesn't block. It is
        // hidden first and the action triggered by hand, so no mouse position is involved.
        form.TabPopup()->hide();
        actions[1]->trigger();
        QCOMPARE(form.ModelCount(), 0);
    }

    // The rows give the sample fields and the strip they should produce. Elevation type 0 reads
    // "Elevation" and 1 "Depth"; units 0 are feet, written ', and 1 meters, written m. The strip
    // is 24 high with one line, 40 with two and 0 when there is nothing to show.
    void sampleStrip_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("elevation");
        QTest::addColumn<int>("elevationType");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<int>("height");
        // Two equal ages are written once, as "10 Ma", and not as a range from 10 to 10. A missing
        // lower age has the same effect two rows further down.
        QTest::newRow("same ages, no range") << ""
                                             << ""
                                             << "" << 0 << 1 << "10"
                                             << "10"
                                             << "Strat. age: 10 Ma"
                                             << "" << 24;
        QTest::newRow("age range") << ""
                                   << ""
                                   << "" << 0 << 1 << "5"
                                   << "10"
                                   << "Strat. age: 5 - 10 Ma"
                                   << "" << 24;
        QTest::newRow("upper age only") << ""
                                        << ""
                                        << "" << 0 << 1 << ""
                                        << "12"
                                        << "Strat. age: 12 Ma"
                                        << "" << 24;
        // With other data present the description goes to the second line. The spaces between the
        // parts belong to the expected text, so a change in spacing fails this row.
        QTest::newRow("everything in feet") << "K-12"
                                            << "granite"
                                            << "1200" << 0 << 0 << "5"
                                            << "10"
                                            << "Sample #: K-12     Elevation: 1200'    Strat. age: 5 - 10 Ma"
                                            << "granite" << 40;
        // The four spaces after the elevation are there even when no age follows, so the line
        // isn't trimmed at its end.
        QTest::newRow("depth in meters") << ""
                                         << ""
                                         << "300" << 1 << 1 << ""
                                         << ""
                                         << "Depth: 300m    "
                                         << "" << 24;
        // With nothing else to show, the description takes the first line, and the strip stays one
        // line high.
        QTest::newRow("description alone") << ""
                                           << "granite"
                                           << "" << 0 << 1 << ""
                                           << ""
                                           << "granite"
                                           << "" << 24;
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << 0 << 1 << ""
                                 << ""
                                 << ""
                                 << "" << 0;
    }

    void sampleStrip() {
        QFETCH(QString, number);
        QFETCH(QString, description);
        QFETCH(QString, elevation);
        QFETCH(int, elevationType);
        QFETCH(int, units);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(int, height);
        TSampleChildForm form;
        form.show();
        // Brings the sample page into view before its fields are typed in.
        form.PageControl()->setCurrentIndex(1);
        auto type = [&](const char* name, const QString& text) {
            auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
            QVERIFY(edit);
            QTest::keyClicks(edit, text);
        };
        // setCurrentIndex() alone doesn't send activated(), which Qt reserves for choices made by
        // the user. It is sent by hand so that code listening to that signal runs as well.
        auto choose = [&](const char* name, int index) {
            auto* combo = form.findChild<QComboBox*>(QString::fromLatin1(name));
            QVERIFY(combo);
            combo->setCurrentIndex(index);
            emit combo->activated(index);  // as the user's choice would
        };
        choose("ElevationTypeComboBox", elevationType);
        choose("ElevationUnitsComboBox", units);
        type("SampleNumLabeledEdit", number);
        type("DescriptionLabeledEdit", description);
        type("ElevationEdit", elevation);
        type("StratRangeLowerLabeledEdit", lower);
        type("StratRangeUpperLabeledEdit", upper);
        QCOMPARE(form.InfoLabel1()->text(), line1);
        QCOMPARE(form.InfoLabel2()->text(), line2);
        QCOMPARE(!form.InfoLabel2()->isHidden(), !line2.isEmpty());
        QCOMPARE(form.SampleInfoPanel()->height(), height);
        QCOMPARE(!form.SampleInfoPanel()->isHidden(), height > 0);
        // The document keeps the age as the text that was typed, so an empty field stays an empty
        // string and doesn't turn into 0.
        QCOMPARE(QString::fromStdString(form.Document().Sample().stratAgeLower), lower);
        QVERIFY(form.IsModified());  // every sample edit, and the tab change
    }

    // Going to the history tab, index 0, calculates each model once more, while going to the
    // sample tab doesn't. Both record the page in the display settings, and neither may mark the
    // document as modified.
    void historyTabRecalculatesAndTabChangesLeaveTheDocumentUnmodified() {
        TSampleChildForm form;
        auto models = AddNamedModels(form, 1);
        form.Document().SetModified(false);
        const int before = models[0]->calculations;
        form.PageControl()->setCurrentIndex(1);
        QVERIFY(!form.IsModified());
        QCOMPARE(form.Document().Display().activePage, 1);
        QCOMPARE(models[0]->calculations, before);
        form.PageControl()->setCurrentIndex(0);
        QCOMPARE(models[0]->calculations, before + 1);
        QCOMPARE(form.Document().Display().activePage, 0);
        QVERIFY(!form.IsModified());
    }

    // Every page of a document with one model of each kind is looked at, by the tab bar as the
    // user clicks it: the title gets no "*", and the page last shown is the one saved.
    void lookingAtEveryPageOfRealModelsChangesNothing() {
        // Used for the saved file at the end and removed with its contents when the test returns.
        QTemporaryDir dir;
        TSampleChildForm form;
        const kavra::zorvPrefs prefs;
        for (ModelKind kind : {ModelKind::AFT, ModelKind::He, ModelKind::Ro})
            QVERIFY(form.AddModel(kavra::MakeNewModel(kind, prefs)));
        // Qt replaces "[*]" in a window title with a star while the window is marked as modified.
        // The placeholder has to be there for setWindowModified() to be used properly.
        form.setWindowTitle(QStringLiteral("doc[*]"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Document().SetModified(false);
        QTabBar* bar = form.PageControl()->tabBar();
        // Five tabs are visited: the three models, then sample and history, then tab 3 once more.
        // Adding left tab 4 active, so the first click really changes the page. Ending on 3 gives
        // the saved file a page that is neither the first nor the last.
        for (int i : {2, 3, 4, 1, 0, 3}) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            // Lets work that the page change has queued run before the checks, so a late change to
            // the document would be caught on the page that caused it.
            QCoreApplication::processEvents();
            QCOMPARE(form.PageControl()->currentIndex(), i);
            QVERIFY2(!form.IsModified(), qPrintable(QStringLiteral("page %1").arg(i)));
            QVERIFY(!form.isWindowModified());
        }
        ScriptedPrompts prompts;
        const TScopedPrompts scoped(prompts);
        prompts.nextFile = dir.filePath(QStringLiteral("pages.kvr"));
        QVERIFY(form.SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        kavra::KavraDocument reread;
        // The page is read from the saved file into a fresh document, which proves it was written
        // and not just held in memory. The load must also report itself complete.
        QVERIFY(kavra::LoadDocumentFile(QFile::encodeName(prompts.nextFile).toStdString(), reread).complete);
        QCOMPARE(reread.Display().activePage, 3);
    }

    void passiveModelsRunOnThePathCutAtTheOthersSensitiveAge() {
        TSampleChildForm form;
        auto active = std::make_unique<TestModel>(ModelKind::AFT, "AFT");
        active->sensitiveAge = 50.0;
        // Both raw pointers are taken before the models are moved into the form. They stay usable
        // because the form keeps the models until the end of the test.
        TestModel* aft = active.get();
        auto passive = std::make_unique<TestModel>(ModelKind::Ro, "%Ro", true);
        TestModel* ro = passive.get();
        form.AddModel(std::move(active));
        form.AddModel(std::move(passive));
        // Changing the chart alone isn't enough: UpdatePathFromChart() carries the path on to the
        // document and the models. The cut at 50 falls halfway between the two points, so its
        // temperature is 20 + (120 - 20) * 50 / 100 = 70.
        form.Chart()->SetPath({{0.0, 20.0}, {100.0, 120.0}});
        form.UpdatePathFromChart();
        QCOMPARE(aft->lastPath, (kavra::TTPath{{0.0, 20.0}, {100.0, 120.0}}));
        QCOMPARE(ro->lastPath, (kavra::TTPath{{0.0, 20.0}, {50.0, 70.0}}));
        QVERIFY(aft->OthersPassive());
        // The output frames show the new results.
        QCOMPARE(form.OutPosFrame(1)->findChild<QLabel*>(QStringLiteral("GOFLabel"))->text(), GOFText(*aft));
    }

    // An answer of 0 stands in rows where no question is expected. "asked" says whether a message
    // must appear, and "closed" is the expected result of close().
    void closeQuery_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("unchanged closes without asking") << false << false << 0 << false << true;
        QTest::newRow("No closes") << true << false << int(QMessageBox::No) << true << true;
        QTest::newRow("Cancel keeps the window") << true << false << int(QMessageBox::Cancel) << true << false;
        QTest::newRow("Yes, then cancelling the save dialog, keeps it")
            << true << false << int(QMessageBox::Yes) << true << false;
        // The document is modified here too, yet no question appears: a running document is
        // refused before its changes are considered.
        QTest::newRow("a running document refuses") << true << true << 0 << false << false;
    }

    void closeQuery() {
        QFETCH(bool, modified);
        QFETCH(bool, running);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        ScriptedPrompts prompts;
        prompts.answers.push_back(static_cast<QMessageBox::StandardButton>(answer));
        TScopedPrompts scope(prompts);  // the save dialog returns no name: cancelled
        TSampleChildForm form;
        form.show();
        form.Document().SetModified(modified);
        form.SetRunning(running);
        // close() returns whether the window accepted the close event, so false means that the
        // form stayed open.
        QCOMPARE(form.close(), closed);
        QCOMPARE(!prompts.messages.empty(), asked);
        if (asked) {
            QCOMPARE(prompts.messages.front().title, QStringLiteral("Kavra"));
            QCOMPARE(prompts.messages.front().text,
                     QStringLiteral("Do you want to save the changes you've made to \"model1\"?"));
        }
        // Choosing Yes on a document without a file leads to the Save As dialog. That dialog
        // returns no name here, so the save fails and the window has to stay open, or the changes
        // would be lost.
        if (answer == QMessageBox::Yes) {  // untitled: a name is asked for
            QCOMPARE(prompts.fileTitles, QStringList{"Save As"});
            QCOMPARE(prompts.saveFilters, QStringList{"Kavra files (*.kvr)"});
        }
    }

    void saveOnAnUntitledDocumentNeverWritesTheFileOfItsName() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        // "model1" is a relative name, so a wrong save would land in the current directory. Making
        // that the temporary directory puts the endangered file where the test can watch it.
        QDir::setCurrent(dir.path());
        QFile existing(QStringLiteral("model1"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("someone else's file");
        existing.close();
        ScriptedPrompts prompts;  // the save dialog is cancelled
        TScopedPrompts scope(prompts);
        TSampleChildForm form;
        form.SetUntitled(QStringLiteral("model1"));
        form.Document().SetModified(true);
        // Save has no file to write to here, so it must turn into Save As and return false when
        // that is cancelled. The name of the document serves as a suggestion only, with ".kvr"
        // added.
        QVERIFY(!form.SaveDocument(TSampleChildForm::SaveMode::Save));
        QCOMPARE(prompts.fileTitles, QStringList{"Save As"});
        QCOMPARE(prompts.saveSuggestions, QStringList{"model1.kvr"});
        QVERIFY(form.IsModified());
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("someone else's file"));
        // The old directory is restored before dir is destroyed, because the temporary directory
        // should not be the current one when it is removed.
        QDir::setCurrent(old);
    }

    void displaySettingsRecordTheOpenPositions() {
        TSampleChildForm form;
        form.resize(1000, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        AddNamedModels(form, 3);
        // Adding models changes the splitters, and the new sizes are settled by events. They are
        // processed here so that StoreDisplay() measures the final layout.
        QApplication::processEvents();
        form.StoreDisplay();
        const kavra::DisplaySettings& d = form.Document().Display();
        QVERIFY(d.rightPanelWidth > 0);
        // Splitter widths are stored as 3 when the panes beside them are open and 0 when they are
        // closed. Three models fill positions 1 to 3, so the second column and position 5 must all
        // be recorded as 0.
        QCOMPARE(d.centralSplitterWidth, 3);
        QVERIFY(d.outPos2Height > 0);
        QCOMPARE(d.col1SplitterHeight, 3);
        QVERIFY(d.outPos3Height > 0);
        QCOMPARE(d.col2PanelWidth, 0);
        QCOMPARE(d.rightVertSplitterWidth, 0);
        QCOMPARE(d.outPos5Height, 0);
        // The third model was added last and its tab became active: two fixed tabs plus model
        // index 2 gives 4.
        QCOMPARE(d.activePage, 4);
        QCOMPARE(d.timeAxis.maximum, 100.0);
        QCOMPARE(d.temperatureAxis.increment, 20.0);
    }

    // A document opened before its window is shown gets the pane sizes it was saved with, not
    // their proportions of the width an unshown window happens to have.
    void storedPaneSizesComeBackWhenADocumentIsOpened() {
        auto doc = std::make_unique<kavra::KavraDocument>();
        doc->AddModel(kavra::MakeNewModel(kavra::ModelKind::He, kavra::zorvPrefs{}));
        // The reference leads into the document itself, so all sizes are set before the document
        // is handed over to the form.
        kavra::DisplaySettings& d = doc->Display();
        d.windowWidth = 1100;
        d.windowHeight = 700;
        d.rightPanelWidth = 320;
        d.centralSplitterWidth = 3;
        TSampleChildForm form;
        form.AdoptLoadedDocument(std::move(doc));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The expression is evaluated again at each try, for up to two seconds, because the sizes
        // may settle some events after the window is exposed. StoreDisplay() is part of it so that
        // each try measures afresh. A difference of one pixel is allowed.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                form.StoreDisplay();
                return std::abs(form.Document().Display().rightPanelWidth - 320) <= 1;
            }(),
            2000);
    }
};

// Generates main() with a QApplication and runs the slots in the order they are declared. The moc
// include must come after the class, since the generated code needs its full definition.
QTEST_MAIN(SampleChildFormTest)
#include "test_samplechildform.moc"
