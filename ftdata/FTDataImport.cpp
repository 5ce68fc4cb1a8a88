/*
 * Parses length and age files line by line into DataTable cells. Both imports run in two stages:
 * the header and kinetic parameter are checked first, and a failure there returns one warning with
 * result -1; after that, rows are copied until the table is full, the input ends or a line lacks
 * enough numbers. One LineReader carries the stream position through an import, so the order of
 * the Next calls is the order of lines the format demands. Numbers pass through single precision
 * and are stored as rounded text. The file versions only open the stream and report a failure to
 * do so.
 */
#include "ftdata/FTDataImport.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>

#include "ftdata/Zorvftdata.h"

namespace kavra {

namespace importmsg {
std::string KineticChanged(std::string_view kindName) {
    return "Model kinetic parameter being changed to " + std::string(kindName) + " to match input";
}
}  // namespace importmsg

namespace importtext {

// Returns false only when no character is left, so a last line without a line end still counts,
// and a line end at the close of the file adds no empty line.
bool LineReader::Next(std::string& line) {
    line.clear();
    if (in_.peek() == std::char_traits<char>::eof()) return false;
    while (true) {
        const int c = in_.get();
        if (c == std::char_traits<char>::eof() || c == '\n') break;
        // A CR without an LF after it is kept as an ordinary character.
        if (c == '\r' && in_.peek() == '\n') {
            in_.get();
            break;
        }
        line.push_back(static_cast<char>(c));
        // Without this step, a line of exactly 255 characters would be followed by an empty one,
        // which would end the data rows early.
        if (line.size() == kMaxLine) {
            // A line end right after the longest line belongs to it.
            if (in_.peek() == '\n') {
                in_.get();
            } else if (in_.peek() == '\r') {
                // The CR has to be taken out to see what follows it; if that is not an LF, it goes
                // back to start the next piece.
                in_.get();
                if (in_.peek() == '\n')
                    in_.get();
                else
                    in_.unget();
            }
            break;
        }
    }
    if (first_) {
        first_ = false;
        // Left in place, the mark would stop a header on the first line from matching its keyword.
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    }
    return true;
}

// Spreadsheet programs may pad a row with empty columns. Three titles followed by two extra tabs
// hold 4 tabs, 2 of them trailing, so the count is 1 + 4 - 2 = 3.
int HeaderColumnCount(std::string_view line) {
    int tabs = 0;
    for (char c : line)
        if (c == '\t') ++tabs;
    int trailing = 0;
    for (auto it = line.rbegin(); it != line.rend() && *it == '\t'; ++it) ++trailing;
    return 1 + tabs - trailing;
}

// The result points into the caller's line, so it must be used before the next line is read into
// the same string.
std::string_view LastTitle(std::string_view line) {
    while (!line.empty() && line.back() == '\t') line.remove_suffix(1);
    const auto tab = line.rfind('\t');
    return tab == std::string_view::npos ? line : line.substr(tab + 1);
}

bool StartsWithNoCase(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which bytes outside ASCII
    // can be where char is signed.
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

// An empty cell holds no place, because tabs are skipped like other white space: 10, an empty cell
// and 0.5 count as two numbers. Reading stops at the first thing that is not a number, so "12,5"
// yields just 12.
int ReadNumbers(std::string_view line, int count, std::vector<float>& out) {
    out.clear();
    const char* s = line.data();
    const char* end = s + line.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
    for (int i = 0; i < count; ++i) {
        while (s < end && isSpace(*s)) ++s;
        // An explicit plus sign is accepted before digits or a point, as a formatted read takes it.
        if (s + 1 < end && *s == '+' && (std::isdigit(static_cast<unsigned char>(s[1])) || s[1] == '.')) ++s;
        float v = 0.0f;
        const auto res = std::from_chars(s, end, v, std::chars_format::general);
        // The parser accepts "inf" and "nan", so they are refused here; a value too large for a
        // float already fails as out of range.
        if (res.ec != std::errc() || !std::isfinite(v)) break;
        out.push_back(v);
        s = res.ptr;
    }
    return static_cast<int>(out.size());
}

}  // namespace importtext

namespace {

using importtext::LineReader;

constexpr int kHeaderSearchLines = 20;

ImportMessage Warning(std::string_view text) {
    return {ImportMessage::Kind::Warning, std::string(text)};
}

// Without a parse function the title counts as unknown. A negative kind makes the length import
// fail, while the age import takes it as no kinetic parameter.
std::int32_t ParseKindOf(const FTImportTarget& target, std::string_view title) {
    return target.parseKind ? target.parseKind(title) : -1;
}

std::string KindNameOf(const FTImportTarget& target, std::int32_t kind) {
    return target.kindName ? target.kindName(kind) : std::string("undefined");
}

// The title of the kinetic column, absent without a kinetic parameter.
std::optional<std::string> KparTitle(const FTImportTarget& target, std::int32_t kind) {
    if (kind < 0) return std::nullopt;
    return KindNameOf(target, kind);
}

// Searches the first lines for one that starts with the keyword.
bool FindHeader(LineReader& reader, std::string_view keyword, std::string& line) {
    // On success, line holds the header and the reader stands at the line after it.
    for (int i = 0; i < kHeaderSearchLines && reader.Next(line); ++i)
        if (importtext::StartsWithNoCase(line, keyword)) return true;
    return false;
}

// The value an edit stores once the text is shown in it.
double ValueOfText(const std::string& text) {
    // Text that cannot be parsed leaves this 0 in place.
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

template <typename Result>
bool OpenFailed(std::ifstream& in, const std::filesystem::path& file, Result& result) {
    std::error_code ec;
    // Tested before the stream state, since some platforms open a directory as a file without an
    // error and fail only on reading.
    if (std::filesystem::is_directory(file, ec)) {
        result.errorStreamText = file.string() + ": " + std::strerror(EISDIR) + "\n";
        return true;
    }
    if (in) return false;
    result.errorStreamText = file.string() + ": " + std::strerror(errno) + "\n";
    return true;
}

}  // namespace

LengthFileImport ImportLengthText(std::istream& in, const FTImportTarget& target, const DataTable& current) {
    LengthFileImport out;
    auto fail = [&](std::string_view message) {
        out.messages.push_back(Warning(message));
        return out;
    };
    LineReader reader(in);
    std::string line;
    if (!FindHeader(reader, "length", line)) return fail(importmsg::kNoHeader);
    const int columns = importtext::HeaderColumnCount(line);
    if (columns != 3 && columns != 4) return fail(importmsg::kLengthColumns);
    const std::int32_t kind = ParseKindOf(target, importtext::LastTitle(line));
    if (kind < 0) return fail(importmsg::kInvalidKinetic);
    // Grains already entered are tied to the current kinetic parameter, so a length file may
    // change it only while there are none. The notice is added after the last check that can fail,
    // so it cannot accompany a warning.
    if (kind != target.kineticKind) {
        if (target.hasGrains) return fail(importmsg::kMustMatchAges);
        out.messages.push_back({ImportMessage::Kind::Information, importmsg::KineticChanged(KindNameOf(target, kind))});
        out.kineticKind = kind;
    }

    // From here on nothing fails: a line that does not hold the numbers ends the data.
    out.table = current;
    // Working on a copy of the current table is what lets rows below the imported ones keep their
    // cells.
    out.table.SetColumns(LengthTableColumns(KparTitle(target, kind)));
    out.table.SetRowCount(DataTable::kGridRows);
    std::vector<float> v;
    int row = 0;
    // The row test comes first, so no line is read once the table is full. A blank line ends the
    // data, and the break skips the increment, leaving row as the number of complete rows.
    for (; row < out.table.RowCount() && reader.Next(line); ++row) {
        if (importtext::ReadNumbers(line, columns, v) < columns) break;
        const double kpar = v[static_cast<std::size_t>(columns - 1)];
        // Lo comes from the file if it has 4 columns, otherwise from the kinetic value, otherwise
        // from the constant. With 3 columns, l0Source 0 and constantL0 16.3, the cell reads 16.3.
        double lo = 0.0;
        if (columns == 4)
            lo = v[2];
        else if (target.l0Source == 1 && target.initialLength)
            lo = target.initialLength(kind, kpar);
        else
            lo = target.constantL0;
        // Six digits hide the single-precision error: 15.3 read as a float is about 15.3000002,
        // yet it is stored as 15.3.
        out.table.SetCell(row, ftcol::kLength, FormatGeneral(v[0], 6));
        out.table.SetCell(row, ftcol::kAngle, FormatGeneral(v[1], 6));
        out.table.SetCell(row, ftcol::kLo, FormatGeneral(lo, 4));
        out.table.SetCell(row, ftcol::kKpar, FormatGeneral(kpar, 6));
    }
    out.rowsImported = row;
    out.result = 0;
    return out;
}

LengthFileImport ImportLengthFile(const std::filesystem::path& file, const FTImportTarget& target,
                                  const DataTable& current) {
    // Binary mode hands the line ends to LineReader untranslated.
    std::ifstream in(file, std::ios::binary);
    LengthFileImport out;
    if (OpenFailed(in, file, out)) return out;
    return ImportLengthText(in, target, current);
}

AgeFileImport ImportAgeText(std::istream& in, const FTImportTarget& target) {
    AgeFileImport out;
    auto fail = [&](std::string_view message) {
        out.messages.push_back(Warning(message));
        return out;
    };
    LineReader reader(in);
    std::string line;
    if (!FindHeader(reader, "Zeta:", line)) return fail(importmsg::kNoHeader);
    std::int32_t mode = -1;
    // The mode names are matched with case, unlike the keywords at the start of a line.
    if (line.find("Traditional") != std::string::npos)
        mode = kZetaTraditional;
    else if (line.find("Phi(J2003)") != std::string::npos)
        mode = kZetaPhi;
    else if (line.find("LAICPMS ratio") != std::string::npos)
        mode = kZetaLaIcpms;
    if (mode < 0) return fail(importmsg::kInvalidZetaMode);
    const bool laIcpms = mode == kZetaLaIcpms;

    // From here each part must be on the very next line; a blank line between them makes the
    // import fail.
    if (!reader.Next(line)) return fail(importmsg::kNoDataAfterZetaMode);
    if (!importtext::StartsWithNoCase(line, "zeta")) return fail(importmsg::kZetaHeaderOrder);

    if (!reader.Next(line)) return fail(importmsg::kNoDataAfterHeader);
    std::vector<float> v;
    const int calibrationCount = laIcpms ? 2 : 4;
    if (importtext::ReadNumbers(line, calibrationCount, v) < calibrationCount)
        return fail(importmsg::kInsufficientZeta);
    const std::vector<float> calibration = v;

    if (!reader.Next(line)) return fail(importmsg::kNoColumnHeader);
    const int columns = laIcpms ? 5 : 3;
    if (importtext::HeaderColumnCount(line) != columns) return fail(importmsg::kAgeColumns);
    // An unknown title is no error here. The table then has no kinetic column, so SetCell ignores
    // those values, though each row must still contain the number.
    const std::int32_t kind = ParseKindOf(target, importtext::LastTitle(line));
    if (kind != target.kineticKind) {
        if (target.hasTracks) return fail(importmsg::kMustMatchLengths);
        out.messages.push_back({ImportMessage::Kind::Information, importmsg::KineticChanged(KindNameOf(target, kind))});
        out.kineticKind = kind;
    }

    // Nothing fails from here on: the import applies whole.
    out.zetaMode = mode;
    out.zetaText = FormatGeneral(calibration[0], 6);
    out.sigmaZetaText = FormatGeneral(calibration[1], 6);
    // The values are read back from the rounded texts so that both agree: 350.1234 becomes the
    // text 350.123 and the value 350.123.
    out.zeta = ValueOfText(out.zetaText);
    out.sigmaZeta = ValueOfText(out.sigmaZetaText);
    if (!laIcpms) {
        out.rhoDText = FormatGeneral(calibration[2], 6);
        out.ndText = FormatGeneral(calibration[3], 6);
        out.rhoD = ValueOfText(*out.rhoDText);
        out.nd = ValueOfText(*out.ndText);
    }
    out.table = DataTable(AgeTableColumns(mode, target.uncertaintyMode, KparTitle(target, kind)));
    // The order follows the file's columns, so index c picks both the number and its key.
    const std::string_view keys[5] = {ftcol::kNs, ftcol::kArea, ftcol::kPcorr, ftcol::kSigmaPcorr, ftcol::kKpar};
    const std::string_view countKeys[3] = {ftcol::kNs, ftcol::kNi, ftcol::kKpar};
    int row = 0;
    for (; row < out.table.RowCount() && reader.Next(line); ++row) {
        if (importtext::ReadNumbers(line, columns, v) < columns) break;
        for (int c = 0; c < columns; ++c)
            out.table.SetCell(row, laIcpms ? keys[c] : countKeys[c], FormatGeneral(v[static_cast<std::size_t>(c)], 6));
    }
    out.rowsImported = row;
    out.result = 0;
    return out;
}

AgeFileImport ImportAgeFile(const std::filesystem::path& file, const FTImportTarget& target) {
    // The parsers work on any stream, which keeps the opening of files apart from the format
    // rules.
    std::ifstream in(file, std::ios::binary);
    AgeFileImport out;
    if (OpenFailed(in, file, out)) return out;
    return ImportAgeText(in, target);
}

}  // namespace kavra
