// (U-Th)/He models in sample descriptions: keys applied as the input frame applies the same
// edits, and the results of a calculation.
//
// A model starts from the preference defaults, then takes its keys in this order, whatever their
// order in the file: calibration; mineral, activationEnergy, diffusivityForm, diffusivity (only for
// the "Other" calibration); damageModel (0–2; 1 RDAAM makes the mineral apatite, 2 ZRDAAM zircon),
// rmr0, damageParameters ({name: value}, the chosen model's constants); precision (0–2); radius
// (µm); alphaMode (0–2; only 0 for a mineral without stopping distances); alphaCorrection (0–1);
// ageToReport (0–1); uPpm, thPpm; uZoning, thZoning ([[position, ppm], ...], none or ≥ 2 nodes from
// 0 to 1) or zoningFile (needs "zoned": true; the model keeps its radius and says so on stderr when
// the file's differs); zoned; age, error (Ma); name and passive last, so a given name survives
// renaming by the mineral. Refused combinations exit with 2; a zoning file the import rejects
// prints the import's message on stderr and exits with 1.

#include <iostream>

#include "cli/HeJson.h"

#include "cli/CliSupport.h"
#include "document/NewModels.h"
#include "he/Zoningimport.h"
#include "he/Zorvheprefs.h"
#include "he/Zorvhethermalmodel.h"

