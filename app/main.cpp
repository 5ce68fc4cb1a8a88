// kavradesk: the Kavra desktop program.

#include <QApplication>

#include "app/TMainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kavra"));
    QApplication::setOrganizationName(QStringLiteral("Kavra"));
    TMainForm form;
    form.show();
    return QApplication::exec();
}
