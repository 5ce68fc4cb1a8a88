/*
 * Turns a document's results into CSV in three separate stages: builders fill in-memory tables,
 * FormatCsv makes text of a table, and WriteCsvTables puts the texts into a folder.
 * ResultsCsvTables sets the order: the path, the list of models, the tables of each model, then
 * those of the inverse run and of the Bayesian run if the document has them. Cells are strings
 * from the start, and an empty one stands for a value that does not exist. Since nothing later
 * checks widths, each builder has to push as many cells per row as its header names.
 */
#include "document/ResultsCsv.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "document/KavraDocument.h"
#include "document/ModelKinds.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "inverse/Zorvinversemodeler.h"
#include "ro/Zorvrothermalmodel.h"

namespace kavra {

namespace {

using Row = std::vector<std::string>;

std::string Int(long long value) {
    return std::to_string(value);
}

// "model-1-aft.csv": the kind's code in lower case.
std::string KindFileStem(ModelKind kind) {
    std::string stem = ModelKindCode(kind);
    // tolower is defined for unsigned char values and EOF, so the cast is needed where char is
    // signed.
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return stem;
}

// Whether the model shows a prediction: the Ro calculator reports a path it could not step by
// its state rather than by its result code.
bool HasPrediction(const KavraDocument& doc, std::size_t i) {
    const zorvThermalModel& model = doc.Model(i);
    // Turns away only kNotComputed; an Ro model whose state is kLowerBound still goes on to the
    // document's own test.
    if (const auto* ro = dynamic_cast<const zorvRoThermalModel*>(&model);
        ro && ro->Calculator().State() == zorvRoCalculator::kNotComputed)
        return false;
    return doc.ModelHasResult(i);
}

// An empty path still gives a table, with its header and no rows.
CsvTable PathTable(const std::string& name, const TTPath& path) {
    CsvTable t{name, {"time_Ma", "temperature_C"}, {}};
    for (const auto& p : path) t.rows.push_back({CsvNumber(p.time), CsvNumber(p.temperature)});
    return t;
}

// One row per modelled population. Its 17 cells come in groups: 3 parameters, 4 predictions, 8
// measured values and 2 fits, and each group is either filled or padded with blanks so that later
// columns stay in place.
CsvTable AftTable(const std::string& stem, const zorvAFTThermalModel& m, bool calculated) {
    CsvTable t{stem + ".csv",
               {"population", "kpar", "l0_um", "model_ft_age_Ma", "model_oldest_track_age_Ma", "model_mean_length_um",
                "model_length_sd_um", "measured_pooled_age_Ma", "age_uncertainty", "measured_age_plus_Ma",
                "measured_age_minus_Ma", "measured_mean_length_um", "measured_length_sd_um", "measured_tracks",
                "measured_grains", "age_gof", "length_gof"},
               {}};
    const zorvAFTData& data = m.Data();
    const auto& gofs = m.GOF().Gofs();
    for (const std::int32_t p : m.Params().ModelledIndices()) {
        const ftCalcSummaryType& s = m.Calculator().Summary(p);
        const AFTPopulation& pop = m.Params().Population(p);
        // Parameters are written even when nothing was calculated. Populations count from 0 in the
        // code and from 1 in the file.
        Row r{Int(p + 1), CsvNumber(pop.kpar), CsvNumber(pop.l0)};
        for (const double v : {s.ftAge, s.oldestTrackAge, s.meanLength, s.lengthSd})
            r.push_back(calculated ? CsvNumber(v) : std::string());
        // The modelled indices come from the parameters, not the data, so an index may lie past
        // the measured populations. With two measured populations, index 2 would be written as
        // population 3 with its measured cells blank.
        const bool measured = p < data.PopulationCount();
        if (measured) {
            const ftDataSummaryType& d = data.Population(p);
            const PopulationAge a = data.GetPopulationAge(p);
            // An age of zero, or a NaN, fails this test and leaves the age, its uncertainty mode
            // and both bounds blank.
            const bool dated = a.age > 1e-9;
            r.push_back(dated ? CsvNumber(a.age) : std::string());
            // In "95% int." mode the two columns hold the interval's bounds, else distances.
            const auto mode = static_cast<std::size_t>(data.GetUncertaintyMode());
            // A mode outside the table of names gives a blank cell instead of an out-of-range
            // read; a negative one becomes a huge index in the cast and is caught too.
            r.push_back(dated && mode < kUncertaintyModeNames.size() ? std::string(kUncertaintyModeNames[mode])
                                                                     : std::string());
            r.push_back(dated ? CsvNumber(a.plus) : std::string());
            r.push_back(dated ? CsvNumber(a.minus) : std::string());
            // Without lengths the mean and deviation are blank, while the track count below is
            // still written, as 0.
            const bool lengths = !d.lengthIndices.empty();
            r.push_back(lengths ? CsvNumber(d.meanLength) : std::string());
            r.push_back(lengths ? CsvNumber(d.sdLength) : std::string());
            r.push_back(Int(static_cast<long long>(d.lengthIndices.size())));
            r.push_back(Int(static_cast<long long>(d.ageIndices.size())));
        } else {
            // Stands in for the eight cells pushed in the other branch; the two numbers must
            // change together, or the fit columns shift.
            r.insert(r.end(), 8, std::string());
        }
        // A fit needs a prediction, a measurement and an entry in the GOF list, which may be
        // shorter than the list of populations.
        const bool fitted = calculated && measured && p < static_cast<std::int32_t>(gofs.size());
        r.push_back(fitted ? CsvNumber(gofs[static_cast<std::size_t>(p)].ageGOF) : std::string());
        r.push_back(fitted ? CsvNumber(gofs[static_cast<std::size_t>(p)].lengthGOF) : std::string());
        t.rows.push_back(std::move(r));
    }
    return t;
}

// Model densities on the calculator's 0.25 µm bins; measured fractions on the 1 µm histogram
// bins, each given at its bin centre so both plot on one length axis.
CsvTable AftLengthTable(const std::string& stem, const zorvAFTThermalModel& m, bool calculated) {
    // Long form: each row names its population and series, so two series with different bin widths
    // can share one table.
    CsvTable t{stem + "-lengths.csv", {"population", "series", "length_um", "value"}, {}};
    const zorvAFTData& data = m.Data();
    const auto bins = m.Calculator().Bins();
    for (const std::int32_t p : m.Params().ModelledIndices()) {
        const std::string pop = Int(p + 1);
        if (calculated) {
            const ftCalcSummaryType& s = m.Calculator().Summary(p);
            // Stops at the shorter of the two lists, so a density without a matching bin is not
            // written.
            for (std::size_t i = 0; i < bins.size() && i < s.lengthPdf.size(); ++i)
                t.rows.push_back({pop, "model_density_per_um", CsvNumber(bins[i]), CsvNumber(s.lengthPdf[i])});
        }
        if (p < data.PopulationCount()) {
            const ftDataSummaryType& d = data.Population(p);
            // With no measured lengths the population gets no measured series at all, instead of a
            // row per histogram bin.
            if (d.lengthIndices.empty()) continue;
            // Bin i covers i to i + 1 µm, so bin 14 is written at 14.5.
            for (std::size_t i = 0; i < d.histogram.size(); ++i)
                t.rows.push_back({pop, "measured_fraction_per_um", CsvNumber(static_cast<double>(i) + 0.5),
                                  CsvNumber(d.histogram[i])});
        }
    }
    return t;
}

// One row whose cells depend on three separate conditions: a prediction, valid parameters and a
// measured age. The table has 8 columns, or 11 when the model uses damage kinetics.
CsvTable HeTable(const std::string& stem, const zorvHeThermalModel& m, bool calculated) {
    // The measured age is typed uncorrected; its corrected form follows the model's Ft.
    CsvTable t{stem + ".csv",
               {"model_age_uncorrected_Ma", "model_age_corrected_Ma", "ft", "measured_age_uncorrected_Ma",
                "measured_error_Ma", "measured_age_corrected_Ma", "age_reported", "gof"},
               {}};
    const zorvHeCalculator& c = m.Calculator();
    // A result needs valid parameters as well as the caller's flag.
    const bool result = calculated && c.Valid();
    const bool measured = m.Data().HasAge();
    Row r;
    r.push_back(result ? CsvNumber(c.AgeUncorrected()) : std::string());
    r.push_back(result ? CsvNumber(c.AgeCorrected()) : std::string());
    r.push_back(result ? CsvNumber(c.FtAll()) : std::string());
    r.push_back(measured ? CsvNumber(m.Data().Age()) : std::string());
    r.push_back(measured ? CsvNumber(m.Data().Error()) : std::string());
    // Needs valid parameters but no calculated path, because the correction comes from the
    // calculator's Ft and not from the predicted age.
    r.push_back(measured && c.Valid() ? CsvNumber(c.MeasuredCorrectedAge()) : std::string());
    r.push_back(m.Params().AgeToReport() == kReportUncorrected ? "uncorrected" : "corrected");
    r.push_back(result && measured ? CsvNumber(m.GetGOF()) : std::string());
    // Damage kinetics add the grain's eU, its present-day damage and the diffusivity at 20 °C.
    if (const std::int32_t damage = c.DamageModel(); damage != kDamageFixed) {
        // Header and row are extended under the same condition, which keeps their widths equal.
        // The second name depends on the damage model, since the same cell holds a track density
        // for one and a dose for the other.
        t.header.insert(
            t.header.end(),
            {"eU_ppm", damage == kDamageRdaam ? "effective_track_density_per_cm2" : "annealed_dose_alpha_per_g",
             "diffusivity_20C_cm2_per_s"});
        // The damage and the diffusivity also need a recorded diffusivity history; eU needs just
        // valid parameters.
        const bool damageResult = result && !c.DiffusivityHistory().empty();
        r.push_back(c.Valid() ? CsvNumber(c.EU()) : std::string());
        r.push_back(damageResult ? CsvNumber(c.PresentDamage()) : std::string());
        r.push_back(damageResult ? CsvNumber(c.Diffusivity20C()) : std::string());
    }
    t.rows.push_back(std::move(r));
    return t;
}

CsvTable RoTable(const std::string& stem, const zorvRoThermalModel& m, bool calculated) {
    CsvTable t{stem + ".csv", {"model_ro_percent", "model_ro_is", "measured_ro_percent", "measured_error", "gof"}, {}};
    const zorvRoCalculator& c = m.Calculator();
    // The state is tested here as well, so the model cells stay blank even if a caller passes
    // calculated as true for a path that could not be stepped.
    const bool result = calculated && c.State() != zorvRoCalculator::kNotComputed;
    const bool measured = m.Data().HasMeasuredValue();
    Row r;
    r.push_back(result ? CsvNumber(c.Ro()) : std::string());
    // A path too short to finish the reaction gives a lower bound of %Ro.
    r.push_back(result ? (c.State() == zorvRoCalculator::kLowerBound ? "lower_bound" : "value") : std::string());
    r.push_back(measured ? CsvNumber(m.Data().ro) : std::string());
    r.push_back(measured ? CsvNumber(m.Data().error) : std::string());
    // A lower bound counts as a result here, so its fit is written too; model_ro_is tells the two
    // cases apart.
    r.push_back(result && measured ? CsvNumber(m.GetGOF()) : std::string());
    t.rows.push_back(std::move(r));
    return t;
}

const char* StatusText(std::int32_t status) {
    switch (status) {
        case kStatusCompleted:
            return "completed";
        case kStatusTerminated:
            return "terminated";
        default:
            return "none";
    }
}

// Appends run.csv, envelopes.csv, best-path.csv and paths.csv. The caller first makes sure that
// the modeler has results.
void AddRunTables(const KavraDocument& doc, std::vector<CsvTable>& tables) {
    const zorvInverseModeler& m = doc.Modeler();
    // The best score is blank when there is no best path, so that a score without a path behind it
    // is not shown.
    tables.push_back({"run.csv",
                      {"status", "paths_tried", "good_paths", "acceptable_paths", "best_score"},
                      {{StatusText(m.Status()), Int(m.PathsTried()), Int(static_cast<long long>(m.GoodPaths().size())),
                        Int(static_cast<long long>(m.AcceptablePaths().size())),
                        m.BestPath().empty() ? std::string() : CsvNumber(m.BestScore())}}});

    CsvTable env{"envelopes.csv", {"envelope", "time_Ma", "hottest_C", "coolest_C"}, {}};
    // The pairs hold pointers to the document's own lists, so the points are not copied.
    for (const auto& [name, points] :
         {std::pair{"acceptable", &doc.Envelopes().acceptable}, std::pair{"good", &doc.Envelopes().good}})
        for (const EnvelopePoint& e : *points)
            env.rows.push_back({name, CsvNumber(e.time), CsvNumber(e.high), CsvNumber(e.low)});
    tables.push_back(std::move(env));

    tables.push_back(PathTable("best-path.csv", m.BestPath()));

    CsvTable paths{"paths.csv", {"path", "class", "score", "point", "time_Ma", "temperature_C"}, {}};
    std::string error;
    std::optional<PathScorer> scorer;
    // Scores are computed again on copies of the models, which leaves the document's current
    // results alone. If copying reports an error the scorer stays empty, and the paths are still
    // listed with blank scores.
    if (ModelList copies = doc.CopyModels(error); error.empty()) scorer.emplace(std::move(copies));
    // Numbering runs on across both classes: after 3 good paths the first acceptable one is number
    // 4.
    long long number = 0;
    for (const auto& [cls, set] : {std::pair{"good", &m.GoodPaths()}, std::pair{"acceptable", &m.AcceptablePaths()}}) {
        for (const TTPath& path : *set) {
            // The number and score are fixed once per path and repeated on each of its point rows.
            // A path without points would use up a number and write no row.
            ++number;
            // Recorded as the run rounds a score, to float32.
            const std::string score = scorer ? CsvNumber(static_cast<float>(scorer->Score(path))) : std::string();
            for (std::size_t i = 0; i < path.size(); ++i)
                paths.rows.push_back({Int(number), cls, score, Int(static_cast<long long>(i)), CsvNumber(path[i].time),
                                      CsvNumber(path[i].temperature)});
        }
    }
    tables.push_back(std::move(paths));
}

}  // namespace

// Writes the shortest text that reads back as the same double, with a decimal point in any locale.
// NaN and infinities become an empty cell, which builders rely on for values that may be missing.
std::string CsvNumber(double value) {
    if (!std::isfinite(value)) return {};
    // The longest shortest form of a double, such as -2.2250738585072014e-308, takes 24
    // characters, so the conversion cannot run out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A separate overload because the shortest text depends on the type: 0.1f gives 0.1 here, but
// 0.10000000149011612 once widened to double.
std::string CsvNumber(float value) {
    if (!std::isfinite(value)) return {};
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// He "rim", 2 becomes "He ""rim"", 2".
std::string CsvText(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Each line, the last included, ends in a bare line feed. Rows are neither checked against the
// header nor padded.
std::string FormatCsv(const CsvTable& table) {
    std::string out;
    auto line = [&out](const std::vector<std::string>& cells, bool quote) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The comma goes before each cell but the first, so empty cells keep their place: a,
            // blank, b gives a,,b.
            if (i) out += ',';
            out += quote ? CsvText(cells[i]) : cells[i];
        }
        out += '\n';
    };
    line(table.header, true);
    for (const auto& row : table.rows) line(row, true);
    return out;
}

// Reads the document without calculating its models: one not yet calculated still gets its tables,
// with the prediction cells blank.
std::vector<CsvTable> ResultsCsvTables(const KavraDocument& doc) {
    std::vector<CsvTable> tables;
    tables.push_back(PathTable("path.csv", doc.Path()));
    CsvTable models{"models.csv",
                    {"model", "kind", "name", "passive", "measured_data", "calculated", "gof", "sensitive_age_Ma"},
                    {}};
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
        const zorvThermalModel& model = doc.Model(i);
        const bool calculated = HasPrediction(doc, i);
        const bool measured = ModelHasMeasuredData(model);
        // The fit needs a prediction and measured data, the sensitive age just the prediction.
        models.rows.push_back({Int(static_cast<long long>(i + 1)), ModelKindCode(model.Kind()), model.GetName(),
                               model.IsPassive() ? "yes" : "no", measured ? "yes" : "no", calculated ? "yes" : "no",
                               calculated && measured ? CsvNumber(model.GetGOF()) : std::string(),
                               calculated ? CsvNumber(model.SensitiveAge()) : std::string()});
    }
    tables.push_back(std::move(models));
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
        const zorvThermalModel& model = doc.Model(i);
        // The number is the one in the model column of models.csv, and it keeps the names of two
        // models of one kind apart. A second model of kind AFT gives model-2-aft.csv and
        // model-2-aft-lengths.csv.
        const std::string stem = "model-" + Int(static_cast<long long>(i + 1)) + "-" + KindFileStem(model.Kind());
        const bool calculated = HasPrediction(doc, i);
        // By class, not by kind code: a kind code alone does not make a model of that class.
        if (const auto* aft = dynamic_cast<const zorvAFTThermalModel*>(&model)) {
            tables.push_back(AftTable(stem, *aft, calculated));
            tables.push_back(AftLengthTable(stem, *aft, calculated));
        } else if (const auto* he = dynamic_cast<const zorvHeThermalModel*>(&model)) {
            tables.push_back(HeTable(stem, *he, calculated));
        } else if (const auto* ro = dynamic_cast<const zorvRoThermalModel*>(&model)) {
            // A model of none of these three classes has its row in models.csv but no table of its
            // own.
            tables.push_back(RoTable(stem, *ro, calculated));
        }
    }
    if (doc.Modeler().HasResults()) AddRunTables(doc, tables);
    // The loop keeps the returned vector alive until it ends, so its tables can be moved out
    // instead of copied.
    if (const McmcRunResult* r = doc.McmcResult())
        for (CsvTable& t : McmcCsvTables(r->posterior, r->traces)) tables.push_back(std::move(t));
    return tables;
}

