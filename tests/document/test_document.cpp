/*
 * Exercises how a document manages its models: unique names, renaming, removal, which path each
 * model is calculated on, and what a fatal numerical error does. Fake models record the path and
 * passive state they see when the document calls CalculateOnPath, and the tests read these back
 * through the references AddModel returns. A fake observer covers the error route, where its
 * answer decides whether the exception stops at the document or reaches the caller.
 */
#include <gtest/gtest.h>

#include "core/Nrutils.h"
#include "document/KavraDocument.h"

using namespace kavra;

namespace {

// A model whose fit and sensitive age are set by the test, recording the path it saw.
class FakeModel : public zorvThermalModel {
public:
    // Any kind other than Ro gets the AFT type name. The fit and age never change afterwards, so
    // the document's score and cut can be worked out by hand.
    FakeModel(ModelKind kind, bool passive, double gof, double sensitiveAge)
        : zorvThermalModel(kind, "", kind == ModelKind::Ro ? "RoModel" : "AFTModel", passive),
          gof_(gof),
          age_(sensitiveAge) {}
    std::int32_t SaveToStream(BinaryWriter&) const override { return 0; }
    std::int32_t LoadFromStream(BinaryReader&) override { return 0; }
    // Sets the plain name first and lets the document alter it if it is taken; without a document
    // the plain name stays.
    void ResetName() override {
        SetName(Kind() == ModelKind::Ro ? "%Ro" : "AFT");
        if (Document()) Document()->MakeModelNameUnique(*this);
    }
    double GetGOF() const override { return gof_; }
    double SensitiveAge() const override { return age_; }
    std::int32_t CalculateOnPath(const TTPath& path) override {
        last = path;
        // Read during the call, because the test wants the state the model sees while it is being
        // calculated, not the state afterwards.
        othersPassiveSeen = OthersPassive();
        ++calls;
        return 1;
    }
    TTPath last;
    bool othersPassiveSeen = false;
    int calls = 0;

private:
    double gof_, age_;
};

TEST(DocumentTest, NewDocumentHoldsOnePointAndNoModels) {
    KavraDocument doc;
    EXPECT_EQ(doc.Path(), (TTPath{{0, 20}}));
    EXPECT_EQ(doc.ModelCount(), 0u);
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocumentTest, AddingModelsMakesNamesUnique) {
    KavraDocument doc;
    // These references are used after later adds, so adding a model must not move the ones already
    // held.
    auto& a = doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 1, 0));
    auto& b = doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 1, 0));
    auto& c = doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 1, 0));
    EXPECT_EQ(a.GetName(), "AFT");
    // The first model keeps the plain name and numbering starts at 2. Captions get a space before
    // the number, type names do not.
    EXPECT_EQ(b.GetName(), "AFT 2");
    EXPECT_EQ(c.GetName(), "AFT 3");
    EXPECT_EQ(a.GetTypeName(), "AFTModel");
    EXPECT_EQ(b.GetTypeName(), "AFTModel2");
    EXPECT_EQ(c.GetTypeName(), "AFTModel3");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(static_cast<FakeModel&>(a).calls, 3);  // every add recalculates every model
}

TEST(DocumentTest, RenameRules) {
    KavraDocument doc;
    doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 1, 0));
    doc.AddModel(std::make_unique<FakeModel>(ModelKind::Ro, true, 1, 0));
    // Adding models set the flag; clearing it lets the test show that refused renames leave it
    // alone.
    doc.SetModified(false);
    EXPECT_EQ(doc.RenameModel(0, ""), RenameResult::Blank);
    EXPECT_EQ(doc.RenameModel(0, "%Ro"), RenameResult::InUse);
    // No model here has this caption, so the document itself must treat it as taken.
    EXPECT_EQ(doc.RenameModel(0, "Sample Information"), RenameResult::InUse);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.RenameModel(0, "AFT"), RenameResult::Renamed);  // its own caption is fine
    EXPECT_EQ(doc.RenameModel(0, "Apatite"), RenameResult::Renamed);
    EXPECT_EQ(doc.Model(0).GetName(), "Apatite");
    EXPECT_TRUE(doc.IsModified());
}

