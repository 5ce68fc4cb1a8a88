// AFT models in sample descriptions: the keys, applied as the input frame applies the same edits,
// and the results.

#include <cmath>
#include <iostream>

#include "cli/CliSupport.h"
#include "document/NewModels.h"
#include "ftdata/Zorvaftprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"

namespace kavra::cli {

namespace {

// CreateAft compares every key of the object with this list before it makes a model, so a misspelt
// key ends the command with its name. A new key has to be added here as well as in the function
// that applies it, and AftInputs writes back only names found in this list, so that its output can
// be read in again.
const char* const kAftKeys[] = {"name",
                                "passive",
                                "annealingModel",
                                "projectionModel",
                                "kparKind",
                                "caxisProjection",
                                "cfIrradiated",
                                "lengthReductionStd",
                                "l0Source",
                                "constantL0",
                                "lengthGOFMethod",
                                "uncertaintyMode",
                                "zetaMode",
                                "zeta",
                                "sigmaZeta",
                                "rhoD",
                                "nd",
                                "lengths",
                                "ages",
                                "lengthFile",
                                "ageFile",
                                "dividers",
                                "populations"};

// Table cells hold text, so numbers pass through a string on their way into the grid. Seventeen
// significant digits are enough for a double to come back unchanged; fewer would shift a length or
// an age slightly.
std::string Full(double v) {
    return FormatGeneral(v, 17);
}

// Switches are true/false; 0 and 1 are taken too, as the preferences store them.
bool Switch(const KeyReader& r, const char* key) {
    // KeyReader::Bool takes only true and false, which is why the model's switches come through
    // here instead. The test is for integer JSON values: 1 gives true and 0 gives false, while 2,
    // 1.0 and "1" fall through to the error.
    const json& v = r.Get(key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer() && (v.get<std::int64_t>() == 0 || v.get<std::int64_t>() == 1))
        return v.get<std::int64_t>() == 1;
    Fail(r.Where() + " key \"" + key + "\": expected true or false");
}

// Turns the result of a model setter into an error that ends the command. The two texts keep apart
// a value that cannot exist (OutOfRange) and one that the model's present state does not allow
// (Refused); any other result passes silently. Both texts are built before the call, even when the
// edit succeeds, so the expressions in them must be valid for good input too.
void Check(EditResult result, const std::string& what, const std::string& refusal, const std::string& range) {
    if (result == EditResult::Refused) Fail(what + ": refused: " + refusal);
    if (result == EditResult::OutOfRange) Fail(what + ": " + range);
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Read at the time of the message, so it names the model chosen by an "annealingModel" key in the
// same object, because that key is applied before the settings whose refusals use this name.
std::string CurrentModelName(const zorvAFTThermalModel& m) {
    return Quoted(m.Params().AnnealingModels().CurrentModel().name);
}

// For remarks that do not stop the work. They go to stderr, which leaves stdout to the command's
// results.
void Note(const std::string& text) {
    std::cerr << "kavra: " << text << '\n';
}

// Applies the keys in the fixed order below, whatever their order in the JSON. The order matters
// because later setters judge their value against earlier ones: the annealing model decides
// whether kparKind -1, c-axis projection and Cf irradiation are allowed, and l0Source 1 needs the
// kinetic parameter chosen by kparKind. An absent key leaves the value that the new model got from
// the preferences.
void ApplySettings(const KeyReader& r, zorvAFTThermalModel& m) {
    const std::string& at = r.Where();
    auto key = [&](const char* k) { return at + " key \"" + std::string(k) + "\""; };
    if (r.Has("name")) m.SetName(r.String("name"));
    if (r.Has("passive")) m.SetPassive(Switch(r, "passive"));
    // The upper bound in the message is Count() - 1 because models are numbered from 0: with 4
    // models the text reads "(0 to 3)".
    if (r.Has("annealingModel"))
        Check(m.SetAnnealingModel(r.Int("annealingModel")), key("annealingModel"), "",
              "no annealing model " + r.Get("annealingModel").dump() + " (0 to " +
                  std::to_string(m.Params().AnnealingModels().Count() - 1) + ")");
    if (r.Has("projectionModel"))
        Check(m.SetProjectionModel(r.Int("projectionModel")), key("projectionModel"), "",
              "no c-axis projection model " + r.Get("projectionModel").dump() + " (0 to " +
                  std::to_string(m.Params().Projection().Count() - 1) + ")");
    // Has to come after annealingModel and before l0Source. With {"kparKind": 0, "l0Source": 1} on
    // a model without a kinetic parameter, the source would be refused if it were applied first.
    if (r.Has("kparKind"))
        Check(m.SetKineticKind(r.Int("kparKind")), key("kparKind"),
              "no kinetic parameter (-1) under the annealing model " + CurrentModelName(m) +
                  ", which models kinetic populations",
              "no kinetic parameter kind " + r.Get("kparKind").dump() + " (-1 for none, 0 to 4)");
    if (r.Has("caxisProjection"))
        Check(m.SetCaxisProjection(Switch(r, "caxisProjection")), key("caxisProjection"),
              "the annealing model " + CurrentModelName(m) + " has no c-axis projected calibration", "");
    if (r.Has("cfIrradiated"))
        Check(m.SetCfIrradiated(Switch(r, "cfIrradiated")), key("cfIrradiated"),
              "the annealing model " + CurrentModelName(m) + " does not tell Cf-irradiated lengths apart", "");
    if (r.Has("lengthReductionStd")) m.SetLengthReductionStd(r.Number("lengthReductionStd"));
    if (r.Has("l0Source"))
        Check(m.SetL0Source(r.Int("l0Source")), key("l0Source"),
              "initial lengths from the kinetic parameter (1) need a kinetic parameter",
              "expected 0 (Constant) or 1 (From Kpar)");
    if (r.Has("constantL0")) m.SetConstantL0(r.Number("constantL0"));
    if (r.Has("lengthGOFMethod"))
        Check(m.SetLengthGOFMethod(r.Int("lengthGOFMethod")), key("lengthGOFMethod"), "",
              "expected 0 (Kolmogorov-Smirnov) or 1 (Kuiper's statistic)");
    if (r.Has("uncertaintyMode"))
        Check(m.SetUncertaintyMode(r.Int("uncertaintyMode")), key("uncertaintyMode"), "",
              "expected 0 (1 SE), 1 (2 SE), 2 (95% +/-) or 3 (95% int.)");
    if (r.Has("zetaMode"))
        Check(m.SetZetaMode(r.Int("zetaMode")), key("zetaMode"), "",
              "expected 0 (Traditional), 1 (Phi method) or 2 (LA-ICPMS ratio)");
    // The four calibration values are set in one call, so a key that is absent is filled with the
    // model's current value. With only {"zeta": 350}, the call gets 350 and the present sigmaZeta,
    // rhoD and nd; passing zeros for those would wipe out what the preferences gave.
    if (r.Has("zeta") || r.Has("sigmaZeta") || r.Has("rhoD") || r.Has("nd")) {
        const zorvAFTData& d = m.Data();
        m.SetCalibration(r.Has("zeta") ? r.Number("zeta") : d.GetZeta(),
                         r.Has("sigmaZeta") ? r.Number("sigmaZeta") : d.GetSigmaZeta(),
                         r.Has("rhoD") ? r.Number("rhoD") : d.GetRhoD(), r.Has("nd") ? r.Number("nd") : d.GetNd());
    }
}

// Checks the shape and the size before the caller clears its table. Row i of the array goes to
// grid row i, so an array longer than kGridRows would have no row to go to; exactly kGridRows rows
// are accepted. The returned reference points into the JSON object, which must outlive its use.
const json& RowArray(const KeyReader& r, const char* key) {
    const json& v = r.Get(key);
    if (!v.is_array()) Fail(r.Where() + " key \"" + key + "\": expected an array of objects");
    if (v.size() > static_cast<std::size_t>(DataTable::kGridRows))
        Fail(r.Where() + " key \"" + key + "\": at most " + std::to_string(DataTable::kGridRows) +
             " rows, as the grid holds");
    return v;
}

// Fills the length table as if the rows were typed in and then has the model read the whole grid
// once. It needs the settings to be in place, since kparKind decides whether "kpar" may appear and
// l0Source decides where a missing "lo" comes from.
void ApplyLengths(const KeyReader& r, zorvAFTThermalModel& m) {
    const json& rows = RowArray(r, "lengths");
    const zorvAFTParams& params = m.Params();
    DataTable& table = m.LengthTable();
    // Clearing comes first because a shorter array writes only its own rows; without it, older
    // rows below the last new one would be read as tracks too. An empty array therefore leaves no
    // cells filled.
    table.ClearCells();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string at = r.Where() + " lengths[" + std::to_string(i) + "]";
        KeyReader row(rows[i], at);
        row.RejectUnknown({"length", "angle", "lo", "kpar"});
        if (!row.Has("length") || !row.Has("angle")) Fail(at + ": \"length\" and \"angle\" are required");
        const int k = static_cast<int>(i);
        double kpar = 0.0;
        // Read before "lo", because the initial length may be worked out from it. Without the key,
        // kpar stays 0 for that calculation and the kpar cell stays empty.
        if (row.Has("kpar")) {
            if (params.KparKind() < 0) Fail(at + ": \"kpar\" given but the model has no kinetic parameter");
            kpar = row.Number("kpar");
            table.SetCell(k, ftcol::kKpar, Full(kpar));
        }
        // Without its own Lo a track takes the model's, as a three-column length file does.
        double lo = 0.0;
        // The choice runs from the most specific value to the least: the row's own "lo", then the
        // length that the kinetics give for this track's kpar, then the model's constant. With
        // l0Source 0 and constantL0 16.3, a row {"length": 14, "angle": 60} gets 16.3 in its Lo
        // cell.
        if (row.Has("lo"))
            lo = row.Number("lo");
        else if (params.L0Source() == zorvAFTParams::kL0FromKpar)
            lo = params.Kinetics().InitialLength(params.KparKind(), false, kpar);
        else
            lo = params.StoredConstantL0();
        table.SetCell(k, ftcol::kLength, Full(row.Number("length")));
        table.SetCell(k, ftcol::kAngle, Full(row.Number("angle")));
        table.SetCell(k, ftcol::kLo, Full(lo));
    }
    // The cells are only text until this call; the model takes its track data from the grid here,
    // after the last row is in place.
    m.ReadLengthGrid();
}

// Reports what the reading left out without failing, so a sample with a bad calibration or a few
// unusable grains still gives a model. Both ways of supplying ages, inline rows and a file, come
// through here.
void NoteAgeReading(const std::string& at, const GridReadResult& result) {
    if (result.calibrationInvalid)
        Note(at +
             ": the calibration is not valid (zeta and sigmaZeta > 0, sigmaZeta <= zeta, rhoD and nd > 0 "
             "outside LA-ICPMS): no grain ages");
    for (const int row : result.skippedRows)
        Note(at + ": grain " + std::to_string(row) + " skipped (Ns below 0, or Ni below 1)");
}

// Works like ApplyLengths, but the zeta mode decides which columns a row has. The mode is taken
// from the model, where a "zetaMode" key has already been applied, so the rows must match that
// mode and not the one in the preferences.
void ApplyAges(const KeyReader& r, zorvAFTThermalModel& m) {
    const json& rows = RowArray(r, "ages");
    const bool laser = m.Data().GetZetaMode() == kZetaLaIcpms;
    DataTable& table = m.AgeTable();
    table.ClearCells();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string at = r.Where() + " ages[" + std::to_string(i) + "]";
        KeyReader row(rows[i], at);
        row.RejectUnknown({"ns", "ni", "area", "ratio", "ratioSigma", "kpar"});
        // LA-ICPMS rows give an area and a measured ratio with its sigma in place of the induced
        // count "ni". For example, {"ns": 12, "ni": 40} is complete in the Traditional mode, but
        // in the LA-ICPMS mode it fails on the missing "area".
        const std::vector<const char*> needed = laser ? std::vector<const char*>{"ns", "area", "ratio", "ratioSigma"}
                                                      : std::vector<const char*>{"ns", "ni"};
        const std::vector<const char*> unused =
            laser ? std::vector<const char*>{"ni"} : std::vector<const char*>{"area", "ratio", "ratioSigma"};
        for (const char* k : needed)
            if (!row.Has(k))
                Fail(at + ": \"" + k + "\" is required in the " +
                     std::string(kZetaModeNames[static_cast<std::size_t>(m.Data().GetZetaMode())]) + " zeta mode");
        // A key of the other mode is an error and not simply ignored, since it suggests that the
        // rows were written for a different "zetaMode" than the one in force.
        for (const char* k : unused)
            if (row.Has(k))
                Fail(at + ": \"" + k + "\" has no place in the " +
                     std::string(kZetaModeNames[static_cast<std::size_t>(m.Data().GetZetaMode())]) + " zeta mode");
        const int k = static_cast<int>(i);
        table.SetCell(k, ftcol::kNs, Full(row.Number("ns")));
        if (laser) {
            table.SetCell(k, ftcol::kArea, Full(row.Number("area")));
            table.SetCell(k, ftcol::kPcorr, Full(row.Number("ratio")));
            table.SetCell(k, ftcol::kSigmaPcorr, Full(row.Number("ratioSigma")));
        } else {
            table.SetCell(k, ftcol::kNi, Full(row.Number("ni")));
        }
        if (row.Has("kpar")) {
            if (m.Params().KparKind() < 0) Fail(at + ": \"kpar\" given but the model has no kinetic parameter");
            table.SetCell(k, ftcol::kKpar, Full(row.Number("kpar")));
        }
    }
    // Reading the grid makes the grain ages, and its result lists the rows it skipped. Those
    // become notes, whereas the malformed rows above have already ended the command.
    NoteAgeReading(r.Where() + " ages", m.ReadAgeGrid());
}

// The import's messages: information goes to stderr and the work goes on; a failure ends it.
template <typename Import>
void Report(const Import& result) {
    // A failed import ends the command in one of two ways. Text meant for the error stream goes
    // out through Fail with the usage exit code; otherwise the warnings are joined, one per line,
    // and sent with the data problem code. Messages of other kinds are dropped in that second
    // case.
    if (result.result != 0) {
        // Cuts the trailing newlines: for "bad\n\n" the last other character is at 2, so 3
        // characters are kept. If the text is only newlines, the search gives npos, npos + 1 wraps
        // to 0 and the message is empty.
        if (!result.errorStreamText.empty())
            Fail(result.errorStreamText.substr(0, result.errorStreamText.find_last_not_of('\n') + 1));
        std::string text;
        for (const ImportMessage& msg : result.messages)
            if (msg.kind == ImportMessage::Kind::Warning) text += (text.empty() ? "" : "\n") + msg.text;
        throw CliError(kExitDataProblem, text);
    }
    for (const ImportMessage& msg : result.messages) std::cerr << msg.text << '\n';
}

// Loads the data after the settings. Each kind of data comes from either the inline rows or a
// file, and both clashes are checked before anything is loaded, because otherwise the second
// source would replace the first without a word.
void ApplyData(const KeyReader& r, zorvAFTThermalModel& m, const SampleContext& ctx) {
    if (r.Has("lengths") && r.Has("lengthFile")) Fail(r.Where() + ": give either \"lengths\" or \"lengthFile\"");
    if (r.Has("ages") && r.Has("ageFile")) Fail(r.Where() + ": give either \"ages\" or \"ageFile\"");
    if (r.Has("lengthFile")) Report(m.ImportLengthFile(ctx.Resolve(r.String("lengthFile"))));
    if (r.Has("lengths")) ApplyLengths(r, m);
    if (r.Has("ageFile")) {
        Report(m.ImportAgeFile(ctx.Resolve(r.String("ageFile"))));
        // The import returns its own kind of result, so a GridReadResult is made here just to
        // carry the calibration flag into the same note that inline ages give.
        GridReadResult check;
        check.calibrationInvalid = !m.Data().IsCalibrationValid();
        NoteAgeReading(r.Where() + " ageFile", check);
    }
    if (r.Has("ages")) ApplyAges(r, m);
}

// Dividers are the cuts between kinetic populations, so n populations have at most n - 1 of them:
// two values make three groups. Each element is checked as a finite number under its own index,
// such as "dividers[1]", before SetDividers judges the count and the order.
void ApplyDividers(const KeyReader& r, zorvAFTThermalModel& m) {
    const json& v = r.Get("dividers");
    const std::string at = r.Where() + " key \"dividers\"";
    if (!v.is_array()) Fail(at + ": expected an array of numbers");
    std::vector<double> dividers;
    for (std::size_t i = 0; i < v.size(); ++i) dividers.push_back(AsNumber(v[i], at + "[" + std::to_string(i) + "]"));
    Check(m.SetDividers(std::move(dividers)), at, "",
          "at most " + std::to_string(m.Params().PopulationCount() - 1) + " values, strictly ascending");
}

void ApplyPopulations(const KeyReader& r, zorvAFTThermalModel& m) {
    const json& v = r.Get("populations");
    const std::string at = r.Where() + " populations";
    if (!v.is_array()) Fail(at + ": expected an array of objects");
    if (v.size() > static_cast<std::size_t>(m.Params().PopulationCount()))
        Fail(at + ": at most " + std::to_string(m.Params().PopulationCount()) + " populations");
    // Every row is checked for its keys before the first change to the model. The readers refer to
    // the JSON elements without copying them, so the array must stay alive while they are in use.
    std::vector<KeyReader> rows;
    for (std::size_t i = 0; i < v.size(); ++i) {
        rows.emplace_back(v[i], at + "[" + std::to_string(i) + "]");
        rows.back().RejectUnknown({"kpar", "l0", "modelled"});
    }
    const auto count = static_cast<std::int32_t>(rows.size());
    // Handles one row in one of the two passes: a row without "modelled", or with the other value,
    // is left alone. The refusal text is worked out before the edit, while the counts still
    // describe the state that the setter judges.
    auto modelled = [&](std::int32_t i, bool flag) {
        const KeyReader& row = rows[static_cast<std::size_t>(i)];
        if (!row.Has("modelled") || Switch(row, "modelled") != flag) return;
        const std::string what = row.Where() + " key \"modelled\"";
        const std::int32_t dataPopulations = m.Data().PopulationCount();
        const std::string refusal =
            flag ? (dataPopulations > 0 ? "the data have " + std::to_string(dataPopulations) + " population(s)"
                                        : "without data, populations are modelled in order from the first")
                 : (m.Params().ModelledIndices().size() <= 1
                        ? "it is the only modelled population"
                        : "without data, populations are given up in order from the last");
        Check(m.SetPopulationModelled(i, flag), what, refusal, "");
    };
    // Populations are taken up from the first and given up from the last, as the frame allows.
    for (std::int32_t i = 0; i < count; ++i) modelled(i, true);
    // Goes backwards, and only after all additions. For the flags true, true, false, false the
    // calls come for rows 0 and 1, then 3 and 2. Going forwards would ask to give up 2 while 3 is
    // still modelled, which is refused when there are no data. Adding first also keeps a switch to
    // another population from being stopped because the old one is the only one.
    for (std::int32_t i = count - 1; i >= 0; --i) modelled(i, false);
    for (std::int32_t i = 0; i < count; ++i)
        if (rows[static_cast<std::size_t>(i)].Has("kpar"))
            m.SetPopulationKpar(i, rows[static_cast<std::size_t>(i)].Number("kpar"));
    // Runs after every kpar has been set, so an "l0" given in a row is the last value written for
    // that population.
    for (std::int32_t i = 0; i < count; ++i)
        if (rows[static_cast<std::size_t>(i)].Has("l0"))
            m.SetPopulationL0(i, rows[static_cast<std::size_t>(i)].Number("l0"));
}

// Makes a model from one JSON object. Unknown keys are refused first, then the settings, data,
// dividers and populations are applied in that order. If a step throws, the unique_ptr releases
// the half-built model and nothing reaches the caller.
std::unique_ptr<zorvThermalModel> CreateAft(const json& object, const SampleContext& ctx) {
    KeyReader r(object, "AFT model");
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* k : kAftKeys) known = known || item.key() == k;
        if (!known) Fail(r.Where() + ": unknown key \"" + item.key() + "\"");
    }
    // As "Add AFT model" makes it: the preferences, then the input frame's first refresh.
    std::unique_ptr<zorvAFTThermalModel> model(static_cast<zorvAFTThermalModel*>(MakeNewAFTModel(ctx.prefs).release()));
    // Settings must come before the data, because the rows are checked and completed with the zeta
    // mode, the kinetic parameter and the initial length. Populations come last, because whether
    // one may be added or given up depends on how many populations the data have.
    ApplySettings(r, *model);
    ApplyData(r, *model, ctx);
    if (r.Has("dividers")) ApplyDividers(r, *model);
    if (r.Has("populations")) ApplyPopulations(r, *model);
    return model;
}

