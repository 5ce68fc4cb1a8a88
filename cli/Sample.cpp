/*
 * Turns JSON sample descriptions and .kvr files into documents in memory, and documents and
 * forward results back into JSON. Loading goes through ReadSampleRoot, which fills a new document
 * section by section, or through LoadDocumentFile for a .kvr; DocumentJson writes the same keys
 * that ReadSampleRoot reads. The thread-local flag asStored decides for one load whether values
 * are checked for a calculation or taken as a document holds them. Problems leave as CliError, and
 * NamingErrors puts the description's name in front where it is not there yet.
 */
#include "cli/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string_view>

#include "core/Nrutils.h"
#include "document/DocumentExtensions.h"
#include "document/DocumentFile.h"
#include "document/Likelihood.h"
#include "document/McmcChunk.h"
#include "document/ModelKinds.h"
#include "document/TTPathImport.h"
#include "ftdata/Zorvaftthermalmodel.h"

namespace kavra::cli {

// JSON has no infinities or NaN, so these become text that AsStoredNumber reads back. A NaN with
// the bits 7ff8000000000000 is written as "NaN:7ff8000000000000", which keeps its sign and
// payload.
ojson StoredNumber(double v) {
    if (std::isfinite(v)) return v;
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Every bit of a stored NaN, so that a document comes back as it was.
    std::uint64_t bits = 0;
    // Copies the bits; a cast would convert the value instead, and no integer stands for a NaN.
    std::memcpy(&bits, &v, sizeof bits);
    char text[32];
    std::snprintf(text, sizeof text, "NaN:%016llx", static_cast<unsigned long long>(bits));
    return std::string(text);
}

// The inverse of StoredNumber. A string in none of its three forms fails here; anything that is
// not a string is left to AsNumber.
double AsStoredNumber(const json& v, const std::string& what) {
    if (v.is_string()) {
        const std::string text = v.get<std::string>();
        if (text == "Infinity") return HUGE_VAL;
        if (text == "-Infinity") return -HUGE_VAL;
        // The length is 4 for "NaN:" and 16 for the digits, lower case as StoredNumber writes
        // them. With both checked first, stoull cannot throw: 16 hexadecimal digits always fit in
        // 64 bits.
        if (text.size() == 20 && text.starts_with("NaN:") &&
            text.find_first_not_of("0123456789abcdef", 4) == std::string::npos) {
            const std::uint64_t bits = std::stoull(text.substr(4), nullptr, 16);
            double d = 0.0;
            std::memcpy(&d, &bits, sizeof d);
            // The digits can also spell an ordinary number: 3ff0000000000000 is 1.0. Such text
            // falls through to the failure below, so each value has one written form.
            if (std::isnan(d)) return d;
        }
        Fail(what + ": expected a number, \"Infinity\", \"-Infinity\" or \"NaN:\" and 16 hexadecimal digits");
    }
    return AsNumber(v, what);
}

namespace {

// How a sample description is read: for a calculation (forward, invert) every value must make
// sense; as stored (convert) it carries whatever a document holds, and the checks that protect a
// calculation are left to the calculation.
thread_local bool asStored = false;

// The one switch between the two ways of reading a number. Fields read through Value may hold
// infinities and NaN in stored mode; fields read through KeyReader's Number do not pass here.
double Value(const json& v, const std::string& what) {
    return asStored ? AsStoredNumber(v, what) : AsNumber(v, what);
}

double Value(const KeyReader& r, const char* key) {
    return Value(r.Get(key), r.Where() + " key \"" + key + "\"");
}

// A flag byte: true or false, or the byte a document stores.
std::uint8_t FlagByte(const KeyReader& r, const char* key) {
    const json& v = r.Get(key);
    if (v.is_number()) {
        const std::int32_t b = r.Int(key);
        // Checked before the cast, which would keep only the low eight bits and turn 256 into 0.
        if (b < 0 || b > 255) Fail(r.Where() + " key \"" + key + "\": a flag byte is 0 to 255, not " + v.dump());
        return static_cast<std::uint8_t>(b);
    }
    return r.Bool(key) ? 1 : 0;
}

// The counterpart of FlagByte: 0 and 1 become false and true, and a byte such as 7 stays a number,
// so that reading it gives 7 again and not 1.
ojson FlagJson(std::uint8_t b) {
    if (b <= 1) return b != 0;
    return b;
}

// Checks only the shape, pairs inside an array. The order of the times and the start at 0 are the
// business of ValidatePath, because a stored path may break those rules and must still be read.
TTPath ReadPathArray(const json& v, const std::string& where) {
    if (!v.is_array()) Fail(where + ": expected an array of [time, temperature] pairs");
    TTPath path;
    path.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const json& p = v[i];
        // Names the point in messages, for example "path[3] time".
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!p.is_array() || p.size() != 2) Fail(at + ": expected [time, temperature]");
        path.push_back({Value(p[0], at + " time"), Value(p[1], at + " temperature")});
    }
    return path;
}

