#pragma once
// Undo and Redo of the main window's Edit menu, acting on the active document's history and
// naming the step they would undo or redo ("Undo Add Point").

#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMdiArea;
class TSampleChildForm;

class TUndoActions : public QObject {
    Q_OBJECT
public:
    TUndoActions(QWidget* window, QMdiArea* area, std::function<TSampleChildForm*()> activeDocument);
    QAction* UndoAction() const { return undo_; }
    QAction* RedoAction() const { return redo_; }
    // Texts and enabling from the active document.
    void Update();

private:
    void Follow(TSampleChildForm* form);

    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    std::function<TSampleChildForm*()> activeDocument_;
    QPointer<TSampleChildForm> followed_;
    QList<QMetaObject::Connection> connections_;
};
