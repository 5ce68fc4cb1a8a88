// The main window: menus, toolbar, the actions' enabling rules, new and open documents, the
// add-model actions, the preferences and their file, path import, the edit actions, window
// arrangement and shut-down.

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include "app/THistoryChart.h"
#include "app/TKavraPrefsDialog.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "core/Nrutils.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/EditTarget.h"

using kavra::ModelKind;

namespace {

// Turns a menu into texts that can be compared with a list: a separator becomes "-", and a
// shortcut follows in brackets, as in "&New [Ctrl+N]". QKeySequence::toString gives the portable
// form by default, so the result does not vary with the platform.
QStringList MenuItems(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
        QString item = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (!a->shortcut().isEmpty()) item += QStringLiteral(" [") + a->shortcut().toString() + QLatin1Char(']');
        items.push_back(item);
    }
    return items;
}

// Looks an action up by object name. A wrong name ends the whole test program with that name in
// the output, so callers can use the result without a null check.
QAction* Act(const TMainForm& form, const char* name) {
    auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
    if (!action) qFatal("no action %s", name);
    return action;
}

// Replaces an existing file. The destructor of f flushes and closes it, so callers can open the
// file as soon as this returns.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Keeps the order of the names passed in, so the result can be compared directly with a list
// written in that same order.
QStringList Enabled(const TMainForm& form, const QStringList& names) {
    QStringList enabled;
    for (const QString& n : names)
        if (Act(form, n.toLatin1().constData())->isEnabled()) enabled.push_back(n);
    return enabled;
}

// The expected lists in enablingRules must follow this order, because Enabled returns its names in
// it.
const QStringList kRuledActions{"FileNew1",           "FileOpen1",          "FileClose1",
                                "FileSave1",          "FileSaveAs1",        "Preferences1",
                                "FileExit1",          "HelpAbout1",         "AddAFTModelAction",
                                "AddHeModelAction",   "AddRoModelAction",   "InverseModelingAction",
                                "ImportTTPathAction", "RunBatchFileAction", "AddModelMenuAction"};

// A focusable widget that is also an edit target and records what it is asked to do, so
// editActionsFollowAFocusedGrid can check the edit actions without a real table or the clipboard.
class FakeGrid : public QTableWidget, public TEditTarget {
public:
    void CutToClipboard() override { calls.push_back(QStringLiteral("cut")); }
    void CopyToClipboard() override { calls.push_back(QStringLiteral("copy")); }
    void PasteFromClipboard() override { calls.push_back(QStringLiteral("paste")); }
    void DeleteSelection() override { calls.push_back(QStringLiteral("delete")); }
    QStringList calls;
};

}  // namespace

