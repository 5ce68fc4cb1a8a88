// What users of a desktop program expect of its main window besides the documents' own commands:
// File ▸ Open Recent, the standard quit/close/full-screen keys, the user guide, the start-up
// about box that does not hold the program up, and document windows that open whole.

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/RecentFiles.h"
#include "app/TAboutBox.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "app/TUserGuide.h"
#include "inverse/ui/Inversemodelform.h"
#include "widgets/UserPrompts.h"

namespace {

// The dock of the inverse-modelling window. It never floats (a floating window would cover the
// charts); closing it is the window's own Close, which a run in progress refuses.
class TInverseDock : public QDockWidget {
public:
    TInverseDock(QWidget* form, QWidget* parent) : QDockWidget(form->windowTitle(), parent), form_(form) {
        setObjectName(QStringLiteral("InverseDock"));
        setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        form->setWindowFlags(Qt::Widget);
        setWidget(form);
        form->installEventFilter(this);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!form_->isHidden() && !form_->close()) {
            event->ignore();
            return;
        }
        QDockWidget::closeEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's Close button hides the window; the dock goes with it.
        if (watched == form_ && event->type() == QEvent::Hide && form_->isHidden()) hide();
        return QDockWidget::eventFilter(watched, event);
    }

private:
    QWidget* form_;
};

QString& RecentSettingsOverride() {
    static QString path;
    return path;
}

}  // namespace

void TMainForm::SetRecentFilesSettingsFile(const QString& path) {
    RecentSettingsOverride() = path;
}

TUserGuide* TMainForm::UserGuide() const {
    return userGuide_.data();
}

void TMainForm::BuildConveniences() {
    recentFiles_ = new TRecentFiles(this, RecentSettingsOverride());
    connect(recentFiles_, &TRecentFiles::OpenRequested, this,
            [this](const QString& path) { RunGuarded(this, [&] { OpenRecentFile(path); }); });

    auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("File1"));
    recentMenu_ = new QMenu(QStringLiteral("Open &Recent"), this);
    recentMenu_->setObjectName(QStringLiteral("OpenRecent1"));
    recentMenu_->menuAction()->setObjectName(QStringLiteral("OpenRecentMenuAction"));
    recentMenu_->menuAction()->setStatusTip(QStringLiteral("Opens one of the documents used last"));
    if (file) file->insertMenu(fileClose1_, recentMenu_);
    // Filled as it opens, so files deleted meanwhile show greyed.
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] { recentFiles_->FillMenu(recentMenu_); });
    recentFiles_->FillMenu(recentMenu_);

    fileExit1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    fileClose1_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    fullScreenAction_ = MakeAction(QStringLiteral("FullScreenAction"), QStringLiteral("&Full Screen"),
                                   QStringLiteral("Full Screen|Shows the program on the whole screen, or no longer"),
                                   &TMainForm::FullScreenActionExecute, QKeySequence(Qt::Key_F11));
    fullScreenAction_->setCheckable(true);
    if (windowMenu_) {
        // Before the list of open windows, which is rebuilt each time the menu opens.
        const QList<QAction*> actions = windowMenu_->actions();
        QAction* before = windowListStart_ < actions.size() ? actions[windowListStart_] : nullptr;
        windowMenu_->insertSeparator(before);
        windowMenu_->insertAction(before, fullScreenAction_);
        windowListStart_ += 2;
    }
    // Full screen also when the window manager makes it so.
    addAction(fullScreenAction_);

    helpUserGuideAction_ =
        MakeAction(QStringLiteral("HelpUserGuide1"), QStringLiteral("&User Guide"),
                   QStringLiteral("User Guide|Shows how to work with Kavra: from a new document to an inverse run"),
                   &TMainForm::HelpUserGuideExecute, QKeySequence(Qt::Key_F1));
    if (auto* help = menuBar()->findChild<QMenu*>(QStringLiteral("Help1"))) {
        help->insertAction(helpAbout1_, helpUserGuideAction_);
        help->insertSeparator(helpAbout1_);
    }
}

