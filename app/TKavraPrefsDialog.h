#pragma once
// "Kavra Preferences": the chart extents of new documents and the settings new AFT and He models
// start with. Nothing reaches the preferences until every field has been read successfully.

#include <QDialog>
#include <vector>

#include "document/Zorvprefs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TKavraPrefsDialog : public QDialog {
    Q_OBJECT
public:
    enum Page { GeneralPage = 0, AFTPage = 1, HePage = 2 };

    explicit TKavraPrefsDialog(QWidget* parent = nullptr);

    // Remembers `prefs` (OK stores into it) and shows its values.
    void Fill(kavra::zorvPrefs& prefs);

    QTabWidget* PageControl() const { return pageControl_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* RestoreDefaultsButton() const { return restoreButton_; }

    // "#0.##" and the like: at most `decimals` decimals, no trailing zeros, no grouping.
    static QString FormatNumber(double value, int decimals);

private slots:
    void OKButtonClick();
    void RestoreDefaultsButtonClick();
    void LoKparComboBoxChange(int index);
    void AxisKparComboBoxChange(int index);
    void DefOtherDinfTypeComboBoxChange(int index);

private:
    void BuildGeneralPage(QWidget* page);
    void BuildAFTPage(QWidget* page);
    void BuildHePage(QWidget* page);
    QLineEdit* MakeEdit(QWidget* parent, const char* name, int decimals);
    QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items);

    void ShowGeneral(const kavra::zorvPrefs& prefs);
    void ShowAFT(const kavra::zorvAFTPrefs& prefs);
    void ShowHe(const kavra::zorvHePrefs& prefs);
    void ShowLoKind(int kind);
    void ShowAxisKind(int kind);
    void SetNumber(QLineEdit* edit, double value);
    // The number in `edit` read by the shared typed-number rules; why it was refused, or nothing.
    // An edit the user left as it was filled gives back the value it was filled with, not its
    // rounded text.
    QString ReadNumber(QLineEdit* edit, double& value) const;
    // Reads the edits; marks each bad one. True when all were numbers.
    bool ReadAll(const std::vector<std::pair<QLineEdit*, double*>>& fields);
    void ReportBadField(QLineEdit* edit, const QString& problem);
    // The Lo edits into the editing copy for the kind shown; false (and marked) when one is bad.
    bool StoreLoEdits();
    bool StoreAxisEdit();
    static void SelectIndex(QComboBox* combo, int index);

    kavra::zorvPrefs* prefs_ = nullptr;
    // Editing copies: they reach the preferences only with OK.
    std::vector<kavra::loDef> loDefs_;
    std::vector<double> axisMax_;
    int shownLoKind_ = 0;
    int shownAxisKind_ = 0;

    QTabWidget* pageControl_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* restoreButton_ = nullptr;

    // General
    QLineEdit* defaultMaxTempEdit_ = nullptr;
    QLineEdit* defaultMaxTimeEdit_ = nullptr;
    // Apatite FT
    QComboBox* defAnnealingModelComboBox_ = nullptr;
    QComboBox* defCAxisProjModelComboBox_ = nullptr;
    QComboBox* defKparComboBox_ = nullptr;
    QLineEdit* defaultKparValueText_ = nullptr;
    QComboBox* defDoCAxisProjComboBox_ = nullptr;
    QComboBox* defCfIrradComboBox_ = nullptr;
    QComboBox* defAgeReportingComboBox_ = nullptr;
    QComboBox* defZetaModeComboBox_ = nullptr;
    QLineEdit* defStdLenRedEdit_ = nullptr;
    QComboBox* defLengthGOFComboBox_ = nullptr;
    QComboBox* defaultLoSourceComboBox_ = nullptr;
    QLineEdit* defConstLoEdit_ = nullptr;
    QLineEdit* lomSlopeEdit_ = nullptr;
    QComboBox* loKparComboBox_ = nullptr;
    QLineEdit* lomIntEdit_ = nullptr;
    QLineEdit* locSlopeEdit_ = nullptr;
    QLabel* locKparLabel_ = nullptr;
    QLineEdit* locIntEdit_ = nullptr;
    QLineEdit* dparConvSlopeEdit_ = nullptr;
    QLineEdit* dparConvIntEdit_ = nullptr;
    QComboBox* axisKparComboBox_ = nullptr;
    QLineEdit* kparAxisMaxEdit_ = nullptr;
    // (U-Th)/He
    QComboBox* defDiffCalibComboBox_ = nullptr;
    QLineEdit* defRadiusEdit_ = nullptr;
    QComboBox* defAgeToReportComboBox_ = nullptr;
    QComboBox* defAlphaCorrComboBox_ = nullptr;
    QComboBox* defAlphaComboBox_ = nullptr;
    QComboBox* defGeometryComboBox_ = nullptr;
    QComboBox* defOtherMineralComboBox_ = nullptr;
    QLineEdit* defOtherActivationEnergyEdit_ = nullptr;
    QComboBox* defOtherDinfTypeComboBox_ = nullptr;
    QLineEdit* defOtherDinfEdit_ = nullptr;
    QLabel* defOtherDinfUnitsLabel_ = nullptr;
};
