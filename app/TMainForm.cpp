/*
 * Runs the main window of the program: it builds the actions, menus and tool bar, holds the
 * document windows in an MDI area, and carries commands to the active document. A triggered action
 * goes through RunGuarded to its Execute method, which looks up the active document at that moment
 * instead of remembering one. UpdateActions is the central place that enables and disables
 * actions, and signals from the area, the focus and the documents call it again. New and opened
 * documents both pass through AddDocumentWindow, which makes those connections. The preferences
 * are read once in the constructor, supply axes and model defaults, and are written back after the
 * preferences dialog. The inverse and batch windows are created on first use and can hold back
 * closing while they run.
 */
#include "app/TMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <ctime>
#include <iostream>

#include "app/AppIcons.h"
#include "app/RecentFiles.h"
#include "app/ResultsExport.h"
#include "app/TAboutBox.h"
#include "app/TBatchRunForm.h"
#include "app/THistoryChart.h"
#include "app/TKavraPrefsDialog.h"
#include "app/TSampleChildForm.h"
#include "app/UndoActions.h"
#include "core/Nrutils.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "document/TTPathImport.h"
#include "inverse/ui/Inversemodelform.h"
#include "widgets/EditTarget.h"
#include "widgets/ModelFrames.h"
#include "widgets/UserPrompts.h"

using kavra::ModelKind;

namespace {

// Gives the text handed to ShowNotAvailable when no model could be made. The line after the switch
// still returns a text if `kind` holds a value outside the listed cases.
QString AddingModelText(ModelKind kind) {
    switch (kind) {
        case ModelKind::AFT:
            return QStringLiteral("Adding an AFT model");
        case ModelKind::He:
            return QStringLiteral("Adding a He model");
        case ModelKind::Ro:
            return QStringLiteral("Adding a %Ro model");
    }
    return QStringLiteral("Adding a model");
}

// Holds the override in a function-local static, returned by reference so that the setter can
// assign through it. It is shared by the whole process, not by one form.
QString& PrefsLocationOverride() {
    static QString path;
    return path;
}

// Goes through QFile::encodeName so that the path handed to the document code has the same bytes
// Qt uses for file names.
std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

// The override wins; otherwise the file name is appended to the platform's configuration folder.
// An empty result means there is no place for preferences, which LoadPreferences reports and
// SavePreferences takes as a reason to write nothing.
QString TMainForm::PreferencesFileLocation() {
    if (!PrefsLocationOverride().isEmpty()) return PrefsLocationOverride();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/') + QString::fromLatin1(kavra::kPrefsFileName);
}

// Must be called before a TMainForm is constructed to have an effect on it, because
// LoadPreferences asks for the location once and keeps the answer in prefsFile_. An empty path
// removes the override again.
void TMainForm::SetPreferencesFileLocation(const QString& path) {
    PrefsLocationOverride() = path;
}

// The order matters: the MDI area and the actions must exist before the menus and tool bar that
// use them, and all of these before the connections, since UpdateActions dereferences the actions
// without checking them.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kavra beta 2"));
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));

    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildConveniences();
    AddExportActions(*this, [this] { return ActiveDocument(); });

    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] {
        // Runs also when the last window goes and no document is active, so UpdateActions has to
        // cope with a null document.
        UpdateActions();
        // The inverse-modelling window follows the active document.
        if (inverseForm_ && inverseForm_->isVisible()) {
            if (TSampleChildForm* doc = ActiveDocument()) doc->SetInverseMode(true);
            inverseForm_->Refresh();
        }
    });
    // Cut, Copy, Paste and Clear depend on the widget with the focus, so they have to be judged
    // again whenever the focus moves, even within one document.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });

    // One sequence for the whole session, started from the clock; a negative seed restarts it.
    seed_ = -static_cast<std::int32_t>(std::time(nullptr) & 0x7fffffff);
    // The mask keeps 31 bits, so the negated clock value lies between -2147483647 and 0. A masked
    // value of 5 gives -5, but 0 stays 0 and is not negative, so it is replaced by -1.
    if (seed_ == 0) seed_ = -1;
    kavra::UniformDeviate(seed_);

    // Reads prefs_ when it is called, not now, so a model made after the preferences change starts
    // from the new values. It is also why the maker may be installed before LoadPreferences has
    // run.
    modelMaker_ = [this](ModelKind kind) { return kavra::MakeNewModel(kind, prefs_); };
    LoadPreferences();
    prefsDialog_ = new TKavraPrefsDialog(this);

    // Sets the first enabled states; with no document open this greys out everything that needs
    // one.
    UpdateActions();
    resize(1280, 860);
}

// Takes the window apart in a fixed order: run windows, then the signal connections, and last,
// through the base class, the child widgets. Deleting a run window that was never created is
// harmless because deleting a null pointer does nothing.
TMainForm::~TMainForm() {
    // The run windows go first, while the documents they look at are still whole.
    delete inverseForm_.data();
    delete batchForm_.data();
    // Focus and activation change while the children go; the actions must not follow them then.
    disconnect(qApp, nullptr, this, nullptr);
    // The sub-windows are destroyed by the base class after this body, when the members of this
    // form are already gone. A late activation, destroyed or ModelsChanged signal would then reach
    // UpdateActions on a half-destroyed object, so the area, its windows and their forms are cut
    // off here.
    mdiArea_->disconnect(this);
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        sub->disconnect(this);
        if (sub->widget()) sub->widget()->disconnect(this);
    }
}

