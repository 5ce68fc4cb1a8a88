#pragma once
// Text in files is Windows-1252; in memory it is UTF-8.

#include <string>
#include <string_view>

#include "core/BinaryStream.h"

namespace kavra {

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters that Windows-1252 cannot hold become '?'; malformed UTF-8 bytes are taken as
// Windows-1252 already, so text that was never converted survives.
std::string Utf8ToCp1252(std::string_view utf8);

// String record: int32 byte count, then the Windows-1252 bytes, no terminator.
void WriteString(BinaryWriter& out, std::string_view utf8);
// Reads a string record. A negative count or one larger than what remains is a read error;
// the text is cut at the first NUL byte.
std::string ReadString(BinaryReader& in);

}  // namespace kavra
