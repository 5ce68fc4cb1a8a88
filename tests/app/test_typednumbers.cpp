// Numbers typed key by key into every kind of number field (frame fields that store each
// keystroke, dialogs that read on OK, grid cells read when the cell is left): a text that ends up
// refused leaves the value from before the user began typing, never the valid prefix of the text.

#include <QLineEdit>
#include <QtTest>
#include <functional>

#include "app/THistoryChart.h"
#include "app/TSampleChildForm.h"
#include "document/NewModels.h"
#include "document/Zorvprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "ftdata/ui/Aftinputframe.h"
#include "he/Zorvhethermalmodel.h"
#include "he/ui/Heinputframe.h"
#include "inverse/ui/Segmentparamdialog.h"
#include "ro/Zorvrothermalmodel.h"
#include "ro/ui/Roinputframe.h"
#include "tests/gui/GuiTestSupport.h"
#include "widgets/NumberEntry.h"
#include "widgets/TAxisEditor.h"
#include "widgets/TExactEntryDialogs.h"
#include "widgets/TFixedColumnStringGrid.h"

using kavra::zorvAFTThermalModel;

namespace {

// One field as the user meets it: where the keys go, what the program holds, and what ends the
// edit (Enter in a grid cell, OK in a dialog).
struct TField {
    // Null when Field() does not know the name or when no line edit opened in the grid cell; the
    // test checks this before it uses the rest.
    QLineEdit* edit = nullptr;
    // Reads the program's value afresh at each call, so one function gives the value before the
    // edit and the value after it. The dialog entries capture a raw dialog pointer, which is good
    // as long as dialog_ holds the dialog.
    std::function<double()> stored;
    // Does nothing by default, because a frame field has dealt with its text by the time the last
    // key is in.
    std::function<void()> commit = [] {};
    // False for grid cells, which sends the test down its own branch to look for the mark on the
    // cell.
    bool marksRefusal = true;
    bool marksWhileTyping = true;  // dialogs read their fields on OK
};

}  // namespace

