// What users expect of the main window besides the documents' own commands: the list of recent
// files, the standard quit/close/full-screen keys, the start-up about box that goes by itself, the
// user guide, and document windows that open whole and shrink with the area they are tiled into.

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "app/RecentFiles.h"
#include "app/TAboutBox.h"
#include "app/THistoryChart.h"
#include "app/TMainForm.h"
#include "app/TSampleChildForm.h"
#include "app/TUserGuide.h"
#include "document/NewModels.h"
#include "tests/gui/GuiTestSupport.h"

using kavra::ModelKind;

namespace {

// Looks the action up by object name anywhere below the owner. A missing name ends the whole run
// through qFatal, so callers can use the result without a null check, and a renamed action shows
// up by name in the output.
QAction* Act(const QObject& owner, const char* name) {
    auto* action = owner.findChild<QAction*>(QString::fromLatin1(name));
    if (!action) qFatal("no action %s", name);
    return action;
}

// Creates missing parent folders first, so callers can name a deep path in one step. WriteOnly
// truncates a file that is already there, and the file is flushed and closed when f goes out of
// scope.
void Touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// The file items of a recent-files menu, "name:enabled".
QStringList FileItems(const QMenu& menu) {
    QStringList items;
    // Only actions that carry data count as files, the data being the full path. Commands and the
    // "No recent files" line carry none and drop out. A vanished file gives, for example,
    // "gone.kvr:off".
    for (const QAction* a : menu.actions())
        if (a->data().isValid())
            items.push_back(QFileInfo(a->data().toString()).fileName() + (a->isEnabled() ? ":on" : ":off"));
    return items;
}

// Searches the application's top-level windows, so it needs no pointer from the form. A box that
// is hidden but not yet deleted counts as gone, and null means none is showing.
TAboutBox* VisibleAboutBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<TAboutBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

}  // namespace

