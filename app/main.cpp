// kavradesk: the Kavra desktop program.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include "app/TAboutBox.h"
#include "app/TMainForm.h"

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
    QTimer::singleShot(0, &form, [&form, files] { form.StartUp(files); });
    return QApplication::exec();
}