// For each data row init() builds a fresh form with known values, Field() turns the row's name
// into a TField, and the test types into it without knowing which kind it has. A new field needs
// an entry both in Field() and in the _data list.
class TypedNumbersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSampleChildForm> form_;
    // The three models are handed to form_ in init(); these pointers are good until cleanup()
    // destroys the form.
    zorvAFTThermalModel* aft_ = nullptr;
    kavra::zorvHeThermalModel* he_ = nullptr;
    kavra::zorvRoThermalModel* ro_ = nullptr;
    // Keeps the dialog alive after accept(), because stored() reads its result and values
    // afterwards.
    std::unique_ptr<QDialog> dialog_;
    // Declared before scoped_, so it is destroyed after the scope that was built on it.
    ScriptedPrompts prompts_;
    std::unique_ptr<TScopedPrompts> scoped_;

    TAFTInputFrame* AftFrame() const { return dynamic_cast<TAFTInputFrame*>(aft_->InputFrame()); }
    THeInputFrame* HeFrame() const { return dynamic_cast<THeInputFrame*>(he_->InputFrame()); }

    // A grid cell: its in-place editor takes the keys and Enter leaves it.
    TField GridCell(TFixedColumnStringGrid* grid, int col, int row, std::function<double()> stored) {
        // Grid coordinates count from 1 with the column first, model indexes from 0 with the row
        // first: cell (1, 1) is index(0, 0).
        grid->SetSelection(col, row, col, row);
        // The cast reaches the public one-argument edit() of the base view even where a subclass
        // overload hides it.
        static_cast<QAbstractItemView*>(grid)->edit(grid->model()->index(row - 1, col - 1));
        TField f;
        f.edit = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
        f.stored = std::move(stored);
        f.commit = [this, grid] {
            // What Enter in the cell editor does: the text goes to the cell and the editor closes.
            if (QWidget* editor = grid->indexWidget(grid->currentIndex())) {
                // The commit must come first: once the editor is closed, text that was not handed
                // to the model is gone.
                emit grid->itemDelegate()->commitData(editor);
                emit grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            }
            // A failed QVERIFY returns from this lambda alone, not from the test, which is why the
            // test asks currentTestFailed() right after commit().
            QVERIFY(!grid->IsEditing());
        };
        f.marksRefusal = false;  // the cell is marked, not the editor
        return f;
    }

    // The names must match the strings of the _data list; an unknown one falls through to an empty
    // TField and fails as "no such field".
    TField Field(const QString& name) {
        TAFTInputFrame* aft = AftFrame();
        if (name == "AFT length reduction")
            return {aft->LengthReductionStdLabeledEdit(), [this] { return aft_->Calculator().LengthReductionStd(); }};
        if (name == "AFT Nd") return {aft->NumDEdit(), [this] { return aft_->Data().GetNd(); }};
        if (name == "AFT constant Lo")
            return {aft->ConstantLoEdit(), [this] { return aft_->Params().StoredConstantL0(); }};
        if (name == "AFT population Lo")
            return {aft->ModelLoEdit(0), [this] { return aft_->Params().Population(0).l0; }};
        if (name == "He measured age") return {HeFrame()->AgeEdit(), [this] { return he_->Data().Age(); }};
        if (name == "He radius") return {HeFrame()->RadiusEdit(), [this] { return he_->Params().Radius(); }};
        if (name == "He U") return {HeFrame()->UppmEdit(), [this] { return he_->Params().Uppm(); }};
        if (name == "Ro measured") {
            auto* ro = dynamic_cast<TRoInputFrame*>(ro_->InputFrame());
            return {ro->MeasuredRoEdit(), [this] { return ro_->Data().ro; }};
        }
        if (name == "path point dialog") {
            // Point 1 of the path from init() is {45, 80}, so 45.0 stands for the stored time
            // until the dialog is accepted. The 45.5 typed later lies between the neighbours at 0
            // and 120.
            auto* d = new TPathPointDialog(form_->Document().Path(), 1);
            dialog_.reset(d);
            return {d->TimeEdit(), [d] { return d->result() == QDialog::Accepted ? d->Point().time : 45.0; },
                    [d] { d->accept(); }, true, false};
        }
        if (name == "axis editor") {
            auto* d = new TAxisEditor;
            dialog_.reset(d);
            TAxisParams axis;
            axis.maximum = 45.0;
            axis.increment = 5.0;
            d->SetAxis(axis, 5000.0);
            return {d->MaxValEdit(),
                    [d] {
                        // A dialog that was not accepted changes nothing, so the maximum put in
                        // above still counts.
                        if (d->result() != QDialog::Accepted) return 45.0;
                        TAxisParams out;
                        d->ApplyTo(out);
                        return out.maximum;
                    },
                    [d] { d->OKButton()->click(); }, true, false};
        }
        if (name == "segment rate dialog") {
            auto* d = new TSegmentParamDialog;
            dialog_.reset(d);
            kavra::SegmentParams p;
            p.imposeMaxRate = 1;
            p.maxRate = 45.0;
            d->SetParams(p);
            return {d->MaxRateText(),
                    [d] {
                        return d->result() == QDialog::Accepted
                                   ? d->GetParams().value_or(kavra::SegmentParams{}).maxRate
                                   : 45.0;
                    },
                    [d] { d->accept(); }, true, false};
        }
        if (name == "length grid cell")
            return GridCell(aft->LengthDataGrid(), 1, 1, [this] {
                // With no grain stored, -1 fails the test's check for a positive start value
                // instead of reading past the end of the list.
                return aft_->Data().Lengths().empty() ? -1.0 : aft_->Data().Lengths()[0].length;
            });
        if (name == "age grid cell")
            return GridCell(aft->AgeDataGrid(), 1, 1,
                            [this] { return aft_->Data().Ages().empty() ? -1.0 : aft_->Data().Ages()[0].ns; });
        return {};
    }

