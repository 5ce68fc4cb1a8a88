#include "cli/Sample.h"

#include <cmath>
#include <sstream>

#include "docs/TTPathImport.h"

namespace kavra::cli {

namespace {

std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

TTPath ReadPathArray(const json& v, const std::string& where) {
    if (!v.is_array()) Fail(where + ": expected an array of [time, temperature] pairs");
    TTPath path;
    path.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const json& p = v[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!p.is_array() || p.size() != 2) Fail(at + ": expected [time, temperature]");
        path.push_back({AsNumber(p[0], at + " time"), AsNumber(p[1], at + " temperature")});
    }
    return path;
}

void ReadSampleInfo(const json& v, SampleInfo& info) {
    KeyReader r(v, "sample");
    r.RejectUnknown({"sampleNumber", "description", "elevation", "elevationType", "elevationUnits", "stratAgeLower",
                     "stratAgeUpper", "notes"});
    auto text = [&](const char* key, std::string& out) {
        if (!r.Has(key)) return;
        const json& x = r.Get(key);
        // Elevation and ages are kept as typed; accept numbers for them too.
        if (x.is_number())
            out = Num(x.get<double>());
        else
            out = r.String(key);
    };
    text("sampleNumber", info.sampleNumber);
    text("description", info.description);
    text("elevation", info.elevation);
    text("stratAgeLower", info.stratAgeLower);
    text("stratAgeUpper", info.stratAgeUpper);
    text("notes", info.notes);
    if (r.Has("elevationType")) {
        info.elevationType = r.Int("elevationType");
        if (info.elevationType < 0 || info.elevationType > 1)
            Fail("sample key \"elevationType\": must be 0 (Elevation) or 1 (Depth)");
    }
    if (r.Has("elevationUnits")) {
        info.elevationUnits = r.Int("elevationUnits");
        if (info.elevationUnits < 0 || info.elevationUnits > 1)
            Fail("sample key \"elevationUnits\": must be 0 (feet) or 1 (meters)");
    }
}

constexpr std::size_t kMaxConstraints = 1000;

std::string IntText(std::int32_t v) {
    return std::to_string(v);
}

// One box of "constraints"; index 0 is the present-day box.
zorvConstraint ReadConstraint(const json& v, std::size_t index) {
    const std::string where = "constraints[" + std::to_string(index) + "]";
    KeyReader r(v, where);
    r.RejectUnknown({"timeMax", "timeMin", "tempMin", "tempMax", "segmentType", "randomizer", "halvings",
                     "imposeMaxRate", "maxRate"});
    for (const char* key : {"timeMax", "timeMin", "tempMin", "tempMax"})
        if (!r.Has(key)) Fail(where + ": missing \"" + key + "\"");
    const double timeMax = r.Number("timeMax"), timeMin = r.Number("timeMin");
    const double tempMin = r.Number("tempMin"), tempMax = r.Number("tempMax");
    zorvConstraint c = index == 0 ? zorvInverseModeler::PresentDayConstraint() : zorvConstraint{};
    if (index > 0) {
        // A box added on the chart.
        c.segment.segmentType = SegmentParams::kMonotonicConsistent;
        c.segment.halvings = 2;
    }
    for (const auto& [key, value] : {std::pair{"timeMax", timeMax}, std::pair{"timeMin", timeMin}})
        if (value < 0.0) Fail(where + " key \"" + key + "\": a time before the present (" + Num(value) + " Ma)");
    if (index == 0 && (timeMax != 0.0 || timeMin != 0.0))
        Fail(where + ": the present-day box must be at time 0, not " + Num(timeMin) + " to " + Num(timeMax) + " Ma");
    c.SetBox(timeMax, tempMin, timeMin, tempMax);
    SegmentParams& seg = c.segment;
    if (r.Has("segmentType")) {
        seg.segmentType = r.Int("segmentType");
        const bool known = seg.segmentType == SegmentParams::kMonotonic ||
                           seg.segmentType == SegmentParams::kMonotonicConsistent ||
                           (index == 0 && seg.segmentType == SegmentParams::kNone);
        if (!known)
            Fail(where + " key \"segmentType\": unknown segment type " + IntText(seg.segmentType) +
                 " (0 Monotonic, 1 Monotonic consistent)");
    }
    if (r.Has("randomizer")) {
        seg.randomizer = r.Int("randomizer");
        if (seg.randomizer < SegmentParams::kEpisodic || seg.randomizer > SegmentParams::kGradual)
            Fail(where + " key \"randomizer\": unknown randomizer " + IntText(seg.randomizer) +
                 " (0 Episodic, 1 Intermediate, 2 Gradual)");
    }
    if (r.Has("halvings")) {
        seg.halvings = r.Int("halvings");
        if (seg.halvings < 0 || seg.halvings > SegmentParams::kMaxHalvings)
            Fail(where + " key \"halvings\": " + IntText(seg.halvings) + " is outside 0 to 5");
    }
    if (r.Has("imposeMaxRate")) seg.imposeMaxRate = r.Bool("imposeMaxRate") ? 1 : 0;
    if (r.Has("maxRate")) seg.maxRate = r.Number("maxRate");
    if (seg.imposeMaxRate && !(seg.maxRate > 0.0))
        Fail(where + " key \"maxRate\": a rate limit must be positive, not " + Num(seg.maxRate) + " °C/My");
    return c;
}

void ReadConstraints(const json& v, zorvInverseModeler& modeler) {
    if (!v.is_array() || v.empty()) Fail("constraints: expected an array of boxes, the present-day box first");
    if (v.size() > kMaxConstraints)
        Fail("constraints: " + std::to_string(v.size()) + " boxes, more than the " + std::to_string(kMaxConstraints) +
             " a sample may have");
    std::vector<zorvConstraint> list;
    for (std::size_t i = 0; i < v.size(); ++i) list.push_back(ReadConstraint(v[i], i));
    modeler.SetConstraints(std::move(list));
}

void ReadInverseSettings(const json& v, zorvInverseModeler& modeler) {
    KeyReader r(v, "inverse");
    r.RejectUnknown({"subsegmentSpacing", "endingCondition", "numPaths"});
    if (r.Has("subsegmentSpacing")) {
        const std::int32_t s = r.Int("subsegmentSpacing");
        if (s != kSpacingRandom && s != kSpacingEven)
            Fail("inverse key \"subsegmentSpacing\": unknown spacing " + IntText(s) + " (0 Random, 1 Even)");
        modeler.subsegmentSpacing = s;
    }
    if (r.Has("endingCondition")) {
        const std::int32_t e = r.Int("endingCondition");
        if (e < kEndPathsTried || e > kEndAcceptablePaths)
            Fail("inverse key \"endingCondition\": unknown ending condition " + IntText(e) +
                 " (0 Paths tried, 1 Good paths, 2 Acceptable paths)");
        modeler.endingCondition = e;
    }
    if (r.Has("numPaths")) {
        const std::int32_t n = r.Int("numPaths");
        if (n <= 0) Fail("inverse key \"numPaths\": the number of paths must be positive, not " + IntText(n));
        modeler.numPaths = n;
    }
}

}  // namespace

