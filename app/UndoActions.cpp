/*
 * Keeps an Undo and a Redo action in step with whichever document is active. Update is the centre:
 * it asks the callback for the document, has Follow move the signal connections to it, then sets
 * enabling and texts from its history. Window activation, history changes, run changes and the
 * document's destruction all lead back to Update through queued connections, while triggering an
 * action calls it directly.
 */
#include "app/UndoActions.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/DocumentUndo.h"
#include "app/TSampleChildForm.h"
#include "widgets/UserPrompts.h"

// The window is parent of this object and of both actions, so it deletes them all.
TUndoActions::TUndoActions(QWidget* window, QMdiArea* area, std::function<TSampleChildForm*()> activeDocument)
    : QObject(window), activeDocument_(std::move(activeDocument)) {
    undo_ = new QAction(QStringLiteral("&Undo"), window);
    undo_->setObjectName(QStringLiteral("EditUndo1"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo_->setStatusTip(QStringLiteral("Undoes the last edit of the document"));
    redo_ = new QAction(QStringLiteral("&Redo"), window);
    redo_->setObjectName(QStringLiteral("EditRedo1"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redo_->setStatusTip(QStringLiteral("Makes the last undone edit again"));
    connect(undo_, &QAction::triggered, this, [this, window] {
        RunGuarded(window, [this] {
            // The document and its running state are checked again here, since the queued updates
            // can leave an action enabled for a moment after a run has begun.
            if (TSampleChildForm* doc = activeDocument_(); doc && !doc->IsRunning()) doc->UndoHistory()->Undo();
        });
        Update();
    });
    connect(redo_, &QAction::triggered, this, [this, window] {
        RunGuarded(window, [this] {
            if (TSampleChildForm* doc = activeDocument_(); doc && !doc->IsRunning()) doc->UndoHistory()->Redo();
        });
        Update();
    });
    // Queued: windows come and go (and the frame tears down) in the middle of these signals.
    connect(area, &QMdiArea::subWindowActivated, this, &TUndoActions::Update, Qt::QueuedConnection);
    Update();
}

void TUndoActions::Follow(TSampleChildForm* form) {
    // followed_ is a QPointer and reads null once its form is destroyed, so a new form at the same
    // address is not mistaken for the old one.
    if (form == followed_) return;
    // Without this, a document left behind would go on triggering updates, and returning to it
    // would connect it twice.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    followed_ = form;
    if (!form) return;
    connections_ << connect(form->UndoHistory(), &TDocumentUndo::Changed, this, &TUndoActions::Update,
                            Qt::QueuedConnection);
    connections_ << connect(form, &TSampleChildForm::RunningChanged, this, &TUndoActions::Update, Qt::QueuedConnection);
    connections_ << connect(form, &QObject::destroyed, this, &TUndoActions::Update, Qt::QueuedConnection);
}

void TUndoActions::Update() {
    // Without a callback or an active document, history stays null, which disables both actions
    // and restores their plain texts.
    TSampleChildForm* doc = activeDocument_ ? activeDocument_() : nullptr;
    Follow(doc);
    const TDocumentUndo* history = doc ? doc->UndoHistory() : nullptr;
    // A run owns the document until it ends.
    const bool idle = history && !doc->IsRunning();
    const bool canUndo = idle && history->CanUndo();
    const bool canRedo = idle && history->CanRedo();
    undo_->setEnabled(canUndo);
    redo_->setEnabled(canRedo);
    // The step's name is asked for only when there is a step to undo, and the "&" keeps the menu
    // mnemonic in both forms.
    undo_->setText(canUndo ? QStringLiteral("&Undo %1").arg(history->UndoText()) : QStringLiteral("&Undo"));
    redo_->setText(canRedo ? QStringLiteral("&Redo %1").arg(history->RedoText()) : QStringLiteral("&Redo"));
}
