/*
 * Turns the text cells of the length and age tables into track and grain records, and records back
 * into tables. A reading empties the record list, walks the rows in order, parses the cells
 * through CellNumber, writes the computed cells back into the same row and appends the record. It
 * ends with UpdateKparRange, so that range and populations match the new list. FormatAgeRow serves
 * both directions, so a grain looks the same whether it was read or written. Skipped rows leave no
 * gap among the records, so a record's index need not be its row number.
 */
#include "ftdata/FTGridReading.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kavra {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Counts are typed as numbers and truncated toward zero; nothing when they leave the int32 range.
std::optional<std::int32_t> CellCount(std::string_view text) {
    const auto v = CellNumber(text);
    if (!v) return std::nullopt;
    const double t = std::trunc(*v);
    // The range is tested before the cast, because converting a double outside int32 is undefined.
    // Truncation comes first, so 2147483647.9 still passes as 2147483647.
    if (t < std::numeric_limits<std::int32_t>::min() || t > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

// Tells a kinetic column in use from one left empty throughout; both readings call it once before
// their loop, and the answer decides whether an empty cell costs a row its record.
bool AnyCell(const DataTable& table, std::string_view key) {
    for (int row = 0; row < table.RowCount(); ++row)
        if (!table.IsEmpty(row, key)) return true;
    return false;
}

void ClearComputedAgeCells(DataTable& table, int row) {
    table.SetCell(row, ftcol::kAge, {});
    table.SetCell(row, ftcol::kError1, {});
    table.SetCell(row, ftcol::kError2, {});
}

std::string ErrorText(double value, std::string_view prefix, bool countedTracks) {
    // Three significant digits would round 1234 in its integer part, so a counted grain's error
    // gets a fourth from 1000 on. The test sees the value before rounding.
    const int digits = countedTracks && std::fabs(value) >= 1000.0 ? 4 : 3;
    return std::string(prefix) + FormatGeneral(value, digits);
}

}  // namespace

std::optional<double> CellNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // from_chars does not accept a leading plus, so one is dropped here. "+5" reads as 5, while
    // "+-5" keeps its plus and is refused, as is a lone "+".
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The end pointer must reach the end of the text, otherwise "12abc" would read as 12 and "1,5"
    // as 1. The finite test is needed because from_chars also parses "inf" and "nan".
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string CellText(double value, int displayDigits, TablePrecision precision) {
    // Seventeen significant digits are enough for any double to be read back as the same value.
    return FormatGeneral(value, precision == TablePrecision::Full ? 17 : displayDigits);
}

GridReadResult ReadLengthGrid(DataTable& table, zorvAFTData& data, const zorvAFTParams& params) {
    GridReadResult result;
    // With a negative KparKind the kinetic column is ignored even if it holds text, and each track
    // gets 0.
    const bool hasKpar = params.KparKind() >= 0 && table.HasColumn(ftcol::kKpar);
    const bool kparGiven = hasKpar && AnyCell(table, ftcol::kKpar);
    std::vector<tlType>& lengths = data.Lengths();
    lengths.clear();
    for (int row = 0; row < table.RowCount(); ++row) {
        const bool noLength = table.IsEmpty(row, ftcol::kLength), noAngle = table.IsEmpty(row, ftcol::kAngle),
                   noLo = table.IsEmpty(row, ftcol::kLo);
        if (noLength || noAngle || noLo) {
            // Emptied so that a projected length from an earlier reading does not stay beside
            // inputs that no longer support it.
            table.SetCell(row, ftcol::kLc, {});
            // A measured track missing a cell is left out, and says so (an Lo alone is the
            // column's default on an empty row).
            if (!noLength || !noAngle) {
                // A row with a length and an Lo but no angle is reported once here, and its angle
                // cell once in missingCells. A row where only the Lo is filled passes without a
                // report.
                result.skippedRows.push_back(row);
                for (const auto& [empty, key] : {std::pair{noLength, ftcol::kLength}, std::pair{noAngle, ftcol::kAngle},
                                                 std::pair{noLo, ftcol::kLo}})
                    if (empty) result.missingCells.emplace_back(row, table.ColumnIndex(key));
            }
            continue;
        }
        const auto length = CellNumber(table.Cell(row, ftcol::kLength));
        const auto angle = CellNumber(table.Cell(row, ftcol::kAngle));
        const auto lo = CellNumber(table.Cell(row, ftcol::kLo));
        // In a kinetic column that holds values, an empty cell is a value not yet given, not 0.
        std::optional<double> kpar = 0.0;
        if (hasKpar && (kparGiven || !table.IsEmpty(row, ftcol::kKpar)))
            kpar = CellNumber(table.Cell(row, ftcol::kKpar));
        // A row that is not numbers is left out and marked; the rows after it still count.
        if (!length || !angle || !lo || !kpar) {
            table.SetCell(row, ftcol::kLc, {});
            result.skippedRows.push_back(row);
            continue;
        }
        const zorvAFTProjection& projection = params.Projection();
        // The projection takes the angle first and the length second, the reverse of the order in
        // which MakeTrack receives them.
        const tlType t =
            MakeTrack(*length, *angle, *lo, *kpar, [&](double a, double l) { return projection.Project(a, l); });
        table.SetCell(row, ftcol::kLc, FormatGeneral(t.lengthC, 4));
        lengths.push_back(t);
    }
    result.records = static_cast<std::int32_t>(lengths.size());
    // Must follow the loop: it scans the finished list for the range and sorts the tracks into
    // populations.
    data.UpdateKparRange();
    return result;
}

AgeCells FormatAgeRow(const ageType& g, std::int32_t mode) {
    AgeCells c;
    c.age = FormatGeneral(g.age, 4);
    const bool counted = g.ns > 0;
    switch (mode) {
        case kUncertainty95PlusMinus:
            c.error1 = ErrorText(g.errMinus, "-", counted);
            c.error2 = ErrorText(g.errPlus, "+", counted);
            break;
        case kUncertainty95Interval:
            if (counted) {
                // An age of 100 with distances 20 below and 25 above gives the bounds 80 and 125.
                c.error1 = ErrorText(g.age - g.errMinus, "", true);
                c.error2 = ErrorText(g.age + g.errPlus, "", true);
            } else {
                // Without counted tracks the stored distances are the bounds.
                c.error1 = ErrorText(g.errMinus, "", false);
                c.error2 = ErrorText(g.errPlus, "", false);
            }
            break;
        default:
            // One symmetric error is shown, taken from errPlus. error2 stays empty, and writing it
            // to the table clears what another uncertainty mode had left there.
            c.error1 = FormatGeneral(g.errPlus, 3);
            break;
    }
    return c;
}

GridReadResult ReadAgeGrid(DataTable& table, zorvAFTData& data, bool calibrationNumeric) {
    GridReadResult result;
    const bool laser = data.GetZetaMode() == kZetaLaIcpms;
    const bool hasKpar = table.HasColumn(ftcol::kKpar);
    const bool kparGiven = hasKpar && AnyCell(table, ftcol::kKpar);
    // Both are needed: the data may still hold an earlier valid calibration while the edit field
    // contains text that is not a number.
    const bool valid = calibrationNumeric && data.IsCalibrationValid();
    if (!valid) {
        // No age can be computed, so there are no grains to fit or to save; the rows stay in the
        // table and are read again once the calibration is valid.
        for (int row = 0; row < table.RowCount(); ++row) ClearComputedAgeCells(table, row);
        result.calibrationInvalid = true;
        data.Ages().clear();
        result.records = 0;
        // Still called without grains, so that the populations drop their old grain indices and
        // keep only the tracks.
        data.UpdateKparRange();
        return result;
    }
    // The cells a row must fill to count as a grain. The kinetic value is not among them, as its
    // need depends on the whole column.
    const std::vector<std::string_view> inputs =
        laser ? std::vector<std::string_view>{ftcol::kNs, ftcol::kArea, ftcol::kPcorr, ftcol::kSigmaPcorr}
              : std::vector<std::string_view>{ftcol::kNs, ftcol::kNi};
    std::vector<ageType>& ages = data.Ages();
    ages.clear();
    for (int row = 0; row < table.RowCount(); ++row) {
        bool empty = false;
        for (const auto key : inputs) empty = empty || table.IsEmpty(row, key);
        // Unlike in the length table, a row missing one of these cells is cleared without being
        // reported.
        if (empty) {
            ClearComputedAgeCells(table, row);
            continue;
        }
        ageType g;
        bool ok = true;
        if (const auto ns = CellCount(table.Cell(row, ftcol::kNs)))
            g.ns = *ns;
        else
            ok = false;
        if (laser) {
            const auto area = CellNumber(table.Cell(row, ftcol::kArea));
            const auto ratio = CellNumber(table.Cell(row, ftcol::kPcorr));
            const auto sigma = CellNumber(table.Cell(row, ftcol::kSigmaPcorr));
            ok = ok && area && ratio && sigma;
            // The three values are copied only when all of them and the count were read; otherwise
            // the row is dropped below.
            if (ok) {
                g.area = *area;
                g.ratio = *ratio;
                g.ratioSigma = *sigma;
            }
        } else if (const auto ni = CellCount(table.Cell(row, ftcol::kNi))) {
            g.ni = *ni;
        } else {
            ok = false;
        }
        // In a kinetic column that holds values, a grain without one has none: it is not 0. A
        // column left empty throughout (an import without kinetic values) gives 0 as before.
        if (ok && kparGiven) {
            const auto kpar = CellNumber(table.Cell(row, ftcol::kKpar));
            ok = kpar.has_value();
            g.kpar = kpar.value_or(0.0);
        } else if (ok && hasKpar) {
            g.kpar = CellNumber(table.Cell(row, ftcol::kKpar)).value_or(0.0);
        }
        // A grain may have zero spontaneous tracks, but outside laser mode it needs at least one
        // in Ni. The test sees truncated counts, so 0.7 in Ni becomes 0 and the row is skipped.
        if (!ok || g.ns < 0 || (!laser && g.ni < 1)) {
            ClearComputedAgeCells(table, row);
            result.skippedRows.push_back(row);
            continue;
        }
        // Has to run before formatting and storing, since both the cells and the kept record use
        // the age and errors it puts into g.
        data.CalculateAge(g);
        const AgeCells cells = FormatAgeRow(g, data.GetUncertaintyMode());
        table.SetCell(row, ftcol::kAge, cells.age);
        table.SetCell(row, ftcol::kError1, cells.error1);
        table.SetCell(row, ftcol::kError2, cells.error2);
        ages.push_back(g);
    }
    result.records = static_cast<std::int32_t>(ages.size());
    data.UpdateKparRange();
    return result;
}

void WriteLengthTable(DataTable& table, const zorvFTData& data, std::vector<DataTable::Column> columns,
                      TablePrecision precision) {
    // The table never has fewer than kGridRows rows, which leaves empty ones for input, and grows
    // when there are more records than that.
    table = DataTable(std::move(columns), std::max<int>(DataTable::kGridRows, static_cast<int>(data.Lengths().size())));
    int row = 0;
    for (const tlType& t : data.Lengths()) {
        table.SetCell(row, ftcol::kLength, CellText(t.length, 4, precision));
        table.SetCell(row, ftcol::kAngle, CellText(t.angle, 3, precision));
        table.SetCell(row, ftcol::kLo, CellText(t.lo, 4, precision));
        table.SetCell(row, ftcol::kKpar, CellText(t.kpar, 4, precision));
        // Display digits suffice even under Full, because ReadLengthGrid computes this cell anew
        // and does not read it.
        table.SetCell(row, ftcol::kLc, FormatGeneral(t.lengthC, 4));
        ++row;
    }
}

void WriteAgeTable(DataTable& table, const zorvFTData& data, std::vector<DataTable::Column> columns,
                   TablePrecision precision) {
    table = DataTable(std::move(columns), std::max<int>(DataTable::kGridRows, static_cast<int>(data.Ages().size())));
    const bool laser = data.GetZetaMode() == kZetaLaIcpms;
    int row = 0;
    for (const ageType& g : data.Ages()) {
        table.SetCell(row, ftcol::kNs, CellText(g.ns, 6, precision));
        // The same split by zeta mode as in ReadAgeGrid, so the cells filled here are those a
        // later reading requires.
        if (laser) {
            table.SetCell(row, ftcol::kArea, CellText(g.area, 6, precision));
            table.SetCell(row, ftcol::kPcorr, CellText(g.ratio, 6, precision));
            table.SetCell(row, ftcol::kSigmaPcorr, CellText(g.ratioSigma, 6, precision));
        } else {
            table.SetCell(row, ftcol::kNi, CellText(g.ni, 6, precision));
        }
        table.SetCell(row, ftcol::kKpar, CellText(g.kpar, 6, precision));
        // Formats the age stored in the record; nothing is recalculated here.
        const AgeCells cells = FormatAgeRow(g, data.GetUncertaintyMode());
        table.SetCell(row, ftcol::kAge, cells.age);
        table.SetCell(row, ftcol::kError1, cells.error1);
        table.SetCell(row, ftcol::kError2, cells.error2);
        ++row;
    }
}

}  // namespace kavra