void ReadSampleInfo(const json& v, SampleInfo& info) {
    KeyReader r(v, "sample");
    r.RejectUnknown({"sampleNumber", "description", "elevation", "elevationType", "elevationUnits", "stratAgeLower",
                     "stratAgeUpper", "notes"});
    // Copies one text field. An absent key leaves the field as it is, and a number is turned into
    // text by Num, so 1200 and "1200" are both accepted.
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
        // The value goes into the document in both modes; only a calculation refuses one outside 0
        // and 1.
        info.elevationType = r.Int("elevationType");
        if (!asStored && (info.elevationType < 0 || info.elevationType > 1))
            Fail("sample key \"elevationType\": must be 0 (Elevation) or 1 (Depth)");
    }
    if (r.Has("elevationUnits")) {
        info.elevationUnits = r.Int("elevationUnits");
        if (!asStored && (info.elevationUnits < 0 || info.elevationUnits > 1))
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
                     "imposeMaxRate", "maxRate", "hitCorner", "direction", "reserved"});
    // The four limits are required in both modes, since a box has no meaning without them. The
    // remaining keys are optional and fall back on the defaults chosen below.
    for (const char* key : {"timeMax", "timeMin", "tempMin", "tempMax"})
        if (!r.Has(key)) Fail(where + ": missing \"" + key + "\"");
    const double timeMax = Value(r, "timeMax"), timeMin = Value(r, "timeMin");
    const double tempMin = Value(r, "tempMin"), tempMax = Value(r, "tempMax");
    // Starts from a complete box, so that a key left out keeps its default: the modeler's own
    // present-day box at index 0, a plain one elsewhere. The keys read further down overwrite
    // single fields.
    zorvConstraint c = index == 0 ? zorvInverseModeler::PresentDayConstraint() : zorvConstraint{};
    if (index > 0) {
        // A box added on the chart.
        c.segment.segmentType = SegmentParams::kMonotonicConsistent;
        c.segment.halvings = 2;
    }
    // Stored boxes take this branch and return from it. The limits are assigned directly, without
    // SetBox and without range checks, so that even a box no calculation would accept goes back
    // into a document unchanged.
    if (asStored) {
        // The box as stored, corners and all.
        c.timeMax = timeMax;
        c.timeMin = timeMin;
        c.tempMin = tempMin;
        c.tempMax = tempMax;
        SegmentParams& seg = c.segment;
        if (r.Has("segmentType")) seg.segmentType = r.Int("segmentType");
        if (r.Has("randomizer")) seg.randomizer = r.Int("randomizer");
        if (r.Has("halvings")) seg.halvings = r.Int("halvings");
        if (r.Has("imposeMaxRate")) seg.imposeMaxRate = FlagByte(r, "imposeMaxRate");
        if (r.Has("maxRate")) seg.maxRate = Value(r, "maxRate");
        if (r.Has("hitCorner")) c.hitCorner = r.Int("hitCorner");
        if (r.Has("direction")) seg.direction = FlagByte(r, "direction");
        // Keeps the low byte only: 300 would be stored as 44.
        if (r.Has("reserved")) c.reserved = static_cast<std::uint8_t>(r.Int("reserved") & 0xff);
        return c;
    }
    for (const auto& [key, value] : {std::pair{"timeMax", timeMax}, std::pair{"timeMin", timeMin}})
        if (value < 0.0) Fail(where + " key \"" + key + "\": a time before the present (" + Num(value) + " Ma)");
    if (index == 0 && (timeMax != 0.0 || timeMin != 0.0))
        Fail(where + ": the present-day box must be at time 0, not " + Num(timeMin) + " to " + Num(timeMax) + " Ma");
    // The arguments are two corners, the later being timeMin with tempMax; the order differs from
    // that of the keys, and all four are doubles, so a swap would compile unnoticed.
    c.SetBox(timeMax, tempMin, timeMin, tempMax);
    SegmentParams& seg = c.segment;
    if (r.Has("segmentType")) {
        seg.segmentType = r.Int("segmentType");
        // No segment type at all is accepted for the present-day box only; every later box needs
        // one of the two monotonic types.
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
        // The limit comes from kMaxHalvings, but the message spells it out as 5, so the two have
        // to be changed together.
        seg.halvings = r.Int("halvings");
        if (seg.halvings < 0 || seg.halvings > SegmentParams::kMaxHalvings)
            Fail(where + " key \"halvings\": " + IntText(seg.halvings) + " is outside 0 to 5");
    }
    if (r.Has("imposeMaxRate")) seg.imposeMaxRate = FlagByte(r, "imposeMaxRate");
    if (r.Has("maxRate")) seg.maxRate = r.Number("maxRate");
    // Chart state a document keeps with its boxes.
    if (r.Has("hitCorner")) c.hitCorner = r.Int("hitCorner");
    if (r.Has("direction")) seg.direction = FlagByte(r, "direction");
    if (r.Has("reserved")) c.reserved = static_cast<std::uint8_t>(r.Int("reserved") & 0xff);
    // Comes after all keys are read, because the flag and the rate may each come from a key or
    // from the default. The negated comparison also refuses a NaN. A rate that is not imposed may
    // have any value.
    if (seg.imposeMaxRate && !(seg.maxRate > 0.0))
        Fail(where + " key \"maxRate\": a rate limit must be positive, not " + Num(seg.maxRate) + " °C/My");
    return c;
}

// Replaces the modeler's whole list. The boxes are collected first and handed over at the end, so
// a bad one leaves the modeler's list untouched. Position decides the role: the first box is the
// present-day one.
void ReadConstraints(const json& v, zorvInverseModeler& modeler) {
    if (!v.is_array() || v.empty()) Fail("constraints: expected an array of boxes, the present-day box first");
    if (v.size() > kMaxConstraints)
        Fail("constraints: " + std::to_string(v.size()) + " boxes, more than the " + std::to_string(kMaxConstraints) +
             " a sample may have");
    std::vector<zorvConstraint> list;
    for (std::size_t i = 0; i < v.size(); ++i) list.push_back(ReadConstraint(v[i], i));
    modeler.SetConstraints(std::move(list));
}

// Reads counts too large for 32 bits by way of a double. The limit of 9.0e15 lies just below 2^53
// (about 9.007e15), up to which a double holds every whole number exactly. So 2e6 is accepted and
// 1.5 is not.
std::int64_t Int64(const KeyReader& r, const char* key) {
    const json& v = r.Get(key);
    const double d = AsNumber(v, r.Where() + " key \"" + key + "\"");
    if (d != std::floor(d) || std::fabs(d) > 9.0e15)
        Fail(r.Where() + " key \"" + key + "\": expected a whole number, not " + v.dump());
    return static_cast<std::int64_t>(d);
}

// The Bayesian search's settings; checked as a whole when a run starts.
void ReadMcmcSettings(const json& v, McmcSettings& s) {
    KeyReader r(v, "inverse mcmc");
    r.RejectUnknown({"chains", "burnIn", "steps", "thin", "minNodes", "maxNodes", "tempLow", "tempHigh", "modelError",
                     "initialTemperature", "timeBins", "tempBins", "keepPaths"});
    // Only the keys given are changed; the others keep what the document's settings already hold.
    // Nothing here compares one setting with another, such as minNodes with maxNodes.
    if (r.Has("chains")) s.chains = r.Int("chains");
    if (r.Has("burnIn")) s.burnIn = Int64(r, "burnIn");
    if (r.Has("steps")) s.steps = Int64(r, "steps");
    if (r.Has("thin")) s.thin = r.Int("thin");
    if (r.Has("minNodes")) s.minNodes = r.Int("minNodes");
    if (r.Has("maxNodes")) s.maxNodes = r.Int("maxNodes");
    if (r.Has("tempLow")) s.tempLow = r.Number("tempLow");
    if (r.Has("tempHigh")) s.tempHigh = r.Number("tempHigh");
    if (r.Has("modelError")) s.modelError = r.Number("modelError");
    if (r.Has("initialTemperature")) s.initialTemperature = r.Number("initialTemperature");
    if (r.Has("timeBins")) s.timeBins = r.Int("timeBins");
    if (r.Has("tempBins")) s.tempBins = r.Int("tempBins");
    if (r.Has("keepPaths")) s.keepPaths = r.Int("keepPaths");
}