// Splits `hint` at the first bar: "New|Creates a new document" gives the tool tip "New" and the
// status tip "Creates a new document". A hint without a bar serves as both. The action is a child
// of the form, which therefore deletes it.
QAction* TMainForm::MakeAction(const QString& name, const QString& text, const QString& hint, void (TMainForm::*slot)(),
                               const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The member pointer is captured by value and called inside RunGuarded, so every action made
    // here takes the same route and a slot needs no wrapper of its own.
    connect(action, &QAction::triggered, this, [this, slot] { RunGuarded(this, [&] { (this->*slot)(); }); });
    return action;
}

// Creates the actions only; BuildMenus and BuildToolBar place them. One QAction may sit in both,
// so its enabled state, text and hints are changed in a single place. Object names identify the
// actions independently of their visible texts.
void TMainForm::BuildActions() {
    fileNew1_ =
        MakeAction(QStringLiteral("FileNew1"), QStringLiteral("&New"), QStringLiteral("New|Creates a new document"),
                   &TMainForm::FileNew1Execute, QKeySequence(Qt::CTRL | Qt::Key_N));
    fileNew1_->setIcon(MakeAppIcon(AppIcon::New));
    fileOpen1_ = MakeAction(QStringLiteral("FileOpen1"), QStringLiteral("&Open"),
                            QStringLiteral("Open|Opens an existing document"), &TMainForm::FileOpen1Execute,
                            QKeySequence(Qt::CTRL | Qt::Key_O));
    fileOpen1_->setIcon(MakeAppIcon(AppIcon::Open));
    fileClose1_ = MakeAction(QStringLiteral("FileClose1"), QStringLiteral("&Close"),
                             QStringLiteral("Close|Closes the active document"), &TMainForm::FileClose1Execute);
    fileSave1_ = MakeAction(QStringLiteral("FileSave1"), QStringLiteral("&Save"),
                            QStringLiteral("Save|Saves the active document"), &TMainForm::FileSave1Execute,
                            QKeySequence(Qt::CTRL | Qt::Key_S));
    fileSave1_->setIcon(MakeAppIcon(AppIcon::Save));
    fileSaveAs1_ = MakeAction(QStringLiteral("FileSaveAs1"), QStringLiteral("Save &As..."),
                              QStringLiteral("Save As|Saves the active document under a new name"),
                              &TMainForm::FileSaveAs1Execute);
    preferences1_ =
        MakeAction(QStringLiteral("Preferences1"), QStringLiteral("Preferences..."),
                   QStringLiteral("Preferences|Sets the program-wide defaults"), &TMainForm::Preferences1Execute);
    fileExit1_ = MakeAction(QStringLiteral("FileExit1"), QStringLiteral("E&xit"),
                            QStringLiteral("Exit|Quits the application"), &TMainForm::FileExit1Execute);

    editCut1_ = MakeAction(QStringLiteral("EditCut1"), QStringLiteral("Cu&t"),
                           QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"),
                           &TMainForm::EditCut1Execute, QKeySequence(Qt::CTRL | Qt::Key_X));
    editCut1_->setIcon(MakeAppIcon(AppIcon::Cut));
    editCopy1_ = MakeAction(QStringLiteral("EditCopy1"), QStringLiteral("&Copy"),
                            QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"),
                            &TMainForm::EditCopy1Execute, QKeySequence(Qt::CTRL | Qt::Key_C));
    editCopy1_->setIcon(MakeAppIcon(AppIcon::Copy));
    editPaste1_ = MakeAction(QStringLiteral("EditPaste1"), QStringLiteral("&Paste"),
                             QStringLiteral("Paste|Inserts Clipboard contents"), &TMainForm::EditPaste1Execute,
                             QKeySequence(Qt::CTRL | Qt::Key_V));
    editPaste1_->setIcon(MakeAppIcon(AppIcon::Paste));
    // The plain Delete key is a shortcut here. UpdateActions disables the action when the focus is
    // not on an edit target, and a disabled action does not claim its key, so other widgets still
    // receive it.
    editDelete1_ = MakeAction(QStringLiteral("EditDelete1"), QStringLiteral("Clear"),
                              QStringLiteral("Clear|Deletes selected items"), &TMainForm::EditDelete1Execute,
                              QKeySequence(Qt::Key_Delete));
    editDelete1_->setIcon(MakeAppIcon(AppIcon::Clear));

    windowCascade1_ =
        MakeAction(QStringLiteral("WindowCascade1"), QStringLiteral("&Cascade"),
                   QStringLiteral("Cascade|Arranges windows so they overlap"), &TMainForm::WindowCascade1Execute);
    windowTileHorizontal1_ = MakeAction(QStringLiteral("WindowTileHorizontal1"), QStringLiteral("Tile &Horizontally"),
                                        QStringLiteral("Tile Horizontally|Arranges windows one above another"),
                                        &TMainForm::WindowTileHorizontal1Execute);
    windowTileVertical1_ = MakeAction(QStringLiteral("WindowTileVertical1"), QStringLiteral("Tile &Vertically"),
                                      QStringLiteral("Tile Vertically|Arranges windows side by side"),
                                      &TMainForm::WindowTileVertical1Execute);
    windowMinimizeAll1_ =
        MakeAction(QStringLiteral("WindowMinimizeAll1"), QStringLiteral("&Minimize All"),
                   QStringLiteral("Minimize All|Minimizes all windows"), &TMainForm::WindowMinimizeAll1Execute);
    windowArrange1_ = MakeAction(QStringLiteral("WindowArrange1"), QStringLiteral("&Arrange All"),
                                 QStringLiteral("Arrange All|Arranges the icons of minimized windows"),
                                 &TMainForm::WindowArrange1Execute);
    helpAbout1_ = MakeAction(QStringLiteral("HelpAbout1"), QStringLiteral("&About..."),
                             QStringLiteral("About|Shows the program's name, version and build number"),
                             &TMainForm::HelpAbout1Execute);

    addAFTModelAction_ =
        MakeAction(QStringLiteral("AddAFTModelAction"), QStringLiteral("Add AFT model..."),
                   QStringLiteral("Add AFT model|Adds an apatite fission-track model to the active document"),
                   &TMainForm::AddAFTModelActionExecute);
    addAFTModelAction_->setIcon(MakeAppIcon(AppIcon::AddAFT));
    addHeModelAction_ = MakeAction(QStringLiteral("AddHeModelAction"), QStringLiteral("Add He model..."),
                                   QStringLiteral("Add He model|Adds a (U-Th)/He model to the active document"),
                                   &TMainForm::AddHeModelActionExecute);
    addHeModelAction_->setIcon(MakeAppIcon(AppIcon::AddHe));
    addRoModelAction_ =
        MakeAction(QStringLiteral("AddRoModelAction"), QStringLiteral("Add %Ro model..."),
                   QStringLiteral("Add %Ro model|Adds a vitrinite reflectance model to the active document"),
                   &TMainForm::AddRoModelActionExecute);
    addRoModelAction_->setIcon(MakeAppIcon(AppIcon::AddRo));
    inverseModelingAction_ =
        MakeAction(QStringLiteral("InverseModelingAction"), QStringLiteral("Inverse modeling..."),
                   QStringLiteral("Inverse Modeling|Searches for t-T paths that fit the data of every model"),
                   &TMainForm::InverseModelingActionExecute);
    inverseModelingAction_->setIcon(MakeAppIcon(AppIcon::Inverse));
    importTTPathAction_ =
        MakeAction(QStringLiteral("ImportTTPathAction"), QStringLiteral("Import time-temperature path..."),
                   QStringLiteral("Import t-T path|Replaces the active document's path by one read from a text file"),
                   &TMainForm::ImportTTPathActionExecute);
    runBatchFileAction_ = MakeAction(QStringLiteral("RunBatchFileAction"), QStringLiteral("Run batch file..."),
                                     QStringLiteral("Run batch file|Runs the inverse models listed in a batch file"),
                                     &TMainForm::RunBatchFileActionExecute);

    newAFTModelAction_ =
        MakeAction(QStringLiteral("NewAFTModelAction"), QStringLiteral("New AFT model"),
                   QStringLiteral("New AFT model|Creates a new document with an apatite fission-track model"),
                   &TMainForm::NewAFTModelButtonClick);
    newAFTModelAction_->setIcon(MakeAppIcon(AppIcon::NewAFT));
    newHeModelAction_ = MakeAction(QStringLiteral("NewHeModelAction"), QStringLiteral("New He model"),
                                   QStringLiteral("New He model|Creates a new document with a (U-Th)/He model"),
                                   &TMainForm::NewHeModelButtonClick);
    newHeModelAction_->setIcon(MakeAppIcon(AppIcon::NewHe));

    // Made directly instead of with MakeAction because it has no slot: it only carries the popup
    // menu.
    addModelMenuAction_ = new QAction(MakeAppIcon(AppIcon::AddModel), QStringLiteral("Add model"), this);
    addModelMenuAction_->setObjectName(QStringLiteral("AddModelMenuAction"));
    addModelMenuAction_->setToolTip(QStringLiteral("Add model"));
    addModelMenuAction_->setStatusTip(QStringLiteral("Adds a model to the active document"));
    // QAction::setMenu does not take ownership, so the menu is given this form as its parent to be
    // deleted with it.
    auto* addMenu = new QMenu(this);
    addMenu->setObjectName(QStringLiteral("AddModelPopup"));
    addMenu->addActions({addAFTModelAction_, addHeModelAction_, addRoModelAction_});
    addModelMenuAction_->setMenu(addMenu);
}

void TMainForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addActions({fileNew1_, fileOpen1_, fileClose1_, fileSave1_, fileSaveAs1_});
    file->addSeparator();
    file->addAction(preferences1_);
    file->addSeparator();
    file->addAction(fileExit1_);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    // Needs mdiArea_ to exist already. The callback lets undo and redo ask for the active document
    // each time instead of being bound to one.
    undoActions_ = new TUndoActions(this, mdiArea_, [this] { return ActiveDocument(); });
    edit->addActions({undoActions_->UndoAction(), undoActions_->RedoAction()});
    edit->addSeparator();
    edit->addActions({editCut1_, editCopy1_, editPaste1_});

    QMenu* models = menuBar()->addMenu(QStringLiteral("Models"));
    models->setObjectName(QStringLiteral("Models1"));
    models->addActions({addAFTModelAction_, addHeModelAction_, addRoModelAction_});
    models->addSeparator();
    models->addActions({inverseModelingAction_, runBatchFileAction_});
    models->addSeparator();
    models->addAction(importTTPathAction_);

    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
    windowMenu_->setObjectName(QStringLiteral("Window1"));
    windowMenu_->addActions(
        {windowCascade1_, windowTileHorizontal1_, windowTileVertical1_, windowMinimizeAll1_, windowArrange1_});
    // Counts the fixed entries, five at this point. FillWindowMenu treats everything from this
    // index on as its own and removes it, so a further permanent entry has to be added before this
    // line.
    windowListStart_ = static_cast<int>(windowMenu_->actions().size());
    // The window list is rebuilt each time the menu opens, so captions and the check mark need no
    // upkeep in between.
    connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(helpAbout1_);
}

