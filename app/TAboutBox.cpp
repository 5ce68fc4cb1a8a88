/*
 * Shows the program's name, version and purpose in a dialog that can be opened as usual or flashed
 * up with ShowBriefly. In the brief form it filters the whole application's events and closes on a
 * timer or at the first mouse press, whichever comes first.
 */
#include "app/TAboutBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setObjectName(QStringLiteral("AboutBox"));

    // Created without a parent; addTab below hands it to the tab widget.
    auto* page = new QWidget;
    auto* name = new QLabel(QStringLiteral("Kavra"), page);
    name->setObjectName(QStringLiteral("ProductName"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    name->setFont(big);
    auto* version = new QLabel(VersionText(), page);
    version->setObjectName(QStringLiteral("Version"));
    auto* purpose = new QLabel(QStringLiteral("Thermal histories of rock samples from apatite fission-track,\n"
                                              "(U-Th)/He and vitrinite reflectance data."),
                               page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(name);
    pageLayout->addWidget(version);
    pageLayout->addSpacing(12);
    pageLayout->addWidget(purpose);
    pageLayout->addStretch();

    pages_ = new QTabWidget(this);
    pages_->addTab(page, QStringLiteral("Kavra"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
}

QString TAboutBox::VersionText() {
    // QStringLiteral works at compile time, so KAVRA_VERSION has to be defined as a string
    // literal.
    return QStringLiteral("Version %1 (build %2)").arg(QStringLiteral(KAVRA_VERSION)).arg(KAVRA_BUILD_NUMBER);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // A box that is kept and shown again would otherwise reopen on the tab last used.
    pages_->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void TAboutBox::ShowBriefly(int ms) {
    setModal(false);
    // Installed on the application because clicks in other windows don't pass through the box.
    qApp->installEventFilter(this);
    // The timer is tied to the box, so nothing fires if the box is destroyed sooner.
    QTimer::singleShot(ms, this, &QWidget::close);
    show();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The click still goes where it was aimed; the box only gets out of the way.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // Dropping the filter at the first press means the close is queued once.
        qApp->removeEventFilter(this);
        // The zero delay lets the current press be delivered before the box closes.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    return QDialog::eventFilter(watched, event);
}