namespace kavra::cli {

void HeDamageToJson(const HeDamageSettings& s, ojson& out) {
    out["damageModel"] = s.damageModel;
    if (s == HeDamageSettings{}) return;
    out["rmr0"] = s.rmr0;
    ojson params = ojson::object();
    for (const DamageParamInfo& p : DamageParameters(s.damageModel)) {
        const double v = *GetDamageParameter(s, s.damageModel, p.name);
        const bool shown = p.name == "kappa" ? s.kappaGiven : v != p.defaultValue;
        if (shown) params[std::string(p.name)] = v;
    }
    if (!params.empty()) out["damageParameters"] = std::move(params);
}

namespace {

std::vector<zoningNodeType> ReadProfile(const json& v, const std::string& what) {
    if (!v.is_array()) Fail(what + ": expected an array of [position, ppm] pairs");
    std::vector<zoningNodeType> nodes;
    nodes.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string at = what + "[" + std::to_string(i) + "]";
        const json& p = v[i];
        if (!p.is_array() || p.size() != 2) Fail(at + ": expected [position, ppm]");
        nodes.push_back({AsNumber(p[0], at + " position"), AsNumber(p[1], at + " ppm")});
    }
    if (!IsWellFormedProfile(nodes))
        Fail(what +
             ": a profile holds no nodes, or at least two with the first at position 0, the last at 1 and "
             "positions never decreasing");
    return nodes;
}

ojson ProfileJson(const std::vector<zoningNodeType>& nodes) {
    ojson a = ojson::array();
    for (const auto& n : nodes) a.push_back(ojson::array({n.position, n.ppm}));
    return a;
}

std::string ListRange(std::size_t count) {
    return "0 to " + std::to_string(count - 1);
}

void ImportZoningFile(zorvHeThermalModel& model, const std::filesystem::path& file) {
    const ZoningImport imported = ReadZoningFile(file);
    switch (imported.status) {
        case ZoningImportStatus::CannotOpen:
            Fail(file.string() + ": " + imported.systemError);
        case ZoningImportStatus::TooBig:
        case ZoningImportStatus::BadFormat:
            std::cerr << (imported.status == ZoningImportStatus::TooBig ? kZoningTooBigMessage : kZoningFormatMessage)
                      << '\n';
            throw CliError(kExitDataProblem, file.string() + ": the zoning profiles were not imported");
        case ZoningImportStatus::Imported:
            break;
    }
    // Nobody to ask: the model keeps its radius (set "radius" to change it).
    const double radius = model.Params().Radius();
    if (imported.fileRadius != radius)
        std::cerr << file.string() << ": the radius in the file is " << FormatFileRadius(imported.fileRadius)
                  << "; the model radius stays " << Num(radius) << " µm\n";
    model.ApplyZoningImport(imported);
}

const char* DamageModelName(std::int32_t model) {
    return model == kDamageRdaam ? "RDAAM" : "ZRDAAM";
}

// Diffusion kinetics, applied after the calibration (whose mineral the switch overrides) and
// before the alpha settings (which the kinetics' mineral allows): the switch, rmr0, then the
// named constants of the chosen model. Values that cannot be calculated are refused with the
// model's own message.
void ApplyDamageKeys(const KeyReader& r, zorvHeThermalModel& m) {
    auto key = [&](const char* k) { return r.Where() + " key \"" + k + "\""; };
    if (r.Has("damageModel")) {
        const std::int32_t model = r.Int("damageModel");
        if (!m.SetDamageModel(model))
            Fail(key("damageModel") + ": " + std::to_string(model) + " is not a diffusion-kinetics model (" +
                 ListRange(kDamageModelItems.size()) + ")");
    }
    if (r.Has("rmr0")) m.SetRmr0(r.Number("rmr0"));
    const std::int32_t model = m.Params().Damage().damageModel;
    if (r.Has("damageParameters")) {
        const json& given = r.Get("damageParameters");
        if (!given.is_object()) Fail(key("damageParameters") + ": expected an object of {name: value}");
        if (model == kDamageFixed)
            Fail(key("damageParameters") +
                 ": the fixed calibration has no damage parameters; set \"damageModel\" to 1 "
                 "(RDAAM) or 2 (ZRDAAM)");
        for (const auto& [name, value] : given.items()) {
            const std::string at = key("damageParameters") + " \"" + name + "\"";
            const double v = AsNumber(value, at);
            if (m.SetDamageParameter(model, name, v)) continue;
            const std::int32_t other = model == kDamageRdaam ? kDamageZrdaam : kDamageRdaam;
            if (GetDamageParameter(m.Params().Damage(), other, name))
                Fail(at + ": a parameter of " + DamageModelName(other) + ", not of " + DamageModelName(model));
            Fail(at + ": not a parameter of " + DamageModelName(model));
        }
    }
    if (const std::string problem = CheckDamageSettings(m.Params().Damage()); !problem.empty())
        Fail(r.Where() + ": " + problem);
}

std::unique_ptr<zorvThermalModel> CreateHe(const json& object, const SampleContext& ctx) {
    KeyReader r(object, "He model");
    r.RejectUnknown({"name",
                     "passive",
                     "mineral",
                     "calibration",
                     "activationEnergy",
                     "diffusivity",
                     "diffusivityForm",
                     "radius",
                     "uPpm",
                     "thPpm",
                     "zoned",
                     "uZoning",
                     "thZoning",
                     "zoningFile",
                     "alphaMode",
                     "alphaCorrection",
                     "ageToReport",
                     "precision",
                     "age",
                     "error",
                     "damageModel",
                     "rmr0",
                     "damageParameters"});
    auto key = [&](const char* k) { return r.Where() + " key \"" + k + "\""; };

    // As "Add He model" makes it: the preference defaults, then what building its frame does.
    std::unique_ptr<zorvHeThermalModel> model(static_cast<zorvHeThermalModel*>(MakeNewHeModel(ctx.prefs).release()));
    zorvHeThermalModel& m = *model;

    // The calibration first: it chooses the mineral and whether the kinetics may be edited.
    if (r.Has("calibration")) {
        const std::int32_t index = r.Int("calibration");
        if (!m.SetCalibration(index))
            Fail(key("calibration") + ": " + std::to_string(index) + " is not a calibration (" +
                 ListRange(static_cast<std::size_t>(m.Params().Calibrations().Count())) + ")");
    }
    const bool editable = m.CalibrationIsEditable();
    auto refuseUnlessOther = [&](const char* k) {
        if (!editable) Fail(key(k) + ": only the \"Other\" calibration can be edited; set \"calibration\" to it first");
    };
    if (r.Has("mineral")) {
        refuseUnlessOther("mineral");
        const std::int32_t index = r.Int("mineral");
        if (!m.SetMineral(index))
            Fail(key("mineral") + ": " + std::to_string(index) + " is not a mineral (" +
                 ListRange(static_cast<std::size_t>(m.Params().Minerals().Count())) + ")");
    }
    if (r.Has("activationEnergy")) {
        refuseUnlessOther("activationEnergy");
        m.SetActivationEnergy(r.Number("activationEnergy"));
    }
    if (r.Has("diffusivityForm")) {
        refuseUnlessOther("diffusivityForm");
        const std::int32_t form = r.Int("diffusivityForm");
        if (!m.SetDiffusivityForm(form))
            Fail(key("diffusivityForm") + ": " + std::to_string(form) + " is not a form (" +
                 ListRange(kDiffusivityFormItems.size()) + ")");
    }
    if (r.Has("diffusivity")) {
        refuseUnlessOther("diffusivity");
        m.SetDiffusivity(r.Number("diffusivity"));
    }
    ApplyDamageKeys(r, m);
    if (r.Has("precision")) {
        const std::int32_t level = r.Int("precision");
        if (!m.SetPrecision(level))
            Fail(key("precision") + ": " + std::to_string(level) + " is not a precision (" +
                 ListRange(kHePrecisionItems.size()) + ")");
    }
    if (r.Has("radius")) m.SetRadius(r.Number("radius"));
    if (r.Has("alphaMode")) {
        const std::int32_t mode = r.Int("alphaMode");
        if (mode < 0 || mode >= static_cast<std::int32_t>(kAlphaModeItems.size()))
            Fail(key("alphaMode") + ": " + std::to_string(mode) + " is not an alpha calculation (" +
                 ListRange(kAlphaModeItems.size()) + ")");
        if (!m.SetAlphaMode(mode))
            Fail(key("alphaMode") + ": the mineral \"" + m.Params().Minerals().Current().name +
                 "\" has no alpha stopping distances; only 0 (None) is offered");
    }
    if (r.Has("alphaCorrection")) {
        const std::int32_t method = r.Int("alphaCorrection");
        if (!m.SetAlphaCorrection(method))
            Fail(key("alphaCorrection") + ": " + std::to_string(method) + " is not a correction method (" +
                 ListRange(kAlphaCorrectionItems.size()) + ")");
    }
    if (r.Has("ageToReport")) {
        const std::int32_t which = r.Int("ageToReport");
        if (!m.SetAgeToReport(which))
            Fail(key("ageToReport") + ": " + std::to_string(which) + " is not an age to report (" +
                 ListRange(kAgeToReportItems.size()) + ")");
    }

    // Composition: uniform values, then profiles, then the zoning switch, which gives a grain
    // without profiles flat ones at the uniform values.
    if (r.Has("uPpm")) m.SetUppm(r.Number("uPpm"));
    if (r.Has("thPpm")) m.SetThppm(r.Number("thPpm"));
    if (r.Has("zoningFile") && (r.Has("uZoning") || r.Has("thZoning")))
        Fail(r.Where() + ": give the profiles either as \"zoningFile\" or as \"uZoning\"/\"thZoning\", not both");
    if (r.Has("uZoning") || r.Has("thZoning")) {
        std::vector<zoningNodeType> u = m.Params().UZoning(), th = m.Params().ThZoning();
        if (r.Has("uZoning")) u = ReadProfile(r.Get("uZoning"), key("uZoning"));
        if (r.Has("thZoning")) th = ReadProfile(r.Get("thZoning"), key("thZoning"));
        m.SetZoning(u, th);
    }
    const bool zoned = r.Has("zoned") ? r.Bool("zoned") : m.Params().Zoned();
    if (r.Has("zoningFile")) {
        // The import is offered for a zoned grain only.
        if (!zoned) Fail(key("zoningFile") + ": importing a zoning file needs \"zoned\": true");
        ImportZoningFile(m, ctx.Resolve(r.String("zoningFile")));
    }
    if (r.Has("zoned")) m.SetZoned(zoned);

    // The data last.
    if (r.Has("age")) m.SetMeasuredAge(r.Number("age"));
    if (r.Has("error")) m.SetMeasuredError(r.Number("error"));
    // A given name outlives the renaming that a calibration or mineral choice does.
    if (r.Has("name")) m.SetName(r.String("name"));
    if (r.Has("passive")) m.SetPassive(r.Bool("passive"));
    return model;
}

void HeResults(const zorvThermalModel& model, ojson& out) {
    const auto& m = static_cast<const zorvHeThermalModel&>(model);
    const zorvHeCalculator& c = m.Calculator();
    out["valid"] = c.Valid();
    out["ageUncorrected"] = static_cast<double>(c.AgeUncorrected());
    out["ageCorrected"] = static_cast<double>(c.AgeCorrected());
    out["ftAll"] = static_cast<double>(c.FtAll());
    out["ftU238"] = static_cast<double>(c.FtU238());
    out["ftU235"] = static_cast<double>(c.FtU235());
    out["ftTh232"] = static_cast<double>(c.FtTh232());
    out["onsetAge"] = static_cast<double>(c.OnsetAge());
    out["measuredCorrectedAge"] = static_cast<double>(c.MeasuredCorrectedAge());
    ojson profile = ojson::array();
    for (float v : c.Profile()) profile.push_back(static_cast<double>(v));
    out["profile"] = std::move(profile);
    ojson radius = ojson::array();
    for (float v : c.ProfileRadius()) radius.push_back(static_cast<double>(v));
    out["profileRadius"] = std::move(radius);
    if (const std::int32_t damage = c.DamageModel(); damage != kDamageFixed) {
        out["damageModel"] = damage;
        out["eU"] = c.EU();
        out[damage == kDamageRdaam ? "effectiveTrackDensity" : "annealedDose"] = c.PresentDamage();
        out["diffusivity20C"] = c.Diffusivity20C();
    }
}

void HeInputs(const zorvThermalModel& model, ojson& out) {
    const auto& m = static_cast<const zorvHeThermalModel&>(model);
    const zorvHeParams& p = m.Params();
    out["name"] = m.GetName();
    out["passive"] = m.IsPassive();
    out["calibration"] = p.Calibrations().CurrentIndex();
    if (m.CalibrationIsEditable()) {
        const zorvHeCalibration& c = p.Calibrations().Current();
        out["mineral"] = c.mineral;
        out["activationEnergy"] = c.activationEnergy;
        out["diffusivityForm"] = c.diffusivityForm;
        out["diffusivity"] = c.diffusivity;
    }
    out["precision"] = m.Calculator().Precision();
    out["radius"] = p.Radius();
    out["alphaMode"] = p.AlphaMode();
    out["alphaCorrection"] = p.AlphaCorrection();
    out["ageToReport"] = p.AgeToReport();
    out["uPpm"] = p.Uppm();
    out["thPpm"] = p.Thppm();
    out["uZoning"] = ProfileJson(p.UZoning());
    out["thZoning"] = ProfileJson(p.ThZoning());
    out["zoned"] = p.Zoned();
    out["age"] = m.Data().Age();
    out["error"] = m.Data().Error();
    HeDamageToJson(p.Damage(), out);
}

const bool registered = RegisterModelJson({"He", CreateHe, HeResults, HeInputs});

}  // namespace

}  // namespace kavra::cli