// The triples are in the order time, high, low, the same that EnvelopeJson writes; each number may
// be a stored infinity or NaN in stored mode.
std::vector<EnvelopePoint> ReadEnvelopeArray(const json& v, const std::string& where) {
    if (!v.is_array()) Fail(where + ": expected an array of [time, high, low] triples");
    std::vector<EnvelopePoint> e;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const json& p = v[i];
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!p.is_array() || p.size() != 3) Fail(at + ": expected [time, high, low]");
        e.push_back({Value(p[0], at + " time"), Value(p[1], at + " high"), Value(p[2], at + " low")});
    }
    return e;
}

// The stored results of the last run. The modeler takes them through its own record, the only way
// in for them, so they come out of a .kvr exactly as they went in.
void ReadResults(const json& v, KavraDocument& doc) {
    KeyReader r(v, "results");
    r.RejectUnknown(
        {"status", "pathsTried", "bestScore", "bestPath", "goodPaths", "acceptablePaths", "envelopes", "outOfDate"});
    // The record built below repeats the modeler's search settings and constraints, since loading
    // it sets them along with the results. The "inverse" and "constraints" sections must therefore
    // be read before this one, or the modeler would keep its earlier values in the record.
    zorvInverseModeler& m = doc.Modeler();
    // A section without a status counts as having no results, which also means that no envelopes
    // are computed for it below.
    const std::int32_t status = r.Has("status") ? r.Int("status") : kStatusNoResults;
    if (!asStored && (status < kStatusNoResults || status > kStatusTerminated))
        Fail("results key \"status\": unknown status " + IntText(status) + " (0 none, 1 completed, 2 terminated)");
    const std::int32_t tried = r.Has("pathsTried") ? r.Int("pathsTried") : 0;
    if (!asStored && tried < 0) Fail("results key \"pathsTried\": a count cannot be negative");
    // Reads a list of paths under one key; an absent key gives an empty set, which goes into the
    // record as a count of 0.
    auto paths = [&](const char* key) {
        TTPathSet set;
        if (!r.Has(key)) return set;
        const json& a = r.Get(key);
        if (!a.is_array()) Fail(std::string("results key \"") + key + "\": expected an array of paths");
        for (std::size_t i = 0; i < a.size(); ++i)
            set.push_back(ReadPathArray(a[i], std::string("results.") + key + "[" + std::to_string(i) + "]"));
        return set;
    };
    const TTPathSet good = paths("goodPaths"), acceptable = paths("acceptablePaths");
    const TTPath best = r.Has("bestPath") ? ReadPathArray(r.Get("bestPath"), "results.bestPath") : TTPath{};
    BinaryWriter w;
    // Writes the record in memory, field by field in the order in which LoadFromStream takes it
    // apart. There are no names in it, so moving, adding or dropping one write would shift
    // everything after it. GuardRecord returns 0 on success.
    const bool written = GuardRecord([&] {
                             w.WriteInt32(2);
                             w.WriteInt32(m.searchMethod);
                             w.WriteInt32(m.subsegmentSpacing);
                             w.WriteInt32(m.endingCondition);
                             w.WriteInt32(m.numPaths);
                             w.WriteFloat64(r.Has("bestScore") ? Value(r, "bestScore") : 0.0);
                             w.WriteInt32(status);
                             w.WriteInt32(tried);
                             w.WriteInt32(static_cast<std::int32_t>(m.ConstraintCount()));
                             for (const zorvConstraint& c : m.Constraints())
                                 if (c.SaveToStream(w) != 0) throw StreamError("constraint");
                             // Good paths come before acceptable ones, each set led by its count,
                             // which tells the reader how many paths follow.
                             for (const TTPathSet* set : {&good, &acceptable}) {
                                 w.WriteInt32(static_cast<std::int32_t>(set->size()));
                                 for (const TTPath& p : *set) WritePath(w, p);
                             }
                             WritePath(w, best);
                         }) == 0;
    BinaryReader in(w.Bytes());
    // The test of written comes first, so a record that broke off half way is never loaded into
    // the modeler.
    if (!written || m.LoadFromStream(in) != 0) Fail("results: the run results could not be stored");
    if (r.Has("envelopes")) {
        // Given envelopes are taken as they are, even if they do not match the paths; a missing
        // half stays empty. They are computed from the paths only when the key is absent and the
        // status says there are results.
        KeyReader e(r.Get("envelopes"), "results.envelopes");
        e.RejectUnknown({"acceptable", "good"});
        PathEnvelopes env;
        if (e.Has("acceptable"))
            env.acceptable = ReadEnvelopeArray(e.Get("acceptable"), "results.envelopes.acceptable");
        if (e.Has("good")) env.good = ReadEnvelopeArray(e.Get("good"), "results.envelopes.good");
        doc.SetEnvelopes(std::move(env));
    } else if (status != kStatusNoResults) {
        // As an older document without stored envelopes is read.
        doc.SetEnvelopes(m.ComputeEnvelopes());
    }
    // Only true has an effect; false is the same as leaving the key out.
    if (r.Has("outOfDate") && r.Bool("outOfDate")) doc.MarkRunResultsOutOfDate();
}

// The order has to match the pointers in LayoutField, because a key and its field are paired by
// index alone. An entry added to one list needs its partner at the same place in the other.
constexpr const char* kLayoutKeys[] = {
    "windowHeight",  "windowWidth",           "rightPanelWidth", "centralSplitterWidth",
    "outPos3Height", "leftColSplitterHeight", "col2PanelWidth",  "rightVertSplitterWidth",
    "outPos2Height", "col1SplitterHeight",    "outPos5Height",   "col2SplitterHeight"};