void ValidatePath(const TTPath& path, const std::string& where) {
    if (path.empty()) Fail(where + ": the path is empty");
    if (path.front().time != 0.0)
        Fail(where + ": the path must start at time 0, not " + Num(path.front().time) + " Ma");
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].temperature < -273.15)
            Fail(where + "[" + std::to_string(i) + "]: temperature " + Num(path[i].temperature) +
                 " °C is below absolute zero");
        if (i > 0 && !(path[i].time > path[i - 1].time))
            Fail(where + "[" + std::to_string(i) + "]: times must be strictly ascending (" + Num(path[i - 1].time) +
                 " Ma then " + Num(path[i].time) + " Ma)");
    }
}

LoadedSample LoadSampleJson(const std::filesystem::path& file) {
    LoadedSample loaded;
    loaded.context.sampleFile = file;
    loaded.context.baseDir = file.parent_path();
    const json root = ReadJsonFile(file);
    const std::string where = file.string();
    KeyReader r(root, where);
    r.RejectUnknown({"path", "pathFile", "models", "sample", "constraints", "inverse"});
    loaded.document = std::make_unique<KavraDocument>();
    KavraDocument& doc = *loaded.document;

    if (r.Has("path") && r.Has("pathFile")) Fail(where + ": give either \"path\" or \"pathFile\", not both");
    if (r.Has("path")) {
        TTPath path = ReadPathArray(r.Get("path"), "path");
        ValidatePath(path, "path");
        doc.SetPath(std::move(path));
    } else if (r.Has("pathFile")) {
        const auto file = loaded.context.Resolve(r.String("pathFile"));
        const PathImportOutcome outcome = ImportPath(doc, file);
        if (outcome.result < 0) {
            // The import's own words; a file that cannot be opened is a usage problem.
            if (!outcome.errorStreamText.empty())
                Fail(outcome.errorStreamText.substr(0, outcome.errorStreamText.size() - 1));
            throw CliError(kExitDataProblem, outcome.messageText);
        }
    }
    if (r.Has("sample")) ReadSampleInfo(r.Get("sample"), doc.Sample());
    if (r.Has("constraints")) ReadConstraints(r.Get("constraints"), doc.Modeler());
    if (r.Has("inverse")) ReadInverseSettings(r.Get("inverse"), doc.Modeler());

    if (r.Has("models")) {
        const json& models = r.Get("models");
        if (!models.is_array()) Fail("models: expected an array of model objects");
        for (std::size_t i = 0; i < models.size(); ++i) {
            const std::string at = "models[" + std::to_string(i) + "]";
            const json& m = models[i];
            if (!m.is_object()) Fail(at + ": expected a JSON object");
            if (!m.contains("kind") || !m.at("kind").is_string()) Fail(at + ": missing \"kind\" (AFT, He or Ro)");
            const std::string kind = m.at("kind").get<std::string>();
            const ModelJsonHandler* handler = FindModelJson(kind);
            if (!handler) Fail(at + ": unknown model kind \"" + kind + "\"");
            json rest = m;
            rest.erase("kind");
            std::unique_ptr<zorvThermalModel> model;
            try {
                model = handler->create(rest, loaded.context);
            } catch (const CliError& e) {
                // Data problems carry the program's own message texts, which stand as worded.
                if (e.ExitCode() == kExitDataProblem) throw;
                throw CliError(e.ExitCode(), at + ": " + e.what());
            }
            const bool named = rest.contains("name");
            doc.AddModel(std::move(model), named);
        }
    }
    doc.SetModified(false);
    return loaded;
}

LoadedSample LoadSample(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".kvr" || ext == ".KVR")
        Fail(file.string() + ": reading .kvr documents is not supported by this build yet");
    return LoadSampleJson(file);
}

ojson ModelResults(const zorvThermalModel& model) {
    ojson out;
    switch (model.Kind()) {
        case ModelKind::AFT:
            out["kind"] = "AFT";
            break;
        case ModelKind::He:
            out["kind"] = "He";
            break;
        case ModelKind::Ro:
            out["kind"] = "Ro";
            break;
    }
    out["name"] = model.GetName();
    out["passive"] = model.IsPassive();
    out["gof"] = model.GetGOF();
    out["sensitiveAge"] = model.SensitiveAge();
    if (const ModelJsonHandler* h = FindModelJson(out["kind"].get<std::string>()); h && h->results)
        h->results(model, out);
    return out;
}

}  // namespace kavra::cli