private slots:
    void initTestCase() {
        // Fixes what point and comma mean; in a locale with a decimal comma "4,500" would be a
        // plain 4.5.
        QLocale::setDefault(QLocale::c());
        scoped_ = std::make_unique<TScopedPrompts>(prompts_);
    }
    void cleanupTestCase() { scoped_.reset(); }

    void init() {
        form_ = std::make_unique<TSampleChildForm>();
        form_->Chart()->SetPath({{0, 10}, {45, 80}, {120, 150}});
        // Carries the chart's path into the document, from which the path point dialog takes its
        // points.
        form_->UpdatePathFromChart();
        const kavra::zorvPrefs prefs;
        aft_ = static_cast<zorvAFTThermalModel*>(form_->AddModel(kavra::MakeNewAFTModel(prefs)));
        he_ = static_cast<kavra::zorvHeThermalModel*>(form_->AddModel(kavra::MakeNewHeModel(prefs)));
        ro_ = static_cast<kavra::zorvRoThermalModel*>(form_->AddModel(std::make_unique<kavra::zorvRoThermalModel>()));
        // Values the fields start from, entered as a user would.
        TAFTInputFrame* aft = AftFrame();
        for (auto [edit, text] : {std::pair{aft->ZetaEdit(), "350"}, std::pair{aft->SigZetaEdit(), "8"},
                                  std::pair{aft->RhoDEdit(), "1200000"}, std::pair{aft->NumDEdit(), "13.7"}}) {
            edit->setText(QString::fromLatin1(text));
            // setText() emits neither textEdited nor editingFinished, so both are sent by hand to
            // let the frame take the text.
            emit edit->textEdited(edit->text());
            emit edit->editingFinished();
        }
        auto type = [](TFixedColumnStringGrid* grid, int col, const QString& text) {
            grid->SetCell(col, 1, text);
            emit grid->SetEditText(col, 1, text);
        };
        // A length grid of six columns takes a further value in column 4; -1 skips that step for
        // other layouts.
        const int kpar = aft->LengthDataGrid()->ColCount() == 6 ? 4 : -1;
        for (const auto& [col, text] : {std::pair{1, "13.7"}, std::pair{2, "40"}, std::pair{3, "16.3"}})
            type(aft->LengthDataGrid(), col, QString::fromLatin1(text));
        if (kpar > 0) type(aft->LengthDataGrid(), kpar, QStringLiteral("2"));
        type(aft->AgeDataGrid(), 1, QStringLiteral("13"));
        type(aft->AgeDataGrid(), 2, QStringLiteral("40"));
        if (aft->AgeDataGrid()->ColCount() == 6) type(aft->AgeDataGrid(), 5, QStringLiteral("2"));
        HeFrame()->AgeEdit()->setText(QStringLiteral("13.7"));
        emit HeFrame()->AgeEdit()->textEdited(QStringLiteral("13.7"));
        emit HeFrame()->AgeEdit()->editingFinished();
        aft->DefaultLoComboBox()->setCurrentIndex(0);
        // Choosing an entry from code does not emit activated, so the frame is told here.
        emit aft->DefaultLoComboBox()->activated(0);
        // 13.7 differs from the valid prefixes of the refused texts (4, 1, 1.2 and 12) and from
        // the good 45.5, so a wrongly stored value cannot pass for the old one.
        aft_->Calculator().SetLengthReductionStd(13.7);
        aft_->SetConstantL0(13.7);
        he_->SetRadius(13.7);
        he_->SetUppm(13.7);
        ro_->SetMeasuredRo(13.7);
        // The values above went straight into the models; the frames must reload them so that the
        // fields show what the user is about to replace.
        for (kavra::zorvThermalModel* m :
             {static_cast<kavra::zorvThermalModel*>(aft_), static_cast<kavra::zorvThermalModel*>(he_),
              static_cast<kavra::zorvThermalModel*>(ro_)})
            m->InputFrame()->RefreshFromModel();
    }
    void cleanup() {
        // The path point dialog was built from the form's document, so it goes before the form.
        dialog_.reset();
        form_.reset();
    }

    void refusedTextLeavesTheValueFromBeforeTheEdit_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        const char* fields[] = {"AFT length reduction",
                                "AFT Nd",
                                "AFT constant Lo",
                                "AFT population Lo",
                                "He measured age",
                                "He radius",
                                "He U",
                                "Ro measured",
                                "path point dialog",
                                "axis editor",
                                "segment rate dialog",
                                "length grid cell",
                                "age grid cell"};
        // Each text starts with a number that a lenient reader would take: 4, 1, 1.2 and 12.
        // Thirteen fields with four texts give 52 rows.
        for (const char* field : fields)
            for (const char* text : {"4,500", "1,000", "1.2.3", "12a"})
                QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(QLatin1String(field), QLatin1String(text))))
                    << QString::fromLatin1(field) << QString::fromLatin1(text);
    }
    void refusedTextLeavesTheValueFromBeforeTheEdit() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        TField f = Field(field);
        QVERIFY2(f.edit, "no such field");
        const double before = f.stored();
        QVERIFY(before > 0.0);
        // Key by key over the whole old text, as a user types.
        f.edit->selectAll();
        QTest::keyClicks(f.edit, text);
        // The field must let the bad keys in; if it dropped them, the text would be a valid number
        // and nothing would be refused.
        QCOMPARE(f.edit->text(), text);
        if (f.marksRefusal && f.marksWhileTyping) QVERIFY(FieldMarkedInvalid(f.edit));
        f.commit();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(f.stored(), before);
        if (!f.marksRefusal) {
            // The grid marks the cell and keeps the text to be mended.
            auto* grid = field == "length grid cell" ? AftFrame()->LengthDataGrid() : AftFrame()->AgeDataGrid();
            QVERIFY(grid->CellMarked(1, 1));
            QCOMPARE(grid->Cell(1, 1), text);
            return;
        }
        // The refused text stays to be mended.
        QCOMPARE(f.edit->text(), text);
        QVERIFY(FieldMarkedInvalid(f.edit));
        // Then a good number is taken.
        f.edit->selectAll();
        // Typed into the same field or dialog, which shows that a refusal leaves it usable and
        // that the mark goes away with the bad text.
        QTest::keyClicks(f.edit, QStringLiteral("45.5"));
        QVERIFY(!FieldMarkedInvalid(f.edit));
        f.commit();
        QCOMPARE(f.stored(), 45.5);
    }
};

QTEST_MAIN(TypedNumbersTest)
#include "test_typednumbers.moc"