// Takes its buttons from the actions already made. Clear is offered here, while the Edit menu
// leaves it out.
void TMainForm::BuildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Standard"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    bar->addAction(fileNew1_);
    bar->addAction(newAFTModelAction_);
    bar->addAction(newHeModelAction_);
    bar->addSeparator();
    bar->addAction(fileOpen1_);
    bar->addAction(fileSave1_);
    bar->addSeparator();
    bar->addAction(addModelMenuAction_);
    bar->addAction(inverseModelingAction_);
    bar->addSeparator();
    bar->addActions({editCut1_, editCopy1_, editPaste1_, editDelete1_});
    // The tool bar creates the button widgets itself, so they can be named only after their
    // actions were added. An action without a widget is passed over.
    auto name = [bar](QAction* action, const QString& objectName) {
        if (QWidget* w = bar->widgetForAction(action)) w->setObjectName(objectName);
    };
    name(newAFTModelAction_, QStringLiteral("NewAFTModelButton"));
    name(newHeModelAction_, QStringLiteral("NewHeModelButton"));
    name(inverseModelingAction_, QStringLiteral("InverseModelButton"));
    name(addModelMenuAction_, QStringLiteral("AddModelButton"));
    // The action has no slot of its own, so a plain click must open the menu; without this mode
    // the click would do nothing visible.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(addModelMenuAction_)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// Removes the entries of the last opening, then lists the present windows. With fixed entries 0 to
// 4, the old separator stands at 5 and the old windows from 6 on. No separator is added when no
// window is open.
void TMainForm::FillWindowMenu() {
    // A copy of the list, so the indices stay valid while entries are taken out of the menu.
    const QList<QAction*> actions = windowMenu_->actions();
    for (qsizetype i = windowListStart_; i < actions.size(); ++i) {
        windowMenu_->removeAction(actions[i]);
        // Deletion waits for the event loop, so an action is not destroyed while the menu may
        // still be handling it.
        actions[i]->deleteLater();
    }
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    if (windows.isEmpty()) return;
    windowMenu_->addSeparator();
    int n = 1;
    for (QMdiSubWindow* sub : windows) {
        auto* form = qobject_cast<TSampleChildForm*>(sub->widget());
        const QString caption = form ? form->Caption() : sub->windowTitle();
        // The ampersand makes the number the keyboard mnemonic, so the first window is reached
        // with 1. The number follows the order of subWindowList, not the number in a caption such
        // as "model4".
        QAction* item = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(n++).arg(caption));
        item->setCheckable(true);
        item->setChecked(sub == mdiArea_->currentSubWindow());
        connect(item, &QAction::triggered, this, [this, sub] { mdiArea_->setActiveSubWindow(sub); });
    }
}

// Uses currentSubWindow rather than activeSubWindow, because the current one stays set while
// another application has the focus. Gives null when no window is open or when the window's widget
// is not a document form, so callers have to check.
TSampleChildForm* TMainForm::ActiveDocument() const {
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    return sub ? qobject_cast<TSampleChildForm*>(sub->widget()) : nullptr;
}

// Skips sub-windows whose widget is not a document form. The pointers are borrowed from the MDI
// area and should not be kept beyond a close.
QList<TSampleChildForm*> TMainForm::Documents() const {
    QList<TSampleChildForm*> forms;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (auto* form = qobject_cast<TSampleChildForm*>(sub->widget())) forms.push_back(form);
    return forms;
}

TInverseDocument* TMainForm::ActiveInverseDocument() const {
    return ActiveDocument();
}

// Copies pointer by pointer because a QList of derived pointers does not convert to a QList of
// base pointers.
QList<TInverseDocument*> TMainForm::InverseDocuments() const {
    QList<TInverseDocument*> forms;
    for (TSampleChildForm* form : Documents()) forms.push_back(form);
    return forms;
}

// Compares addresses only, and gives null when `form` has not been placed in a window of the area.
QMdiSubWindow* TMainForm::WindowOf(const TSampleChildForm* form) const {
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->widget() == form) return sub;
    return nullptr;
}

bool TMainForm::ActiveIsRunning() const {
    const TSampleChildForm* doc = ActiveDocument();
    return doc && doc->IsRunning();
}

