// kavradesk: the Kavra desktop program.

#include <QApplication>
#include <QTimer>

#include "app/TMainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kavra"));
    QApplication::setOrganizationName(QStringLiteral("Kavra"));
    // Another preferences file than the user's own, for trying things out.
    const QString prefsFile = qEnvironmentVariable("KAVRA_PREFS_FILE");
    if (!prefsFile.isEmpty()) TMainForm::SetPreferencesFileLocation(prefsFile);
    TMainForm form;
    form.show();
    // The program opens with the about box until the user presses OK.
    QTimer::singleShot(0, &form, &TMainForm::ShowAboutBox);
    return QApplication::exec();
}
