/*
 * Implements what all model kinds share: cached frames, naming, refreshing and the framework
 * record. A frame is created on first request and kept as a plain pointer, and the notifications
 * skip a frame that does not exist, so a model works without any window. The record's writer
 * starts with the kind code but its reader starts after it, so whoever loads a model must consume
 * that code first.
 */
#include "core/Zorvthermalmodel.h"

#include "core/Kavrautils.h"

namespace kavra {

zorvThermalModel::zorvThermalModel(ModelKind kind, std::string name, std::string typeName, bool passive)
    : name_(std::move(name)), typeName_(std::move(typeName)), kind_(kind), passive_(passive) {}

ModelInputView* zorvThermalModel::GetInputFrame(ModelViewFactory& factory) {
    if (!inputFrame_) inputFrame_ = factory.CreateInputView(*this);
    return inputFrame_;
}

ModelOutputView* zorvThermalModel::GetOutputFrame(ModelViewFactory& factory) {
    if (!outputFrame_) {
        outputFrame_ = factory.CreateOutputView(*this);
        // Names set before the frame existed had no title to update, so the new frame takes the
        // current one. If the factory returned null, the next call asks again.
        if (outputFrame_) outputFrame_->SetTitle(name_);
    }
    return outputFrame_;
}

void zorvThermalModel::SetName(const std::string& name) {
    name_ = name;
    if (outputFrame_) outputFrame_->SetTitle(name_);
}

void zorvThermalModel::RefreshMeasured() {
    if (outputFrame_) outputFrame_->RefreshMeasured();
}

void zorvThermalModel::ChildClosed(const void*) {
    if (inputFrame_) inputFrame_->RefreshFromModel();
    if (outputFrame_ && document_) document_->RecalculateModels();
}

std::int32_t zorvThermalModel::CalculateTruncated(const TTPath& path, double age) {
    const auto truncated = TruncatedAt(path, age);
    // 0 means no result; CalculateOnPath is not reached, so it replaces no earlier results.
    if (!truncated) return 0;
    return CalculateOnPath(*truncated);
}

void zorvThermalModel::RefreshOutput() {
    if (outputFrame_ && !noRefresh_) outputFrame_->RefreshResults();
}

void zorvThermalModel::WriteFrameworkRecord(BinaryWriter& out) const {
    out.WriteInt32(static_cast<std::int32_t>(kind_));
    out.WriteInt32(2);
    WriteString(out, typeName_);
    WriteString(out, name_);
    out.WriteBool(passive_);
}

void zorvThermalModel::ReadFrameworkRecord(BinaryReader& in) {
    const std::int32_t version = in.ReadInt32();
    if (version < 1 || version > 2) throw StreamError("Unknown model record version");
    // Names longer than the 255 bytes the program writes are read whole, bounded by the file.
    std::string typeName = ReadString(in);
    // All fields are read into locals before any member changes, so a StreamError in mid-record
    // leaves the model as it was. A version 1 record keeps the current passive flag.
    std::string name = ReadString(in);
    bool passive = passive_;
    if (version >= 2) passive = in.ReadBool();
    typeName_ = std::move(typeName);
    name_ = std::move(name);
    passive_ = passive;
    // The name was assigned without SetName, so the title has to be updated here.
    if (outputFrame_) outputFrame_->SetTitle(name_);
}

}  // namespace kavra
