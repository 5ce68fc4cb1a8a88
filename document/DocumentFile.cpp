/*
 * Stores a document as one binary stream and reads it back. WriteDocument and ReadDocument convert
 * between document and stream, and the file functions around them add reading and writing on disk,
 * messages and the preparation of the models. The reader finds fields by their position, so both
 * sides must keep the same order, and blocks that older versions lack are skipped by version
 * number. Each side keeps a text of where it is, which names the place when a step fails. A save
 * is encoded fully in memory before the file is touched; a load that fails keeps what was read
 * before the failure.
 */
#include "document/DocumentFile.h"

#include "core/Kavrautils.h"
#include "document/DocumentExtensions.h"
#include "document/ModelKinds.h"

namespace kavra {

namespace {

// Serves message texts only; which model is created is decided by CreateModelOfKind.
const char* KindName(std::int32_t code) {
    switch (code) {
        case 1:
            return "AFT";
        case 2:
            return "He";
        case 3:
            return "Ro";
        default:
            return "unknown";
    }
}

// Memo text keeps "\n"; the file ends every line with CR LF.
std::string NotesToFile(const std::string& notes) {
    std::string out;
    out.reserve(notes.size() + notes.size() / 16);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The CR of an existing CR LF pair is skipped because the LF after it brings its own. Text
        // that already has file line ends thus comes out unchanged instead of with doubled CRs.
        if (notes[i] == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n') continue;
        if (notes[i] == '\n') out += '\r';
        out += notes[i];
    }
    return out;
}

// Undoes NotesToFile: a CR goes only when an LF follows it, and a lone CR is kept as text.
std::string NotesFromFile(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

void WriteAxis(BinaryWriter& out, const AxisSettings& axis) {
    out.WriteFloat64(axis.maximum);
    out.WriteFloat64(axis.increment);
    out.WriteBool(axis.grids);
}

// Must read the fields in the order WriteAxis puts them.
void ReadAxis(BinaryReader& in, AxisSettings& axis) {
    axis.maximum = in.ReadFloat64();
    axis.increment = in.ReadFloat64();
    axis.grids = in.ReadBool();
}

void WriteEnvelope(BinaryWriter& out, const std::vector<EnvelopePoint>& envelope) {
    out.WriteInt32(static_cast<std::int32_t>(envelope.size()));
    for (const EnvelopePoint& p : envelope) {
        out.WriteFloat64(p.time);
        out.WriteFloat64(p.high);
        out.WriteFloat64(p.low);
    }
}

std::vector<EnvelopePoint> ReadEnvelope(BinaryReader& in) {
    // One point takes 24 bytes, three 8-byte numbers as WriteEnvelope stores them. The figure has
    // to change along with the point's fields.
    const std::int32_t n = in.ReadCount(24);
    std::vector<EnvelopePoint> envelope(static_cast<std::size_t>(n));
    for (EnvelopePoint& p : envelope) {
        p.time = in.ReadFloat64();
        p.high = in.ReadFloat64();
        p.low = in.ReadFloat64();
    }
    return envelope;
}

// The layout fields in file order (fields 20-25).
constexpr std::int32_t DisplaySettings::*kLayoutFields[] = {
    &DisplaySettings::windowHeight,    &DisplaySettings::windowWidth,
    &DisplaySettings::rightPanelWidth, &DisplaySettings::centralSplitterWidth,
    &DisplaySettings::outPos3Height,   &DisplaySettings::leftColSplitterHeight,
    &DisplaySettings::col2PanelWidth,  &DisplaySettings::rightVertSplitterWidth,
    &DisplaySettings::outPos2Height,   &DisplaySettings::col1SplitterHeight,
    &DisplaySettings::outPos5Height,   &DisplaySettings::col2SplitterHeight,
};

// A reading problem: where it happened and what went wrong.
struct ReadStop {
    // The finished wording: ReadDocument takes it over as it is, while for a StreamError it adds
    // the place.
    std::string problem;
};

}  // namespace

std::int32_t WriteDocument(const KavraDocument& doc, BinaryWriter& out, std::string& problem) {
    std::string where = "the model count";
    // A failing step throws to leave the whole record at once, so `where` still names the part
    // being written when the result is checked below.
    const std::int32_t result = GuardRecord([&] {
        out.WriteInt32(static_cast<std::int32_t>(doc.ModelCount()));
        for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
            where = "model \"" + doc.Model(i).GetName() + "\"";
            // ReadDocument takes a kind code off the stream before it calls LoadFromStream, so
            // this record has to begin with that code.
            if (doc.Model(i).SaveToStream(out) != 0) throw StreamError("model record");
        }
        where = "the extension area";
        // Built this early because whether the area is empty decides the version number written
        // next, although the area itself goes at the very end.
        const ExtensionArea extensions = BuildDocumentExtensions(doc);
        where = "the sample information";
        // The version and the presence of an area must agree, as the reader looks for an area only
        // from kDocumentVersionExtensions on. A document without extension content keeps the lower
        // number and ends after the modeler.
        out.WriteInt32(extensions.Empty() ? kDocumentVersion : kDocumentVersionExtensions);
        const SampleInfo& s = doc.Sample();
        WriteString(out, s.sampleNumber);
        WriteString(out, s.description);
        WriteString(out, s.elevation);
        WriteString(out, s.stratAgeLower);
        WriteString(out, s.stratAgeUpper);
        out.WriteInt32(s.elevationType);
        out.WriteInt32(s.elevationUnits);
        WriteString(out, NotesToFile(s.notes));
        where = "the path";
        WritePath(out, doc.Path());
        where = "the display settings";
        const DisplaySettings& d = doc.Display();
        out.WriteInt32(d.activePage);
        out.WriteBool(d.showSegmentLabels);
        out.WriteBool(d.showBestFit);
        out.WriteBool(d.watchPaths);
        WriteAxis(out, d.temperatureAxis);
        WriteAxis(out, d.timeAxis);
        for (auto field : kLayoutFields) out.WriteInt32(d.*field);
        where = "the envelopes";
        WriteEnvelope(out, doc.Envelopes().acceptable);
        WriteEnvelope(out, doc.Envelopes().good);
        // Stands apart from the other display settings, behind the envelopes; the reader expects
        // both only from version 3 on.
        out.WriteInt32(d.displayMode);
        where = "the inverse modeler";
        if (doc.Modeler().SaveToStream(out) != 0) throw StreamError("modeler record");
        if (!extensions.Empty()) {
            where = "the extension area";
            WriteExtensionArea(out, extensions);
        }
    });
    if (result != 0) problem = where + " could not be written";
    return result;
}

DocumentLoadResult ReadDocument(BinaryReader& in, KavraDocument& doc) {
    DocumentLoadResult r;
    r.opened = true;
    std::string where = "the model count";
    // Values go straight into the document as they are read, so an exception leaves it with
    // everything before the failing place.
    try {
        // A model takes at least the 4 bytes of its kind code.
        const std::int32_t m = in.ReadCount(4);
        for (std::int32_t i = 0; i < m; ++i) {
            const std::string which = "model " + std::to_string(i + 1) + " of " + std::to_string(m);
            where = "the kind code of " + which;
            const std::int32_t code = in.ReadInt32();
            auto model = CreateModelOfKind(code);
            if (!model) throw ReadStop{"unknown model kind code " + std::to_string(code) + " (" + which + ")"};
            // Records carry no length: a record that fails leaves the rest unreadable.
            if (model->LoadFromStream(in) != 0)
                throw ReadStop{"the " + std::string(KindName(code)) + " model record could not be read (" + which +
                               ")"};
            doc.AppendLoadedModel(std::move(model));
        }
        where = "the document version";
        // The version comes behind the models in the stream, so their records are read before it
        // is known and nothing here can pass it to them.
        const std::int32_t v = in.ReadInt32();
        r.version = v;
        if (v < 1 || v > kNewestDocumentVersion)
            throw ReadStop{"document version " + std::to_string(v) + " is not one this program reads (1 to " +
                           std::to_string(kNewestDocumentVersion) + ")"};
        // In a version 1 file the path follows the version number directly, and the sample
        // information stays as the document had it.
        if (v > 1) {
            where = "the sample information";
            SampleInfo& s = doc.Sample();
            s.sampleNumber = ReadString(in);
            s.description = ReadString(in);
            s.elevation = ReadString(in);
            s.stratAgeLower = ReadString(in);
            s.stratAgeUpper = ReadString(in);
            s.elevationType = in.ReadInt32();
            s.elevationUnits = in.ReadInt32();
            where = "the notes";
            s.notes = NotesFromFile(ReadString(in));
        }
        where = "the path";
        doc.StorePath(ReadPath(in));
        where = "the display settings";
        DisplaySettings& d = doc.Display();
        d.activePage = in.ReadInt32();
        d.showSegmentLabels = in.ReadBool();
        d.showBestFit = in.ReadBool();
        d.watchPaths = in.ReadBool();
        ReadAxis(in, d.temperatureAxis);
        ReadAxis(in, d.timeAxis);
        for (auto field : kLayoutFields) d.*field = in.ReadInt32();
        if (v > 2) {
            where = "the envelopes";
            PathEnvelopes e;
            e.acceptable = ReadEnvelope(in);
            e.good = ReadEnvelope(in);
            doc.SetEnvelopes(std::move(e));
            where = "the display mode";
            d.displayMode = in.ReadInt32();
        }
        where = "the inverse modeler";
        if (doc.Modeler().LoadFromStream(in) != 0) throw ReadStop{"the inverse modeler record could not be read"};
        // Versions 1 and 2 store no envelopes, so they are worked out from the modeler's results.
        // This can only happen once the modeler has been read, and only if it holds results.
        if (v <= 2 && doc.Modeler().Status() != kStatusNoResults) doc.SetEnvelopes(doc.Modeler().ComputeEnvelopes());
        std::string areaProblem;
        if (v >= kDocumentVersionExtensions) {
            where = "the extension area";
            // A problem in the area is held back in areaProblem instead of ending the read here,
            // because the results still have to be tied to the models first.
            try {
                const std::vector<std::string> unread = ReadDocumentExtensions(in, doc);
                if (!unread.empty()) {
                    std::string list;
                    for (const std::string& c : unread) list += (list.empty() ? "" : ", ") + c;
                    r.notice = "It holds content that this version of the program does not read (" + list +
                               "); the content is kept and saved back unchanged.";
                }
            } catch (const ExtensionAreaError& e) {
                areaProblem = std::string(e.what()) + "; the document was read without its extension area";
            } catch (const StreamError& e) {
                areaProblem = std::string(e.what()) + " in the extension area; the document was read without it";
            }
        }
        // The results read belong to the models read, also when the area had to be left out; then
        // the note that they are out of date may have been lost with it, so they are shown as such.
        doc.TieRunResultsToModels();
        if (!areaProblem.empty()) {
            doc.MarkRunResultsOutOfDate();
            r.extensionsLeftOut = true;
            // Everything but the area has been read by now, yet complete stays false.
            // BatchRunner::OpenInput therefore stops at such a document rather than saving it
            // without its area.
            throw ReadStop{areaProblem};
        }
        r.complete = true;
    } catch (const StreamError& e) {
        r.problem = std::string(e.what()) + " in " + where;
    } catch (const ReadStop& stop) {
        r.problem = stop.problem;
    }
    // Also reached after a failure, so a document read in part does not count as edited.
    doc.SetModified(false);
    return r;
}

DocumentSaveResult EncodeDocumentFile(const KavraDocument& doc, const std::filesystem::path& file,
                                      std::vector<std::uint8_t>& bytes) {
    DocumentSaveResult r;
    BinaryWriter out;
    std::string problem;
    // Nothing on disk is touched here; the file name serves the message alone. On failure the
    // caller's bytes are left as they were.
    if (WriteDocument(doc, out, problem) != 0) {
        r.message = "The document was not saved to " + file.string() + ": " + problem +
                    ". The file on disk was left as it was.";
        return r;
    }
    bytes.assign(out.Bytes().begin(), out.Bytes().end());
    r.ok = true;
    return r;
}

DocumentSaveResult WriteEncodedDocumentFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                            const FileWriteOps& ops) {
    DocumentSaveResult r;
    // The returned text is the reason for a failure and empty on success. A warning is passed on
    // separately and can accompany a save that worked.
    if (std::string why = WriteFileAtomically(file, bytes, ops, &r.warning); !why.empty()) {
        r.message = "The document was not saved: " + why + ". The file on disk was left as it was.";
        return r;
    }
    r.ok = true;
    return r;
}

