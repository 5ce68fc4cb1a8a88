// Batch files run from the desktop: jobs run one after another on a worker thread, each saved when
// it completes; errors and a terminated run stop the batch with their messages; the program does
// not close under a running batch.

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/TBatchRunForm.h"
#include "app/TMainForm.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "ro/Zorvrothermalmodel.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}

// A document with one %Ro model and a measured value: quick to score, and scores vary by path.
void WriteRoDocument(const QString& path) {
    kavra::KavraDocument doc;
    doc.SetPath({{0.0, 20.0}, {100.0, 120.0}});
    auto model = kavra::MakeNewModel(kavra::ModelKind::Ro, kavra::zorvPrefs{});
    auto& ro = dynamic_cast<kavra::zorvRoThermalModel&>(*model);
    ro.SetPassive(false);
    ro.SetMeasuredRo(0.5);
    ro.SetMeasuredRoError(0.1);
    doc.AddModel(std::move(model));
    if (!kavra::SaveDocumentFile(doc, path.toStdString()).ok) qFatal("cannot save %s", qPrintable(path));
}

struct Loaded {
    kavra::KavraDocument doc;
    bool complete = false;
};

std::unique_ptr<Loaded> Load(const QString& path) {
    auto loaded = std::make_unique<Loaded>();
    kavra::DocumentLoadOptions options;
    options.recalculate = false;
    loaded->complete = kavra::LoadDocumentFile(path.toStdString(), loaded->doc, options).complete;
    return loaded;
}

// Method 0, ending condition, number of paths; two boxes besides the present-day one.
QByteArray Block(int ending, int paths) {
    return QByteArray::number(0) + ' ' + QByteArray::number(ending) + ' ' + QByteArray::number(paths) +
           "\r\n2\r\n80 100 60 120 2E\r\n0 0 10 30\r\n";
}

}  // namespace

class BatchRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scope_;
    QTemporaryDir configDir_;
    std::unique_ptr<QTemporaryDir> dir_;

    QString File(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }

    // Runs the batch through the action's file prompt and waits until it has ended.
    void RunToEnd(const QString& batch) {
        prompts_.nextFile = batch;
        form_->findChild<QAction*>(QStringLiteral("RunBatchFileAction"))->trigger();
        TBatchRunForm* run = form_->BatchForm();
        if (!run) return;  // the batch could not start
        QTRY_VERIFY_WITH_TIMEOUT(!run->IsRunning(), 60000);
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(configDir_.isValid());
        TMainForm::SetPreferencesFileLocation(configDir_.filePath(QStringLiteral("kavraprefs.dat")));
    }

    void init() {
        prompts_ = ScriptedPrompts();
        scope_ = std::make_unique<TScopedPrompts>(prompts_);
        form_ = std::make_unique<TMainForm>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        WriteRoDocument(File("in1.kvr"));
        WriteRoDocument(File("in2.kvr"));
    }

    void cleanup() {
        form_.reset();
        scope_.reset();
    }

    void typeTwoRunsEveryJobAndSavesItsOutput() {
        // Relative names are taken against the batch file's folder; CR LF line ends.
        WriteText(File("jobs.txt"), "batch 2\r\nin1.kvr\r\nout1.kvr\r\n First sample \r\n2 10 20\r\n" + Block(0, 15) +
                                        "in2.kvr\r\nout2.kvr\r\nSecond\r\n1 35\r\n" + Block(0, 12));
        RunToEnd(File("jobs.txt"));
        QVERIFY(form_->BatchForm());
        QCOMPARE(form_->BatchForm()->JobsSaved(), 2);
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        QCOMPARE(prompts_.messages[0].title, QStringLiteral("Status"));
        QCOMPARE(prompts_.messages[0].text, QStringLiteral("Batch Run Completed"));

        struct Expect {
            const char* file;
            int paths;
            std::string description, upper, lower;
        };
        for (const Expect& e :
             {Expect{"out1.kvr", 15, "First sample", "10", "20"}, Expect{"out2.kvr", 12, "Second", "35", "35"}}) {
            const auto out = Load(File(e.file));
            QVERIFY2(out->complete, e.file);
            const kavra::zorvInverseModeler& m = out->doc.Modeler();
            QCOMPARE(m.Status(), kavra::kStatusCompleted);
            QCOMPARE(m.PathsTried(), e.paths);
            QCOMPARE(m.ConstraintCount(), std::size_t{2});
            QCOMPARE(out->doc.Sample().description, e.description);
            QCOMPARE(out->doc.Sample().stratAgeUpper, e.upper);
            QCOMPARE(out->doc.Sample().stratAgeLower, e.lower);
        }
        // The inputs keep no results; the log names each job and its counts.
        QCOMPARE(Load(File("in1.kvr"))->doc.Modeler().Status(), kavra::kStatusNoResults);
        const QString log = form_->BatchForm()->Log()->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("Job 2: in2.kvr → out2.kvr")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Monte Carlo inversion done.   Paths: 12")), qPrintable(log));
        QVERIFY(form_->BatchForm()->CloseButton()->isEnabled());
        QVERIFY(!form_->BatchForm()->TerminateButton()->isEnabled());
    }

    void typeOneWritesTheResultsBackIntoTheDocument() {
        // The document's own constraints and run settings: the first type-2 job's output.
        WriteText(File("make.txt"), "b 2\nin1.kvr\nboxes.kvr\nd\n0\n" + Block(0, 7));
        RunToEnd(File("make.txt"));
        prompts_.messages.clear();
        WriteText(File("one.txt"), "b 1\nboxes.kvr\n\n");
        RunToEnd(File("one.txt"));
        QCOMPARE(prompts_.MessageTexts(), QStringList{QStringLiteral("Batch Run Completed")});
        const auto out = Load(File("boxes.kvr"));
        QCOMPARE(out->doc.Modeler().Status(), kavra::kStatusCompleted);
        QCOMPARE(out->doc.Modeler().PathsTried(), 7);  // cleared before the run, not 14
    }

    void eachProblemStopsTheBatchWithItsMessage_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("saved");
        QTest::newRow("type") << QByteArray("batch 3\nin1.kvr\n") << "Batch Error"
                              << "Invalid batch type" << 0;
        QTest::newRow("missing") << QByteArray("b 1\nmissing.kvr\n") << "Batch Error"
                                 << "Non-existent input file: missing.kvr" << 0;
        QTest::newRow("no output") << QByteArray("b 2\nin1.kvr\n\n") << "Batch Error"
                                   << "No output file specified in Type 2 batch file" << 0;
        QTest::newRow("method") << QByteArray("b 2\nin1.kvr\nout.kvr\nd\n0\n1 0 10\n") << "File error"
                                << "Invalid search method in batch file" << 0;
        // The first job is saved before the second fails.
        QTest::newRow("second job") << QByteArray("b 2\nin1.kvr\nout.kvr\nd\n0\n" + Block(0, 5) + "gone.kvr\n")
                                    << "Batch Error"
                                    << "Non-existent input file: gone.kvr" << 1;
        QTest::newRow("no boxes") << QByteArray("b 1\nin1.kvr\n") << "Batch Error"
                                  << "in1.kvr: The run needs at least one constraint besides the present-day box." << 0;
    }

    void eachProblemStopsTheBatchWithItsMessage() {
        QFETCH(QByteArray, text);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, saved);
        WriteText(File("b.txt"), text);
        RunToEnd(File("b.txt"));
        QVERIFY(!prompts_.messages.empty());
        QCOMPARE(prompts_.messages.back().title, title);
        QCOMPARE(prompts_.messages.back().text, message);
        if (TBatchRunForm* run = form_->BatchForm()) QCOMPARE(run->JobsSaved(), saved);
        QCOMPARE(QFile::exists(File("out.kvr")), saved > 0);
        // Nothing was written back into the input.
        QCOMPARE(Load(File("in1.kvr"))->doc.Modeler().Status(), kavra::kStatusNoResults);
    }

    void anUnreadableBatchFileOnlyGoesToTheErrorStream() {
        RunToEnd(File("nothing.txt"));
        QVERIFY(prompts_.messages.empty());
        QVERIFY(!form_->BatchForm() || !form_->BatchForm()->IsRunning());
    }

    void pauseAndTerminateEndTheBatchWithoutSaving() {
        // A million good paths: the run goes on until it is terminated.
        WriteText(File("long.txt"), "b 2\nin1.kvr\nout.kvr\nd\n0\n" + Block(1, 1000000) + "in2.kvr\nout2.kvr\n");
        prompts_.nextFile = File("long.txt");
        form_->findChild<QAction*>(QStringLiteral("RunBatchFileAction"))->trigger();
        TBatchRunForm* run = form_->BatchForm();
        QVERIFY(run);
        QVERIFY(run->IsRunning());
        QVERIFY(run->isVisible());
        auto* mcStatus = run->findChild<QLabel*>(QStringLiteral("MCStatusLabel"));
        QTRY_VERIFY_WITH_TIMEOUT(mcStatus->text().startsWith(QStringLiteral("Paths: ")), 20000);

        QTest::mouseClick(run->PauseButton(), Qt::LeftButton);
        QVERIFY(run->IsPaused());
        QCOMPARE(run->PauseButton()->text(), QStringLiteral("Resume"));
        QVERIFY(!run->CloseButton()->isEnabled());
        // Neither the batch window nor the program closes under a running batch.
        run->close();
        QVERIFY(run->isVisible());
        QVERIFY(!form_->close());
        QCOMPARE(prompts_.messages.size(), std::size_t{1});
        // A second batch waits for this one.
        prompts_.nextFile = File("long.txt");
        form_->findChild<QAction*>(QStringLiteral("RunBatchFileAction"))->trigger();
        QCOMPARE(prompts_.messages.size(), std::size_t{2});
        QVERIFY(run->IsRunning());

        // Terminating a paused run releases it; the batch stops there.
        prompts_.messages.clear();
        QTest::mouseClick(run->TerminateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!run->IsRunning(), 20000);
        QCOMPARE(prompts_.MessageTexts(), QStringList{QStringLiteral("Batch run terminated")});
        QCOMPARE(run->JobsSaved(), 0);
        QVERIFY(!QFile::exists(File("out.kvr")));
        QVERIFY(!QFile::exists(File("out2.kvr")));
        QVERIFY(run->CloseButton()->isEnabled());
        QVERIFY(form_->close());
    }
};

QTEST_MAIN(BatchRunTest)
#include "test_batchrun.moc"
