// kavradesk: the Kavra desktop program.

#include <QApplication>
#include <QTimer>

#include "app/TMainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kavra"));
    QApplication::setOrganizationName(QStringLiteral("Kavra"));
    TMainForm form;
    form.show();
    // The program opens with the about box until the user presses OK.
    QTimer::singleShot(0, &form, &TMainForm::ShowAboutBox);
    return QApplication::exec();
}
