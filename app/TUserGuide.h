#pragma once
// Help ▸ User Guide: the Markdown pages of the user guide shipped with the program, in a window
// of their own with links between the pages, Back, Forward and Contents.

#include <QString>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class TUserGuide : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIndexPage = "index.md";

    // Shows `indexPage` (a file of the guide's folder).
    explicit TUserGuide(const QString& indexPage, QWidget* parent = nullptr);

    // The guide's contents page for a program in `programDir`: beside it in the build tree
    // ("manual/"), or in the installed documentation ("../share/doc/kavra/manual/"), else in
    // the system's data folders. Empty when none is there.
    static QString FindIndexPage(const QString& programDir);
    // The page for the running program, unless a folder was set (tests).
    static QString IndexPage();
    static void SetFolder(const QString& folder);

    QTextBrowser* Browser() const { return browser_; }
    void ShowContents();

private:
    QString indexPage_;
    QTextBrowser* browser_ = nullptr;
    QToolButton *back_ = nullptr, *forward_ = nullptr;
};
