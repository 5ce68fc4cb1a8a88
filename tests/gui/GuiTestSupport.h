/*
 * Test doubles that let window tests run without real calculations or blocking boxes. The model
 * replaces the calculation with a simple count over the path and keeps the last path and the
 * number of runs in public fields. The prompts object records each request first, then takes its
 * reply from what the test queued or set beforehand, so a test fills the replies before the action
 * and reads the records after it. With nothing scripted, text input and dialogs count as
 * cancelled.
 */
#pragma once
// Shared by the window tests: a thermal model that counts its calculations, and prompts that
// answer from a script and record what the user would have been told.

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "core/Zorvthermalmodel.h"
#include "widgets/UserPrompts.h"

class TestModel : public kavra::zorvThermalModel {
public:
    explicit TestModel(kavra::ModelKind kind = kavra::ModelKind::AFT, std::string defaultName = "AFT",
                       bool passive = false)
        : zorvThermalModel(kind, "", TypeNameOf(kind), passive), defaultName_(std::move(defaultName)) {}

    static std::string TypeNameOf(kavra::ModelKind kind) {
        switch (kind) {
            case kavra::ModelKind::AFT:
                return "AFTModel";
            case kavra::ModelKind::He:
                return "HeModel";
            case kavra::ModelKind::Ro:
                return "RoModel";
        }
        return "Model";
    }

    std::int32_t SaveToStream(kavra::BinaryWriter& out) const override {
        WriteFrameworkRecord(out);
        return 0;
    }
    std::int32_t LoadFromStream(kavra::BinaryReader& in) override {
        ReadFrameworkRecord(in);
        return 0;
    }
    // The name is set before the document is asked to make it unique, since that step works on the
    // model's current name; a model outside a document just keeps the default.
    void ResetName() override {
        SetName(defaultName_);
        if (Document()) Document()->MakeModelNameUnique(*this);
    }
    double GetGOF() const override { return gof; }
    double SensitiveAge() const override { return sensitiveAge; }
    // A path of fewer than two points returns 0 and sets gof to 0, yet it still raises the counter
    // and replaces lastPath.
    std::int32_t CalculateOnPath(const kavra::TTPath& path) override {
        ++calculations;
        lastPath = path;
        // Something that visibly depends on the path: the share of points hotter than 50 °C.
        std::size_t hot = 0;
        for (const auto& p : path) hot += p.temperature > 50.0 ? 1 : 0;
        // Points at 120, 50 and 20 give hot = 1, because exactly 50 is not counted, so gof is 1/3.
        // The size check also prevents dividing by zero on an empty path.
        gof = path.size() < 2 ? 0.0 : static_cast<double>(hot) / static_cast<double>(path.size());
        // Runs after gof is updated, so a GetGOF call made during the refresh already returns the
        // new value.
        RefreshOutput();
        return path.size() >= 2 ? 1 : 0;
    }

    int calculations = 0;
    kavra::TTPath lastPath;
    double gof = 0.0;
    double sensitiveAge = 0.0;

private:
    std::string defaultName_;
};

class ScriptedPrompts : public TUserPrompts {
public:
    struct Shown {
        QString title, text;
    };

    QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) override {
        messages.push_back({title, text});
        if (!answers.empty()) {
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // Unscripted: the first button offered, as pressing Enter on most boxes would.
        for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            if (buttons & b) return b;
        // Reached only when none of the four buttons above is offered, for example Save with
        // Discard.
        return QMessageBox::NoButton;
    }
    std::optional<QString> InputText(QWidget*, const QString& title, const QString& label,
                                     const QString& text) override {
        inputs.push_back({title + QLatin1Char('|') + label, text});
        if (texts.empty()) return std::nullopt;  // cancel
        const auto answer = texts.front();
        texts.pop_front();
        return answer;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString&) override {
        fileTitles.push_back(title);
        return nextFile;
    }
    QString SaveFileName(QWidget*, const QString& title, const QString& suggested, const QString& filter,
                         const QString&) override {
        fileTitles.push_back(title);
        saveSuggestions.push_back(suggested);
        saveFilters.push_back(filter);
        return nextFile;
    }
    QString FolderName(QWidget*, const QString& title) override {
        fileTitles.push_back(title);
        return nextFile;
    }
    int ExecDialog(QDialog& dialog) override {
        dialogs.push_back(dialog.windowTitle());
        // The dialog is never executed here; the callback receives it live and its return value
        // becomes the dialog result.
        if (onDialog) return onDialog(dialog);
        return QDialog::Rejected;
    }

    QStringList MessageTexts() const {
        QStringList all;
        for (const auto& m : messages) all.push_back(m.text);
        return all;
    }

    std::deque<QMessageBox::StandardButton> answers;
    // Used front to back; a queued nullopt cancels that one prompt while later entries remain.
    std::deque<std::optional<QString>> texts;
    // Shared by the open, save and folder prompts and not used up: it is returned until the test
    // changes it.
    QString nextFile;
    std::function<int(QDialog&)> onDialog;

    std::vector<Shown> messages;
    std::vector<Shown> inputs;  // {title|label, starting text}
    QStringList fileTitles, saveSuggestions, saveFilters, dialogs;
};