DocumentSaveResult SaveDocumentFile(KavraDocument& doc, const std::filesystem::path& file, const FileWriteOps& ops) {
    std::vector<std::uint8_t> bytes;
    DocumentSaveResult r = EncodeDocumentFile(doc, file, bytes);
    if (r.ok) r = WriteEncodedDocumentFile(file, bytes, ops);
    // After a failure at either step the document keeps its old name and its modified state, so
    // the changes still count as unsaved.
    if (!r.ok) return r;
    doc.SetFileName(file.string());
    doc.SetModified(false);
    return r;
}

DocumentLoadResult LoadDocumentFile(const std::filesystem::path& file, KavraDocument& doc,
                                    const DocumentLoadOptions& options) {
    DocumentLoadResult r;
    std::vector<std::uint8_t> bytes;
    try {
        // A file that cannot be read ends the load before the document has been changed, and the
        // document does not take its name.
        bytes = ReadFileBytes(file);
    } catch (const StreamError& e) {
        r.problem = e.what();
        r.message = e.what();
        return r;
    }
    BinaryReader in(std::move(bytes));
    r = ReadDocument(in, doc);
    if (!r.complete)
        r.message =
            "The file " + file.string() + " was read only in part: " + r.problem + ". What came before it was kept.";
    if (!r.notice.empty()) r.notice = "The file " + file.string() + " was read in full. " + r.notice;
    // The name is set after a partial read too, so a caller that must not overwrite the stored
    // file has to check complete before saving.
    doc.SetFileName(file.string());
    if (options.prepareModels) {
        for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
            zorvThermalModel& m = doc.Model(i);
            const ModelKindEntry* e = FindModelKind(static_cast<std::int32_t>(m.Kind()));
            // Kinds without an entry or without a preparation step are left as loaded.
            if (e && e->prepareAfterLoad) e->prepareAfterLoad(m);
        }
        // Made ready as they are, the models still hold the data the results came from.
        if (r.complete || r.extensionsLeftOut) doc.TieRunResultsToModels();
    }
    // Separate from the read result: a file can be read in full and still hold a path that cannot
    // be calculated, so callers need to check pathMessage as well as complete.
    if (const auto why = PathProblem(doc.Path()))
        r.pathMessage = "The t-T path of " + file.string() + " cannot be calculated: " + *why + ".";
    // A path with a problem is never handed to the calculation; the models then stay as loaded and
    // prepared.
    if (options.recalculate && r.pathMessage.empty()) doc.CalculateModels(doc.Path());
    // Repeated because preparing and calculating come after ReadDocument's own reset, and neither
    // is an edit to be saved.
    doc.SetModified(false);
    return r;
}

std::string DocumentCaption(const std::filesystem::path& file) {
    // stem drops the folder and the last extension only: "jobs/a.b.dat" gives "a.b".
    return file.stem().string();
}

}  // namespace kavra