// Derives every state afresh from the active document, the window list and the focus, so it can be
// called at any time and any number of times. New actions that depend on a document belong here.
void TMainForm::UpdateActions() {
    const TSampleChildForm* doc = ActiveDocument();
    const bool open = doc != nullptr;
    const bool running = open && doc->IsRunning();
    fileClose1_->setEnabled(open);
    // A running document is neither saved nor changed; the actions say why.
    const QString whileRunning = QStringLiteral("Not available while an inverse run is in progress on this document");
    // While a run is on, the tips are replaced by the reason. For Save the tool tip becomes "Save
    // (not available while an inverse run is in progress on this document)".
    for (QAction* action : {fileSave1_, fileSaveAs1_, importTTPathAction_}) {
        // The hints of an idle document are kept on the action the first time round.
        if (!action->property("idleStatusTip").isValid()) {
            // Kept as properties before the first overwrite. Without the isValid test, a later
            // call could store the running text as the idle one and the original hint would be
            // lost.
            action->setProperty("idleStatusTip", action->statusTip());
            action->setProperty("idleToolTip", action->toolTip());
        }
        const QString idleTip = action->property("idleToolTip").toString();
        // Disabling these here is also what stops their shortcuts, such as Ctrl+S, during a run.
        action->setEnabled(open && !running);
        action->setStatusTip(running ? whileRunning : action->property("idleStatusTip").toString());
        action->setToolTip(running ? idleTip + QStringLiteral(" (") + whileRunning.toLower() + QLatin1Char(')')
                                   : idleTip);
    }
    // The message is recognised by its first words when it is taken down again, so a message set
    // by someone else is left alone. Both texts must keep the same beginning.
    if (running)
        statusBar()->showMessage(QStringLiteral("Saving is not available while the inverse run is in progress."));
    else if (statusBar()->currentMessage().startsWith(QStringLiteral("Saving is not available")))
        statusBar()->clearMessage();
    for (QAction* a : {addAFTModelAction_, addHeModelAction_, addRoModelAction_}) a->setEnabled(open && !running);
    // Stays enabled during a run, so that the inverse window can be brought up again; the document
    // needs at least one model.
    inverseModelingAction_->setEnabled(open && doc->ModelCount() > 0);
    // The popup opens even during a run, but its three entries are then disabled by the loop
    // above.
    addModelMenuAction_->setEnabled(open);
    const bool windows = !mdiArea_->subWindowList().isEmpty();
    for (QAction* a :
         {windowCascade1_, windowTileHorizontal1_, windowTileVertical1_, windowMinimizeAll1_, windowArrange1_})
        a->setEnabled(windows);
    const bool editable = EditTargetOf(QApplication::focusWidget()) != nullptr;
    for (QAction* a : {editCut1_, editCopy1_, editPaste1_, editDelete1_}) a->setEnabled(editable);
}

// Wraps the form in a sub-window, which takes ownership and, being delete-on-close, destroys the
// form with it. Both NewDocument and OpenDocument come here; a form added to the area in another
// way would miss these connections and the inverse-mode settings.
QMdiSubWindow* TMainForm::AddDocumentWindow(TSampleChildForm* form) {
    QMdiSubWindow* sub = mdiArea_->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(MakeAppIcon(AppIcon::New));
    SettleDocumentWindow(sub);
    connect(form, &TSampleChildForm::ModelsChanged, this, &TMainForm::UpdateActions);
    connect(form, &TSampleChildForm::RunningChanged, this, &TMainForm::UpdateActions);
    connect(form, &TSampleChildForm::Saved, recentFiles_, &TRecentFiles::Add);
    // The lambda tests inverseForm_ when the signal comes, because the inverse window may be
    // created after this document or not at all.
    connect(form, &TSampleChildForm::RunResultsCleared, this, [this] {
        if (!inverseForm_) return;
        inverseForm_->UpdateStatusText();
        inverseForm_->UpdateControls();
    });
    // The update is posted with a zero timer so that it runs from the event loop after the
    // window's destruction has finished, not in the middle of it.
    connect(sub, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TMainForm::UpdateActions); });
    // Activation sets this mode too, but only on a change of window; here the form has it before
    // it is first shown.
    if (inverseForm_ && inverseForm_->isVisible()) form->SetInverseMode(true);
    // A document opened while a run holds the others cannot be edited either.
    if (inverseForm_ && inverseForm_->IsRunning()) sub->setEnabled(false);
    sub->show();
    mdiArea_->setActiveSubWindow(sub);
    UpdateActions();
    return sub;
}

// The new document is filled in and marked unmodified before its window appears. The returned form
// belongs to its sub-window.
TSampleChildForm* TMainForm::NewDocument() {
    QStringList captions;
    for (const TSampleChildForm* form : Documents()) captions.push_back(form->Caption());
    // Starts one above the number of windows and steps over names in use. With model2 and model3
    // left open, n starts at 3, "model3" is taken, and the new document becomes "model4".
    int n = static_cast<int>(mdiArea_->subWindowList().size()) + 1;
    while (captions.contains(QStringLiteral("model%1").arg(n))) ++n;
    auto* form = new TSampleChildForm;
    form->SetUntitled(QStringLiteral("model%1").arg(n));
    ApplyDefaultAxes(*form);
    // Must follow ApplyDefaultAxes: the default extents are no change by the user, so an untouched
    // new document counts as unmodified.
    form->Document().SetModified(false);
    AddDocumentWindow(form);
    return form;
}

// A path that does not exist yet gives an empty document with the default axes that already bears
// this name. Null is returned when loading was refused; LoadDocumentFile has then told the user,
// and the unique_ptr frees the form.
TSampleChildForm* TMainForm::OpenDocument(const QString& path) {
    auto form = std::make_unique<TSampleChildForm>();
    if (!QFileInfo::exists(path))
        ApplyDefaultAxes(*form);
    else if (!LoadDocumentFile(*form, path))
        return nullptr;
    form->SetFileName(path);
    // What was read of a damaged file differs from the file, so it starts out modified.
    form->Document().SetModified(form->ReadInPart());
    // From here on the sub-window owns the form, so the unique_ptr must let go of it first.
    TSampleChildForm* shown = form.release();
    AddDocumentWindow(shown);
    // A document for a file that does not exist is not listed yet; the Saved signal adds it once
    // it has been written.
    if (QFileInfo(path).isFile()) recentFiles_->Add(path);
    // A path or boxes beyond the stored axes would be partly hidden.
    if (QFileInfo::exists(path)) shown->OfferToFitAxes();
    return shown;
}

