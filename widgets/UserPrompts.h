#pragma once
// Every question and message the desktop program puts to the user goes through one replaceable
// object, so that the windows can be driven by tests without a modal box ever blocking them.

#include <QMessageBox>
#include <QString>
#include <exception>
#include <optional>

class QDialog;
class QDialogButtonBox;
class QWidget;

class TUserPrompts {
public:
    virtual ~TUserPrompts() = default;

    // A modal message box; returns the button pressed.
    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // A one-line text query; nothing when cancelled.
    virtual std::optional<QString> InputText(QWidget* parent, const QString& title, const QString& label,
                                             const QString& text);
    // File prompts; an empty result means cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter);
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                                 const QString& defaultSuffix);
    // A folder to write into (it may be made in the dialog); an empty result means cancelled.
    virtual QString FolderName(QWidget* parent, const QString& title);
    // Runs a modal dialog and returns its result code (QDialog::Accepted or Rejected).
    virtual int ExecDialog(QDialog& dialog);
};

// The prompts in effect; the interactive ones unless a test installed its own.
TUserPrompts& Prompts();

// Installs `prompts` for the lifetime of this object (tests), then puts the previous ones back.
class TScopedPrompts {
public:
    explicit TScopedPrompts(TUserPrompts& prompts);
    ~TScopedPrompts();
    TScopedPrompts(const TScopedPrompts&) = delete;
    TScopedPrompts& operator=(const TScopedPrompts&) = delete;

private:
    TUserPrompts* previous_;
};

// The "OK" (default) and "Cancel" buttons that end our small dialogs, tied to the dialog's accept
// and reject; named "OKBtn" and "CancelBtn" for tests.
QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog);

// Shown by actions whose machinery is not part of this build yet.
void ShowNotAvailable(QWidget* parent, const QString& what);

// Runs an event handler's work; an exception becomes a message instead of crossing into Qt.
template <class F>
void RunGuarded(QWidget* parent, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        Prompts().Message(parent, QMessageBox::Critical, QStringLiteral("Kavra"), QString::fromUtf8(e.what()));
    } catch (...) {
        Prompts().Message(parent, QMessageBox::Critical, QStringLiteral("Kavra"),
                          QStringLiteral("An unexpected error occurred."));
    }
}
