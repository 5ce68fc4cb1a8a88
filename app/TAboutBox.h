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
    // Shows the box without holding the program up: it closes by itself after `ms` milliseconds,
    // or at the first click anywhere in the program.
    void ShowBriefly(int ms);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* pages_ = nullptr;
};
