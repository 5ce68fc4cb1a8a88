/*
 * Puts messages, text queries, file choices and dialogs to the user through Qt's modal widgets,
 * each call blocking until it is answered. Callers reach these methods through Prompts(), which
 * picks the object installed by the innermost TScopedPrompts or else a shared interactive one.
 * That choice rests on one file-wide pointer without a lock.
 */
#include "widgets/UserPrompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

namespace {

TUserPrompts& InteractivePrompts() {
    static TUserPrompts prompts;
    return prompts;
}

// Not owned; null selects the interactive prompts.
TUserPrompts* current = nullptr;

}  // namespace

QMessageBox::StandardButton TUserPrompts::Message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                  const QString& text, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    // With NoButton the choice of default is left to QMessageBox.
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> TUserPrompts::InputText(QWidget* parent, const QString& title, const QString& label,
                                               const QString& text) {
    bool ok = false;
    const QString result = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    // `ok` tells an empty text that was accepted, returned as "", from a cancelled query, which
    // gives nullopt.
    if (!ok) return std::nullopt;
    return result;
}

QString TUserPrompts::OpenFileName(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString TUserPrompts::SaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                   const QString& filter, const QString& defaultSuffix) {
    // A dialog object rather than the static getSaveFileName, which takes no default suffix: with
    // "txt", a typed "ages" comes back as "ages.txt".
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QString TUserPrompts::FolderName(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

int TUserPrompts::ExecDialog(QDialog& dialog) {
    return dialog.exec();
}

TUserPrompts& Prompts() {
    return current ? *current : InteractivePrompts();
}

// Saves the old pointer before replacing it, so scopes nest: with A then B installed, ending B
// brings back A. They must end in reverse order, and `prompts` must outlive its scope.
TScopedPrompts::TScopedPrompts(TUserPrompts& prompts) : previous_(current) {
    current = &prompts;
}

TScopedPrompts::~TScopedPrompts() {
    current = previous_;
}

void ShowNotAvailable(QWidget* parent, const QString& what) {
    Prompts().Message(parent, QMessageBox::Information, QStringLiteral("Kavra"),
                      what + QStringLiteral(" is not available in this build."));
}

// The dialog owns the box as its parent; the caller still has to place it in a layout.
QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