// Gives the field that belongs to kLayoutKeys[k], for reading as well as writing. The pointer goes
// into the caller's settings and lives as long as they do; k must be below the number of keys, as
// nothing checks it.
std::int32_t* LayoutField(DisplaySettings& d, std::size_t k) {
    std::int32_t* fields[] = {&d.windowHeight,  &d.windowWidth,           &d.rightPanelWidth, &d.centralSplitterWidth,
                              &d.outPos3Height, &d.leftColSplitterHeight, &d.col2PanelWidth,  &d.rightVertSplitterWidth,
                              &d.outPos2Height, &d.col1SplitterHeight,    &d.outPos5Height,   &d.col2SplitterHeight};
    return fields[k];
}

void ReadAxis(const json& v, const std::string& where, AxisSettings& axis) {
    KeyReader r(v, where);
    r.RejectUnknown({"maximum", "increment", "grids"});
    if (r.Has("maximum")) axis.maximum = Value(r, "maximum");
    if (r.Has("increment")) axis.increment = Value(r, "increment");
    if (r.Has("grids")) axis.grids = r.Bool("grids");
}

void ReadDisplay(const json& v, DisplaySettings& d) {
    KeyReader r(v, "display");
    // The accepted names are put together here from the fixed ones and the layout table, so a new
    // layout key is accepted as soon as it is in the table.
    std::vector<const char*> known = {"activePage",      "showSegmentLabels", "showBestFit", "watchPaths",
                                      "temperatureAxis", "timeAxis",          "displayMode"};
    known.insert(known.end(), std::begin(kLayoutKeys), std::end(kLayoutKeys));
    for (const auto& item : v.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || item.key() == k;
        if (!ok) Fail("display: unknown key \"" + item.key() + "\"");
    }
    if (r.Has("activePage")) d.activePage = r.Int("activePage");
    if (r.Has("showSegmentLabels")) d.showSegmentLabels = r.Bool("showSegmentLabels");
    if (r.Has("showBestFit")) d.showBestFit = r.Bool("showBestFit");
    if (r.Has("watchPaths")) d.watchPaths = r.Bool("watchPaths");
    if (r.Has("temperatureAxis")) ReadAxis(r.Get("temperatureAxis"), "display.temperatureAxis", d.temperatureAxis);
    if (r.Has("timeAxis")) ReadAxis(r.Get("timeAxis"), "display.timeAxis", d.timeAxis);
    if (r.Has("displayMode")) d.displayMode = r.Int("displayMode");
    for (std::size_t k = 0; k < std::size(kLayoutKeys); ++k)
        if (r.Has(kLayoutKeys[k])) *LayoutField(d, k) = r.Int(kLayoutKeys[k]);
}

ojson AxisJson(const AxisSettings& a) {
    ojson o;
    o["maximum"] = StoredNumber(a.maximum);
    o["increment"] = StoredNumber(a.increment);
    o["grids"] = a.grids;
    return o;
}

// Meant for a kind that FindModelJson has already accepted: any text other than "He" and "Ro"
// gives AFT, so a further kind needs its own line here.
ModelKind KindOf(const std::string& text) {
    if (text == "He") return ModelKind::He;
    if (text == "Ro") return ModelKind::Ro;
    return ModelKind::AFT;
}

// Two lower-case digits for each byte, the high half first: the byte 0xa5 becomes "a5". HexBytes
// accepts just this form.
std::string HexText(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The inverse of HexText. An odd length or any character outside 0-9 and a-f fails, upper case
// included; an empty text gives no bytes.
std::vector<std::uint8_t> HexBytes(const std::string& text, const std::string& what) {
    auto nibble = [&](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        Fail(what + ": expected hexadecimal digits");
    };
    if (text.size() % 2 != 0) Fail(what + ": expected pairs of hexadecimal digits");
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
    return bytes;
}

// A chunk of the extension area that this program reads is shown by its readable keys (He:
// damageModel, rmr0, damageParameters); here it keeps only its place. Any other chunk is carried
// whole, its payload as hexadecimal text.
bool IsDecodedChunk(const ExtensionChunk& c) {
    // The version counts as well as the tag. With a codec of version 2, a chunk of version 1 or 2
    // is decoded, and one of version 3 is carried as raw payload, so that nothing this program
    // cannot read gets lost.
    for (const ChunkCodec& codec : KnownChunkCodecs())
        if (c.tag == codec.tag && c.version >= 1 && c.version <= codec.version) return true;
    return false;
}

// The Bayesian search's chunk: its method and settings are the "inverse" keys; the run's result
// is carried whole as "result", its record as hexadecimal text, so that it comes back bit for bit.
ojson ExtensionsJson(const ExtensionArea& area, const KavraDocument& doc) {
    // The chunks keep their order in the area. A decoded chunk without a run result is written
    // with tag and version alone, as its content stands under other keys.
    ojson a = ojson::array();
    for (const ExtensionChunk& c : area.chunks) {
        ojson o;
        o["tag"] = ChunkTagText(c.tag);
        o["version"] = c.version;
        if (!IsDecodedChunk(c)) {
            o["payload"] = HexText(c.payload);
        } else if (c.tag == kMcmcChunkTag && doc.McmcResult()) {
            BinaryWriter w;
            WriteMcmcResultRecord(w, *doc.McmcResult());
            o["result"] = HexText(w.Bytes());
        }
        a.push_back(std::move(o));
    }
    return a;
}

// Turns the hexadecimal text back into a run result, which must take up the whole text. A damaged
// or shortened record is reported under the key's name in place of the stream's bare exception.
std::shared_ptr<const McmcRunResult> ReadMcmcResultText(const std::string& text, const std::string& at) {
    BinaryReader in(HexBytes(text, at));
    try {
        auto result = std::make_shared<const McmcRunResult>(ReadMcmcResultRecord(in));
        // Bytes that remain show that the text is not exactly one record, even though the record
        // itself could be read.
        if (!in.AtEnd()) Fail(at + ": bytes left over after the run's result");
        return result;
    } catch (const ExtensionAreaError& e) {
        Fail(at + ": " + e.what());
    } catch (const StreamError& e) {
        Fail(at + ": the run's result ends too early (" + e.what() + ")");
    }
}

// Builds the list of chunks in the order given. A result does not go into its chunk but straight
// into the document, so this function changes doc as well as returning the area.
ExtensionArea ReadExtensions(const json& v, KavraDocument& doc) {
    if (!v.is_array()) Fail("extensions: expected an array of chunks");
    ExtensionArea area;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string at = "extensions[" + std::to_string(i) + "]";
        KeyReader r(v[i], at);
        r.RejectUnknown({"tag", "version", "payload", "result"});
        if (!r.Has("tag") || !r.Has("version")) Fail(at + ": needs \"tag\" and \"version\"");
        const std::string tag = r.String("tag");
        ExtensionChunk c;
        // The tag is copied only when it has exactly four characters, as the chunk's array has no
        // room for more. The test below looks at the length first too, so an unfilled tag is never
        // examined.
        if (tag.size() == 4) std::copy(tag.begin(), tag.end(), c.tag.begin());
        if (tag.size() != 4 || !IsValidChunkTag(c.tag))
            Fail(at + " key \"tag\": expected four printable ASCII characters, not \"" + tag + "\"");
        // A tag may occur once only. The search sees the chunks added so far, so the message names
        // the second of two equal ones.
        if (area.Find(c.tag)) Fail(at + " key \"tag\": \"" + tag + "\" is already in the list");
        c.version = r.Int("version");
        if (r.Has("payload")) c.payload = HexBytes(r.String("payload"), at + " key \"payload\"");
        if (r.Has("result")) {
            if (c.tag != kMcmcChunkTag || !IsDecodedChunk(c))
                Fail(at + " key \"result\": only the \"MCMC\" chunk of version " + std::to_string(kMcmcChunkVersion) +
                     " holds a run's result");
            doc.StoreMcmcResult(ReadMcmcResultText(r.String("result"), at + " key \"result\""));
        }
        area.chunks.push_back(std::move(c));
    }
    return area;
}

