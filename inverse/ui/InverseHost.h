#pragma once
// What the inverse-modelling window needs of the program's main window (the document windows and
// the program-wide generator state) and of a document window (its document and the drawing of a
// run). The shell's windows implement them, so this window does not depend on the shell's classes.

#include <QList>
#include <QString>
#include <cstdint>

class QWidget;

namespace kavra {
class KavraDocument;
struct McPathResult;
struct McmcRunResult;
struct McmcProgress;
}  // namespace kavra

class TInverseDocument {
public:
    virtual ~TInverseDocument() = default;
    // The window itself, which a run watches to learn that it has closed.
    virtual QWidget* Window() = 0;
    virtual kavra::KavraDocument& Document() = 0;
    virtual const kavra::KavraDocument& Document() const = 0;
    virtual QString Caption() const = 0;
    virtual void SetInverseMode(bool on) = 0;
    virtual void BeginRun(bool watch) = 0;
    virtual void DrawNewPath(const kavra::McPathResult& result) = 0;
    virtual void EndRun(std::int32_t status) = 0;
    // A Bayesian run starts and ends: the document keeps its result and shows its most probable
    // path.
    virtual void BeginMcmcRun() = 0;
    virtual void EndMcmcRun(kavra::McmcRunResult result) = 0;
    // While the chains run: the density of the paths they recorded so far, drawn in place of the
    // posterior until the run ends.
    virtual void ShowMcmcDensity(const kavra::McmcProgress& progress) = 0;
    // The posterior density's colour scale: logarithmic or linear counts.
    virtual void SetPosteriorLogCounts(bool on) = 0;
    virtual void ClearRunResults() = 0;
    // "Clear": asks before the results go, then clears them as one undoable step; false when the
    // user kept them.
    virtual bool ClearRunResultsAsked() = 0;
    // The run's counts as its status shows them, for the chart's legend.
    virtual void ShowRunCounts(std::int64_t acceptable, std::int64_t good) = 0;
    virtual void SetWatchPaths(bool on) = 0;
    virtual void SetDisplayMode(std::int32_t mode) = 0;
    virtual void SetShowSegmentLabels(bool show) = 0;
    virtual void SetShowBestFit(bool show) = 0;
    virtual void TestPath() = 0;
};

class TInverseHost {
public:
    virtual ~TInverseHost() = default;
    // The document a run starts on, or nothing.
    virtual TInverseDocument* ActiveInverseDocument() const = 0;
    virtual QList<TInverseDocument*> InverseDocuments() const = 0;
    // Every document window, while a run holds them.
    virtual void SetDocumentWindowsEnabled(bool enabled) = 0;
    // The program-wide generator state, for drawing run seeds.
    virtual std::int32_t& GeneratorSeed() = 0;
};