void TMainForm::OpenRecentFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        // Gone since the menu was filled.
        if (Prompts().Message(
                this, QMessageBox::Question, QStringLiteral("Kavra"),
                QStringLiteral("\"%1\" is no longer there.  Remove it from the list of recent files?").arg(path),
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            recentFiles_->Remove(path);
        return;
    }
    OpenChosenFile(path);
}

void TMainForm::FullScreenActionExecute() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    fullScreenAction_->setChecked(isFullScreen() || windowState().testFlag(Qt::WindowFullScreen));
}

void TMainForm::HelpUserGuideExecute() {
    if (!userGuide_) {
        const QString index = TUserGuide::IndexPage();
        if (index.isEmpty()) {
            Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                              QStringLiteral("The user guide was not found.  It is installed with the program, in "
                                             "share/doc/kavra/manual beside its bin folder."));
            return;
        }
        userGuide_ = new TUserGuide(index, this);
    }
    userGuide_->show();
    userGuide_->raise();
    userGuide_->activateWindow();
}

void TMainForm::ShowStartUpAboutBox() {
    auto* box = new TAboutBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->ShowBriefly(2000);
}

void TMainForm::DockInverseForm() {
    inverseDock_ = new TInverseDock(inverseForm_, this);
    addDockWidget(Qt::RightDockWidgetArea, inverseDock_);
    inverseDock_->hide();
}

void TMainForm::ShowInverseDock() {
    const bool first = !inverseDock_->property("shownBefore").toBool();
    inverseDock_->setProperty("shownBefore", true);
    inverseDock_->show();
    inverseForm_->show();
    inverseDock_->raise();
    QTimer::singleShot(0, this, [this, first] {
        // At first no wider than its controls need: the room is the documents'.
        if (first) resizeDocks({inverseDock_}, {inverseForm_->minimumSizeHint().width()}, Qt::Horizontal);
        // The document area just got narrower.
        KeepDocumentWindowsInside();
    });
}

void TMainForm::KeepDocumentWindowsInside() {
    const QRect room = mdiArea_->viewport()->rect();
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
        if (sub->isMaximized() || sub->isMinimized()) continue;
        const QRect g = sub->geometry();
        if (room.contains(g)) continue;
        const int w = std::min(g.width(), room.width());
        const int h = std::min(g.height(), room.height());
        sub->setGeometry(std::clamp(g.x(), 0, room.width() - w), std::clamp(g.y(), 0, room.height() - h), w, h);
    }
}

void TMainForm::StartUp(const QStringList& files) {
    // The about box greets a program started on its own; documents named on the command line are
    // what the user came for.
    if (files.isEmpty()) ShowStartUpAboutBox();
    for (const QString& f : files) {
        const QFileInfo info(f);
        if (info.isFile())
            OpenDocument(info.absoluteFilePath());
        else
            Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                              QStringLiteral("There is no file %1.").arg(f));
    }
}

void TMainForm::SettleDocumentWindow(QMdiSubWindow* sub) {
    // Each new window steps down and right from the last, and starts again at the corner once the
    // steps would push it out of the area; the window is never larger than the area left.
    const QSize room = mdiArea_->viewport()->size();
    constexpr int kStep = 24;
    const int index = static_cast<int>(mdiArea_->subWindowList().size()) - 1;
    const int steps = std::max(1, std::min(room.width(), room.height()) / 3 / kStep);
    const int offset = kStep * (index % steps);
    const QSize wanted(std::max(320, room.width() - offset), std::max(240, room.height() - offset));
    const QSize size(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
    const int x = std::clamp(offset, 0, std::max(0, room.width() - size.width()));
    const int y = std::clamp(offset, 0, std::max(0, room.height() - size.height()));
    sub->setGeometry(x, y, size.width(), size.height());
    // The window's own menu closes it with the platform's keys, Ctrl+W among them; two owners of a
    // key leave it to neither.
    const QKeySequence closeKey(Qt::CTRL | Qt::Key_W);
    if (QMenu* menu = sub->systemMenu())
        for (QAction* a : menu->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            if (keys.removeAll(closeKey) > 0) a->setShortcuts(keys);
        }
}