TEST(DocumentTest, PassiveModelsRunOnThePathCutAtTheLargestSensitiveAge) {
    KavraDocument doc;
    auto& ro = static_cast<FakeModel&>(doc.AddModel(std::make_unique<FakeModel>(ModelKind::Ro, true, 0.9, 0)));
    auto& aft = static_cast<FakeModel&>(doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 0.3, 50)));
    auto& aft2 = static_cast<FakeModel&>(doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 0.8, 20)));
    doc.SetPath({{0, 20}, {100, 120}});
    // The sensitive ages are 50 and 20, and the larger one sets the cut, where the temperature is
    // 20 + 100 * 50 / 100 = 70. Cutting at 20 would drop history that the first AFT model still
    // depends on.
    EXPECT_EQ(ro.last, (TTPath{{0, 20}, {50, 70}}));
    EXPECT_EQ(aft.last, (TTPath{{0, 20}, {100, 120}}));
    // Both AFT models were built as not passive, yet each sees true here, so OthersPassive() does
    // not tell how the other models were built.
    EXPECT_TRUE(aft.othersPassiveSeen);
    EXPECT_TRUE(aft2.othersPassiveSeen);
    // The score is the lowest of the fits 0.9, 0.3 and 0.8, not their average.
    EXPECT_DOUBLE_EQ(doc.ScoreModels(doc.Path()), 0.3);
}

TEST(DocumentTest, PassiveModelsAloneAreNotCalculated) {
    KavraDocument doc;
    auto& ro = static_cast<FakeModel&>(doc.AddModel(std::make_unique<FakeModel>(ModelKind::Ro, true, 1, 0)));
    doc.SetPath({{0, 20}, {100, 120}});
    // Neither the add nor SetPath reached the model, though both calculate when a model that is
    // not passive is present.
    EXPECT_EQ(ro.calls, 0);
}

TEST(DocumentTest, RemoveModel) {
    KavraDocument doc;
    doc.AddModel(std::make_unique<FakeModel>(ModelKind::AFT, false, 1, 0));
    doc.AddModel(std::make_unique<FakeModel>(ModelKind::Ro, true, 1, 0));
    // Ownership passes to the caller and the model's link to the document is cleared. The later
    // model moves down, so index 0 now means the Ro model.
    auto removed = doc.RemoveModel(0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Document(), nullptr);
    EXPECT_EQ(doc.ModelCount(), 1u);
    EXPECT_EQ(doc.Model(0).GetName(), "%Ro");
    // An index past the end gives a null pointer and not an exception.
    EXPECT_FALSE(doc.RemoveModel(5));
}

}  // namespace

namespace {

// A model whose numerical routine fails on paths hotter than 200 °C, as POLINT does on bad input.
class FailingModel : public FakeModel {
public:
    FailingModel() : FakeModel(ModelKind::AFT, false, 0.5, 0.0) {}
    std::int32_t CalculateOnPath(const TTPath& path) override {
        // Looks at the last point only, so a hotter point earlier in the path does not trigger it,
        // and the path must not be empty. It runs before the base method, so a failed call is not
        // counted or recorded.
        if (path.back().temperature > 200.0) FatalError("Error with routine POLINT");
        return FakeModel::CalculateOnPath(path);
    }
};

// The value of show is the answer given to the document: true ends the error there, false lets it
// go on. The message is recorded either way.
struct ShowingObserver : DocumentObserver {
    bool show = true;
    std::vector<std::string> shown;
    int recalculated = 0;
    bool NumericalErrorShown(const std::string& message) override {
        shown.push_back(message);
        return show;
    }
    void ModelsRecalculated() override { ++recalculated; }
};

TEST(DocumentTest, AFatalNumericalErrorIsShownAndTheDocumentLivesOn) {
    KavraDocument doc;
    ShowingObserver window;
    // The document gets a plain pointer to a local that is destroyed before it, so the pointer is
    // reset to null before the test ends.
    doc.SetObserver(&window);
    doc.AddModel(std::make_unique<FailingModel>());
    doc.CalculateModels({{0, 20}, {100, 120}});
    EXPECT_TRUE(doc.ModelHasResult(0));

    // Earlier steps may already have raised the count, so only the difference is checked.
    const int recalculated = window.recalculated;
    EXPECT_NO_THROW(doc.CalculateModels({{0, 20}, {100, 250}}));
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0], "Run-time error: Error with routine POLINT");
    // The result of the earlier good run is dropped too, so an old value cannot pass for one of
    // the failed path.
    EXPECT_FALSE(doc.ModelHasResult(0));
    EXPECT_EQ(window.recalculated, recalculated + 1);  // the window shows the models without results
    // And it calculates again once the path is mended.
    doc.CalculateModels({{0, 20}, {100, 120}});
    EXPECT_TRUE(doc.ModelHasResult(0));

    // Nobody to show it (the console): the error goes on to the caller, which ends with exit code 1.
    window.show = false;
    EXPECT_THROW(doc.CalculateModels({{0, 20}, {100, 250}}), NumericalFatalError);
    // Having no observer must act like one that answers false.
    doc.SetObserver(nullptr);
    EXPECT_THROW(doc.CalculateModels({{0, 20}, {100, 250}}), NumericalFatalError);
}

}  // namespace
