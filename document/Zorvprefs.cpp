/*
 * Moves a preferences record between memory and its file. The version and two chart extents come
 * first, then the AFT and He records, and loading must read them in the order saving wrote them.
 * LoadPrefsFile turns to SavePrefsFile when it finds no file, so a first start and a later one
 * report through the same outcome.
 */
#include "document/Zorvprefs.h"

#include <system_error>

namespace kavra {

std::int32_t zorvPrefs::SaveToStream(BinaryWriter& out) const {
    if (GuardRecord([&] {
            out.WriteInt32(1);
            out.WriteFloat64(defaultMaxTime);
            out.WriteFloat64(defaultMaxTemp);
        }))
        return 1;
    if (aftPrefs.SaveToStream(out)) return 1;
    return hePrefs.SaveToStream(out);
}

std::int32_t zorvPrefs::LoadFromStream(BinaryReader& in) {
    if (GuardRecord([&] {
            in.ReadInt32();
            // Each extent is assigned only after its read returns, so a failure at the second
            // leaves the first already replaced.
            const double time = in.ReadFloat64();
            defaultMaxTime = time;
            const double temp = in.ReadFloat64();
            defaultMaxTemp = temp;
        }))
        return 1;
    if (aftPrefs.LoadFromStream(in)) return 1;
    return hePrefs.LoadFromStream(in);
}

PrefsFileOutcome LoadPrefsFile(const std::filesystem::path& file, zorvPrefs& prefs) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        PrefsFileOutcome out = SavePrefsFile(file, prefs);
        // A failed save therefore gives ok and created both false, with the save's message.
        out.created = out.ok;
        return out;
    }
    PrefsFileOutcome out;
    try {
        // A preferences record is a few hundred bytes; anything far larger is not one.
        BinaryReader in(ReadFileBytes(file, 1 << 20));
        if (prefs.LoadFromStream(in)) {
            out.ok = false;
            out.message = "The preferences file " + file.string() +
                          " is incomplete or damaged; default values are used for what could not be read.";
        }
    } catch (const StreamError& e) {
        out.ok = false;
        out.message = std::string(e.what()) + "; default preferences are used.";
    }
    return out;
}

PrefsFileOutcome SavePrefsFile(const std::filesystem::path& file, const zorvPrefs& prefs) {
    PrefsFileOutcome out;
    BinaryWriter w;
    prefs.SaveToStream(w);
    std::error_code ec;
    // A bare file name has no parent, and an empty path can't be created as a directory.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const std::string error = WriteFileAtomically(file, w.Bytes());
    if (!error.empty()) {
        out.ok = false;
        out.message = "The preferences could not be saved: " + error;
    }
    return out;
}

}  // namespace kavra
