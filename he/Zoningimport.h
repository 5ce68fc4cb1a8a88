#pragma once
// Zoning profiles from text files: an optional "depth..." header line, then records of depth
// from the rim (µm), U and Th (ppm). Long profiles are thinned to the records that matter.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "he/Zorvheparams.h"

namespace kavra {

inline constexpr const char* kZoningFormatMessage = "Something is wrong with the text file format";
inline constexpr const char* kZoningFormatCaption = "File error";
inline constexpr const char* kZoningTooBigMessage = "Could not allocate t-T path array.  File too big!";
inline constexpr const char* kZoningTooBigCaption = "Error";
inline constexpr const char* kZoningOpenTitle = "Specify zoning file";

// A header is looked for on the first lines only.
inline constexpr std::size_t kZoningHeaderLines = 22;
// Up to this many records every record becomes a node.
inline constexpr std::size_t kZoningKeepAllRecords = 10;
// Thinning stops once no record deviates by more than this share from the thinned profile.
inline constexpr double kZoningTolerance = 0.002;
// Below this concentration (ppm) deviations are measured against it instead of the value
// itself, so zero concentrations do not divide by zero.
inline constexpr double kZoningErrorFloor = 0.01;
// Files beyond these sizes are refused as too big.
inline constexpr std::size_t kZoningMaxBytes = std::size_t{32} << 20;
inline constexpr std::size_t kZoningMaxRecords = 200'000;

enum class ZoningImportStatus { Imported, CannotOpen, TooBig, BadFormat };

struct ZoningImport {
    ZoningImportStatus status = ZoningImportStatus::BadFormat;
    std::string systemError;  // CannotOpen: the system's reason
    double fileRadius = 0.0;  // R_file, µm: the depth of the record farthest from the rim
    std::vector<zoningNodeType> u;
    std::vector<zoningNodeType> th;
    bool simplified = false;  // more than kZoningKeepAllRecords records: thinned profiles
};

// The question asked when the file's radius differs from the model's.
std::string ZoningRadiusQuestion(double fileRadius);
// R_file as the question shows it: general format, 4 significant digits.
std::string FormatFileRadius(double fileRadius);

ZoningImport ReadZoningFile(const std::filesystem::path& file);
ZoningImport ParseZoningText(std::string_view text);

// Thins one profile: positions (fractions of the radius) and values of the records in file
// order; rimLast when the last record lies on the rim. Every round adds the record farthest
// from the current profile, scanning from the rim inwards.
std::vector<zoningNodeType> SimplifyZoningProfile(std::span<const double> positions, std::span<const double> values,
                                                  bool rimLast);

}  // namespace kavra