// A model's whole record (framework and model records, as in a document) as hexadecimal text:
// it carries every stored field, also those no sample key sets (calibrations other than the
// current one, axis maxima, kinetic definitions, stored statistics). The settings the document
// keeps in its extension area follow the record (a He model's damage kinetics, with the
// constants of the model not chosen).
std::string RecordText(const zorvThermalModel& m) {
    // An empty text means that the record could not be written; DocumentJson then leaves out the
    // "record" key and the model is carried by its readable keys alone.
    BinaryWriter w;
    if (WriteModelRecordWithExtras(m, w) != 0) return {};
    return HexText(w.Bytes());
}

// Rebuilds a model from its record. The kind comes from the "kind" key and must agree with the
// code inside the record, so the bytes of a He model cannot be read as an Ro one. A short record,
// a wrong kind and a failed read all end in the same message.
std::unique_ptr<zorvThermalModel> ModelFromRecord(ModelKind kind, const std::string& text, const std::string& at) {
    std::vector<std::uint8_t> bytes = HexBytes(text, at + " key \"record\"");
    // The record begins with the kind code, which the document reader reads before it makes the model.
    auto model = CreateModelOfKind(static_cast<std::int32_t>(kind));
    BinaryReader in(std::move(bytes));
    bool ok = false;
    try {
        // The order of the conditions matters: the kind code has to be taken off the stream before
        // the model record is read, and neither happens without a model.
        ok = model && in.ReadInt32() == static_cast<std::int32_t>(kind) && ReadModelRecordWithExtras(*model, in) == 0;
    } catch (const StreamError&) {
        ok = false;
    }
    if (!ok) Fail(at + " key \"record\": not a complete model record of its kind");
    return model;
}

}  // namespace

// Applies the keys given on top of the settings the document already has, so a partial section
// changes only what it names. Each value is checked before it is assigned, but assignments made
// before a failure stay.
void ReadInverseSettings(const json& v, KavraDocument& doc) {
    zorvInverseModeler& modeler = doc.Modeler();
    KeyReader r(v, "inverse");
    r.RejectUnknown({"searchMethod", "subsegmentSpacing", "endingCondition", "numPaths", "method", "mcmc"});
    if (r.Has("method")) {
        const std::string m = r.String("method");
        if (m != "mc" && m != "mcmc") Fail("inverse key \"method\": expected \"mc\" or \"mcmc\", not \"" + m + "\"");
        // Chooses the method only. The "mcmc" settings below are read whichever method is chosen,
        // so a document can keep them while it uses the Monte Carlo search.
        doc.SetUsesMcmc(m == "mcmc");
    }
    if (r.Has("mcmc")) ReadMcmcSettings(r.Get("mcmc"), doc.Mcmc());
    if (r.Has("searchMethod")) {
        const std::int32_t m = r.Int("searchMethod");
        if (!asStored && m != 0)
            Fail("inverse key \"searchMethod\": unknown search method " + IntText(m) + " (0 Monte Carlo)");
        modeler.searchMethod = m;
    }
    if (r.Has("subsegmentSpacing")) {
        // As for the other codes in this section, the range is checked for a calculation only; in
        // stored mode the number passes into the document unchanged.
        const std::int32_t s = r.Int("subsegmentSpacing");
        if (!asStored && s != kSpacingRandom && s != kSpacingEven)
            Fail("inverse key \"subsegmentSpacing\": unknown spacing " + IntText(s) + " (0 Random, 1 Even)");
        modeler.subsegmentSpacing = s;
    }
    if (r.Has("endingCondition")) {
        const std::int32_t e = r.Int("endingCondition");
        if (!asStored && (e < kEndPathsTried || e > kEndAcceptablePaths))
            Fail("inverse key \"endingCondition\": unknown ending condition " + IntText(e) +
                 " (0 Paths tried, 1 Good paths, 2 Acceptable paths)");
        modeler.endingCondition = e;
    }
    if (r.Has("numPaths")) {
        const std::int32_t n = r.Int("numPaths");
        if (!asStored && n <= 0)
            Fail("inverse key \"numPaths\": the number of paths must be positive, not " + IntText(n));
        modeler.numPaths = n;
    }
}

// The conditions a path must meet before it is calculated: not empty, first point at time 0, no
// temperature below absolute zero, times that never decrease. The empty case must come first,
// since front() needs a point. The message names the first point that breaks a rule.
void ValidatePath(const TTPath& path, const std::string& where) {
    if (path.empty()) Fail(where + ": the path is empty");
    if (path.front().time != 0.0)
        Fail(where + ": the path must start at time 0, not " + Num(path.front().time) + " Ma");
    // The time test is written as a negation so that a NaN fails it too. Times 0, 10, 10, 25 pass,
    // with a jump at 10; 0, 10, 9 fail at index 2.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].temperature < -273.15)
            Fail(where + "[" + std::to_string(i) + "]: temperature " + Num(path[i].temperature) +
                 " °C is below absolute zero");
        // Two points at one time are a temperature jump, which documents hold too.
        if (i > 0 && !(path[i].time >= path[i - 1].time))
            Fail(where + "[" + std::to_string(i) + "]: times must not decrease (" + Num(path[i - 1].time) +
                 " Ma then " + Num(path[i].time) + " Ma)");
    }
    // PathProblem comes last, so that the more exact messages above, which name the point, have
    // precedence.
    if (const auto why = PathProblem(path)) Fail(where + ": " + *why);
}

