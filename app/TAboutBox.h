#pragma once
// "About": program name, version and build number.

#include <QDialog>

class QTabWidget;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    // "Version 0.2.0 (build 12)"
    static QString VersionText();
    QTabWidget* Pages() const { return pages_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* pages_ = nullptr;
};