// Checks room in the document before a model is made, so a full document does not cause one to be
// built. The running test stands here as well as in UpdateActions.
void TMainForm::AddModelToActive(ModelKind kind) {
    TSampleChildForm* doc = ActiveDocument();
    if (!doc || doc->IsRunning()) return;
    if (!doc->CheckRoomForModel()) return;
    // A null from the maker, or no maker installed, leads to the "not available" message and
    // leaves the document as it was.
    std::unique_ptr<kavra::zorvThermalModel> model = modelMaker_ ? modelMaker_(kind) : nullptr;
    if (!model) {
        ShowNotAvailable(this, AddingModelText(kind));
        return;
    }
    doc->AddModel(std::move(model));
}

// The model is made first: if that fails, no empty document is left behind. Ownership then moves
// to the new document.
void TMainForm::NewDocumentWithModel(ModelKind kind) {
    if (ActiveIsRunning()) return;
    std::unique_ptr<kavra::zorvThermalModel> model = modelMaker_ ? modelMaker_(kind) : nullptr;
    if (!model) {
        ShowNotAvailable(this, AddingModelText(kind));
        return;
    }
    NewDocument()->AddModel(std::move(model));
}

void TMainForm::FileNew1Execute() {
    if (ActiveIsRunning()) return;
    NewDocument();
}

void TMainForm::FileOpen1Execute() {
    const QString path =
        Prompts().OpenFileName(this, QStringLiteral("Open"), QString::fromUtf8(TSampleChildForm::kFileFilter));
    if (path.isEmpty()) return;
    OpenChosenFile(path);
}

// Looks for a window that already shows the file before opening it. Untitled documents are passed
// over since they stand for no file. Refusing the question, or refusing to close the open window,
// leaves everything as it was.
void TMainForm::OpenChosenFile(const QString& path) {
    const QFileInfo chosen(path);
    for (TSampleChildForm* form : Documents()) {
        if (form->IsUntitled() || form->FileName().isEmpty()) continue;
        const QFileInfo open(form->FileName());
        // Canonical paths see through symbolic links and "..", but are empty for a missing file,
        // so two different missing files would compare equal. The absolute paths are compared
        // unless both files exist.
        const bool same = chosen.exists() && open.exists() ? chosen.canonicalFilePath() == open.canonicalFilePath()
                                                           : chosen.absoluteFilePath() == open.absoluteFilePath();
        if (!same) continue;
        if (Prompts().Message(this, QMessageBox::Question, QStringLiteral("Kavra"),
                              QStringLiteral("That file is already open.  Do you want to revert to the last saved "
                                             "version?"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        // Reopen only once the open window is really gone (its save question may keep it).
        QMdiSubWindow* sub = WindowOf(form);
        // close() returns false when the document's save question is cancelled; the edits then
        // stay in the open window.
        if (sub && !sub->close()) return;
        break;
    }
    OpenDocument(path);
}

void TMainForm::FileClose1Execute() {
    if (QMdiSubWindow* sub = mdiArea_->currentSubWindow()) sub->close();
}

void TMainForm::FileSave1Execute() {
    if (TSampleChildForm* doc = ActiveDocument()) doc->SaveDocument(TSampleChildForm::SaveMode::Save);
}

void TMainForm::FileSaveAs1Execute() {
    if (TSampleChildForm* doc = ActiveDocument()) doc->SaveDocument(TSampleChildForm::SaveMode::SaveAs);
}

// Leaves prefs_ at its initial values when there is no configuration folder, and prefsFile_ empty,
// which turns SavePreferences into a no-op for the session.
void TMainForm::LoadPreferences() {
    prefsFile_ = PreferencesFileLocation();
    if (prefsFile_.isEmpty()) {
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                          QStringLiteral("No configuration folder was found for the preferences; default "
                                         "preferences are used."));
        return;
    }
    const kavra::PrefsFileOutcome outcome = kavra::LoadPrefsFile(FsPath(prefsFile_), prefs_);
    if (outcome.ok) return;
    // Whatever a damaged file left half-read is no sound default.
    prefs_ = kavra::zorvPrefs{};
    Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"), QString::fromStdString(outcome.message));
}

void TMainForm::SavePreferences() {
    if (prefsFile_.isEmpty()) return;
    const kavra::PrefsFileOutcome outcome = kavra::SavePrefsFile(FsPath(prefsFile_), prefs_);
    if (!outcome.ok)
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"), QString::fromStdString(outcome.message));
}

// Changes only the two maxima, and calls ShowAxes after both are set so that the form shows them
// together. Documents read from a file do not come here and keep their stored axes.
void TMainForm::ApplyDefaultAxes(TSampleChildForm& form) const {
    kavra::DisplaySettings& display = form.Document().Display();
    display.timeAxis.maximum = prefs_.defaultMaxTime;
    display.temperatureAxis.maximum = prefs_.defaultMaxTemp;
    form.ShowAxes();
}

void TMainForm::Preferences1Execute() {
    // The dialog keeps a reference to prefs_ and stores into it on OK, so the values need no
    // copying back afterwards. After Cancel the unchanged values are written.
    prefsDialog_->Fill(prefs_);
    Prompts().ExecDialog(*prefsDialog_);
    // Written whichever button closed the dialog, to the file found at start-up.
    SavePreferences();
}

// Goes through closeEvent, so leaving by the menu meets the same running and save questions as the
// window's close button.
void TMainForm::FileExit1Execute() {
    close();
}

void TMainForm::EditCut1Execute() {
    // The target is looked up from the focus at the time of the call; with no edit target there,
    // the command does nothing. The other three clipboard commands work the same way.
    if (TEditTarget* target = EditTargetOf(QApplication::focusWidget())) target->CutToClipboard();
}

void TMainForm::EditCopy1Execute() {
    if (TEditTarget* target = EditTargetOf(QApplication::focusWidget())) target->CopyToClipboard();
}

void TMainForm::EditPaste1Execute() {
    if (TEditTarget* target = EditTargetOf(QApplication::focusWidget())) target->PasteFromClipboard();
}

void TMainForm::EditDelete1Execute() {
    if (TEditTarget* target = EditTargetOf(QApplication::focusWidget())) target->DeleteSelection();
}

void TMainForm::WindowCascade1Execute() {
    mdiArea_->cascadeSubWindows();
}

namespace {

// Hidden and minimized windows are left out, so they take no share of the space when tiling.
QList<QMdiSubWindow*> OpenWindows(const QMdiArea* area) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (sub->isVisible() && !sub->isMinimized()) windows.push_back(sub);
    return windows;
}

// One above another (stacked) or side by side.
void Tile(QMdiArea* area, bool stacked) {
    const QList<QMdiSubWindow*> windows = OpenWindows(area);
    // Also guards the divisions below, which would otherwise divide by zero.
    if (windows.isEmpty()) return;
    const QRect room = area->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = windows[i];
        // A maximized window must go back to normal first, or the geometry set below would not be
        // shown as its tile.
        if (sub->isMaximized()) sub->showNormal();
        if (stacked) {
            // Integer division: 700 pixels for three windows gives 233 each, at 0, 233 and 466,
            // and the last pixel stays free.
            const int h = room.height() / n;
            sub->setGeometry(0, i * h, room.width(), h);
        } else {
            const int w = room.width() / n;
            sub->setGeometry(i * w, 0, w, room.height());
        }
    }
}

}  // namespace