namespace {

// As the document window builds its frames for a model read from its record: the kind's
// readying, and for AFT the grids filled from the record and read back (at full precision, no
// display rounding).
void PrepareLoadedModel(zorvThermalModel& m) {
    // A kind without an entry or without a readying step is passed over; that is no error.
    if (const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(m.Kind())); e && e->prepareAfterLoad)
        e->prepareAfterLoad(m);
    if (auto* aft = dynamic_cast<zorvAFTThermalModel*>(&m)) aft->ShowData(TablePrecision::Full);
}

// Fills a new document from the parsed description. The caller has already set the context, with
// the base directory and preferences, which the path import and the models need. Sections are read
// in a fixed order, not in that of the JSON text, and an absent one leaves the document's
// defaults.
LoadedSample ReadSampleRoot(const json& root, LoadedSample loaded, const std::string& where) {
    KeyReader r(root, where);
    r.RejectUnknown(
        {"path", "pathFile", "models", "sample", "constraints", "inverse", "results", "display", "extensions"});
    loaded.document = std::make_unique<KavraDocument>();
    KavraDocument& doc = *loaded.document;

    if (r.Has("path") && r.Has("pathFile")) Fail(where + ": give either \"path\" or \"pathFile\", not both");
    if (r.Has("path")) {
        TTPath path = ReadPathArray(r.Get("path"), "path");
        // In stored mode the path is only kept, whatever it holds. For a calculation it is
        // validated first and then set, so SetPath never gets a path that breaks the rules.
        if (asStored) {
            doc.StorePath(std::move(path));
        } else {
            ValidatePath(path, "path");
            doc.SetPath(std::move(path));
        }
    } else if (r.Has("pathFile")) {
        const auto file = loaded.context.Resolve(r.String("pathFile"));
        const PathImportOutcome outcome = ImportPath(doc, file);
        // A negative result means that nothing usable was read. Text on the error stream goes out
        // through Fail without its last character; otherwise the message text goes out as a data
        // problem, with an exit code of its own.
        if (outcome.result < 0) {
            // The import's own words; a file that cannot be opened is a usage problem.
            if (!outcome.errorStreamText.empty())
                Fail(outcome.errorStreamText.substr(0, outcome.errorStreamText.size() - 1));
            throw CliError(kExitDataProblem, outcome.messageText);
        }
    }
    if (r.Has("sample")) ReadSampleInfo(r.Get("sample"), doc.Sample());
    if (r.Has("constraints")) ReadConstraints(r.Get("constraints"), doc.Modeler());
    if (r.Has("inverse")) ReadInverseSettings(r.Get("inverse"), doc);
    // Has to follow "constraints" and "inverse", because ReadResults copies both from the modeler
    // into the record it loads.
    if (r.Has("results")) ReadResults(r.Get("results"), doc);
    if (r.Has("display")) ReadDisplay(r.Get("display"), doc.Display());
    // The argument is evaluated first, so a stored run result is already in the document when
    // SetExtensions receives the list of chunks.
    if (r.Has("extensions")) doc.SetExtensions(ReadExtensions(r.Get("extensions"), doc));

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
            // A copy from which the loader takes the keys it handles itself: "kind", "typeName"
            // and "record". What remains goes to the handler, which may refuse keys it does not
            // know, as the Ro model's does.
            json rest = m;
            rest.erase("kind");
            // The tab's type name, kept by documents; a new model gets the kind's own.
            std::string typeName;
            if (rest.contains("typeName")) {
                if (!rest.at("typeName").is_string()) Fail(at + " key \"typeName\": expected a string");
                typeName = rest.at("typeName").get<std::string>();
                rest.erase("typeName");
            }
            std::unique_ptr<zorvThermalModel> model;
            if (rest.contains("record")) {
                if (!rest.at("record").is_string()) Fail(at + " key \"record\": expected a string");
                const std::string text = rest.at("record").get<std::string>();
                rest.erase("record");
                auto stored = ModelFromRecord(KindOf(kind), text, at);
                // The record stands as stored while the other keys say what it says; a key edited
                // since makes the model again from the keys, as a sample description does.
                ojson keys;
                if (handler->inputs) handler->inputs(*stored, keys);
                // Writing out and parsing turns the ordered object into a plain one, so the order
                // of the keys does not count. If the record of an Ro model says 0.5 and its "ro"
                // key was edited to 0.6, the two differ, the record is dropped and create builds
                // the model from the keys.
                if (json::parse(keys.dump()) == rest) {
                    if (asStored) {
                        // Names, type names and all, as the document holds them.
                        doc.AppendLoadedModel(std::move(stored));
                        // The stored model is already in the document, so the rest of the loop,
                        // which would create and add it a second time, is skipped.
                        continue;
                    }
                    model = std::move(stored);
                    // Readied as a .kvr's models are, so both forms of a document give one result.
                    PrepareLoadedModel(*model);
                }
            }
            // Reached without a model when there was no record or when the keys no longer agree
            // with it.
            if (!model) {
                try {
                    model = handler->create(rest, loaded.context);
                } catch (const CliError& e) {
                    // Data problems carry the program's own message texts, which stand as worded.
                    if (e.ExitCode() == kExitDataProblem) throw;
                    throw CliError(e.ExitCode(), at + ": " + e.what());
                }
            }
            // Only "kind", "typeName" and "record" have been removed from rest, so this still
            // tells whether the description itself gives a name.
            const bool named = rest.contains("name");
            zorvThermalModel& added = doc.AddModel(std::move(model), named, !asStored);
            // Set on the model after it was added, so that the name from the description has the
            // last word; an empty one leaves the kind's own name.
            if (!typeName.empty()) added.SetTypeName(typeName);
        }
    }
    // Done last, after every step that fills the document, so that loading does not count as an
    // edit.
    doc.SetModified(false);
    return loaded;
}