// Needs just the posterior and the traces, not a document. All five tables are returned even when
// their sources are empty, and then hold a header without rows.
std::vector<CsvTable> McmcCsvTables(const McmcPosterior& p, std::span<const McmcChainTrace> traces) {
    std::vector<CsvTable> tables;
    CsvTable density{"mcmc-density.csv", {"time"}, {}};
    // The density is a matrix: the header carries the temperature bins after the time column, and
    // each row below holds one time bin's raw counts.
    for (const double T : p.temperatures) density.header.push_back(CsvNumber(T));
    for (std::size_t i = 0; i < p.times.size() && i < p.density.size(); ++i) {
        Row r{CsvNumber(p.times[i])};
        for (const std::int64_t c : p.density[i]) r.push_back(Int(c));
        density.rows.push_back(std::move(r));
    }
    tables.push_back(std::move(density));

    CsvTable quantiles{"mcmc-quantiles.csv", {"time", "q2.5", "q50", "q97.5", "expected"}, {}};
    // A curve shorter than the list of times gives blank cells at its end, so the columns stay
    // aligned.
    auto at = [](const std::vector<double>& v, std::size_t i) {
        return i < v.size() ? CsvNumber(v[i]) : std::string();
    };
    for (std::size_t i = 0; i < p.times.size(); ++i)
        quantiles.rows.push_back(
            {CsvNumber(p.times[i]), at(p.q025, i), at(p.q50, i), at(p.q975, i), at(p.expected, i)});
    tables.push_back(std::move(quantiles));

    CsvTable paths{"mcmc-paths.csv", {"path", "time", "temperature"}, {}};
    auto add = [&paths](const std::string& name, const TTPath& path) {
        for (const TTPathPoint& q : path) paths.rows.push_back({name, CsvNumber(q.time), CsvNumber(q.temperature)});
    };
    // The two special paths are told from the kept ones by name; kept paths are numbered from 1.
    add("map", p.mapPath);
    add("maxLikelihood", p.maxLikelihoodPath);
    for (std::size_t k = 0; k < p.keptPaths.size(); ++k) add(Int(static_cast<long long>(k + 1)), p.keptPaths[k]);
    tables.push_back(std::move(paths));

    CsvTable trace{"mcmc-traces.csv", {"chain", "record", "logLikelihood", "k"}, {}};
    // Chains and records are written counting from 1. A record number counts recorded states, not
    // chain steps, and a missing node count leaves k blank.
    for (const McmcChainTrace& c : traces)
        for (std::size_t r = 0; r < c.logLikelihood.size(); ++r)
            trace.rows.push_back({Int(c.chain + 1), Int(static_cast<long long>(r + 1)), CsvNumber(c.logLikelihood[r]),
                                  r < c.nodeCount.size() ? Int(c.nodeCount[r]) : std::string()});
    tables.push_back(std::move(trace));

    CsvTable predictive{
        "mcmc-predictive.csv", {"model", "quantity", "population", "measured", "q2.5", "q50", "q97.5"}, {}};
    // A negative population index leaves that cell blank, while index 0 is written as 1. A
    // measured value that is not finite comes out blank through CsvNumber.
    for (const McmcPredictive& d : p.predictive)
        predictive.rows.push_back(
            {d.datum.model, d.datum.quantity, d.datum.population >= 0 ? Int(d.datum.population + 1) : std::string(),
             CsvNumber(d.datum.measured), CsvNumber(d.q025), CsvNumber(d.q50), CsvNumber(d.q975)});
    tables.push_back(std::move(predictive));
    return tables;
}

CsvWriteResult WriteResultsCsv(const KavraDocument& doc, const std::string& dir) {
    return WriteCsvTables(ResultsCsvTables(doc), dir);
}

// Stops at the first failure. Files written before it stay on disk and remain listed in the
// result, so a failed call can leave a partial set.
CsvWriteResult WriteCsvTables(const std::vector<CsvTable>& tables, const std::string& dir) {
    CsvWriteResult result;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(dir);
    fs::create_directories(folder, ec);
    // A folder that already exists is no error. The second test catches a path that exists but is
    // not a folder.
    if (ec || !fs::is_directory(folder, ec)) {
        result.ok = false;
        result.message = "Cannot create the folder " + dir;
        return result;
    }
    for (const CsvTable& table : tables) {
        const fs::path file = folder / table.fileName;
        // Binary mode keeps the line feeds as they are on every platform, and trunc replaces a
        // file left by an earlier export.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string text = FormatCsv(table);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer and sets the stream's fail state if that fails, so the test
        // has to come after it; a full disk may show up only here.
        out.close();
        if (!out) {
            result.ok = false;
            result.message = "Cannot write " + file.string();
            return result;
        }
        result.files.push_back(file.string());
    }
    return result;
}

}  // namespace kavra