void TMainForm::WindowTileHorizontal1Execute() {
    Tile(mdiArea_, true);
}

void TMainForm::WindowTileVertical1Execute() {
    Tile(mdiArea_, false);
}

void TMainForm::WindowMinimizeAll1Execute() {
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) sub->showMinimized();
}

// Lines up the minimized windows along the bottom edge from the left, each starting where the one
// before ended. With widths of 160 they stand at 0, 160 and 320; open windows are skipped.
void TMainForm::WindowArrange1Execute() {
    const int bottom = mdiArea_->viewport()->height();
    int x = 0;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (!sub->isMinimized()) continue;
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
}

void TMainForm::HelpAbout1Execute() {
    ShowAboutBox();
}

void TMainForm::ShowAboutBox() {
    TAboutBox box(this);
    Prompts().ExecDialog(box);
}

void TMainForm::AddAFTModelActionExecute() {
    AddModelToActive(ModelKind::AFT);
}

void TMainForm::AddHeModelActionExecute() {
    AddModelToActive(ModelKind::He);
}

void TMainForm::AddRoModelActionExecute() {
    AddModelToActive(ModelKind::Ro);
}

// Creates and docks the inverse window only the first time; later calls show the same one again
// with its state.
void TMainForm::InverseModelingActionExecute() {
    if (!inverseForm_) {
        inverseForm_ = new TInverseModelForm(*this, this);
        DockInverseForm();
    }
    ShowInverseDock();
}

TInverseModelForm* TMainForm::InverseForm() const {
    return inverseForm_.data();
}

// Reaches just the windows open now. AddDocumentWindow disables a window that is added while a run
// is on.
void TMainForm::SetDocumentWindowsEnabled(bool enabled) {
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) sub->setEnabled(enabled);
}

void TMainForm::ImportTTPathActionExecute() {
    TSampleChildForm* doc = ActiveDocument();
    if (!doc) return;
    const QString path = Prompts().OpenFileName(this, QStringLiteral("Specify t-T path file"), QString());
    if (path.isEmpty()) return;
    ImportPathFile(*doc, path);
}

void TMainForm::RunBatchFileActionExecute() {
    const QString path = Prompts().OpenFileName(this, QStringLiteral("Specify batch file"), QString());
    if (path.isEmpty()) return;
    RunBatchFile(path);
}

void TMainForm::NewAFTModelButtonClick() {
    NewDocumentWithModel(ModelKind::AFT);
}

void TMainForm::NewHeModelButtonClick() {
    NewDocumentWithModel(ModelKind::He);
}