// Runs `read`, naming `name` in every message that does not name it already.
template <class F>
LoadedSample NamingErrors(const std::string& name, F&& read) {
    // The order of the handlers matters: the special cases stand before std::exception, which
    // would catch whatever derives from it and turn it into a usage error. A message that already
    // begins with the name is not given it twice.
    try {
        return read();
    } catch (const CliError& e) {
        // A problem with the description names it; the imports' own message texts stand as worded.
        if (e.ExitCode() == kExitDataProblem || std::string_view(e.what()).starts_with(name)) throw;
        throw CliError(e.ExitCode(), name + ": " + e.what());
    } catch (const NumericalFatalError&) {
        // Passed on unchanged, without the name and without becoming a CliError, so that the
        // caller can still tell it from a bad description.
        throw;
    } catch (const std::bad_alloc&) {
        throw CliError(kExitUsage, name + ": not enough memory to read the sample description");
    } catch (const std::exception& e) {
        throw CliError(kExitUsage, name + ": " + e.what());
    }
}

}  // namespace

LoadedSample LoadSampleJson(const std::filesystem::path& file, const zorvPrefs& prefs, bool asStoredValues) {
    const std::string name = file.string();
    // Holds the reading mode for the length of this call. The destructor clears the flag when an
    // exception leaves too, so a failed conversion cannot make a later load on this thread skip
    // its checks. It always puts back false, not the value from before.
    struct Mode {
        explicit Mode(bool on) { asStored = on; }
        ~Mode() { asStored = false; }
    } mode(asStoredValues);
    return NamingErrors(name, [&] {
        LoadedSample loaded;
        loaded.context.sampleFile = file;
        loaded.context.baseDir = file.parent_path();
        loaded.context.prefs = prefs;
        const json root = ReadJsonFile(file);
        return ReadSampleRoot(root, std::move(loaded), name);
    });
}

// For a description that is already parsed, such as one held inside a larger JSON text. It does
// not turn on stored mode, sets no sample file in the context, and uses name only in messages; a
// "pathFile" is resolved through the context that holds baseDir.
LoadedSample LoadSampleObject(const json& root, const std::filesystem::path& baseDir, const std::string& name,
                              const zorvPrefs& prefs) {
    return NamingErrors(name, [&] {
        LoadedSample loaded;
        loaded.context.baseDir = baseDir;
        loaded.context.prefs = prefs;
        return ReadSampleRoot(root, std::move(loaded), name);
    });
}

bool IsDocumentFile(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Makes the comparison independent of case, so "RUN.KVR" is a document too. The cast to
    // unsigned char is needed because tolower is undefined for negative values, which plain char
    // can hold for non-ASCII letters.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".kvr";
}

// Reads a .kvr without readying or calculating its models, so that it can be converted as it
// stands; LoadSample adds those steps when a calculation is wanted. A file that opens but is not
// complete is refused, while a notice is only printed to stderr.
LoadedSample LoadDocumentKvr(const std::filesystem::path& file) {
    LoadedSample loaded;
    loaded.context.sampleFile = file;
    loaded.context.baseDir = file.parent_path();
    loaded.document = std::make_unique<KavraDocument>();
    DocumentLoadOptions options;
    options.prepareModels = false;
    options.recalculate = false;
    const DocumentLoadResult r = LoadDocumentFile(file, *loaded.document, options);
    if (!r.opened) Fail(r.message);
    if (!r.complete) Fail(r.message);
    if (!r.notice.empty()) std::cerr << "kavra: warning: " << r.notice << '\n';
    // Handed on and not treated as an error here: a conversion can still carry a path that cannot
    // be calculated, and LoadSample refuses it.
    loaded.pathMessage = r.pathMessage;
    return loaded;
}

// Loads either form for a calculation. A .kvr gets the same readying that ReadSampleRoot gives to
// models built from records.
LoadedSample LoadSample(const std::filesystem::path& file, const zorvPrefs& prefs) {
    if (!IsDocumentFile(file)) return LoadSampleJson(file, prefs);
    LoadedSample loaded = LoadDocumentKvr(file);
    // A stored path that cannot be calculated is reported, not calculated.
    if (!loaded.pathMessage.empty()) Fail(loaded.pathMessage);
    loaded.context.prefs = prefs;
    KavraDocument& doc = *loaded.document;
    // Every model is readied before CalculateModels runs over them, and the modified flag is
    // cleared only after that, since calculating is part of loading here and not a change by the
    // user.
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) PrepareLoadedModel(doc.Model(i));
    doc.CalculateModels(doc.Path());
    doc.SetModified(false);
    return loaded;
}

// Pairs of time and temperature, as ReadPathArray expects them; an empty path gives an empty
// array.
ojson PathJson(const TTPath& path) {
    ojson a = ojson::array();
    for (const auto& p : path) a.push_back(ojson::array({StoredNumber(p.time), StoredNumber(p.temperature)}));
    return a;
}

ojson EnvelopeJson(const std::vector<EnvelopePoint>& envelope) {
    ojson a = ojson::array();
    for (const auto& e : envelope)
        a.push_back(ojson::array({StoredNumber(e.time), StoredNumber(e.high), StoredNumber(e.low)}));
    return a;
}

