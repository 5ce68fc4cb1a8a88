/*
 * Keeps a list of document paths in QSettings and builds the recent files menu from it. No copy of
 * the list stays in memory: Add, Remove and RemoveMissing read it with Files, change it and write
 * it back with Store. A filled menu is a snapshot, so FillMenu has to run again before a change
 * shows there. Picking an item just emits OpenRequested; opening the file is left to the receiver.
 */
#include "app/RecentFiles.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <memory>

namespace {

constexpr const char* kKey = "RecentFiles";

QString Normalized(const QString& path) {
    // Works for files that no longer exist too, since the path is completed from the current
    // directory without resolving links.
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

TRecentFiles::TRecentFiles(QObject* parent, QString settingsFile)
    : QObject(parent), settingsFile_(std::move(settingsFile)) {}

QStringList TRecentFiles::Files() const {
    const std::unique_ptr<QSettings> settings = settingsFile_.isEmpty()
                                                    ? std::make_unique<QSettings>()
                                                    : std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    // A hand-edited settings file may hold anything; only non-empty names count, once each.
    QStringList files;
    // A missing key gives an empty list, and a lone string reads as a list of one.
    for (const QString& f : settings->value(QLatin1String(kKey)).toStringList()) {
        if (f.isEmpty() || files.contains(f)) continue;
        files.push_back(f);
        // Counts the names kept, so skipped blanks and repeats don't use up places.
        if (files.size() == kMaxFiles) break;
    }
    return files;
}

void TRecentFiles::Store(const QStringList& files) {
    const std::unique_ptr<QSettings> settings = settingsFile_.isEmpty()
                                                    ? std::make_unique<QSettings>()
                                                    : std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
    settings->setValue(QLatin1String(kKey), files);
}

void TRecentFiles::Add(const QString& path) {
    if (path.isEmpty()) return;
    const QString file = Normalized(path);
    QStringList files = Files();
    // Removing before prepending keeps the path in the list once: adding b to a, b, c gives b, a,
    // c.
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > kMaxFiles) files.removeLast();
    Store(files);
}

void TRecentFiles::Remove(const QString& path) {
    QStringList files = Files();
    // The spelling as given goes as well as the absolute one, because a hand-edited entry may be
    // stored as a relative path.
    files.removeAll(path);
    files.removeAll(Normalized(path));
    Store(files);
}

void TRecentFiles::RemoveMissing() {
    QStringList files = Files();
    // A folder fails isFile too, and so does a file on a drive that is not connected at the
    // moment.
    files.removeIf([](const QString& f) { return !QFileInfo(f).isFile(); });
    Store(files);
}

void TRecentFiles::Clear() {
    Store({});
}

void TRecentFiles::FillMenu(QMenu* menu) {
    // Deletes the actions the menu owns, and their connections with them, so refilling doesn't
    // pile up handlers.
    menu->clear();
    const QStringList files = Files();
    bool missing = false;
    int n = 1;
    for (const QString& file : files) {
        const QFileInfo info(file);
        const bool exists = info.isFile();
        missing |= !exists;
        // Numbers 1-9 and 0 for the tenth make each item reachable from the keyboard.
        QString name = info.fileName();
        // A single ampersand would be taken as a shortcut mark and vanish from the name: R&D has
        // to be passed as R&&D.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The name is filled in last, so a %1 or %2 inside a file name is not replaced.
        QAction* item = menu->addAction(QStringLiteral("&%1 %2").arg(n % 10).arg(name));
        ++n;
        item->setData(file);
        item->setToolTip(exists ? file : file + QStringLiteral(" (no longer there)"));
        item->setStatusTip(item->toolTip());
        item->setEnabled(exists);
        connect(item, &QAction::triggered, this, [this, file] { emit OpenRequested(file); });
    }
    if (files.isEmpty()) {
        QAction* none = menu->addAction(QStringLiteral("No recent files"));
        none->setEnabled(false);
    }
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    QAction* removeMissing = menu->addAction(QStringLiteral("&Remove Missing Files"));
    removeMissing->setObjectName(QStringLiteral("RemoveMissingRecentFiles"));
    removeMissing->setStatusTip(QStringLiteral("Removes the greyed files, which are no longer there, from the list"));
    removeMissing->setEnabled(missing);
    connect(removeMissing, &QAction::triggered, this, &TRecentFiles::RemoveMissing);
    QAction* clear = menu->addAction(QStringLiteral("&Clear List"));
    clear->setObjectName(QStringLiteral("ClearRecentFiles"));
    clear->setStatusTip(QStringLiteral("Empties the list of recent files"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, &TRecentFiles::Clear);
}
