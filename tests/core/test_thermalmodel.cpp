/*
 * Checks what zorvThermalModel does for its derived models: saving and loading the framework
 * record, cutting a path at a given time and keeping an output frame. RecordingModel supplies the
 * required overrides and notes the path it receives, so the tests can see what the base class
 * passed on. The frame comes from a factory on first request and afterwards follows the model's
 * name.
 */
#include <gtest/gtest.h>

#include "core/Kavrautils.h"
#include "core/Zorvthermalmodel.h"

using namespace kavra;

namespace {

// The smallest concrete model: remembers the path it was last calculated on.
class RecordingModel : public zorvThermalModel {
public:
    explicit RecordingModel(ModelKind kind = ModelKind::AFT, bool passive = false)
        : zorvThermalModel(kind, "", kind == ModelKind::AFT ? "AFTModel" : "RoModel", passive) {}
    std::int32_t SaveToStream(BinaryWriter& out) const override {
        // GuardRecord turns a StreamError into 1, so callers see a status and no exception.
        return GuardRecord([&] { WriteFrameworkRecord(out); });
    }
    std::int32_t LoadFromStream(BinaryReader& in) override {
        return GuardRecord([&] { ReadFrameworkRecord(in); });
    }
    void ResetName() override { SetName(Kind() == ModelKind::AFT ? "AFT" : "%Ro"); }
    double GetGOF() const override { return 0.5; }
    std::int32_t CalculateOnPath(const TTPath& path) override {
        last = path;
        ++calls;
        // The comparison becomes the status: 1 for a path of at least two points, otherwise 0.
        return path.size() >= 2;
    }
    TTPath last;
    int calls = 0;
};

TEST(ThermalModelTest, FrameworkRecordBytes) {
    RecordingModel m;
    m.ResetName();
    BinaryWriter w;
    ASSERT_EQ(m.SaveToStream(w), 0);
    // After the first four bytes come version 2, both texts with their lengths in front (8 and 3),
    // and one byte for the passive flag.
    const std::vector<std::uint8_t> expected{1,   0,   0,   0,   2,   0,   0, 0, 8, 0, 0,   0,   'A', 'F',
                                             'T', 'M', 'o', 'd', 'e', 'l', 3, 0, 0, 0, 'A', 'F', 'T', 0};
    EXPECT_EQ(w.Bytes(), expected);

    RecordingModel back;
    // The first four bytes are skipped because ReadFrameworkRecord starts at the version.
    BinaryReader r(std::span<const std::uint8_t>(w.Bytes()).subspan(4));
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_EQ(back.GetName(), "AFT");
    EXPECT_EQ(back.GetTypeName(), "AFTModel");
    EXPECT_FALSE(back.IsPassive());
}

TEST(ThermalModelTest, VersionOneKeepsTheConstructorsPassiveFlag) {
    BinaryWriter w;
    // A version 1 record ends after the two texts. With no flag to read, the constructor's value
    // has to survive, so both values are tried.
    w.WriteInt32(1);
    WriteString(w, "RoModel");
    WriteString(w, "%Ro");
    for (bool ctorPassive : {false, true}) {
        RecordingModel m(ModelKind::Ro, ctorPassive);
        BinaryReader r(w.Bytes());
        ASSERT_EQ(m.LoadFromStream(r), 0);
        EXPECT_EQ(m.IsPassive(), ctorPassive);
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(ThermalModelTest, TruncatedOrBadRecordsGiveOne) {
    RecordingModel m;
    m.ResetName();
    BinaryWriter w;
    m.SaveToStream(w);
    const auto& bytes = w.Bytes();
    // Tries each shorter length, from no bytes at all after the leading four to a record that
    // lacks just the flag byte.
    for (std::size_t cut = 4; cut < bytes.size(); ++cut) {
        RecordingModel back;
        BinaryReader r(std::span<const std::uint8_t>(bytes).subspan(4, cut - 4));
        EXPECT_EQ(back.LoadFromStream(r), 1) << cut;
    }
    const std::vector<std::uint8_t> badVersion{9, 0, 0, 0};
    RecordingModel back;
    BinaryReader r(badVersion);
    EXPECT_EQ(back.LoadFromStream(r), 1);
}

TEST(ThermalModelTest, CalculateTruncated) {
    RecordingModel m;
    const TTPath path{{0, 20}, {50, 60}, {100, 120}};
    // A cut at time 0 leaves nothing to calculate, so CalculateOnPath is not called.
    EXPECT_EQ(m.CalculateTruncated(path, 0), 0);
    EXPECT_EQ(m.calls, 0);
    EXPECT_EQ(m.CalculateTruncated(path, 75), 1);
    // The end point is interpolated between (50, 60) and (100, 120): 60 + 25/50 * 60 = 90. Earlier
    // points stay and the one at 100 is dropped.
    EXPECT_EQ(m.last, (TTPath{{0, 20}, {50, 60}, {75, 90}}));
}

// Frames that count what the model asked of them.
struct CountingOutput : ModelOutputView {
    std::string title;
    int results = 0, measured = 0;
    void SetTitle(std::string_view t) override { title = t; }
    void RefreshResults() override { ++results; }
    void RefreshMeasured() override { ++measured; }
};

struct Factory : ModelViewFactory {
    CountingOutput output;
    int inputs = 0;
    ModelInputView* CreateInputView(zorvThermalModel&) override {
        ++inputs;
        return nullptr;
    }
    // Hands out the address of a member, so the frame belongs to the factory and the model must
    // not delete it.
    ModelOutputView* CreateOutputView(zorvThermalModel&) override { return &output; }
};

TEST(ThermalModelTest, OutputFrameIsCreatedOnceAndRetitled) {
    RecordingModel m;
    m.ResetName();
    Factory f;
    EXPECT_EQ(m.GetOutputFrame(f), &f.output);
    EXPECT_EQ(m.GetOutputFrame(f), &f.output);
    EXPECT_EQ(f.output.title, "AFT");
    // Renaming the model has to reach the frame that already exists, without a new request for it.
    m.SetName("AFT 2");
    EXPECT_EQ(f.output.title, "AFT 2");
    m.RefreshMeasured();
    EXPECT_EQ(f.output.measured, 1);
}

}  // namespace
