/*
 * Checks that a newly built main window shows its caption and has a document area in which no
 * window is open yet.
 */
#include <QMdiArea>
#include <QtTest>

#include "app/TMainForm.h"

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void captionAndEmptyDocumentArea() {
        TMainForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Kavra beta 2"));
        QVERIFY(form.MdiArea() != nullptr);
        QVERIFY(form.MdiArea()->subWindowList().isEmpty());
    }
};

QTEST_MAIN(MainFormTest)
#include "test_mainform.moc"
