#pragma once
// File > "Save Chart As..." (the chart in view of the active document) and File > "Export
// Results..." (the document's results as CSV tables in a folder).

#include <functional>

class QCustomPlot;
class QMainWindow;
class QString;
class QWidget;
class TSampleChildForm;

inline constexpr const char* kExportResultsText = "Export &Results...";
inline constexpr const char* kExportResultsTitle = "Export Results";

// The chart of the page shown: the t-T chart on the history page, else the first chart the page
// shows (the zoning chart of a He tab); the t-T chart when the page has none.
QCustomPlot* ChartInView(TSampleChildForm& form);

// Asks for a folder and writes the document's result tables there; asks before replacing tables
// of an earlier export. False when cancelled or refused (the user was told why). `written` gets
// the folder.
bool ExportResults(TSampleChildForm& form, QWidget* parent, QString* written = nullptr);

// Adds both commands to the main window's File menu, before the preferences; they act on the
// document `activeDocument` gives.
void AddExportActions(QMainWindow& mainForm, std::function<TSampleChildForm*()> activeDocument);
