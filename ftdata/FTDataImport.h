#pragma once
// Track-length and single-grain age files: tab-separated text written by hand or by spreadsheet
// programs, copied into the length and age tables as if typed. An import either succeeds and
// hands back everything it sets (the new table, the calibration, the zeta mode, a new kinetic
// parameter) or fails and hands back only its messages; the caller applies a success whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ftdata/DataTable.h"

namespace kavra {

struct ImportMessage {
    enum class Kind { Information, Warning };
    Kind kind = Kind::Warning;
    std::string text;
    bool operator==(const ImportMessage&) const = default;
};

// What an import needs to know of the model it imports into. The AFT parameters supply the
// values and their kinetics table the functions (ParseKind, KindName and the unprojected
// InitialLength).
struct FTImportTarget {
    std::int32_t kineticKind = -1;  // −1 none, 0–4
    std::int32_t l0Source = 1;      // 0 "Constant", 1 "From Kpar"
    double constantL0 = 16.3;       // the constant mean initial length, unprojected, µm
    std::int32_t uncertaintyMode = 0;
    bool hasTracks = false;  // the data hold confined tracks
    bool hasGrains = false;  // the data hold grains
    std::function<std::int32_t(std::string_view title)> parseKind;
    std::function<std::string(std::int32_t kind)> kindName;
    std::function<double(std::int32_t kind, double kpar)> initialLength;
};

struct LengthFileImport {
    std::int32_t result = -1;  // 0 success, −1 failure
    // Message boxes to show, in order; on success at most the kinetic-parameter information.
    std::vector<ImportMessage> messages;
    // A file that cannot be opened is reported on the standard error stream.
    std::string errorStreamText;
    // Only on success:
    DataTable table;                          // replaces the length table
    std::optional<std::int32_t> kineticKind;  // the model's kinetic parameter changes to this
    int rowsImported = 0;
};

struct AgeFileImport {
    std::int32_t result = -1;
    std::vector<ImportMessage> messages;
    std::string errorStreamText;
    // Only on success:
    std::int32_t zetaMode = 0;
    // The calibration edits' texts (6 significant digits) and the values they stand for; ρd and
    // Nd (Phi: φ and σ(φ)) are absent in LA-ICPMS files, where their edits keep their text.
    std::string zetaText, sigmaZetaText;
    std::optional<std::string> rhoDText, ndText;
    double zeta = 0.0, sigmaZeta = 0.0;
    std::optional<double> rhoD, nd;
    DataTable table;  // replaces the age table
    std::optional<std::int32_t> kineticKind;
    int rowsImported = 0;
};

// Messages of the imports.
namespace importmsg {
inline constexpr std::string_view kNoHeader = "Problem with file: no header row found in first 20 lines.";
inline constexpr std::string_view kLengthColumns = "Problem with header: 3 or 4 columns required.";
inline constexpr std::string_view kInvalidKinetic = "Invalid kinetic parameter name";
inline constexpr std::string_view kMustMatchAges =
    "Kinetic parameter must match that for single-grain age data already entered";
inline constexpr std::string_view kMustMatchLengths =
    "Kinetic parameter must match that for length data already entered";
inline constexpr std::string_view kInvalidZetaMode = "Problem with file: invalid Zeta mode.";
inline constexpr std::string_view kNoDataAfterZetaMode = "Problem with file: no data after zeta mode row.";
inline constexpr std::string_view kZetaHeaderOrder =
    "Problem with file: zeta param header line must come after zeta mode row.";
inline constexpr std::string_view kNoDataAfterHeader = "Problem with file: no data after header row.";
inline constexpr std::string_view kInsufficientZeta = "Problem with file: insufficient data in 'zeta' row.";
inline constexpr std::string_view kNoColumnHeader = "Problem with file: no header after 'zeta' row.";
inline constexpr std::string_view kAgeColumns = "Problem with header: incorrect number of columns";
std::string KineticChanged(std::string_view kindName);
}  // namespace importmsg

// Length file: up to 19 lines, a header starting with "length" of 3 or 4 columns whose last
// names the kinetic parameter, then rows of length, angle, [Lo,] kinetic value. current is the
// length table as it is; rows past the imported ones keep their cells.
LengthFileImport ImportLengthFile(const std::filesystem::path& file, const FTImportTarget& target,
                                  const DataTable& current);
LengthFileImport ImportLengthText(std::istream& in, const FTImportTarget& target, const DataTable& current);

// Age file: up to 19 lines, a "Zeta:" line naming the zeta mode, a "zeta" header, the calibration
// values, a column header whose last title names the kinetic parameter, then rows of Ns, Ni,
// kinetic value (LA-ICPMS: Ns, area, Pcorr, σ(Pcorr), kinetic value). The new table starts empty.
AgeFileImport ImportAgeFile(const std::filesystem::path& file, const FTImportTarget& target);
AgeFileImport ImportAgeText(std::istream& in, const FTImportTarget& target);

// Line and number rules shared by both files, open for the tests and the grid reading.
namespace importtext {
// The longest line; a longer one is read as several.
inline constexpr std::size_t kMaxLine = 255;
// Splits a stream into lines: LF or CR LF ends, at most kMaxLine characters each, a UTF-8 byte
// order mark at the start dropped.
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}
    bool Next(std::string& line);

private:
    std::istream& in_;
    bool first_ = true;
};
// Tabs plus one, less the tabs that end the line.
int HeaderColumnCount(std::string_view line);
// The last column's title: the text after the last tab that is not at the end of the line.
std::string_view LastTitle(std::string_view line);
bool StartsWithNoCase(std::string_view line, std::string_view keyword);
// Reads up to count numbers from the start of the line as a formatted read of floats would:
// white space before each is skipped, each ends where its digits end, each is finite in single
// precision; text after them is ignored. Returns how many were read.
int ReadNumbers(std::string_view line, int count, std::vector<float>& out);
}  // namespace importtext

}  // namespace kavra