// Starts from an explicit array, so an empty vector is written as [] and not as null.
ojson Numbers(const std::vector<double>& v) {
    ojson a = ojson::array();
    for (const double x : v) a.push_back(x);
    return a;
}

// Adds the AFT fields to a result object. The cast to the AFT type is unchecked and relies on the
// handler being used only for models of its own kind.
void AftResults(const zorvThermalModel& base, ojson& out) {
    const auto& m = static_cast<const zorvAFTThermalModel&>(base);
    const zorvAFTData& data = m.Data();
    ojson pops = ojson::array();
    // Only modelled populations are reported, so the position in the output can differ from the
    // population number. If 0 and 2 are modelled, the second entry has "index" 2, and that index
    // picks its summary, fit and data.
    for (const std::int32_t i : m.Params().ModelledIndices()) {
        const ftCalcSummaryType& s = m.Calculator().Summary(i);
        const AFTGOFType& g = m.GOF().Gof(i);
        ojson p;
        p["index"] = i;
        p["kpar"] = m.Params().Population(i).kpar;
        p["l0"] = m.Params().Population(i).l0;
        p["ftAge"] = s.ftAge;
        p["oldestTrackAge"] = s.oldestTrackAge;
        p["meanLength"] = s.meanLength;
        p["lengthSd"] = s.lengthSd;
        p["lengthSkewness"] = s.lengthSkewness;
        p["lengthKurtosis"] = s.lengthKurtosis;
        p["meanLengthSe"] = s.meanLengthSe;
        p["firstInterval"] = s.firstInterval;
        p["lengthGOF"] = g.lengthGOF;
        p["ageGOF"] = g.ageGOF;
        // A population can be modelled without having data. With data for 2 populations and 0, 1
        // and 2 modelled, entry 2 gets no "measured" object; the test also keeps the index within
        // the data's populations.
        if (i < data.PopulationCount()) {
            const ftDataSummaryType& d = data.Population(i);
            ojson meas;
            meas["tracks"] = d.lengthIndices.size();
            meas["grains"] = d.ageIndices.size();
            meas["meanLength"] = d.meanLength;
            meas["sdLength"] = d.sdLength;
            meas["pooledAge"] = d.pooledAge;
            meas["pooledAgePlus"] = d.pooledAgePlus;
            meas["pooledAgeMinus"] = d.pooledAgeMinus;
            meas["passesChiSquare"] = data.PassesChiSquareTest(i);
            meas["kparMin"] = d.kparMin;
            meas["kparMax"] = d.kparMax;
            p["measured"] = std::move(meas);
        }
        p["lengthPdf"] = Numbers(s.lengthPdf);
        p["lengthCdf"] = Numbers(s.lengthCdf);
        pops.push_back(std::move(p));
    }
    out["populations"] = std::move(pops);
    out["resampledPoints"] = m.Calculator().ResampledPath().size();
}