// Each test slot runs between init() and cleanup(), so it gets a new main form, an empty recent
// list and fresh prompts. The temporary folder is shared by the whole run, so files written by one
// test are still there for later ones, and tests use different file names where that matters.
class DesktopHabitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The script for dialogs: a test sets nextFile or answers before the action that asks, then
    // reads messages and dialogs to see what was shown.
    ScriptedPrompts prompts_;
    // Works on prompts_ while it lives. It is declared after prompts_ and before form_, so members
    // are destroyed in the order form, scope, prompts, which is also the order cleanup() keeps.
    std::unique_ptr<TScopedPrompts> scope_;
    std::unique_ptr<TMainForm> form_;
    QString settings_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    // Runs once before the first init(). The preferences and recent-files locations are set on the
    // class, so they must point into the temporary folder before any form is constructed, or the
    // tests would work on the user's own files.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        TMainForm::SetPreferencesFileLocation(Path(QStringLiteral("kavraprefs.dat")));
        settings_ = Path(QStringLiteral("settings.ini"));
        TMainForm::SetRecentFilesSettingsFile(settings_);
    }

    void init() {
        // Must come before the form is made, so that the form starts with an empty list. Before
        // the first test there is no such file, and the false returned by remove() does not
        // matter.
        QFile::remove(settings_);
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        form_ = std::make_unique<TMainForm>();
        // Models are made from value-initialised preferences, so the results do not hang on what a
        // preferences file contains.
        form_->SetModelMaker([](ModelKind kind) { return kavra::MakeNewModel(kind, kavra::zorvPrefs{}); });
        form_->resize(1280, 860);
        form_->show();
        // The key tests send shortcuts to this window, and those need it to be shown and active;
        // hence the wait for exposure before activating.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
    }

    void cleanup() {
        // QtTest calls cleanup() after a failed test too, so documents may still be marked as
        // changed here. Clearing the mark keeps the teardown from raising save questions.
        for (TSampleChildForm* doc : form_->Documents()) doc->Document().SetModified(false);
        // The form goes before the prompt scope, so that anything asked while it is being
        // destroyed still meets the script and not a real dialog that would block the run.
        form_.reset();
        scope_.reset();
        // A start-up box left over would be found by VisibleAboutBox() in the next test.
        // topLevelWidgets() returns a list by value, so deleting a box does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TAboutBox*>(w)) delete w;
    }

    // ---- File ▸ Open Recent

    void recentFilesKeepTheLastTenNewestFirst() {
        TRecentFiles recent(nullptr, settings_);
        // None of these files exists on disk: adding a name does not depend on the file being
        // there.
        for (int i = 1; i <= 12; ++i) recent.Add(Path(QStringLiteral("d%1.kvr").arg(i)));
        recent.Add(Path(QStringLiteral("d5.kvr")));  // used again: to the top, once
        QStringList expected{Path(QStringLiteral("d5.kvr"))};
        // After d1 to d12 the list holds d12 down to d3, and using d5 again only moves it. The
        // expected order is d5, d12, d11, d10, d9, d8, d7, d6, d4, d3: ten names, with d3 still on
        // the list because d5 is not counted twice.
        for (int i = 12; i >= 3; --i)
            if (i != 5) expected.push_back(Path(QStringLiteral("d%1.kvr").arg(i)));
        expected = expected.mid(0, TRecentFiles::kMaxFiles);
        QCOMPARE(recent.Files(), expected);
        // Kept between sessions, and a relative name is stored as the whole path.
        TRecentFiles later(nullptr, settings_);
        // The second object shares only the settings file with the first, so equal lists prove
        // that Add() has already written the change while the first object is still alive.
        QCOMPARE(later.Files(), expected);
        // A relative name resolves against the working directory of the process, so that is moved
        // to the temporary folder to make the full path predictable.
        QDir::setCurrent(dir_.path());
        later.Add(QStringLiteral("rel.kvr"));
        QCOMPARE(later.Files().front(), QFileInfo(Path(QStringLiteral("rel.kvr"))).absoluteFilePath());
    }

    void missingFilesAreGreyedAndRemovable() {
        TRecentFiles recent(nullptr, settings_);
        for (const char* name : {"a.kvr", "gone.kvr", "b&c.kvr"}) {
            Touch(Path(QString::fromLatin1(name)));
            recent.Add(Path(QString::fromLatin1(name)));
        }
        // Deleted after it was added, so the entry stays on the list and only its state in the
        // menu changes. Added in the order a, gone, b&c, the files appear in reverse.
        QFile::remove(Path(QStringLiteral("gone.kvr")));
        QMenu menu;
        recent.FillMenu(&menu);
        QCOMPARE(FileItems(menu), (QStringList{"b&c.kvr:on", "gone.kvr:off", "a.kvr:on"}));
        // In a menu text a single ampersand marks the next letter as the mnemonic and a doubled
        // one draws as itself. So "&1" makes the digit the key, and "b&&c.kvr" reads "b&c.kvr".
        QCOMPARE(menu.actions().front()->text(), QStringLiteral("&1 b&&c.kvr"));  // no stray mnemonic
        QAction* removeMissing = menu.findChild<QAction*>(QStringLiteral("RemoveMissingRecentFiles"));
        QVERIFY(removeMissing && removeMissing->isEnabled());
        removeMissing->trigger();
        // Filling the same menu again must replace its items; if it appended, the check below
        // would see the old entries as well.
        recent.FillMenu(&menu);
        QCOMPARE(FileItems(menu), (QStringList{"b&c.kvr:on", "a.kvr:on"}));
        // The action is looked up again after each fill, because the earlier pointer may belong to
        // an item that the refill threw away.
        QVERIFY(!menu.findChild<QAction*>(QStringLiteral("RemoveMissingRecentFiles"))->isEnabled());
        menu.findChild<QAction*>(QStringLiteral("ClearRecentFiles"))->trigger();
        QVERIFY(recent.Files().isEmpty());
        recent.FillMenu(&menu);
        QVERIFY(FileItems(menu).isEmpty());
        QCOMPARE(menu.actions().front()->text(), QStringLiteral("No recent files"));
        QVERIFY(!menu.findChild<QAction*>(QStringLiteral("ClearRecentFiles"))->isEnabled());
    }

    // Saving and opening put a document on the list; picking it opens it again; a file gone since
    // the menu was filled is offered for removal.
    void documentsSavedOrOpenedComeBackFromTheMenu() {
        TSampleChildForm* doc = form_->NewDocument();
        // Two recognisable points, compared after reopening, show that the document's contents
        // came back and not just its name.
        doc->Document().SetPath({{0, 10}, {60, 90}});
        const QString saved = Path(QStringLiteral("recent-one.kvr"));
        prompts_.nextFile = saved;
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        QCOMPARE(form_->RecentFiles()->Files().front(), saved);
        form_->MdiArea()->closeAllSubWindows();
        // Closing may finish only once the event loop has run, so the test polls until the list is
        // empty before it goes on.
        QTRY_VERIFY(form_->Documents().isEmpty());

        auto* menu = form_->findChild<QMenu*>(QStringLiteral("OpenRecent1"));
        QVERIFY(menu);
        // The menu is filled when it is about to show. Emitting the signal does that without
        // popping up a menu, which would wait for input.
        emit menu->aboutToShow();
        QCOMPARE(FileItems(*menu), QStringList{"recent-one.kvr:on"});
        menu->actions().front()->trigger();
        QCOMPARE(form_->Documents().size(), 1);
        QCOMPARE(form_->ActiveDocument()->FileName(), saved);
        QCOMPARE(form_->ActiveDocument()->Document().Path(), (kavra::TTPath{{0, 10}, {60, 90}}));
        form_->MdiArea()->closeAllSubWindows();
        QTRY_VERIFY(form_->Documents().isEmpty());

        // A file opened from elsewhere goes on top.
        const QString other = Path(QStringLiteral("recent-two.kvr"));
        // QFile::copy refuses to overwrite, so the target name must not have been used by another
        // test in the shared folder.
        QVERIFY(QFile::copy(saved, other));
        QVERIFY(form_->OpenDocument(other));
        QCOMPARE(form_->RecentFiles()->Files(), (QStringList{other, saved}));
        // A new document named after no file is not a recent file.
        form_->NewDocument();
        QCOMPARE(form_->RecentFiles()->Files().size(), 2);

        // The order matters: the menu is filled while the file exists, so its item is enabled, and
        // only then is the file deleted. The list is recent-two, recent-one, so index 1 is the
        // saved file. The Yes answers the offer to remove it.
        emit menu->aboutToShow();
        QAction* second = menu->actions().at(1);
        QFile::remove(saved);
        prompts_.answers = {QMessageBox::Yes};
        second->trigger();
        // Exactly one message also shows that the saving, closing and reopening above asked
        // nothing.
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("no longer there")));
        QCOMPARE(form_->RecentFiles()->Files(), QStringList{other});
    }

    // ---- Keys

    void standardKeysCloseQuitAndFillTheScreen() {
        QCOMPARE(Act(*form_, "FileClose1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
        QCOMPARE(Act(*form_, "FileExit1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(Act(*form_, "FullScreenAction")->shortcut(), QKeySequence(Qt::Key_F11));
        QCOMPARE(Act(*form_, "HelpUserGuide1")->shortcut(), QKeySequence(Qt::Key_F1));

        form_->NewDocument();
        form_->NewDocument();
        QCOMPARE(form_->Documents().size(), 2);
        QTest::keyClick(form_.get(), Qt::Key_W, Qt::ControlModifier);
        // Of two documents one must remain: Ctrl+W closes the active document, not all of them and
        // not the main window.
        QTRY_COMPARE(form_->Documents().size(), 1);

        QTest::keyClick(form_.get(), Qt::Key_F11);
        // The window system may apply the new state later, so it is polled. The check mark is
        // compared afterwards, since it has to follow the state in both directions.
        QTRY_VERIFY(form_->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(Act(*form_, "FullScreenAction")->isChecked());
        QTest::keyClick(form_.get(), Qt::Key_F11);
        QTRY_VERIFY(!form_->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(!Act(*form_, "FullScreenAction")->isChecked());

        // Quitting asks each changed document, as closing the window does.
        form_->ActiveDocument()->Document().SetModified(true);
        // Cancel must stop the quit, so the form is still visible afterwards. With the mark
        // cleared below, the same key closes the window.
        prompts_.answers = {QMessageBox::Cancel};
        QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(form_->isVisible());
        QVERIFY(prompts_.messages.back().text.startsWith(QStringLiteral("Do you want to save the changes")));
        form_->ActiveDocument()->Document().SetModified(false);
        QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!form_->isVisible());
    }

    // ---- The start-up about box

    void aboutBoxAtStartUpGoesByItself() {
        // An empty list means that no documents were named on starting, which is the case that
        // brings up the about box.
        form_->StartUp({});
        TAboutBox* box = VisibleAboutBox();
        QVERIFY(box);
        // Three signs that the box does not block: it is not modal itself, no other modal window
        // is active, and no dialog went through the prompts, where the About command's dialog is
        // recorded.
        QVERIFY(!box->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(prompts_.dialogs.isEmpty());  // nothing waits for the user
        // The program can be used meanwhile.
        Act(*form_, "FileNew1")->trigger();
        QCOMPARE(form_->Documents().size(), 1);
        // Searches afresh on each try instead of keeping the box pointer, which may dangle once
        // the box has closed. Four seconds is the upper limit, not the expected time.
        QTRY_VERIFY_WITH_TIMEOUT(!VisibleAboutBox(), 4000);
    }

    void aboutBoxAtStartUpGoesOnAClick() {
        form_->StartUp({});
        QVERIFY(VisibleAboutBox());
        // Started before the click, so the time covers the whole way from click to disappearance.
        // Its limit is well below the four seconds allowed to a box that goes by itself.
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form_->MdiArea()->viewport(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!VisibleAboutBox(), 1000);
        QVERIFY(clock.elapsed() < 1500);
        // Help ▸ About still shows it until OK.
        Act(*form_, "HelpAbout1")->trigger();
        QCOMPARE(prompts_.dialogs, QStringList{"About"});
    }

    void documentsNamedAtStartUpComeWithoutTheAboutBox() {
        const QString file = Path(QStringLiteral("named.kvr"));
        TSampleChildForm* doc = form_->NewDocument();
        prompts_.nextFile = file;
        QVERIFY(doc->SaveDocument(TSampleChildForm::SaveMode::SaveAs));
        form_->MdiArea()->closeAllSubWindows();
        QTRY_VERIFY(form_->Documents().isEmpty());
        // One name exists and one does not. The good file must still open, and the missing one
        // gives a single message with its name instead of stopping the start.
        form_->StartUp({file, Path(QStringLiteral("nothing-here.kvr"))});
        QVERIFY(!VisibleAboutBox());
        QCOMPARE(form_->Documents().size(), 1);
        QCOMPARE(form_->ActiveDocument()->FileName(), file);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("nothing-here.kvr")));
    }

    // ---- The user guide

    void userGuideIsFoundBesideTheProgramOrInstalled() {
        const QString root = Path(QStringLiteral("layouts"));
        // Build tree: the guide copied beside the program.
        Touch(root + QStringLiteral("/build/manual/index.md"));
        // The argument is the folder of the program, not of the guide. The page holds a single
        // byte, so finding it depends on its place and not on its contents.
        QCOMPARE(TUserGuide::FindIndexPage(root + QStringLiteral("/build")),
                 QFileInfo(root + QStringLiteral("/build/manual/index.md")).absoluteFilePath());
        // Installed: bin/ beside share/doc/kavra/manual.
        Touch(root + QStringLiteral("/usr/share/doc/kavra/manual/index.md"));
        QDir().mkpath(root + QStringLiteral("/usr/bin"));
        QCOMPARE(TUserGuide::FindIndexPage(root + QStringLiteral("/usr/bin")),
                 QFileInfo(root + QStringLiteral("/usr/share/doc/kavra/manual/index.md")).absoluteFilePath());
        QDir().mkpath(root + QStringLiteral("/nowhere/bin"));
        QVERIFY(TUserGuide::FindIndexPage(root + QStringLiteral("/nowhere/bin")).isEmpty());

        // No guide: the user is told where it belongs, and nothing opens.
        TUserGuide::SetFolder(root + QStringLiteral("/nowhere"));
        Act(*form_, "HelpUserGuide1")->trigger();
        QVERIFY(!form_->UserGuide());
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QVERIFY(prompts_.messages[0].text.contains(QStringLiteral("share/doc/kavra/manual")));
        TUserGuide::SetFolder({});
    }

    // The guide shipped with the program: every page it links to is there, and F1 shows it with
    // the workflow, the file formats and the charts.
    void userGuideShowsTheShippedPagesAndFollowsTheirLinks() {
        const QDir manual(QStringLiteral(KAVRA_SOURCE_DIR "/manual"));
        // Captures the target of a Markdown link up to an optional anchor: "](charts.md#axes)"
        // gives "charts.md". Targets with a colon do not match, which leaves out web addresses.
        const QRegularExpression link(QStringLiteral(R"(\]\(([^)#:]+\.md)(#[^)]*)?\))"));
        int links = 0;
        for (const QString& page : manual.entryList({QStringLiteral("*.md")})) {
            QFile f(manual.filePath(page));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            // The loop header counts each match, while it.next() in the body moves the iterator
            // on; next() must be called exactly once per round.
            for (auto it = link.globalMatch(text); it.hasNext(); ++links) {
                const QString target = it.next().captured(1);
                QVERIFY2(QFileInfo::exists(manual.filePath(target)),
                         qPrintable(page + QStringLiteral(" -> ") + target));
            }
        }
        // Without a lower limit the loops above would also pass if the folder were empty or the
        // pattern matched nothing.
        QVERIFY(links >= 8);

        TUserGuide::SetFolder(manual.path());
        QTest::keyClick(form_.get(), Qt::Key_F1);
        TUserGuide* guide = form_->UserGuide();
        QVERIFY(guide);
        QVERIFY(guide->isVisible());
        QTextBrowser* browser = guide->Browser();
        QCOMPARE(guide->windowTitle(), QStringLiteral("Kavra User Guide"));
        const QString contents = browser->toPlainText();
        for (const char* topic :
             {"From a new document to an inverse run", "What each chart shows", "Files Kavra reads and writes"})
            QVERIFY2(contents.contains(QLatin1String(topic)), topic);
        // Rendered from Markdown: the links are anchors, not bracketed text.
        QVERIFY(!contents.contains(QStringLiteral("](")));
        for (const char* page : {"workflow.md", "file-formats.md", "charts.md"}) {
            // The page name is resolved against the page now shown, as a click on a relative link
            // would be. backward() at the end of each round returns to the contents page, so the
            // next name starts from there and the check after the loop sees that page again.
            browser->setSource(browser->source().resolved(QUrl(QString::fromLatin1(page))));
            QCOMPARE(QFileInfo(browser->source().toLocalFile()).fileName(), QString::fromLatin1(page));
            // A page that failed to load would leave little or no text, so a plain size check is
            // enough to tell the two apart.
            QVERIFY(browser->toPlainText().size() > 500);
            QVERIFY(guide->windowTitle().endsWith(QStringLiteral(" - Kavra User Guide")));
            browser->backward();
        }
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Keys worth knowing")));
        // F1 again brings the same window forward.
        QTest::keyClick(form_.get(), Qt::Key_F1);
        // The same pointer means that the key reuses the open guide and does not build a second
        // one.
        QCOMPARE(form_->UserGuide(), guide);
        TUserGuide::SetFolder({});
    }

    // ---- Document windows

    void newDocumentWindowsOpenWhole() {
        for (const QSize size : {QSize(1280, 860), QSize(700, 500)}) {
            form_->resize(size);
            // Lets the resize reach the MDI area first; otherwise room would be measured at the
            // old size.
            QCoreApplication::processEvents();
            const QRect room = form_->MdiArea()->viewport()->rect();
            // Enough windows that a steady offset from one to the next would run past the edge,
            // above all in the smaller area, so their placing has to start over in time.
            for (int i = 0; i < 14; ++i) {
                form_->NewDocument();
                const QMdiSubWindow* sub = form_->MdiArea()->currentSubWindow();
                QVERIFY2(room.contains(sub->geometry()), qPrintable(QStringLiteral("window %1 at %2,%3 %4x%5 in %6x%7")
                                                                        .arg(i)
                                                                        .arg(sub->x())
                                                                        .arg(sub->y())
                                                                        .arg(sub->width())
                                                                        .arg(sub->height())
                                                                        .arg(room.width())
                                                                        .arg(room.height())));
            }
            // The second size must begin with an empty area, so that its windows are placed
            // without regard to those of the first.
            form_->MdiArea()->closeAllSubWindows();
            QTRY_VERIFY(form_->Documents().isEmpty());
        }
    }

    // Documents with a model each, tiled side by side and one above another: every window keeps
    // to its share of the area, the document inside it is no larger than the window (what does
    // not fit scrolls), and the chart shrinks with the window.
    void tiledWindowsShrinkTheirCharts() {
        for (int i = 0; i < 4; ++i) {
            form_->NewDocument();
            // Even rounds add AFT and odd ones He, so two documents hold each kind and the layout
            // is tried with both.
            form_->AddModelToActive(i % 2 ? ModelKind::He : ModelKind::AFT);
            form_->ActiveDocument()->PageControl()->setCurrentIndex(0);
        }
        QSize largest(0, 0);
        for (const char* tile : {"WindowTileVertical1", "WindowTileHorizontal1", "WindowCascade1"}) {
            Act(*form_, tile)->trigger();
            QCoreApplication::processEvents();
            const QRect room = form_->MdiArea()->viewport()->rect();
            for (QMdiSubWindow* sub : form_->MdiArea()->subWindowList()) {
                auto* doc = qobject_cast<TSampleChildForm*>(sub->widget());
                // The document's rectangle in the coordinates of its window, so that it can be
                // compared with contentsRect(), which leaves out the frame.
                const QRect inSub(doc->mapTo(sub, QPoint(0, 0)), doc->size());
                const QString where = QStringLiteral("%1: document %2x%3 in a window of %4x%5")
                                          .arg(QLatin1String(tile))
                                          .arg(doc->width())
                                          .arg(doc->height())
                                          .arg(sub->width())
                                          .arg(sub->height());
                // Tiled windows must lie inside the area; cascaded ones are excused from this
                // check but not from the one below.
                if (QLatin1String(tile) != QLatin1String("WindowCascade1"))
                    QVERIFY2(room.contains(sub->geometry()), qPrintable(where));
                QVERIFY2(sub->contentsRect().contains(inSub), qPrintable(where));
                THistoryChart* chart = doc->Chart();
                QVERIFY(chart->isVisible());
                // expandedTo() takes the larger width and the larger height separately, so the
                // result need not be the size of one single chart.
                largest = largest.expandedTo(chart->size());
                // The form is 1280 wide, so four windows side by side get at most 320 each. Less
                // the frame and whatever stands beside the chart, its width must come out below
                // 300.
                if (QLatin1String(tile) == QLatin1String("WindowTileVertical1")) {
                    // A quarter of the width: the chart gives way, down to its smallest.
                    QVERIFY2(chart->width() < 300, qPrintable(where));
                    QVERIFY(chart->width() >= chart->minimumWidth());
                }
            }
        }
        // Cascaded, the windows are large again and so are their charts.
        QVERIFY(largest.width() > 400 && largest.height() > 300);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots in
// order. The moc include must follow because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(DesktopHabitsTest)
#include "test_desktophabits.moc"
