#pragma once
// The multiple-document frame of the desktop program: menus, toolbar and actions that create,
// open and save documents, add models to them, and arrange their windows.

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/Zorvthermalmodel.h"
#include "document/Zorvprefs.h"
#include "inverse/ui/InverseHost.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TBatchRunForm;
class TInverseModelForm;
class TKavraPrefsDialog;
class TRecentFiles;
class TSampleChildForm;
class TUserGuide;
class QDockWidget;
class TUndoActions;

class TMainForm : public QMainWindow, public TInverseHost {
    Q_OBJECT
public:
    // Makes a new model of a kind, with the preference defaults applied; nothing when the kind
    // cannot be made.
    using ModelMaker = std::function<std::unique_ptr<kavra::zorvThermalModel>(kavra::ModelKind)>;

    // Loads the preferences from PreferencesFileLocation() (writing the defaults when the file
    // is missing); a file that cannot be read or written is reported once and the defaults stay.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The preferences file: "kavraprefs.dat" in the user's configuration folder, unless a
    // location was set for every window made afterwards (tests, or the environment in main).
    static QString PreferencesFileLocation();
    static void SetPreferencesFileLocation(const QString& path);
    QString PreferencesFile() const { return prefsFile_; }
    kavra::zorvPrefs& Prefs() { return prefs_; }
    TKavraPrefsDialog* PrefsDialog() const { return prefsDialog_; }
    // The window of the batch run, once a batch file was run.
    TBatchRunForm* BatchForm() const;
    // The inverse-modelling window, once it was opened.
    TInverseModelForm* InverseForm() const;
    // The program-wide generator state, for drawing run seeds.
    std::int32_t& GeneratorSeed() override { return seed_; }
    // Every document window, while a run holds them.
    void SetDocumentWindowsEnabled(bool enabled) override;
    // Runs a batch file: each job on a worker thread, one after another; returns at once.
    void RunBatchFile(const QString& path);

    QMdiArea* MdiArea() const { return mdiArea_; }
    TSampleChildForm* ActiveDocument() const;
    QList<TSampleChildForm*> Documents() const;
    TInverseDocument* ActiveInverseDocument() const override;
    QList<TInverseDocument*> InverseDocuments() const override;
    // The maker of new models; by default the preference-seeded AFT and He models.
    void SetModelMaker(ModelMaker maker) { modelMaker_ = std::move(maker); }

    // A new untitled document, "model" + a number unique among the open windows.
    TSampleChildForm* NewDocument();
    // A window for `path`: loaded when the file exists, else empty under that name.
    TSampleChildForm* OpenDocument(const QString& path);
    // Adds a model of `kind` to the active document (the Add-model actions).
    void AddModelToActive(kavra::ModelKind kind);

    // Enabling rules of every action, from the active document and the focus.
    void UpdateActions();
    void ShowAboutBox();
    // At start-up: the about box that goes by itself after two seconds or on a click, while the
    // program can already be used.
    void ShowStartUpAboutBox();
    // Once the window shows: the documents named on the command line, or else the about box.
    void StartUp(const QStringList& files);

    // File ▸ Open Recent and where it keeps its list (tests set an INI file before the first window).
    TRecentFiles* RecentFiles() const { return recentFiles_; }
    static void SetRecentFilesSettingsFile(const QString& path);
    // Help ▸ User Guide, once it was opened.
    TUserGuide* UserGuide() const;
    // The inverse-modelling window's place beside the documents, once it was opened.
    QDockWidget* InverseDock() const { return inverseDock_; }

public slots:
    void FileNew1Execute();
    void FileOpen1Execute();
    void FileClose1Execute();
    void FileSave1Execute();
    void FileSaveAs1Execute();
    void Preferences1Execute();
    void FileExit1Execute();
    void EditCut1Execute();
    void EditCopy1Execute();
    void EditPaste1Execute();
    void EditDelete1Execute();
    void WindowCascade1Execute();
    void WindowTileHorizontal1Execute();
    void WindowTileVertical1Execute();
    void WindowMinimizeAll1Execute();
    void WindowArrange1Execute();
    void HelpAbout1Execute();
    void HelpUserGuideExecute();
    void FullScreenActionExecute();
    void AddAFTModelActionExecute();
    void AddHeModelActionExecute();
    void AddRoModelActionExecute();
    void InverseModelingActionExecute();
    void ImportTTPathActionExecute();
    void RunBatchFileActionExecute();
    void NewAFTModelButtonClick();
    void NewHeModelButtonClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Open Recent, the standard quit/close/full-screen keys and the user guide.
    void BuildConveniences();
    void OpenRecentFile(const QString& path);
    // Opens a file the user chose, asking first when it is open already.
    void OpenChosenFile(const QString& path);
    // A new document window: whole inside the document area, and Ctrl+W left to File ▸ Close.
    void SettleDocumentWindow(QMdiSubWindow* sub);
    // The inverse-modelling window docks beside the documents, never over their charts.
    void DockInverseForm();
    void ShowInverseDock();
    // Windows that stick out of the document area (it just got narrower) are moved and shrunk in.
    void KeepDocumentWindowsInside();
    QAction* MakeAction(const QString& name, const QString& text, const QString& hint, void (TMainForm::*slot)(),
                        const QKeySequence& shortcut = {});
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void FillWindowMenu();
    QMdiSubWindow* AddDocumentWindow(TSampleChildForm* form);
    QMdiSubWindow* WindowOf(const TSampleChildForm* form) const;
    void NewDocumentWithModel(kavra::ModelKind kind);
    bool ActiveIsRunning() const;
    void LoadPreferences();
    void SavePreferences();
    // A new document's chart spans the preferred extents.
    void ApplyDefaultAxes(TSampleChildForm& form) const;
    void ImportPathFile(TSampleChildForm& form, const QString& path);
    // Loads `path` into the window; false (reported) when the file cannot be opened.
    bool LoadDocumentFile(TSampleChildForm& form, const QString& path);
    // The file starts as a JSON text does (a sample for the console program).
    static bool LooksLikeJson(const QString& path);

    QMdiArea* mdiArea_ = nullptr;
    QAction *fileNew1_, *fileOpen1_, *fileClose1_, *fileSave1_, *fileSaveAs1_, *preferences1_, *fileExit1_;
    QAction *editCut1_, *editCopy1_, *editPaste1_, *editDelete1_;
    QAction *windowCascade1_, *windowTileHorizontal1_, *windowTileVertical1_, *windowMinimizeAll1_, *windowArrange1_;
    QAction* helpAbout1_;
    QAction *addAFTModelAction_, *addHeModelAction_, *addRoModelAction_, *inverseModelingAction_, *importTTPathAction_,
        *runBatchFileAction_;
    QAction *newAFTModelAction_, *newHeModelAction_, *addModelMenuAction_;
    QMenu* windowMenu_ = nullptr;
    TUndoActions* undoActions_ = nullptr;
    ModelMaker modelMaker_;
    kavra::zorvPrefs prefs_;
    QString prefsFile_;
    TKavraPrefsDialog* prefsDialog_ = nullptr;
    QPointer<TBatchRunForm> batchForm_;
    QPointer<TInverseModelForm> inverseForm_;
    std::int32_t seed_ = -1;  // the program-wide generator's state
    int windowListStart_ = 0;
    TRecentFiles* recentFiles_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction *fullScreenAction_ = nullptr, *helpUserGuideAction_ = nullptr;
    QPointer<TUserGuide> userGuide_;
    QDockWidget* inverseDock_ = nullptr;
};
