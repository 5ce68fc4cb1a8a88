/*
 * Puts the chart and results export commands into the File menu and carries out the results
 * export. The actions hold no document: each trigger asks `activeDocument` for the current form,
 * then goes through ChartInView to SaveChartAs or straight to ExportResults. ExportResults settles
 * its questions before it touches the folder, then writes the new tables, and deletes leftovers of
 * an earlier export last. A refusal or a failed write therefore deletes none of those leftovers.
 */
#include "app/ResultsExport.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/ResultsCsv.h"
#include "widgets/ChartCopy.h"
#include "widgets/UserPrompts.h"

QCustomPlot* ChartInView(TSampleChildForm& form) {
    QWidget* page = form.PageControl()->currentWidget();
    if (page && !page->isAncestorOf(form.Chart())) {
        // isVisibleTo asks whether the chart would show if the page did, so a chart hidden within
        // the page is passed over even when the window itself is not on screen.
        for (QCustomPlot* chart : page->findChildren<QCustomPlot*>())
            if (chart->isVisibleTo(page)) return chart;
    }
    return form.Chart();
}

bool ExportResults(TSampleChildForm& form, QWidget* parent, QString* written) {
    const QString title = QString::fromLatin1(kExportResultsTitle);
    if (form.IsRunning()) {
        Prompts().Message(parent, QMessageBox::Information, title,
                          QStringLiteral("The results can be exported when the inverse run has ended."));
        return false;
    }
    const QString folder = Prompts().FolderName(parent, title);
    if (folder.isEmpty()) return false;
    const kavra::KavraDocument& doc = form.Document();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Here the tables serve just to learn the file names; the writing below starts again from the
    // document.
    const std::vector<kavra::CsvTable> tables = kavra::ResultsCsvTables(doc);
    QApplication::restoreOverrideCursor();
    QStringList existing, names;
    for (const auto& t : tables) {
        names << QString::fromStdString(t.fileName);
        if (QFileInfo::exists(QDir(folder).filePath(names.back()))) existing << names.back();
    }
    // Tables of an earlier export that this one does not write (a model deleted since, a run
    // cleared) would read as part of it: they go, with the user's yes.
    static const QRegularExpression kExported(
        QStringLiteral("^(model-\\d+-[a-z]+(-lengths)?|path|models|run|envelopes|best-path|paths|mcmc-(density|"
                       "quantiles|paths|traces|predictive))\\.csv$"));
    // The pattern is anchored at both ends, so files of the user's own stay out: with path.csv,
    // model-2-he.csv and notes.csv in the folder and only path.csv to write, `existing` is
    // path.csv, `stale` is model-2-he.csv and notes.csv is left alone. A table with a new kind of
    // name needs adding to the pattern, or its leftovers will go unnoticed.
    QStringList stale;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (kExported.match(name).hasMatch() && !names.contains(name)) stale << name;
    if (!existing.isEmpty() || !stale.isEmpty()) {
        // Both values go in with one arg call, so a percent sign and digit in the folder name are
        // not mistaken for a place to fill.
        QString text = QStringLiteral("%1 already holds exported results (%2). Replace them?")
                           .arg(QDir::toNativeSeparators(folder), (existing + stale).join(QStringLiteral(", ")));
        if (!stale.isEmpty())
            text += QStringLiteral(" %1 of an earlier export, which this document no longer has, will be removed.")
                        .arg(stale.join(QStringLiteral(", ")));
        // No is the default button, and an answer other than Yes leaves the folder as it was.
        if (Prompts().Message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    // Comes before the removal of stale tables, so a failed write returns with the old ones still
    // there.
    const kavra::CsvWriteResult result = kavra::WriteResultsCsv(doc, folder.toStdString());
    if (!result.ok) {
        Prompts().Message(parent, QMessageBox::Warning, title, QString::fromStdString(result.message));
        return false;
    }
    // A leftover that can't be deleted, for example because another program holds it open, brings
    // a warning but not a failure: the new tables are already written and the function still
    // returns true.
    QStringList kept;
    for (const QString& name : stale)
        if (!QFile::remove(QDir(folder).filePath(name))) kept << name;
    if (!kept.isEmpty())
        Prompts().Message(parent, QMessageBox::Warning, title,
                          QStringLiteral("The results were exported, but %1 of an earlier export could not be "
                                         "removed.")
                              .arg(kept.join(QStringLiteral(", "))));
    // Set on success alone; after a false return the caller's string is unchanged.
    if (written) *written = folder;
    return true;
}

void AddExportActions(QMainWindow& mainForm, std::function<TSampleChildForm*()> activeDocument) {
    QMainWindow* main = &mainForm;
    auto* saveChart = new QAction(QString::fromLatin1(kSaveChartAsText), main);
    saveChart->setObjectName(QStringLiteral("SaveChartAsAction"));
    saveChart->setStatusTip(QStringLiteral("Save the chart in view as a PNG image, an SVG drawing or a PDF file"));
    auto* exportResults = new QAction(QString::fromLatin1(kExportResultsText), main);
    exportResults->setObjectName(QStringLiteral("ExportResultsAction"));
    exportResults->setStatusTip(
        QStringLiteral("Write the path, each model's predictions and measured values and the run's results as CSV "
                       "files into a folder"));
    // The document is looked up again at the click, because the enabled state dates from the last
    // update and the form may be gone since.
    QObject::connect(saveChart, &QAction::triggered, main, [main, activeDocument] {
        RunGuarded(main, [&] {
            TSampleChildForm* doc = activeDocument();
            if (!doc) return;
            if (QCustomPlot* chart = ChartInView(*doc); chart && SaveChartAs(*chart, main))
                main->statusBar()->showMessage(QStringLiteral("Chart saved."), 5000);
        });
    });
    QObject::connect(exportResults, &QAction::triggered, main, [main, activeDocument] {
        RunGuarded(main, [&] {
            TSampleChildForm* doc = activeDocument();
            QString folder;
            if (doc && ExportResults(*doc, main, &folder))
                main->statusBar()->showMessage(
                    QStringLiteral("Results exported to %1.").arg(QDir::toNativeSeparators(folder)), 5000);
        });
    });
    // A chart can be saved while a run is going, but the results can't, matching the check at the
    // start of ExportResults.
    auto update = [activeDocument, saveChart, exportResults] {
        const TSampleChildForm* doc = activeDocument();
        saveChart->setEnabled(doc != nullptr);
        exportResults->setEnabled(doc != nullptr && !doc->IsRunning());
    };
    if (QMenu* file = main->menuBar()->findChild<QMenu*>(QStringLiteral("File1"))) {
        // Followed when the menu opens: no signal of a closing window reaches a closing main window.
        QObject::connect(file, &QMenu::aboutToShow, saveChart, update);
        // Before the preferences: after the document commands, in a group of their own.
        QAction* before = file->actions().value(static_cast<int>(file->actions().size()) - 1);
        for (QAction* a : file->actions())
            if (a->objectName() == QLatin1String("Preferences1")) before = a;
        // Both insertions go in front of the same entry, so the order becomes the two actions, the
        // separator, then the preferences.
        file->insertActions(before, {saveChart, exportResults});
        file->insertSeparator(before);
    }
    // Sets the starting state, which would otherwise stay enabled until the menu first opens.
    update();
}
