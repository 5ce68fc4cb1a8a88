/*
 * Opens a top-level window on the Markdown index page it is given, and separately works out where
 * that page lies on disk. The two halves meet only through a path: the static lookup returns the
 * index page or an empty string, and the constructor takes that page and loads it at once. Inside
 * the window the browser holds the current page and its history, and its signals drive the button
 * states and the title. A folder override kept for the whole process takes the place of the search
 * when it is set.
 */
#include "app/TUserGuide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString& FolderOverride() {
    // A function-local static is built on first use, so the override works whatever order other
    // static objects are initialised in.
    static QString folder;
    return folder;
}

// Gives an absolute path, or an empty string when the page is missing or is not a regular file; a
// directory called index.md does not count.
QString IndexIn(const QString& folder) {
    const QString page = QDir(folder).filePath(QString::fromLatin1(TUserGuide::kIndexPage));
    return QFileInfo(page).isFile() ? QFileInfo(page).absoluteFilePath() : QString();
}

}  // namespace

TUserGuide::TUserGuide(const QString& indexPage, QWidget* parent) : QWidget(parent), indexPage_(indexPage) {
    setObjectName(QStringLiteral("UserGuide"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Kavra User Guide"));
    // Closing the window deletes it, so a pointer kept elsewhere dangles after that unless it is a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("GuideBrowser"));
    // Pages of the guide open here, with their history; a web address in the user's browser.
    browser_->setOpenExternalLinks(true);

    auto tool = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    back_ = tool("GuideBack", QStringLiteral("Back"), QStringLiteral("Back (Alt+Left)"));
    forward_ = tool("GuideForward", QStringLiteral("Forward"), QStringLiteral("Forward (Alt+Right)"));
    QToolButton* contents = tool("GuideContents", QStringLiteral("Contents"), QStringLiteral("The guide's first page"));
    back_->setShortcut(QKeySequence::Back);
    forward_->setShortcut(QKeySequence::Forward);
    // Both start disabled because there is no history yet; from here on only the browser's
    // availability signals switch them.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents, &QToolButton::clicked, this, &TUserGuide::ShowContents);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    // Connected before the ShowContents call at the end of the constructor, so the first page sets
    // the title too.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        // A Markdown page has no title of its own; its first heading names it.
        const QString base = QStringLiteral("Kavra User Guide");
        const QString heading = browser_->document()->firstBlock().text().trimmed();
        // A page headed "Charts" gives "Charts - Kavra User Guide"; an empty first block, or a
        // heading equal to the base title, leaves the base title alone rather than doubling it.
        setWindowTitle(heading.isEmpty() || heading == base ? base : heading + QStringLiteral(" - ") + base);
    });

    auto* bar = new QHBoxLayout;
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(contents);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(browser_);
    resize(760, 640);
    ShowContents();
}

void TUserGuide::ShowContents() {
    // The resource type is given explicitly, so the page is read as Markdown without relying on
    // detection from its name.
    browser_->setSource(QUrl::fromLocalFile(indexPage_), QTextDocument::MarkdownResource);
}

QString TUserGuide::FindIndexPage(const QString& programDir) {
    const QDir dir(programDir);
    // The first match wins, so a manual beside the program hides an installed one.
    for (const QString& folder :
         {dir.filePath(QStringLiteral("manual")), dir.filePath(QStringLiteral("../share/doc/kavra/manual"))})
        if (const QString page = IndexIn(folder); !page.isEmpty()) return page;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (const QString page = IndexIn(QDir(data).filePath(QStringLiteral("doc/kavra/manual"))); !page.isEmpty())
            return page;
    return {};
}

QString TUserGuide::IndexPage() {
    // A set folder without an index page yields an empty result and does not fall back to the
    // search. Setting an empty folder brings the search back.
    if (!FolderOverride().isEmpty()) return IndexIn(FolderOverride());
    return FindIndexPage(QCoreApplication::applicationDirPath());
}

void TUserGuide::SetFolder(const QString& folder) {
    FolderOverride() = folder;
}