// Keys that make the same model again from the built-in preferences.
void AftInputs(const zorvThermalModel& base, ojson& out) {
    const auto& m = static_cast<const zorvAFTThermalModel&>(base);
    const zorvAFTParams& params = m.Params();
    const zorvAFTData& data = m.Data();
    // Decides whether the rows carry "kpar". ApplyLengths and ApplyAges fail on that key when the
    // model has no kinetic parameter, so it must not be written then.
    const bool kinetic = params.KparKind() >= 0;
    out["name"] = m.GetName();
    out["passive"] = m.IsPassive();
    out["annealingModel"] = params.AnnealingModels().Current();
    out["projectionModel"] = params.Projection().Current();
    out["kparKind"] = params.KparKind();
    out["caxisProjection"] = params.CaxisProjection();
    out["cfIrradiated"] = m.Calculator().CfIrradiated();
    out["lengthReductionStd"] = m.Calculator().LengthReductionStd();
    out["l0Source"] = params.L0Source();
    out["constantL0"] = params.StoredConstantL0();
    out["lengthGOFMethod"] = m.GOF().LengthGOFMethod();
    out["uncertaintyMode"] = data.GetUncertaintyMode();
    out["zetaMode"] = data.GetZetaMode();
    out["zeta"] = data.GetZeta();
    out["sigmaZeta"] = data.GetSigmaZeta();
    out["rhoD"] = data.GetRhoD();
    out["nd"] = data.GetNd();
    ojson lengths = ojson::array();
    for (const tlType& t : data.Lengths()) {
        ojson row;
        row["length"] = t.length;
        row["angle"] = t.angle;
        // Written for every track, whichever l0Source is set, so reading the output again takes
        // this value and does not work it out anew.
        row["lo"] = t.lo;
        if (kinetic) row["kpar"] = t.kpar;
        lengths.push_back(std::move(row));
    }
    out["lengths"] = std::move(lengths);
    ojson ages = ojson::array();
    for (const ageType& a : data.Ages()) {
        ojson row;
        row["ns"] = a.ns;
        // Follows the same split as ApplyAges: only the keys of the current zeta mode are written,
        // since a key of the other mode would be refused on reading.
        if (data.GetZetaMode() == kZetaLaIcpms) {
            row["area"] = a.area;
            row["ratio"] = a.ratio;
            row["ratioSigma"] = a.ratioSigma;
        } else {
            row["ni"] = a.ni;
        }
        if (kinetic) row["kpar"] = a.kpar;
        ages.push_back(std::move(row));
    }
    out["ages"] = std::move(ages);
    out["dividers"] = Numbers(data.GetDividers());
    ojson pops = ojson::array();
    std::size_t used = 0;
    for (std::int32_t i = 0; i < params.PopulationCount(); ++i) {
        const AFTPopulation& p = params.Population(i);
        ojson row;
        row["modelled"] = params.IsModelled(i);
        if (p.defined) {
            row["kpar"] = p.kpar;
            row["l0"] = p.l0;
        }
        // Ends up one past the last slot worth writing. If slot 0 is defined and slot 2 is
        // modelled, used is 3: slots 0 to 2 are kept, including the idle slot 1, because a
        // population is known only by its place in the array. Empty slots after that are cut off.
        if (p.defined || params.IsModelled(i)) used = static_cast<std::size_t>(i) + 1;
        pops.push_back(std::move(row));
    }
    ojson kept = ojson::array();
    for (std::size_t i = 0; i < used; ++i) kept.push_back(pops[i]);
    out["populations"] = std::move(kept);
}

// The initializer runs at program start and puts the handler into the registry; the variable
// itself is never read, hence the attribute.
[[maybe_unused]] const bool registered = RegisterModelJson({"AFT", CreateAft, AftResults, AftInputs});

}  // namespace

}  // namespace kavra::cli