// Writes the whole document in the form that LoadSampleJson reads in stored mode. A key renamed or
// added here needs the same change in the reader, which refuses keys it does not know.
ojson DocumentJson(const KavraDocument& doc) {
    ojson out;
    out["path"] = PathJson(doc.Path());
    out["models"] = ojson::array();
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
        const zorvThermalModel& m = doc.Model(i);
        ojson o;
        o["kind"] = ModelKindCode(m.Kind());
        o["typeName"] = m.GetTypeName();
        // The readable keys and the record describe the same model twice. The reader compares the
        // two, so what inputs writes must depend on the stored fields alone; otherwise an unedited
        // description would look edited and lose its record.
        if (const ModelJsonHandler* h = FindModelJson(ModelKindCode(m.Kind())); h && h->inputs) h->inputs(m, o);
        if (const std::string record = RecordText(m); !record.empty()) o["record"] = record;
        out["models"].push_back(std::move(o));
    }
    const SampleInfo& s = doc.Sample();
    out["sample"] = {{"sampleNumber", s.sampleNumber},     {"description", s.description},
                     {"elevation", s.elevation},           {"elevationType", s.elevationType},
                     {"elevationUnits", s.elevationUnits}, {"stratAgeLower", s.stratAgeLower},
                     {"stratAgeUpper", s.stratAgeUpper},   {"notes", s.notes}};
    const zorvInverseModeler& m = doc.Modeler();
    out["constraints"] = ojson::array();
    for (const zorvConstraint& c : m.Constraints()) {
        ojson o;
        // Limits go through StoredNumber, because a stored box may hold values that JSON cannot
        // write as numbers.
        o["timeMax"] = StoredNumber(c.timeMax);
        o["timeMin"] = StoredNumber(c.timeMin);
        o["tempMin"] = StoredNumber(c.tempMin);
        o["tempMax"] = StoredNumber(c.tempMax);
        o["segmentType"] = c.segment.segmentType;
        o["randomizer"] = c.segment.randomizer;
        o["halvings"] = c.segment.halvings;
        o["imposeMaxRate"] = FlagJson(c.segment.imposeMaxRate);
        o["maxRate"] = StoredNumber(c.segment.maxRate);
        // The three fields from here on appear only when they are not 0, which keeps the usual box
        // short.
        if (c.hitCorner != 0) o["hitCorner"] = c.hitCorner;
        if (c.segment.direction != 0) o["direction"] = FlagJson(c.segment.direction);
        if (c.reserved != 0) o["reserved"] = c.reserved;
        out["constraints"].push_back(std::move(o));
    }
    out["inverse"] = {{"searchMethod", m.searchMethod},
                      {"subsegmentSpacing", m.subsegmentSpacing},
                      {"endingCondition", m.endingCondition},
                      {"numPaths", m.numPaths}};
    // Written only for a document that chose the Bayesian search or changed its settings, so
    // that every other one converts as before.
    if (doc.UsesMcmc() || !IsDefaultMcmcSettings(doc.Mcmc())) {
        const McmcSettings& s = doc.Mcmc();
        out["inverse"]["method"] = doc.UsesMcmc() ? "mcmc" : "mc";
        ojson mc = {{"chains", s.chains},         {"burnIn", s.burnIn},
                    {"steps", s.steps},           {"thin", s.thin},
                    {"minNodes", s.minNodes},     {"maxNodes", s.maxNodes},
                    {"modelError", s.modelError}, {"initialTemperature", s.initialTemperature},
                    {"timeBins", s.timeBins},     {"tempBins", s.tempBins},
                    {"keepPaths", s.keepPaths}};
        // NaN stands for a limit that is not set. The key is then left out, as JSON has no such
        // number and ReadMcmcSettings reads this one as a plain number.
        if (!std::isnan(s.tempLow)) mc["tempLow"] = s.tempLow;
        if (!std::isnan(s.tempHigh)) mc["tempHigh"] = s.tempHigh;
        out["inverse"]["mcmc"] = std::move(mc);
    }
    ojson results;
    results["status"] = m.Status();
    results["pathsTried"] = m.PathsTried();
    results["bestScore"] = StoredNumber(m.BestScore());
    results["bestPath"] = PathJson(m.BestPath());
    results["goodPaths"] = ojson::array();
    for (const TTPath& p : m.GoodPaths()) results["goodPaths"].push_back(PathJson(p));
    results["acceptablePaths"] = ojson::array();
    for (const TTPath& p : m.AcceptablePaths()) results["acceptablePaths"].push_back(PathJson(p));
    results["envelopes"] = {{"acceptable", EnvelopeJson(doc.Envelopes().acceptable)},
                            {"good", EnvelopeJson(doc.Envelopes().good)}};
    // Only for results made from other data, so every other document converts as before.
    if (doc.RunResultsOutOfDate()) results["outOfDate"] = true;
    out["results"] = std::move(results);
    // A copy, because LayoutField takes settings it could change and the document is const here.
    DisplaySettings d = doc.Display();
    ojson display;
    display["activePage"] = d.activePage;
    display["showSegmentLabels"] = d.showSegmentLabels;
    display["showBestFit"] = d.showBestFit;
    display["watchPaths"] = d.watchPaths;
    display["temperatureAxis"] = AxisJson(d.temperatureAxis);
    display["timeAxis"] = AxisJson(d.timeAxis);
    for (std::size_t k = 0; k < std::size(kLayoutKeys); ++k) display[kLayoutKeys[k]] = *LayoutField(d, k);
    display["displayMode"] = d.displayMode;
    out["display"] = std::move(display);
    // As the document file would hold it, so a description and its .kvr list the same chunks.
    if (const ExtensionArea area = BuildDocumentExtensions(doc); !area.Empty())
        out["extensions"] = ExtensionsJson(area, doc);
    return out;
}

// Calculates the path on the document's models and reports the outcome. EvaluatePath must run
// before anything else, since the likelihoods and the model results below are read from the models
// it leaves behind.
ojson ForwardJson(KavraDocument& doc, const TTPath& path) {
    // Scored as an inverse run scores a path: a passive model left uncalculated counts as 1.0.
    const double score = doc.EvaluatePath(path);
    ojson out;
    out["score"] = score;
    // Over the non-passive models that gave a result, as the Bayesian search weighs a path.
    double logLikelihood = 0.0;
    // Passive models and models without a result add nothing. With two active models at -1.5 and
    // -2.0 and a passive one at -4.0 the sum is -3.5, though the passive one still shows its own
    // value in the list below.
    for (std::size_t i = 0; i < doc.ModelCount(); ++i)
        if (!doc.Model(i).IsPassive() && doc.ModelHasResult(i))
            logLikelihood += LogLikelihoodOf(doc.Model(i), doc.Mcmc().modelError).total;
    out["logLikelihood"] = logLikelihood;
    out["models"] = ojson::array();
    for (std::size_t i = 0; i < doc.ModelCount(); ++i)
        out["models"].push_back(ModelResults(doc.Model(i), doc.Mcmc().modelError));
    return out;
}

// Writes the values common to all kinds, then lets the kind's handler add its own keys to the same
// object, as the Ro model adds "ro" and "state". It only reads the model, so the model must have
// been calculated before. A kind without a results function gets the common keys alone.
ojson ModelResults(const zorvThermalModel& model, double modelError) {
    ojson out;
    out["kind"] = ModelKindCode(model.Kind());
    out["name"] = model.GetName();
    out["passive"] = model.IsPassive();
    out["gof"] = model.GetGOF();
    out["sensitiveAge"] = model.SensitiveAge();
    out["logLikelihood"] = LogLikelihoodOf(model, modelError).total;
    if (const ModelJsonHandler* h = FindModelJson(out["kind"].get<std::string>()); h && h->results)
        h->results(model, out);
    return out;
}

}  // namespace kavra::cli
