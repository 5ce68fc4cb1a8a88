// kavradesk: the Kavra desktop program.

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include "app/TAboutBox.h"
#include "app/TMainForm.h"
#include "app/UserPrompts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kavra"));
    QApplication::setOrganizationName(QStringLiteral("Kavra"));
    QApplication::setApplicationVersion(TAboutBox::VersionText());
    // The installed desktop entry and icon theme name the program's windows and documents.
    QGuiApplication::setDesktopFileName(QStringLiteral("kavradesk"));
    if (QIcon::hasThemeIcon(QStringLiteral("kavradesk")))
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kavradesk")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kavra desktop program"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Kavra documents (.kvr) to open."),
                                 QStringLiteral("[files...]"));
    parser.process(app);

    // Another preferences file than the user's own, for trying things out.
    const QString prefsFile = qEnvironmentVariable("KAVRA_PREFS_FILE");
    if (!prefsFile.isEmpty()) TMainForm::SetPreferencesFileLocation(prefsFile);
    TMainForm form;
    form.show();
    const QStringList files = parser.positionalArguments();
    // The program opens with the about box until the user presses OK, then with the files named.
    QTimer::singleShot(0, &form, [&form, files] {
        form.ShowAboutBox();
        for (const QString& f : files) {
            const QFileInfo info(f);
            if (info.isFile())
                form.OpenDocument(info.absoluteFilePath());
            else
                Prompts().Message(&form, QMessageBox::Warning, QStringLiteral("Kavra"),
                                  QStringLiteral("There is no file %1.").arg(f));
        }
    });
    return QApplication::exec();
}