// Every test gets a new main window from init, with scripted answers in place of dialogs, a
// preferences file in a temporary folder and simple test models. Tests drive the window through
// its actions and then read the documents, the chart and the recorded prompts. Tests that need
// preference-seeded models or another start-up state build a second window themselves.
class MainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form_;
    // Both the input and the record of a test: nextFile, answers and onDialog decide how prompts
    // end, while messages, fileTitles, saveSuggestions and dialogs collect what was asked.
    ScriptedPrompts prompts_;
    // Routes the program's prompts to prompts_ for as long as it exists, so it must outlive the
    // window, which may still ask something while closing.
    std::unique_ptr<TScopedPrompts> scope_;
    // Read by the model maker at each call; a test sets it to false to act out a model kind that
    // cannot be made.
    bool makeModels_ = true;
    // The preferences of every window made here; never the user's own file.
    QTemporaryDir configDir_;
    QString prefsFile_;

    // Valid between init and cleanup, and after MakePlainForm it refers to the replacement window.
    TMainForm& Form() { return *form_; }

    // A main window as the program makes it: preference-seeded models, no test maker.
    void MakePlainForm() {
        // The new window is constructed before the assignment destroys the one from init. It reads
        // the preferences file as it stands now, so a test must write its file first.
        form_ = std::make_unique<TMainForm>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

private slots:
    void initTestCase() {
        // Makes QStandardPaths use separate test folders, so the standard configuration folder of
        // the user is not touched.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(configDir_.isValid());
        prefsFile_ = configDir_.filePath(QStringLiteral("kavraprefs.dat"));
        // Set before the first window exists, because a window looks for its preferences file
        // while it is being created.
        TMainForm::SetPreferencesFileLocation(prefsFile_);
        TMainForm::SetRecentFilesSettingsFile(configDir_.filePath(QStringLiteral("settings.ini")));
    }

    void init() {
        // Without a file the new window starts from the defaults and writes them, so no test sees
        // the preferences of the one before.
        QFile::remove(prefsFile_);
        // badPreferencesFileWarnsOnceAndDefaultsStay moves the location to a place that cannot be
        // written; this puts it back.
        TMainForm::SetPreferencesFileLocation(prefsFile_);
        prompts_ = ScriptedPrompts();
        // Installed before the window is created, so that messages at start-up are caught as well.
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        form_ = std::make_unique<TMainForm>();
        makeModels_ = true;
        // Replaces the window's own way of making models with light test models. The function
        // captures this and looks at makeModels_ when called, so a test can change the outcome
        // after the window exists.
        form_->SetModelMaker([this](ModelKind kind) -> std::unique_ptr<kavra::zorvThermalModel> {
            if (!makeModels_) return nullptr;
            return std::make_unique<TestModel>(kind, kind == ModelKind::AFT  ? "AFT"
                                                     : kind == ModelKind::He ? "He"
                                                                             : "%Ro");
        });
        form_->show();
        // Focus, geometry and activation can be relied on only once the window system has really
        // shown the window.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
    }

    void cleanup() {
        // A changed document would ask to be saved while its window closes; clearing the mark lets
        // the window go without a question.
        for (TSampleChildForm* doc : form_->Documents()) doc->Document().SetModified(false);
        // The window goes first, while the scripted prompts are still installed; in the opposite
        // order a late question could open a real dialog and block the run.
        form_.reset();
        scope_.reset();
    }

    void captionAndEmptyDocumentArea() {
        QCOMPARE(Form().windowTitle(), QStringLiteral("Kavra beta 2"));
        QVERIFY(Form().MdiArea()->subWindowList().isEmpty());
        QVERIFY(kavra::ProgramGenerator().Initialised());  // seeded at start-up
    }

    // The titles fix the order of the menus, and the checks below rely on it when they pick a menu
    // by index.
    void menusHoldEveryItem() {
        QStringList titles;
        QList<QMenu*> menus;
        for (QAction* a : Form().menuBar()->actions()) {
            titles.push_back(a->text());
            menus.push_back(a->menu());
        }
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "Models", "&Window", "&Help"}));
        QCOMPARE(MenuItems(menus[0]),
                 (QStringList{"&New [Ctrl+N]", "&Open [Ctrl+O]", "Open &Recent", "&Close [Ctrl+W]", "&Save [Ctrl+S]",
                              "Save &As...", "-", "Save Chart As...", "Export &Results...", "-", "Preferences...", "-",
                              "E&xit [Ctrl+Q]"}));
        QCOMPARE(MenuItems(menus[1]), (QStringList{"&Undo [Ctrl+Z]", "&Redo [Ctrl+Shift+Z]", "-", "Cu&t [Ctrl+X]",
                                                   "&Copy [Ctrl+C]", "&Paste [Ctrl+V]"}));
        QCOMPARE(MenuItems(menus[2]),
                 (QStringList{"Add AFT model...", "Add He model...", "Add %Ro model...", "-", "Inverse modeling...",
                              "Run batch file...", "-", "Import time-temperature path..."}));
        // Checked in slices and not as a whole, because this menu also receives entries for the
        // open documents.
        QCOMPARE(MenuItems(menus[3]).mid(0, 5),
                 (QStringList{"&Cascade", "Tile &Horizontally", "Tile &Vertically", "&Minimize All", "&Arrange All"}));
        QCOMPARE(MenuItems(menus[3]).mid(5, 2), (QStringList{"-", "&Full Screen [F11]"}));
        QCOMPARE(MenuItems(menus[4]), (QStringList{"&User Guide [F1]", "-", "&About..."}));
    }

    void toolbarButtonsInOrderWithHints() {
        auto* bar = Form().findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        QVERIFY(bar);
        QStringList names;
        // Actions are compared by object name, since several toolbar entries have texts or hints
        // that differ from their menu form.
        for (QAction* a : bar->actions()) names.push_back(a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(names, (QStringList{"FileNew1", "NewAFTModelAction", "NewHeModelAction", "-", "FileOpen1", "FileSave1",
                                     "-", "AddModelMenuAction", "InverseModelingAction", "-", "EditCut1", "EditCopy1",
                                     "EditPaste1", "EditDelete1"}));
        // These entries need a tool button of their own that can be found by name; the name is
        // passed along so a failure tells which one is missing.
        for (const char* button : {"NewAFTModelButton", "NewHeModelButton", "InverseModelButton", "AddModelButton"})
            QVERIFY2(Form().findChild<QToolButton*>(QString::fromLatin1(button)), button);
        QAction* clear = Act(Form(), "EditDelete1");
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear"));
        QCOMPARE(clear->statusTip(), QStringLiteral("Deletes selected items"));
        QCOMPARE(clear->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(Act(Form(), "InverseModelingAction")->toolTip(), QStringLiteral("Inverse Modeling"));
        // The drop-down menu of the toolbar offers the same three kinds as the Models menu.
        QCOMPARE(MenuItems(Act(Form(), "AddModelMenuAction")->menu()),
                 (QStringList{"Add AFT model...", "Add He model...", "Add %Ro model..."}));
        // Every action tells the status bar what it does.
        for (QAction* a : Form().findChildren<QAction*>())
            if (!a->objectName().isEmpty()) QVERIFY2(!a->statusTip().isEmpty(), qPrintable(a->objectName()));
    }

    // Follows one document through its life: no document, an empty one, one with a model, a
    // running one, and closed again. The last state must equal the first, which shows that no
    // action stays enabled after its document has gone.
    void enablingRules() {
        const QStringList always{"FileNew1",  "FileOpen1",  "Preferences1",
                                 "FileExit1", "HelpAbout1", "RunBatchFileAction"};
        QCOMPARE(Enabled(Form(), kRuledActions), always);

        TSampleChildForm* doc = Form().NewDocument();
        // InverseModelingAction is the one name missing here: a document without models has
        // nothing to fit.
        QCOMPARE(Enabled(Form(), kRuledActions),
                 (QStringList{"FileNew1", "FileOpen1", "FileClose1", "FileSave1", "FileSaveAs1", "Preferences1",
                              "FileExit1", "HelpAbout1", "AddAFTModelAction", "AddHeModelAction", "AddRoModelAction",
                              "ImportTTPathAction", "RunBatchFileAction", "AddModelMenuAction"}));

        Act(Form(), "AddRoModelAction")->trigger();
        QCOMPARE(doc->ModelCount(), 1);
        // One model is enough to enable inverse modeling.
        QVERIFY(Act(Form(), "InverseModelingAction")->isEnabled());

        doc->SetRunning(true);
        for (const char* add : {"AddAFTModelAction", "AddHeModelAction", "AddRoModelAction"})
            QVERIFY2(!Act(Form(), add)->isEnabled(), add);
        // New, and the new-document-with-model buttons, do nothing while the active document runs.
        Act(Form(), "FileNew1")->trigger();
        Act(Form(), "NewAFTModelAction")->trigger();
        // Still one document, so neither of the two triggers created another.
        QCOMPARE(Form().Documents().size(), 1);
        doc->SetRunning(false);
        QVERIFY(Act(Form(), "AddAFTModelAction")->isEnabled());

        // An unchanged document closes without a save question.
        doc->Document().SetModified(false);
        Act(Form(), "FileClose1")->trigger();
        // The subwindow disappears only after the event loop has run, so the state is polled and
        // not checked at once.
        QTRY_VERIFY(Form().MdiArea()->subWindowList().isEmpty());
        QTRY_COMPARE(Enabled(Form(), kRuledActions), always);
    }

    void newDocumentsAreNumberedAndUntitled() {
        TSampleChildForm* first = Form().NewDocument();
        TSampleChildForm* second = Form().NewDocument();
        QCOMPARE(first->Caption(), QStringLiteral("model1"));
        QCOMPARE(second->Caption(), QStringLiteral("model2"));
        QVERIFY(first->IsUntitled());
        QVERIFY(first->FileName().isEmpty());
        QCOMPARE(Form().ActiveDocument(), second);
        // Compared by its beginning, because the window title may hold more than the caption.
        QVERIFY(Form().MdiArea()->currentSubWindow()->windowTitle().startsWith(QStringLiteral("model2")));
        // Closing model1 leaves one window; the next number must not repeat model2.
        Form().MdiArea()->subWindowList().front()->close();
        QTRY_COMPARE(Form().Documents().size(), 1);
        // With one window left, a number taken from the window count would be 2 again; the
        // expected model3 shows that numbers are not reused.
        QCOMPARE(Form().NewDocument()->Caption(), QStringLiteral("model3"));
    }

    void addModelActions() {
        TSampleChildForm* doc = Form().NewDocument();
        Act(Form(), "AddAFTModelAction")->trigger();
        Act(Form(), "AddHeModelAction")->trigger();
        Act(Form(), "AddAFTModelAction")->trigger();
        QCOMPARE(doc->ModelCount(), 3);
        QCOMPARE(doc->Document().Model(1).Kind(), ModelKind::He);
        // The test maker calls every AFT model "AFT", so the number is added when the model joins
        // the document. It counts models of the same name: this is the third model but the second
        // AFT.
        QCOMPARE(QString::fromStdString(doc->Document().Model(2).GetName()), QStringLiteral("AFT 2"));
        Act(Form(), "AddRoModelAction")->trigger();
        Act(Form(), "AddRoModelAction")->trigger();
        // Checked at five models, so the message below can come only from the sixth.
        QVERIFY(prompts_.messages.empty());
        Act(Form(), "AddRoModelAction")->trigger();  // a sixth
        QCOMPARE(doc->ModelCount(), 5);
        QCOMPARE(prompts_.MessageTexts(),
                 QStringList{"A document can hold at most 5 models.  Delete a model before adding another."});

        // A kind that cannot be made yet says so and changes nothing.
        TSampleChildForm* other = Form().NewDocument();
        // From here the maker returns null, which the window must report instead of adding an
        // empty entry.
        makeModels_ = false;
        Act(Form(), "AddHeModelAction")->trigger();
        QCOMPARE(other->ModelCount(), 0);
        QCOMPARE(prompts_.MessageTexts().back(), QStringLiteral("Adding a He model is not available in this build."));
    }

    void newModelButtonsMakeADocumentWithThatModel() {
        Act(Form(), "NewAFTModelAction")->trigger();
        Act(Form(), "NewHeModelAction")->trigger();
        // The documents are listed in the order they were created, which the indexes below depend
        // on.
        const auto docs = Form().Documents();
        QCOMPARE(docs.size(), 2);
        QCOMPARE(docs[0]->ModelCount(), 1);
        QCOMPARE(docs[0]->Document().Model(0).Kind(), ModelKind::AFT);
        QCOMPARE(docs[1]->Document().Model(0).Kind(), ModelKind::He);
        // The model is refused before a document is kept: the count must stay at two.
        makeModels_ = false;
        Act(Form(), "NewAFTModelAction")->trigger();
        QCOMPARE(Form().Documents().size(), 2);  // no empty document left behind
    }

    void filePromptsAndUnavailableCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("needsDocument");
        QTest::addColumn<QString>("promptTitle");  // empty: no file prompt
        QTest::addColumn<QString>("message");
        // A document is no batch file.
        QTest::newRow("batch") << "RunBatchFileAction" << false << "Specify batch file"
                               << "Invalid batch type";
        // A real (empty) document opens without a word.
        QTest::newRow("open") << "FileOpen1" << false << "Open" << QString();
    }

    void filePromptsAndUnavailableCommands() {
        QFETCH(QString, action);
        QFETCH(bool, needsDocument);
        QFETCH(QString, promptTitle);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sample.kvr"));
        {
            // A real document file, saved from an empty document, so that Open succeeds and the
            // batch command meets a file that exists but is of the wrong type.
            kavra::KavraDocument empty;
            QVERIFY(kavra::SaveDocumentFile(empty, file.toStdString()).ok);
        }
        if (needsDocument) {
            Form().NewDocument();
            Act(Form(), "AddAFTModelAction")->trigger();
        }
        QAction* a = Act(Form(), action.toLatin1().constData());
        if (!promptTitle.isEmpty()) {
            // nextFile is still empty, and the scripted prompt treats that as Cancel.
            a->trigger();  // the prompt is cancelled: nothing else happens
            QCOMPARE(prompts_.fileTitles, QStringList{promptTitle});
            QVERIFY(prompts_.messages.empty());
        }
        prompts_.nextFile = file;
        // The second trigger gets a file, so now the result of the command itself is tested: no
        // message for Open, one message for the batch file.
        a->trigger();
        QCOMPARE(prompts_.MessageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    void openingAnOpenFileAsksAndReopensOnlyAfterTheWindowClosed() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("granite.kvr"));
        const kavra::TTPath saved{{0, 20}, {50, 80}};
        {
            kavra::KavraDocument stored;
            stored.SetPath(saved);
            QVERIFY(kavra::SaveDocumentFile(stored, file.toStdString()).ok);
        }
        const QString question =
            QStringLiteral("That file is already open.  Do you want to revert to the last saved version?");
        TSampleChildForm* doc = Form().NewDocument();
        // Ties the document to the file without reading it. Its path therefore differs from the
        // saved one, and the end of the test can tell a reread document from the old one.
        doc->SetFileName(file);
        QCOMPARE(doc->Caption(), QStringLiteral("granite"));
        // Marked as changed so that closing its window brings up the save question, the second of
        // the two prompts tested here.
        doc->Document().SetModified(true);
        prompts_.nextFile = file;

        // Cancel abandons the open.
        prompts_.answers = {QMessageBox::Cancel};
        // One question and an untouched document count: Cancel stops before any window is closed.
        Act(Form(), "FileOpen1")->trigger();
        QCOMPARE(prompts_.MessageTexts(), QStringList{question});
        QCOMPARE(Form().Documents().size(), 1);

        // OK, then Cancel in the window's own save question: the window stays, nothing reopens.
        prompts_.messages.clear();
        // Answers are used in the order asked: Ok for the revert question, Cancel for the save
        // question that follows when the window closes.
        prompts_.answers = {QMessageBox::Ok, QMessageBox::Cancel};
        Act(Form(), "FileOpen1")->trigger();
        QCOMPARE(prompts_.MessageTexts(),
                 (QStringList{question, "Do you want to save the changes you've made to \"granite\"?"}));
        QCOMPARE(Form().Documents().size(), 1);

        // OK, then No: the window closes first, and only then is the file read again.
        prompts_.messages.clear();
        // No discards the changes, so this time the window does close and the file can be opened
        // again.
        prompts_.answers = {QMessageBox::Ok, QMessageBox::No};
        Act(Form(), "FileOpen1")->trigger();
        QCOMPARE(prompts_.MessageTexts(),
                 (QStringList{question, "Do you want to save the changes you've made to \"granite\"?"}));
        // Polled, because the old window must be gone and the reopened document must exist before
        // the count settles at one.
        QTRY_COMPARE(Form().Documents().size(), 1);
        QVERIFY(Form().Documents().front() != doc);
        // The path that was saved, not the one the replaced document held, which proves that the
        // file was read.
        QCOMPARE(Form().Documents().front()->Document().Path(), saved);
        QVERIFY(!Form().Documents().front()->IsModified());
    }

    void savedDocumentsReopenAsTheyWere() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("round.kvr"));
        // The real model kinds, so their records go through the file.
        Form().SetModelMaker([](ModelKind kind) { return kavra::MakeNewModel(kind, kavra::zorvPrefs{}); });
        TSampleChildForm* doc = Form().NewDocument();
        Act(Form(), "AddRoModelAction")->trigger();
        Act(Form(), "AddHeModelAction")->trigger();
        doc->Document().SetPath({{0, 15}, {40, 90}, {90, 140}});
        // The non-ASCII characters check that text survives the file byte for byte.
        doc->Document().Sample().sampleNumber = "KV-12 µm °C";
        doc->PageControl()->setCurrentIndex(TSampleChildForm::kFirstModelTab);  // the user looks at the %Ro tab
        prompts_.nextFile = file;
        // SaveDocument takes its target from nextFile through the scripted prompt, as the document
        // has no file yet.
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::Save));  // untitled: Save is Save As
        QVERIFY(!doc->IsModified());
        QCOMPARE(doc->Caption(), QStringLiteral("round"));
        // Copied now, because the document and its models are destroyed when the window closes
        // below.
        const std::string roName = doc->Document().Model(0).GetName();
        const std::string heName = doc->Document().Model(1).GetName();
        // The parent of the form is its subwindow in the document area; closing that is what a
        // user does.
        doc->parentWidget()->close();
        QTRY_COMPARE(Form().Documents().size(), 0);

        TSampleChildForm* back = Form().OpenDocument(file);
        QVERIFY(back);
        // Joined into one text so that a failure prints the messages themselves and not just their
        // number.
        QCOMPARE(prompts_.MessageTexts().join(QStringLiteral("|")), QString());
        QCOMPARE(back->ModelCount(), 2);
        QCOMPARE(back->Document().Model(0).GetName(), roName);
        QCOMPARE(back->Document().Model(1).GetName(), heName);
        // Whether a model is passive is part of what must come back from the file.
        QVERIFY(back->Document().Model(0).IsPassive());
        QCOMPARE(back->Document().Path(), (kavra::TTPath{{0, 15}, {40, 90}, {90, 140}}));
        QCOMPARE(back->Document().Sample().sampleNumber, std::string("KV-12 µm °C"));
        QCOMPARE(back->PageControl()->count(), TSampleChildForm::kFirstModelTab + 2);
        // The tab in front is stored with the document: %Ro was chosen before saving, so it is in
        // front again.
        QCOMPARE(back->PageControl()->currentIndex(), TSampleChildForm::kFirstModelTab);
        // Rebuilding the pages and choosing the tab while opening must not count as a change by
        // the user.
        QVERIFY(!back->IsModified());
    }

    void openingAMissingFileGivesAnEmptyDocumentOfThatName() {
        QTemporaryDir dir;
        TSampleChildForm* doc = Form().OpenDocument(dir.filePath(QStringLiteral("new sample.kvr")));
        QVERIFY(doc);
        QCOMPARE(doc->Caption(), QStringLiteral("new sample"));
        // The name counts even though no file exists yet; a document opened under a name is not
        // untitled.
        QVERIFY(!doc->IsUntitled());
        QVERIFY(!doc->IsModified());
        // An empty document starts with a path of one point, not with an empty path.
        QCOMPARE(doc->Document().Path().size(), std::size_t{1});
    }

    void saveOnAnUntitledDocumentIsSaveAs() {
        Form().NewDocument();
        Act(Form(), "FileSave1")->trigger();
        QCOMPARE(prompts_.fileTitles, QStringList{"Save As"});
        // No file is scripted, so the prompt is cancelled and nothing is written. The suggestion
        // is the caption with the document ending added.
        QCOMPARE(prompts_.saveSuggestions, QStringList{"model1.kvr"});
    }

    void editActionsFollowAFocusedGrid() {
        Form().NewDocument();
        auto* grid = new FakeGrid;
        // The status bar takes ownership of the grid, so the test must not delete it.
        Form().statusBar()->addWidget(grid);  // any focusable place in the window will do
        grid->setFocus();
        // Focus changes arrive through the event loop; triggering the edit actions earlier would
        // miss the grid.
        QTRY_VERIFY(grid->hasFocus());
        for (const char* edit : {"EditCut1", "EditCopy1", "EditPaste1", "EditDelete1"}) {
            QVERIFY2(Act(Form(), edit)->isEnabled(), edit);
            Act(Form(), edit)->trigger();
        }
        // One call per action, in the order triggered, so no action reaches the wrong command.
        QCOMPARE(grid->calls, (QStringList{"cut", "copy", "paste", "delete"}));
        // Moves the focus to a widget that is no edit target, which must disable the edit actions
        // again.
        Form().ActiveDocument()->PageControl()->setFocus();
        QTRY_VERIFY(!grid->hasFocus());
        QVERIFY(!Act(Form(), "EditCopy1")->isEnabled());
    }

    void windowArrangement() {
        Form().NewDocument();
        Form().NewDocument();
        // Tiling vertically puts the windows side by side: same top edge and width, different left
        // edges.
        Act(Form(), "WindowTileVertical1")->trigger();
        // The list is read once, and the same two windows are then followed through all
        // arrangements below.
        auto windows = Form().MdiArea()->subWindowList();
        QCOMPARE(windows[0]->width(), windows[1]->width());
        QCOMPARE(windows[0]->y(), windows[1]->y());
        QVERIFY(windows[0]->x() != windows[1]->x());
        // Tiling horizontally stacks the windows: same left edge, different top edges.
        Act(Form(), "WindowTileHorizontal1")->trigger();
        QCOMPARE(windows[0]->x(), windows[1]->x());
        QVERIFY(windows[0]->y() != windows[1]->y());
        Act(Form(), "WindowMinimizeAll1")->trigger();
        QVERIFY(windows[0]->isMinimized() && windows[1]->isMinimized());
        // Arranging works on the minimized windows and lines them up in a row, so their top edges
        // match again.
        Act(Form(), "WindowArrange1")->trigger();
        QCOMPARE(windows[0]->y(), windows[1]->y());
        QVERIFY(windows[0]->x() != windows[1]->x());
        // The Window menu lists the documents.
        QMenu* menu = Form().menuBar()->actions()[3]->menu();
        // The document entries are brought up to date when the menu is about to open. The signal
        // is sent by hand because the menu is not really shown.
        emit menu->aboutToShow();
        const QStringList items = MenuItems(menu);
        QVERIFY(items.contains(QStringLiteral("&1 model1")));
        QVERIFY(items.contains(QStringLiteral("&2 model2")));
    }

    void aboutBoxIsShownOnRequest() {
        Act(Form(), "HelpAbout1")->trigger();
        // The script records the dialog by its title instead of running it, so the test does not
        // wait for a button.
        QCOMPARE(prompts_.dialogs, QStringList{"About"});
    }

    void preferencesFileLivesInTheConfigurationFolder() {
        // The window made for this test found no file and wrote the defaults where it was told.
        QCOMPARE(Form().PreferencesFile(), prefsFile_);
        // 376 is the size in bytes of a complete preferences file. A change to the stored fields
        // changes this number here and in the other tests that use it.
        QCOMPARE(QFileInfo(prefsFile_).size(), qint64{376});
        QVERIFY(prompts_.messages.empty());

        // Without a location set: the user's configuration folder, whatever the working folder.
        TMainForm::SetPreferencesFileLocation(QString());
        // Read into a variable first, so that the test location is back in force before any check
        // can end the test early.
        const QString standard = TMainForm::PreferencesFileLocation();
        TMainForm::SetPreferencesFileLocation(prefsFile_);
        QCOMPARE(standard, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                               QStringLiteral("/kavraprefs.dat"));
        QVERIFY(QFileInfo(standard).isAbsolute());
        QVERIFY(QFileInfo(standard).absolutePath() != QDir::currentPath());

        // Stored values are read at start and span a new document's chart.
        kavra::zorvPrefs stored;
        stored.defaultMaxTime = 250;
        stored.defaultMaxTemp = 400;
        stored.hePrefs.radius = 65;
        QVERIFY(kavra::SavePrefsFile(QFile::encodeName(prefsFile_).toStdString(), stored).ok);
        // The window from init has already read the file with the defaults, so a new one is needed
        // to read the stored values.
        MakePlainForm();
        QCOMPARE(Form().Prefs(), stored);
        TSampleChildForm* doc = Form().NewDocument();
        // The chart's time axis, the temperature axis and the document's own display settings must
        // all start from the same stored limits.
        QCOMPARE(doc->Chart()->TimeAxis().maximum, 250.0);
        QCOMPARE(doc->Chart()->TemperatureAxis().maximum, 400.0);
        QCOMPARE(doc->Document().Display().timeAxis.maximum, 250.0);
        // Values that come from the preferences are not a change by the user, so closing such a
        // document asks nothing.
        QVERIFY(!doc->IsModified());
        QVERIFY(prompts_.messages.empty());
    }

    // Both rows must end with one warning and the defaults in use. They differ in whether a later
    // write can succeed: a damaged file can be replaced, a file below a blocked folder cannot.
    void badPreferencesFileWarnsOnceAndDefaultsStay_data() {
        QTest::addColumn<bool>("damaged");  // else: the file cannot be created
        QTest::newRow("damaged") << true;
        QTest::newRow("cannot be created") << false;
    }

    void badPreferencesFileWarnsOnceAndDefaultsStay() {
        QFETCH(bool, damaged);
        QString file = prefsFile_;
        if (damaged) {
            kavra::zorvPrefs stored;
            // A value other than the default near the start of the record, so that a reader which
            // keeps fields read before the failure would be noticed.
            stored.defaultMaxTime = 3000;  // read before the file ends
            kavra::BinaryWriter w;
            stored.SaveToStream(w);
            const auto& bytes = w.Bytes();
            // 40 bytes of a 376-byte record: the file opens and begins correctly, then ends in the
            // middle.
            WriteFile(file, QByteArray(reinterpret_cast<const char*>(bytes.data()), 40));
        } else {
            // A folder that is a file: nothing can be made below it.
            const QString blocker = configDir_.filePath(QStringLiteral("blocker"));
            WriteFile(blocker, "x");
            file = blocker + QStringLiteral("/Kavra/kavraprefs.dat");
            // Must be set before MakePlainForm, whose window looks for the file at this location.
            TMainForm::SetPreferencesFileLocation(file);
        }
        // Drops what the window from init may have reported, so the count below belongs to the new
        // window.
        prompts_.messages.clear();
        MakePlainForm();
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        // Loading is all or nothing: the 3000 read before the file broke off must not remain among
        // the defaults.
        QCOMPARE(Form().Prefs(), kavra::zorvPrefs{});
        // 100 is the default time limit; the 3000 from the damaged file would show up here.
        QCOMPARE(Form().NewDocument()->Chart()->TimeAxis().maximum, 100.0);

        // The program goes on: the dialog works, and a failed write is told again.
        prompts_.messages.clear();
        prompts_.onDialog = [](QDialog& d) {
            // The cast relies on Preferences1 showing this dialog and no other while the handler
            // is installed.
            static_cast<TKavraPrefsDialog&>(d).OKButton()->click();
            return d.result();
        };
        Act(Form(), "Preferences1")->trigger();
        // The damaged file is in a writable folder, so the write succeeds silently; the blocked
        // one fails again and brings a second warning.
        QCOMPARE(prompts_.messages.size(), damaged ? std::size_t{0} : std::size_t{1});
        if (damaged) QCOMPARE(QFileInfo(file).size(), qint64{376});  // mended by the write
    }

    void preferencesDialogStoresOnOKAndTheFileIsWritten() {
        // Finds a field of the dialog by its object name for the two handlers below.
        auto edit = [](QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); };
        // Cancel: nothing changes, the file is written all the same.
        QFile::remove(prefsFile_);
        prompts_.onDialog = [&](QDialog& d) {
            // The value is typed and then cancelled, so a dialog that stored its fields early
            // would be caught by the comparison with the defaults.
            edit(d, "DefaultMaxTimeEdit")->setText(QStringLiteral("250"));
            static_cast<TKavraPrefsDialog&>(d).CancelButton()->click();
            return d.result();
        };
        Act(Form(), "Preferences1")->trigger();
        QCOMPARE(prompts_.dialogs, QStringList{"Kavra Preferences"});
        QCOMPARE(Form().Prefs(), kavra::zorvPrefs{});
        // The file was removed before the dialog opened, so its full size proves that it was
        // written after Cancel.
        QCOMPARE(QFileInfo(prefsFile_).size(), qint64{376});

        // OK: stored, written, and the next new document uses it.
        prompts_.onDialog = [&](QDialog& d) {
            // The same entry as in the cancelled round, so the button alone makes the difference.
            edit(d, "DefaultMaxTimeEdit")->setText(QStringLiteral("250"));
            edit(d, "DefRadiusEdit")->setText(QStringLiteral("80"));
            static_cast<TKavraPrefsDialog&>(d).OKButton()->click();
            return d.result();
        };
        Act(Form(), "Preferences1")->trigger();
        QCOMPARE(Form().Prefs().defaultMaxTime, 250.0);
        QCOMPARE(Form().Prefs().hePrefs.radius, 80.0);
        kavra::zorvPrefs reread;
        // Read back with the loader and compared as a whole, which also covers the fields this
        // test did not edit.
        QVERIFY(kavra::LoadPrefsFile(QFile::encodeName(prefsFile_).toStdString(), reread).ok);
        QCOMPARE(reread, Form().Prefs());
        // The time limit reaches the chart of the next document without restarting the window.
        QCOMPARE(Form().NewDocument()->Chart()->TimeAxis().maximum, 250.0);
        QVERIFY(prompts_.messages.empty());
    }

    void newModelsAreSeededFromThePreferences() {
        // The window from init makes test models that ignore the preferences; this one uses the
        // program's own maker.
        MakePlainForm();
        // He: the "Other" calibration on zircon, chosen in the dialog.
        prompts_.onDialog = [](QDialog& d) {
            d.findChild<QComboBox*>(QStringLiteral("DefDiffCalibComboBox"))->setCurrentIndex(4);
            d.findChild<QComboBox*>(QStringLiteral("DefOtherMineralComboBox"))->setCurrentIndex(2);
            d.findChild<QLineEdit*>(QStringLiteral("DefOtherActivationEnergyEdit"))->setText(QStringLiteral("40.4"));
            d.findChild<QComboBox*>(QStringLiteral("DefAnnealingModelComboBox"))->setCurrentIndex(1);
            // The first entry, "-none-", is stored as -1 and not as 0, as the check of kparKind
            // after the dialog shows.
            d.findChild<QComboBox*>(QStringLiteral("DefKparComboBox"))->setCurrentIndex(0);  // "-none-"
            static_cast<TKavraPrefsDialog&>(d).OKButton()->click();
            return d.result();
        };
        Act(Form(), "Preferences1")->trigger();
        QCOMPARE(Form().Prefs().aftPrefs.kparKind, -1);

        TSampleChildForm* doc = Form().NewDocument();
        Act(Form(), "AddHeModelAction")->trigger();
        Act(Form(), "AddAFTModelAction")->trigger();
        QCOMPARE(doc->ModelCount(), 2);
        // The cast succeeds only for the real He model class, which proves that no test model was
        // made.
        auto* he = dynamic_cast<kavra::zorvHeThermalModel*>(&doc->Document().Model(0));
        QVERIFY(he);
        // The name includes the mineral chosen in the dialog, and the tab below must show the same
        // text.
        QCOMPARE(he->GetName(), std::string("He Zircon"));
        QCOMPARE(he->Params().Calibrations().CurrentIndex(), 4);
        QCOMPARE(he->Params().Minerals().CurrentIndex(), kavra::zorvHeMinerals::kZircon);
        // This distance was not typed anywhere; it comes with the choice of zircon, so the
        // mineral's data must have been loaded and not just its index.
        QCOMPARE(he->Params().Minerals().Current().stopU238, 16.65);
        // The typed energy must have reached the calculator that computes with it, not only the
        // parameters that are displayed.
        QCOMPARE(he->Calculator().ActivationEnergy(), 40.4);
        QCOMPARE(doc->PageControl()->tabText(TSampleChildForm::kFirstModelTab), QStringLiteral("He Zircon"));
        auto* aft = dynamic_cast<kavra::zorvAFTThermalModel*>(&doc->Document().Model(1));
        QVERIFY(aft);
        QCOMPARE(aft->Params().AnnealingModels().Current(), 1);
        // The -1 for "-none-" has to pass from the preferences into the model unchanged.
        QCOMPARE(aft->Params().KparKind(), -1);

        // The toolbar's new-document buttons make the same models.
        Act(Form(), "NewHeModelAction")->trigger();
        // Checks the second way to a new model: the toolbar button must use the same preferences
        // as the Add action.
        QCOMPARE(Form().ActiveDocument()->Document().Model(0).GetName(), std::string("He Zircon"));

        // A %Ro model has no preferences and starts passive.
        Act(Form(), "AddRoModelAction")->trigger();
        // The new document held its He model, so adding %Ro makes two, and %Ro is at index 1.
        QCOMPARE(Form().ActiveDocument()->ModelCount(), 2);
        QCOMPARE(Form().ActiveDocument()->Document().Model(1).GetName(), std::string("%Ro"));
        QVERIFY(Form().ActiveDocument()->Document().Model(1).IsPassive());
        QVERIFY(prompts_.MessageTexts().isEmpty());
    }

    void importingAPathThroughTheWindow() {
        TSampleChildForm* doc = Form().NewDocument();
        Act(Form(), "AddAFTModelAction")->trigger();
        // The cast is valid because the maker installed in init makes TestModel objects; it gives
        // access to the recorded calculations.
        auto& model = static_cast<TestModel&>(doc->Document().Model(0));
        doc->Document().SetModified(false);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("cooling.txt"));
        // The file lists the oldest time first and ends at 0, while a path is stored from 0
        // upward, so the import has to reverse the three lines.
        WriteFile(good, "95 250\n40 60\n0 10\n");
        // Adding the model may already have calculated it, so the import is measured against this
        // count and not against zero.
        const int before = model.calculations;
        prompts_.nextFile = good;
        Act(Form(), "ImportTTPathAction")->trigger();
        QVERIFY(prompts_.messages.empty());
        const kavra::TTPath expected{{0, 10}, {40, 60}, {95, 250}};
        QCOMPARE(doc->Document().Path(), expected);
        // The document and the chart are checked separately, since a chart that was not updated
        // would show the old path.
        QCOMPARE(doc->Chart()->Path(), expected);
        // The axes have to cover the imported path: 95 fits within 100, and 250 fits within 300.
        QCOMPARE(doc->Chart()->TimeAxis().maximum, 100.0);
        QCOMPARE(doc->Chart()->TemperatureAxis().maximum, 300.0);
        QVERIFY(model.calculations > before);
        // The model must have been calculated with the new path, not merely once more with the old
        // one.
        QCOMPARE(model.lastPath, expected);
        QVERIFY(doc->IsModified());

        // A bad file says so and changes nothing; a missing one goes to the error stream only.
        const QString bad = dir.filePath(QStringLiteral("rising.txt"));
        WriteFile(bad, "10 5\n20 6\n0 1\n");
        for (const QString& file : {bad, dir.filePath(QStringLiteral("missing.txt"))}) {
            prompts_.nextFile = file;
            Act(Form(), "ImportTTPathAction")->trigger();
            // Checked after each file, so a partly applied import would be seen even if the next
            // one failed cleanly.
            QCOMPARE(doc->Document().Path(), expected);
            QCOMPARE(doc->Chart()->TimeAxis().maximum, 100.0);
        }
        // Two files were tried but one message is expected, because the missing file does not open
        // a message box.
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QCOMPARE(prompts_.messages[0].title, QStringLiteral("File error"));
        // The second line points at the pair out of order.
        QCOMPARE(prompts_.messages[0].text,
                 QStringLiteral("Something is wrong with the text file format\nLine 2: 20 Ma follows 10 Ma, but times "
                                "must decrease down the file and end at 0."));
    }

    void closingTheProgramAsksEveryDocument() {
        TSampleChildForm* changed = Form().NewDocument();
        Form().NewDocument();
        changed->Document().SetModified(true);
        prompts_.answers = {QMessageBox::Cancel};
        // Cancel refuses the whole close, and both documents stay open.
        QVERIFY(!Form().close());
        QCOMPARE(Form().Documents().size(), 2);
        prompts_.answers = {QMessageBox::No};
        QVERIFY(Form().close());
        // One question per attempt makes two in all; the unchanged document is not asked about.
        QCOMPARE(prompts_.messages.size(), std::size_t{2});
    }

    // Each query names its document and is asked with that document's window in front; "Yes"
    // saves a document that has a file into that file, without a file prompt.
    void theExitQueryNamesEachDocumentInTurn() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("apatite-sample.kvr"));
        TSampleChildForm* named = Form().NewDocument();
        prompts_.nextFile = file;
        QVERIFY(named->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        // Clears the file name, answers and records used for the first save, so what follows
        // starts from an empty script.
        prompts_ = ScriptedPrompts();
        TSampleChildForm* untitled = Form().NewDocument();
        TSampleChildForm* unchanged = Form().NewDocument();
        // The new text is what the file must contain after Yes; the mark set below is what causes
        // the question.
        named->Document().Sample().sampleNumber = "AP-1";
        named->Document().SetModified(true);
        untitled->Document().SetModified(true);
        // The document in front is one that will not be asked about, so the window has to bring
        // each of the others forward itself.
        QCOMPARE(Form().ActiveDocument(), unchanged);

        QStringList asked;
        QList<TSampleChildForm*> inFront;
        // Adds one step to the scripted prompts: a callback at the moment a question is asked,
        // when it can still be seen which document is in front.
        struct Recorder : ScriptedPrompts {
            std::function<void(const QString&)> onMessage;
            QMessageBox::StandardButton Message(QWidget* w, QMessageBox::Icon i, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons b,
                                                QMessageBox::StandardButton d) override {
                // Called before the answer is given, because the answer lets the closing continue
                // and another window may come to the front.
                onMessage(text);
                return ScriptedPrompts::Message(w, i, title, text, b, d);
            }
        } recorder;
        recorder.onMessage = [&](const QString& text) {
            asked.push_back(text);
            inFront.push_back(Form().ActiveDocument());
        };
        // Yes belongs to the named document and No to the untitled one, following the order in
        // which the documents were created.
        recorder.answers = {QMessageBox::Yes, QMessageBox::No};
        // From here prompts go to the recorder instead of prompts_. Declared after it, this scope
        // ends before the recorder is destroyed.
        TScopedPrompts scope(recorder);
        QVERIFY(Form().close());
        QCOMPARE(asked, (QStringList{"Do you want to save the changes you've made to \"apatite-sample\"?",
                                     "Do you want to save the changes you've made to \"model2\"?"}));
        // The front window must match the name in the question, or the user would be deciding
        // about a document they cannot see.
        QCOMPARE(inFront, (QList<TSampleChildForm*>{named, untitled}));
        QVERIFY(recorder.fileTitles.isEmpty());  // saved into its own file
        kavra::KavraDocument reread;
        // Reads the file again from disk, so Yes is proved by its content and not just by the
        // missing prompt.
        QVERIFY(kavra::LoadDocumentFile(std::filesystem::path(file.toStdString()), reread).complete);
        QCOMPARE(reread.Sample().sampleNumber, std::string("AP-1"));
    }

    // A save whose folder cannot be synced after the file was replaced succeeded: the document is
    // saved, and the user hears that the disk may not have it yet.
    void aSaveWhoseFolderCannotBeSyncedIsSavedWithAWarning() {
        QTemporaryDir dir;
        TSampleChildForm* doc = Form().NewDocument();
        prompts_.nextFile = dir.filePath(QStringLiteral("durable.kvr"));
        // Starts from the real file operations and replaces one of them, so the document is really
        // written and renamed and only the folder step fails.
        kavra::FileWriteOps ops = kavra::FileWriteOps::System();
        ops.openFolder = [](const char*) {
            // Fails in the way a system call does, with -1 and errno set, because the code that
            // writes the file expects this form of error.
            errno = EINVAL;
            return -1;
        };
        doc->SetFileWriteOps(ops);
        doc->Document().Sample().sampleNumber = "S-1";
        doc->Document().SetModified(true);
        prompts_.messages.clear();
        // Saving reports success: at this point the new file is already in place, and only its
        // durability is uncertain.
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        QVERIFY(!doc->Document().IsModified());
        QCOMPARE(doc->FileName(), prompts_.nextFile);
        // A single message, so the warning is not joined by a second one announcing a failed save.
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QLatin1String("could not be synced")));
        QVERIFY(prompts_.messages[0].text.contains(QLatin1String("durable.kvr")));
        auto back = std::make_unique<kavra::KavraDocument>();
        // Loading the file completely confirms that the warning does not hide a damaged or missing
        // document.
        QVERIFY(kavra::LoadDocumentFile(prompts_.nextFile.toStdString(), *back).complete);
        QCOMPARE(QString::fromStdString(back->Sample().sampleNumber), QStringLiteral("S-1"));
    }

    // While the active document runs it can be neither saved nor have its path replaced; the
    // actions say why, and saving is offered again when the run ends.
    void saveIsUnavailableWhileTheDocumentRuns() {
        QTemporaryDir dir;
        TSampleChildForm* doc = Form().NewDocument();
        prompts_.nextFile = dir.filePath(QStringLiteral("run.kvr"));
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::Save));
        // The bytes as they are before the run, to compare with later. The file object is closed
        // when the lambda ends, so it does not stay open during the save attempts.
        const QByteArray before = [&] {
            QFile f(prompts_.nextFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        doc->SetRunning(true);
        for (const char* name : {"FileSave1", "FileSaveAs1", "ImportTTPathAction"}) {
            QAction* a = Act(Form(), name);
            // Each of these would read or replace data that the run is using, so all three are
            // disabled while it lasts.
            QVERIFY2(!a->isEnabled(), name);
            QVERIFY2(a->statusTip().contains(QLatin1String("inverse run is in progress")), name);
            QVERIFY2(a->toolTip().contains(QLatin1String("inverse run is in progress")), name);
        }
        QVERIFY(Form().statusBar()->currentMessage().contains(QLatin1String("not available")));
        // Reached from code all the same, saving writes nothing.
        doc->Document().Sample().sampleNumber = "changed";
        doc->Document().SetModified(true);
        // SaveDocument has to refuse by itself, because callers in code do not pass through the
        // disabled actions.
        QVERIFY(!doc->SaveDocument(TSampleChildForm::SaveMode::Save));
        QVERIFY(!doc->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        QFile f(prompts_.nextFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The document now holds "changed", so identical bytes prove that neither attempt wrote
        // anything.
        QCOMPARE(f.readAll(), before);
        doc->SetRunning(false);
        QVERIFY(Act(Form(), "FileSave1")->isEnabled());
        // The hints that explained the block must give way to the normal texts, or the action
        // would look unavailable although it works.
        QCOMPARE(Act(Form(), "FileSave1")->statusTip(), QStringLiteral("Saves the active document"));
        QCOMPARE(Act(Form(), "FileSave1")->toolTip(), QStringLiteral("Save"));
        QVERIFY(Form().statusBar()->currentMessage().isEmpty());
    }

    // Files the window cannot hold as they are: refused with a message that says why, nothing
    // opened, the file untouched.
    void filesThatAreNoDocumentOrTooBigAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: a document with six models
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("said");  // parts of the message
        QTest::newRow("text") << QByteArray("Sample AP-1, measured lengths follow\n12.1\n13.4\n") << "notes.kvr"
                              << QStringList{"\"notes.kvr\" is not a Kavra document"};
        // JSON content under the document ending: the message has to suggest the .json name first
        // and then give the convert command with that name.
        QTest::newRow("JSON sample") << QByteArray("{\n  \"format\": \"kavra-sample\",\n  \"models\": []\n}\n")
                                     << "sample.kvr"
                                     << QStringList{"\"sample.kvr\" is not a Kavra document", "JSON",
                                                    "ending .json (\"sample.json\")",
                                                    "kavra convert \"sample.json\" \"sample.kvr\""};
        // The content starts with a UTF-8 byte order mark and spaces, which must not hide that it
        // is JSON. The name already ends in .json, so the command uses it as it is.
        QTest::newRow("JSON sample named .json")
            << QByteArray("\xEF\xBB\xBF  {\"format\": \"kavra-sample\"}") << "AP-7.json"
            << QStringList{"is not a Kavra document", "kavra convert \"AP-7.json\" \"AP-7.kvr\""};
        QTest::newRow("random bytes") << QByteArray::fromHex("9f3c7a11e2d4004bff17a0c3b5") << "noise.kvr"
                                      << QStringList{"is not a Kavra document"};
        QTest::newRow("empty file") << QByteArray("") << "empty.kvr" << QStringList{"is not a Kavra document"};
        // A well-formed document that is over the window's limit of five. Its bytes column stays
        // empty because the test builds the file itself.
        QTest::newRow("six models") << QByteArray() << "six.kvr"
                                    << QStringList{"\"six.kvr\" holds 6 models", "at most 5",
                                                   "console program kavra reads it"};
    }

    void filesThatAreNoDocumentOrTooBigAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        const QString file = dir.filePath(fileName);
        // Chosen by name and not by empty bytes, because the "empty file" row has no bytes either
        // and must really be written empty.
        if (fileName == QLatin1String("six.kvr")) {
            kavra::KavraDocument six;
            // AppendLoadedModel takes a sixth model, while the window's Add action stops at five.
            for (int i = 0; i < 6; ++i) six.AppendLoadedModel(kavra::MakeNewModel(ModelKind::Ro, kavra::zorvPrefs{}));
            QVERIFY(kavra::SaveDocumentFile(six, std::filesystem::path(file.toStdString())).ok);
            kavra::KavraDocument check;  // the console side reads all six
            // Shows that the file itself is complete, so the refusal below must come from the
            // number of models and not from damage.
            QVERIFY(kavra::LoadDocumentFile(std::filesystem::path(file.toStdString()), check).complete);
            QCOMPARE(check.ModelCount(), std::size_t{6});
        } else {
            WriteFile(file, bytes);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Kept for the comparison at the end, which proves that a refused open does not alter the
        // file.
        const QByteArray before = f.readAll();
        f.close();

        prompts_.nextFile = file;
        Act(Form(), "FileOpen1")->trigger();
        // No window may be left behind, not even an empty one.
        QCOMPARE(Form().Documents().size(), 0);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QCOMPARE(prompts_.messages[0].title, QStringLiteral("File error"));
        // On failure the full message is printed, so it is visible what was said instead of the
        // missing part.
        for (const QString& part : said)
            QVERIFY2(prompts_.messages[0].text.contains(part), qPrintable(prompts_.messages[0].text));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A document read only in part opens with its warning; Save asks for a new name, and writing
    // over the damaged original needs the user's explicit yes.
    void aDamagedDocumentIsNeverSavedOverItsFileUnasked() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("damaged.kvr"));
        {
            kavra::KavraDocument two;
            for (int i = 0; i < 2; ++i) two.AppendLoadedModel(kavra::MakeNewModel(ModelKind::Ro, kavra::zorvPrefs{}));
            QVERIFY(kavra::SaveDocumentFile(two, std::filesystem::path(file.toStdString())).ok);
        }
        QFile f(file);
        // ReadWrite keeps the existing content, whereas WriteOnly would empty the file before it
        // could be cut.
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray whole = f.readAll();
        // The last 40 bytes are removed. The models are stored before that point, so both can
        // still be read.
        f.resize(whole.size() - 40);  // cut into the inverse modeler
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The damaged bytes are the reference from here on: the file must still hold exactly these
        // at the end.
        const QByteArray damaged = f.readAll();
        f.close();

        TSampleChildForm* doc = Form().OpenDocument(file);
        QVERIFY(doc);
        // This state is what makes Save behave differently until the document has been written
        // somewhere else.
        QVERIFY(doc->ReadInPart());
        // Everything before the cut is kept, so the user can rescue both models.
        QCOMPARE(doc->ModelCount(), 2);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QLatin1String("read only in part")));
        // What was read differs from the file: the title bar says so with its "*".
        QVERIFY(doc->IsModified());
        QVERIFY(doc->isWindowModified());
        QVERIFY(doc->parentWidget()->windowTitle().contains(QLatin1Char('*')) ||
                doc->parentWidget()->isWindowModified());

        // Save asks for a name, suggesting one beside the original; cancelled, nothing is written.
        prompts_.nextFile.clear();
        Act(Form(), "FileSave1")->trigger();
        QCOMPARE(prompts_.fileTitles, QStringList{"Save As"});
        // The suggestion keeps the folder and adds a word to the name, so simply accepting it
        // cannot overwrite the original.
        QCOMPARE(prompts_.saveSuggestions, QStringList{dir.filePath(QStringLiteral("damaged (recovered).kvr"))});
        // The original picked: asked, and "No" keeps the file.
        prompts_.nextFile = file;
        prompts_.answers = {QMessageBox::No};
        // Save reports failure when the user declines to overwrite, so a caller such as a closing
        // window knows that the changes are still unsaved.
        QVERIFY(!doc->SaveDocument(TSampleChildForm::SaveMode::Save));
        QVERIFY(prompts_.messages.back().text.contains(QLatin1String("damaged file")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared after the "No", to show that the question comes before anything is written.
        QCOMPARE(f.readAll(), damaged);
        f.close();
        // A new name: saved there, and from then on Save writes to it without asking.
        const QString recovered = dir.filePath(QStringLiteral("recovered.kvr"));
        prompts_.nextFile = recovered;
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::Save));
        // A complete file now exists under the new name, so the document counts as whole and
        // ordinary saving applies again.
        QVERIFY(!doc->ReadInPart());
        QVERIFY(!doc->isWindowModified());
        QCOMPARE(doc->FileName(), recovered);
        // The number of file prompts so far; if the next Save asked for a name, the count would
        // rise.
        const auto titles = prompts_.fileTitles.size();
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::Save));
        QCOMPARE(prompts_.fileTitles.size(), titles);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The original is still damaged in the same way, so nothing was written to it, not even by
        // the later saves.
        QCOMPARE(f.readAll(), damaged);
    }

    // Two documents named on the command line: what the screen shows of the one in front is that
    // document, with nothing of the other drawn into it (the panes the back one lays out late are
    // under the front one).
    void documentsOpenedAtStartUpDrawNothingIntoEachOther() {
        // Destroys the window from init first, so that no second main window can cover the one
        // whose pixels are compared.
        form_.reset();
        form_ = std::make_unique<TMainForm>();
        form_->resize(1100, 700);
        form_->show();
        const QStringList files{QStringLiteral(KAVRA_SOURCE_DIR "/examples/apatite-sample.kvr"),
                                QStringLiteral(KAVRA_SOURCE_DIR "/examples/he-ro-sample.kvr")};
        // Opens the files from the event loop, as soon as it runs during the wait below, so
        // documents arrive while the window is still being shown. With the window as context, the
        // call is dropped if the window is destroyed first.
        QTimer::singleShot(0, form_.get(), [this, files] { form_->StartUp(files); });
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QTRY_COMPARE(form_->Documents().size(), 2);
        // Gives the panes that are laid out late time to draw; a comparison made earlier could
        // pass before the fault it looks for appears.
        QTest::qWait(300);
        QMdiSubWindow* front = form_->MdiArea()->activeSubWindow();
        QVERIFY(front);
        // The screen's pixels (the window's backing store) against the front window drawn afresh.
        const QImage screen = form_->windowHandle()->screen()->grabWindow(form_->winId()).toImage();
        // Makes the front window draw itself again off screen, which gives the picture without
        // influence from the other document.
        const QImage fresh = front->grab().toImage();
        // The position of the front window inside the main window, needed to find its pixels in
        // the larger picture.
        const QPoint at = front->mapTo(form_.get(), QPoint(0, 0));
        QVERIFY(!screen.isNull() && !fresh.isNull());
        const qreal ratio = screen.devicePixelRatio();
        int differing = 0;
        // Every second pixel in both directions is compared, a quarter of them all, which is
        // enough to find a misplaced pane and much faster.
        for (int y = 0; y < fresh.height(); y += 2)
            for (int x = 0; x < fresh.width(); x += 2) {
                const QPoint p = QPointF((at + QPoint(x, y)) * ratio).toPoint();
                // Parts of the front window that reach beyond the captured picture have no
                // counterpart and are left out.
                if (p.x() >= screen.width() || p.y() >= screen.height()) continue;
                differing += screen.pixel(p) != fresh.pixel(x, y) ? 1 : 0;
            }
        // The compared pixels number a quarter of the area, and dividing by 200 allows half a
        // percent of them to differ. For a window of 800 x 600 that is 480,000 / 4 / 200 = 600.
        // Small differences such as a blinking cursor stay below this, a drawn-over pane does not.
        QVERIFY2(differing < fresh.width() * fresh.height() / 4 / 200,
                 qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    }

    // A sixth model through Add stays refused with its message.
    void aSixthModelIsRefused() {
        TSampleChildForm* doc = Form().NewDocument();
        // Five of one kind, whereas addModelActions mixes kinds: the limit is on the document's
        // total and not on each kind.
        for (int i = 0; i < 5; ++i) Act(Form(), "AddRoModelAction")->trigger();
        QCOMPARE(doc->ModelCount(), 5);
        // No message up to the fifth model, so the limit itself is still allowed.
        QVERIFY(prompts_.messages.empty());
        Act(Form(), "AddRoModelAction")->trigger();
        QCOMPARE(doc->ModelCount(), 5);
        QCOMPARE(prompts_.MessageTexts(),
                 QStringList{"A document can hold at most 5 models.  Delete a model before adding another."});
    }
};

// Creates the application object and runs the slots of the class. The moc include that follows is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainFormTest)
#include "test_mainform.moc"
