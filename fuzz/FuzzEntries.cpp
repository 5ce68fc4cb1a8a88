/*
 * Feeds arbitrary bytes to the readers for documents, preferences, imports, batch files and
 * chunks, through one function per format. Most entries first put the bytes in a file under a
 * scratch folder, because the reader they exercise takes a path; the extension area and chunk
 * entries work in memory. What was read is then pushed further, into new models, a zoning import
 * or a rewritten document, so that odd values also reach the code behind the reader. The table at
 * the end pairs each function with a name for callers to look up.
 */
#include "fuzz/FuzzEntries.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "core/BinaryStream.h"
#include "document/BatchRunner.h"
#include "document/DocumentFile.h"
#include "document/KavraDocument.h"
#include "document/McmcChunk.h"
#include "document/NewModels.h"
#include "document/TTPathImport.h"
#include "document/Zorvprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zoningimport.h"
#include "he/Zorvhethermalmodel.h"

namespace kavra::fuzz {

namespace {

class Scratch {
public:
    // The process id and a random number keep the folders of parallel runs apart.
    Scratch() {
        std::error_code ec;
        // Memory-backed where there is one: a fuzz run writes every input.
        std::filesystem::path base = "/dev/shm";
        // The error_code overload reports a missing path as false instead of throwing, which leads
        // to the system's temporary folder.
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        std::random_device rd;
        path_ = base / ("kavra_fuzz_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    // Removal errors go into ec and are dropped, since an exception leaving a destructor would end
    // the process.
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The holder owns the model, so the returned reference is valid only while the holder lives and is
// not reassigned. The cast throws std::bad_cast if the model is of another type.
zorvAFTThermalModel& NewAft(std::unique_ptr<zorvThermalModel>& holder) {
    holder = MakeNewAFTModel(zorvPrefs{});
    return dynamic_cast<zorvAFTThermalModel&>(*holder);
}

}  // namespace

// The folder is created on the first call, shared by the whole process and removed at normal exit.
std::filesystem::path ScratchFolder() {
    static Scratch scratch;
    return scratch.Path();
}

// Truncation makes a repeated name replace the previous input, so no tail of a longer one remains.
std::filesystem::path WriteScratch(std::string_view name, Bytes data) {
    const std::filesystem::path file = ScratchFolder() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Stream errors are sticky, so this one check also catches a failed open or write.
    if (!out.flush()) throw std::runtime_error("cannot write the fuzz input " + file.string());
    return file;
}

void ReadDocumentBytes(Bytes data) {
    const auto file = WriteScratch("input.kvr", data);
    KavraDocument doc;
    // As the desktop opens a document: read, every model readied, calculated on the stored path.
    (void)LoadDocumentFile(file, doc);
}

void ReadPrefsBytes(Bytes data) {
    const auto file = WriteScratch(kPrefsFileName, data);
    zorvPrefs prefs;
    (void)LoadPrefsFile(file, prefs);
    // Whatever was read is what new models start from.
    (void)MakeNewAFTModel(prefs);
    (void)MakeNewHeModel(prefs);
}

void ReadLengthImportBytes(Bytes data) {
    const auto file = WriteScratch("lengths.txt", data);
    std::unique_ptr<zorvThermalModel> holder;
    (void)NewAft(holder).ImportLengthFile(file);
}

void ReadAgeImportBytes(Bytes data) {
    const auto file = WriteScratch("ages.txt", data);
    std::unique_ptr<zorvThermalModel> holder;
    (void)NewAft(holder).ImportAgeFile(file);
}

void ReadZoningImportBytes(Bytes data) {
    const auto file = WriteScratch("zoning.txt", data);
    const ZoningImport imported = ReadZoningFile(file);
    // Any other status ends the run here; only a completed import is applied to a model.
    if (imported.status != ZoningImportStatus::Imported) return;
    std::unique_ptr<zorvThermalModel> model = MakeNewHeModel(zorvPrefs{});
    dynamic_cast<zorvHeThermalModel&>(*model).ApplyZoningImport(imported);
}

void ReadPathImportBytes(Bytes data) {
    const auto file = WriteScratch("history.txt", data);
    KavraDocument doc;
    (void)ImportPath(doc, file);
}

void ReadBatchBytes(Bytes data) {
    // The jobs name documents beside the batch file: the example documents are there.
    static const bool documents = [] {
        // The copy happens once per process and must precede NextJob. Copy errors are ignored, so
        // a missing example does not stop the run.
        for (const char* name : {"he-ro-sample.kvr", "apatite-sample.kvr"}) {
            std::error_code ec;
            std::filesystem::copy_file(std::filesystem::path(KAVRA_SOURCE_DIR) / "examples" / name,
                                       ScratchFolder() / name, std::filesystem::copy_options::overwrite_existing, ec);
        }
        return true;
    }();
    (void)documents;
    const auto file = WriteScratch("batch.txt", data);
    BatchRunner runner([](const std::string&, const std::string&) {});
    if (!runner.Open(file)) return;
    // Every job as the runner readies it; nothing is run or saved.
    while (std::optional<BatchJob> job = runner.NextJob()) {
    }
}

void ReadExtensionAreaBytes(Bytes data) {
    // A document of two He models around an AFT one, written once: its bytes up to the version,
    // and from the version to the end of the inverse modeler.
    struct Template {
        std::vector<std::uint8_t> models, body;
    };
    static const Template base = [] {
        KavraDocument doc;
        doc.AppendLoadedModel(MakeNewHeModel(zorvPrefs{}));
        doc.AppendLoadedModel(MakeNewAFTModel(zorvPrefs{}));
        doc.AppendLoadedModel(MakeNewHeModel(zorvPrefs{}));
        BinaryWriter all, models;
        std::string problem;
        // If this throws, the static stays uninitialised and the next call builds it again.
        if (WriteDocument(doc, all, problem) != 0) throw std::runtime_error(problem);
        // The count and the models must repeat the start of what WriteDocument wrote, byte for
        // byte, because their length locates the version below.
        models.WriteInt32(3);
        for (std::size_t i = 0; i < doc.ModelCount(); ++i) (void)doc.Model(i).SaveToStream(models);
        Template t;
        t.models = models.TakeBytes();
        // Skips the models and the four-byte version: with 1000 bytes of models, the version fills
        // offsets 1000 to 1003 and the body starts at 1004.
        t.body.assign(all.Bytes().begin() + static_cast<std::ptrdiff_t>(t.models.size() + 4), all.Bytes().end());
        return t;
    }();
    BinaryWriter file;
    file.WriteBytes(base.models);
    // Takes the place of the version left out of the template; the input then follows directly
    // after the body.
    file.WriteInt32(4);
    file.WriteBytes(base.body);
    file.WriteBytes(data);
    KavraDocument doc;
    BinaryReader in(file.Bytes());
    (void)ReadDocument(in, doc);
    // Whatever was kept is written back.
    BinaryWriter out;
    std::string problem;
    (void)WriteDocument(doc, out, problem);
}

void ReadMcmcChunkBytes(Bytes data) {
    McmcChunkContent content;
    // These two exceptions count as a refused input; any other leaves the function and reaches the
    // caller.
    try {
        content = DecodeMcmcChunk(data);
    } catch (const ExtensionAreaError&) {
        return;
    } catch (const StreamError&) {
        return;
    }
    // Whatever was read is what a document holds, and it is written again.
    KavraDocument doc;
    doc.SetUsesMcmc(content.usesMcmc);
    doc.Mcmc() = content.settings;
    doc.StoreMcmcResult(content.result);
    BinaryWriter out;
    std::string problem;
    (void)WriteDocument(doc, out, problem);
}

std::span<const Entry> CoreEntries() {
    // Static storage keeps the returned span valid after the function ends.
    static const Entry entries[] = {
        {"document", &ReadDocumentBytes},
        {"prefs", &ReadPrefsBytes},
        {"length_import", &ReadLengthImportBytes},
        {"age_import", &ReadAgeImportBytes},
        {"zoning_import", &ReadZoningImportBytes},
        {"path_import", &ReadPathImportBytes},
        {"batch", &ReadBatchBytes},
        {"extension_area", &ReadExtensionAreaBytes},
        {"mcmc_chunk", &ReadMcmcChunkBytes},
    };
    return entries;
}

}  // namespace kavra::fuzz
