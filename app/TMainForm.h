#pragma once
// The multiple-document frame of the desktop program.

#include <QMainWindow>

class QMdiArea;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    QMdiArea* MdiArea() const { return mdiArea_; }

private:
    QMdiArea* mdiArea_ = nullptr;
};
