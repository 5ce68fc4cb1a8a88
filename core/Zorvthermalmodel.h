#pragma once
// The abstract thermal model: one interface for the AFT, He and Ro kinds, and the framework
// record that begins every model record.

#include <cstdint>
#include <string>

#include "core/BinaryStream.h"
#include "core/ModelViews.h"
#include "core/TTPath.h"

namespace kavra {

enum class ModelKind : std::int32_t { AFT = 1, He = 2, Ro = 3 };

class zorvThermalModel {
public:
    zorvThermalModel(ModelKind kind, std::string name, std::string typeName, bool passive = false);
    zorvThermalModel(const zorvThermalModel&) = delete;
    zorvThermalModel& operator=(const zorvThermalModel&) = delete;
    // Frames belong to their hosts; destroying the model leaves them alone.
    virtual ~zorvThermalModel() = default;

    // Slot 0/1: the framework record followed by the kind's own records. 0 success, 1 failure.
    virtual std::int32_t SaveToStream(BinaryWriter& out) const = 0;
    // Starts at the framework record's version field (the document consumed the kind code).
    virtual std::int32_t LoadFromStream(BinaryReader& in) = 0;

    virtual void SetDocument(ModelDocument* document) { document_ = document; }
    ModelDocument* Document() const { return document_; }
    virtual void SetNoRefresh(bool flag) { noRefresh_ = flag; }
    bool NoRefresh() const { return noRefresh_; }

    virtual ModelInputView* GetInputFrame(ModelViewFactory& factory);
    virtual ModelInputView* InputFrame() const { return inputFrame_; }
    virtual ModelOutputView* GetOutputFrame(ModelViewFactory& factory);
    virtual ModelOutputView* OutputFrame() const { return outputFrame_; }
    // The hosts destroyed the frames (model deleted, window closing).
    void DetachFrames() {
        inputFrame_ = nullptr;
        outputFrame_ = nullptr;
    }

    virtual std::string GetTypeName() const { return typeName_; }
    virtual std::string GetName() const { return name_; }
    virtual void SetName(const std::string& name);
    // Applies the kind's default name and lets the document make it unique.
    virtual void ResetName() = 0;
    virtual void SetTypeName(const std::string& typeName) { typeName_ = typeName; }
    virtual void RefreshMeasured();
    // Settings changed in a frame or window of the model.
    virtual void ChildClosed(const void* sender);
    virtual bool IsPassive() const { return passive_; }
    virtual void SetPassive(bool flag) { passive_ = flag; }
    virtual void SetOthersPassive(bool flag) { othersPassive_ = flag; }
    bool OthersPassive() const { return othersPassive_; }
    virtual double GetGOF() const = 0;
    virtual double SensitiveAge() const { return 0.0; }
    // Whether a calculation costs far more than the others' (a run calculates such models last).
    virtual bool CostlyToCalculate() const { return false; }
    // Off, a calculation takes no short cut that is meant to give the same results (for checking).
    virtual void SetCalculationShortcuts(bool /*on*/) {}
    // Predictions, then the fit, then the output frame unless noRefresh. Non-zero when a result
    // was produced.
    virtual std::int32_t CalculateOnPath(const TTPath& path) = 0;
    virtual std::int32_t CalculateTruncated(const TTPath& path, double age);

    ModelKind Kind() const { return kind_; }

protected:
    // Framework record: int32 kind, int32 version 2, typeName, name, uint8 passive.
    void WriteFrameworkRecord(BinaryWriter& out) const;
    // From the version field on; version 1 has no passive byte.
    void ReadFrameworkRecord(BinaryReader& in);
    // Called by CalculateOnPath of each kind once its results are ready.
    void RefreshOutput();

private:
    std::string name_;
    std::string typeName_;
    ModelKind kind_;
    bool passive_ = false;
    bool othersPassive_ = false;
    ModelDocument* document_ = nullptr;
    bool noRefresh_ = false;
    ModelInputView* inputFrame_ = nullptr;
    ModelOutputView* outputFrame_ = nullptr;
};

}  // namespace kavra