// Reads into a separate document and hands it to `form` only after all refusals are past, so a
// false return leaves the form untouched. Each refusal shows its own message. True also covers a
// file read in part, which is then marked as such.
bool TMainForm::LoadDocumentFile(TSampleChildForm& form, const QString& path) {
    auto loaded = std::make_unique<kavra::KavraDocument>();
    kavra::DocumentLoadOptions options;
    options.recalculate = false;  // the window recalculates once its frames exist
    const kavra::DocumentLoadResult result = kavra::LoadDocumentFile(FsPath(path), *loaded, options);
    const QString title = QString::fromUtf8(kavra::kFileErrorTitle);
    if (!result.opened) {
        Prompts().Message(this, QMessageBox::Warning, title, QString::fromStdString(result.message));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    // Nothing of a document was found: no model and no document version. Opening it would show an
    // empty document that the next save writes over the file.
    const bool versionRead = result.version >= 1 && result.version <= kavra::kNewestDocumentVersion;
    if (!result.complete && loaded->ModelCount() == 0 && !versionRead) {
        QString text = QStringLiteral("\"%1\" is not a Kavra document, so it was not opened.").arg(name);
        if (LooksLikeJson(path)) {
            // The console program tells the formats apart by the file endings.
            const QFileInfo info(path);
            // completeBaseName drops only the last ending: "sample.txt" gives "sample.json" and
            // "sample.kvr", and "a.b.json" gives "a.b.kvr".
            const QString json = info.completeBaseName() + QStringLiteral(".json");
            const QString kvr = info.completeBaseName() + QStringLiteral(".kvr");
            text += QStringLiteral("\n\nIt looks like a JSON sample. ");
            if (info.suffix().compare(QStringLiteral("json"), Qt::CaseInsensitive) != 0)
                text += QStringLiteral("Give it the ending .json (\"%1\"), then convert").arg(json);
            else
                text += QStringLiteral("Convert");
            // Both names go into one arg call, which fills the two places at once, so a percent
            // sign within the first name is not taken for a place marker.
            text += QStringLiteral(
                        " it to a document with the console program:\n    kavra convert \"%1\" \"%2\"\n"
                        "and open the .kvr file it writes.")
                        .arg(json, kvr);
        }
        Prompts().Message(this, QMessageBox::Warning, title, text);
        return false;
    }
    // A window has one output position per model; dropping the rest would lose them at the next save.
    const auto limit = static_cast<std::size_t>(TSampleChildForm::kOutputPositions);
    if (loaded->ModelCount() > limit) {
        Prompts().Message(this, QMessageBox::Warning, title,
                          QStringLiteral("\"%1\" holds %2 models, and a document window can show at most %3. The "
                                         "file was not opened and is left as it was; the console program kavra "
                                         "reads it.")
                              .arg(name)
                              .arg(loaded->ModelCount())
                              .arg(limit));
        return false;
    }
    // From here the form owns the loaded document. The boxes that follow only inform the user and
    // no longer stop the opening.
    form.AdoptLoadedDocument(std::move(loaded));
    if (!result.complete) {
        // OpenDocument reads this flag afterwards to start the document out as modified.
        form.SetReadInPart(true);
        Prompts().Message(this, QMessageBox::Warning, title,
                          QString::fromStdString(result.message) +
                              QStringLiteral(" Saving asks for a new name, so the damaged file stays as it is."));
    }
    // A notice is shown only for a complete file, since an incomplete one has had its warning
    // above. The path message below may follow in either case.
    if (result.complete && !result.notice.empty())
        Prompts().Message(this, QMessageBox::Information, name, QString::fromStdString(result.notice));
    // The models show no result on such a path; the user can mend it on the chart.
    if (!result.pathMessage.empty())
        Prompts().Message(this, QMessageBox::Warning, title, QString::fromStdString(result.pathMessage));
    return true;
}

// A guess from the first 64 bytes, used just to add advice to the refusal message. An unreadable
// file, one starting with 64 blanks, or a JSON array all give false.
bool TMainForm::LooksLikeJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Trimmed before and after the byte-order mark is removed, so blanks on either side of it do
    // not hide the brace.
    const QByteArray head = file.read(64).trimmed();
    // A byte-order mark, then an object.
    const QByteArray body = head.startsWith("\xEF\xBB\xBF") ? head.mid(3).trimmed() : head;
    return body.startsWith('{');
}

// Text for the error stream and text for the message box are passed on independently, and either
// can come with an import that succeeded.
void TMainForm::ImportPathFile(TSampleChildForm& form, const QString& path) {
    const kavra::PathImportOutcome outcome = kavra::ImportPath(form.Document(), FsPath(path));
    if (!outcome.errorStreamText.empty()) std::cerr << outcome.errorStreamText << std::flush;
    if (!outcome.messageText.empty()) {
        // The second line says where the file goes wrong and why.
        QString text = QString::fromStdString(outcome.messageText);
        if (!outcome.messageDetail.empty()) text += QLatin1Char('\n') + QString::fromStdString(outcome.messageDetail);
        Prompts().Message(this, QMessageBox::Warning, QString::fromStdString(outcome.messageTitle), text);
    }
    // A negative result means nothing was imported, so the form is not refreshed; zero and above
    // count as success.
    if (outcome.result < 0) return;
    form.ShowImportedPath();
}

TBatchRunForm* TMainForm::BatchForm() const {
    return batchForm_.data();
}

// One batch window serves all runs. A second file is refused while a run is on, and otherwise
// started in the existing window.
void TMainForm::RunBatchFile(const QString& path) {
    if (batchForm_ && batchForm_->IsRunning()) {
        Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"),
                          QStringLiteral("A batch run is in progress. Wait for it to end or terminate it first."));
        batchForm_->raise();
        return;
    }
    if (!batchForm_) {
        batchForm_ = new TBatchRunForm(seed_, this);
        // The form is the parent for ownership, but this flag makes it a window of its own. It is
        // set before the first show because changing window flags hides a visible widget.
        batchForm_->setWindowFlag(Qt::Window);
    }
    // A window just created stays hidden when Start returns false.
    if (batchForm_->Start(path)) {
        batchForm_->show();
        batchForm_->raise();
    }
}

// The running test comes before any document is closed, so a refusal for that reason leaves all
// windows open. When a document refuses later, those closed before it stay closed.
void TMainForm::closeEvent(QCloseEvent* event) {
    if ((batchForm_ && batchForm_->IsRunning()) || (inverseForm_ && inverseForm_->IsRunning())) {
        Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"),
                          QStringLiteral("An inverse run is in progress. Terminate it before closing Kavra."));
        event->ignore();
        return;
    }
    // Each document may ask to save, or refuse while it runs; one refusal keeps the program open.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (!sub->close()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
