#pragma once
// File ▸ Open Recent: the documents opened or saved last, newest first, kept between sessions in
// the program's settings. Files that are gone are shown greyed until the user removes them.

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;

class TRecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 10;

    // `settingsFile` empty: the program's own settings (QSettings), else an INI file (tests).
    explicit TRecentFiles(QObject* parent = nullptr, QString settingsFile = {});

    // Newest first, absolute paths, at most kMaxFiles.
    QStringList Files() const;
    // Moves `path` to the top, dropping the oldest beyond kMaxFiles.
    void Add(const QString& path);
    void Remove(const QString& path);
    void RemoveMissing();
    void Clear();

    // Rebuilds `menu`: one item per file ("&1 name", the full path as tip), greyed when the
    // file is gone, then "Remove Missing Files" and "Clear List".
    void FillMenu(QMenu* menu);

signals:
    // The user picked an existing file from the menu.
    void OpenRequested(const QString& path);

private:
    void Store(const QStringList& files);

    QString settingsFile_;
};
