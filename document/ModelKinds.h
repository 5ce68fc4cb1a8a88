#pragma once
// What the document needs of each model kind by its code (1 AFT, 2 He, 3 Ro): making one with its
// defaults, readying one read from a record, and the checks and resets of an inverse run.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Zorvthermalmodel.h"

namespace kavra {

struct ModelKindEntry {
    ModelKind kind;
    // A model with the kind's defaults, as a document reader makes it before LoadFromStream.
    std::unique_ptr<zorvThermalModel> (*create)();
    // Readies a model read from its record as building its input frame would; may be null.
    void (*prepareAfterLoad)(zorvThermalModel& model);
    // Why the model cannot fit any path (no measured data, invalid parameters), or "".
    std::string (*scoringProblem)(const zorvThermalModel& model);
    // The model was not calculated for the current path: forget the previous result.
    void (*clearResults)(zorvThermalModel& model);
    // Settings the model keeps outside its record (the document stores them in its extension
    // area; He: the damage kinetics). Wherever a model travels as its record bytes (copies, undo
    // steps, the console's JSON) these follow the record: nothing for settings at their defaults,
    // and reading nothing restores the defaults. Null for a kind without any.
    void (*writeExtras)(const zorvThermalModel& model, BinaryWriter& out);
    void (*readExtras)(zorvThermalModel& model, BinaryReader& in);  // StreamError on bad bytes
};

const ModelKindEntry* FindModelKind(std::int32_t code);
// The kind's short code in files and tables: "AFT", "He" or "Ro".
const char* ModelKindCode(ModelKind kind);
std::unique_ptr<zorvThermalModel> CreateModelOfKind(std::int32_t code);

// The model has measured data to fit (AFT lengths or ages, a He age, a %Ro value); a model of
// another class fits whatever it says it fits.
bool ModelHasMeasuredData(const zorvThermalModel& model);

// An equal model made through its record in memory, without frames or document. Null when the
// kind is unknown or the record does not read back.
std::unique_ptr<zorvThermalModel> CopyModel(const zorvThermalModel& model);

// The model's record followed by its extras (ModelKindEntry::writeExtras); 1 when it cannot be
// written. ReadModelRecordWithExtras reads both back into a model of the right kind, the kind
// code already consumed, and refuses bytes left over.
std::int32_t WriteModelRecordWithExtras(const zorvThermalModel& model, BinaryWriter& out);
std::int32_t ReadModelRecordWithExtras(zorvThermalModel& model, BinaryReader& in);

}  // namespace kavra
