/*
 * Chooses the input and output frame for a thermal model and supplies the generic frames used when
 * no specific one fits. A generic frame shows a heading, the fit and a results table, and its
 * refresh method reads the model again and passes the call on to the table. The table picks its
 * layout by the model's class: one row per modelled population for AFT, a fixed list of results
 * for He, and nothing for other classes. Frames and table work on the caller's model, which must
 * outlive them.
 */
#include "document/ui/ModelFrameFactory.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "document/ModelKinds.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "ftdata/ui/Aftinputframe.h"
#include "ftdata/ui/Aftoutputframe1.h"
#include "he/Zorvhethermalmodel.h"
#include "he/ui/Heinputframe.h"
#include "he/ui/Heoutputframe1.h"
#include "ro/Zorvrothermalmodel.h"
#include "ro/ui/Roinputframe.h"
#include "ro/ui/Rooutputframe1.h"

using kavra::ModelKind;
using kavra::zorvAFTThermalModel;
using kavra::zorvHeThermalModel;
using kavra::zorvRoThermalModel;
using kavra::zorvThermalModel;

// Kind() picks the case and the dynamic_cast confirms the class. A null cast breaks out of the
// switch to the generic frame at the end, so the result is never null. The new frame is handed to
// `parent`, which deletes it as its Qt child.
TModelInputFrame* CreateModelInputFrame(zorvThermalModel& model, QWidget* parent) {
    // Kinds with frames of their own are chosen here; a model of another class that only claims
    // the kind gets the generic frame.
    switch (model.Kind()) {
        case ModelKind::Ro:
            if (auto* ro = dynamic_cast<zorvRoThermalModel*>(&model)) return new TRoInputFrame(*ro, parent);
            break;
        case ModelKind::AFT:
            if (auto* aft = dynamic_cast<zorvAFTThermalModel*>(&model)) return new TAFTInputFrame(*aft, parent);
            break;
        case ModelKind::He:
            if (auto* he = dynamic_cast<zorvHeThermalModel*>(&model)) return new THeInputFrame(*he, parent);
            break;
    }
    return new TGenericInputFrame(model, parent);
}

// Follows the same two steps as CreateModelInputFrame, so a model that fails the cast gets the
// generic frame in both places. A new kind needs a case in each function.
TModelOutputFrame* CreateModelOutputFrame(zorvThermalModel& model, QWidget* parent) {
    switch (model.Kind()) {
        case ModelKind::Ro:
            if (auto* ro = dynamic_cast<zorvRoThermalModel*>(&model)) return new TRoOutputFrame1(*ro, parent);
            break;
        case ModelKind::He:
            if (auto* he = dynamic_cast<zorvHeThermalModel*>(&model)) return new THeOutputFrame1(*he, parent);
            break;
        case ModelKind::AFT:
            if (auto* aft = dynamic_cast<zorvAFTThermalModel*>(&model)) return new TAFTOutputFrame1(*aft, parent);
            break;
    }
    return new TGenericOutputFrame(model, parent);
}

namespace {

QString Fixed(double v, int decimals) {
    // QLocale() is the application's default locale, so the decimal sign follows the user: 101.256
    // with two decimals reads 101.26 or 101,26. NaN and infinity become a dash.
    return std::isfinite(v) ? QLocale().toString(v, 'f', decimals) : QStringLiteral("-");
}

// The fit as every frame shows it: "-" for a model without measured data.
QString FitText(const zorvThermalModel& model) {
    return kavra::ModelHasMeasuredData(model) ? GOFText(model) : QStringLiteral("Goodness of fit: -");
}

}  // namespace

TGenericInputFrame::TGenericInputFrame(zorvThermalModel& model, QWidget* parent)
    : TModelInputFrame(parent), model_(model) {
    setObjectName(QStringLiteral("GenericInputFrame"));
    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName(QStringLiteral("NameLabel"));
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    nameLabel_->setFont(bold);
    gofLabel_ = new QLabel(this);
    gofLabel_->setObjectName(QStringLiteral("GOFLabel"));
    // The table must exist before RefreshFromModel runs at the end of the constructor, since that
    // calls results_->Refresh().
    results_ = new TModelResultsTable(model_, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel_);
    layout->addWidget(gofLabel_);
    layout->addWidget(results_);
    layout->addStretch();
    RefreshFromModel();
}

// Rereads name, kind, passive flag, fit and results, so a renamed model shows its new name after
// this call alone.
void TGenericInputFrame::RefreshFromModel() {
    nameLabel_->setText(QString::fromStdString(model_.GetName()) + QStringLiteral(": ") + ModelKindText(model_.Kind()) +
                        (model_.IsPassive() ? QStringLiteral(" (passive)") : QString()));
    gofLabel_->setText(FitText(model_));
    results_->Refresh();
}

TGenericOutputFrame::TGenericOutputFrame(zorvThermalModel& model, QWidget* parent)
    : TModelOutputFrame(parent), model_(model) {
    setObjectName(QStringLiteral("GenericOutputFrame"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(120, 60);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    gofLabel_ = new QLabel(this);
    gofLabel_->setObjectName(QStringLiteral("GOFLabel"));
    gofLabel_->setAlignment(Qt::AlignCenter);
    results_ = new TModelResultsTable(model_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(titleLabel_);
    layout->addWidget(gofLabel_);
    // The stretch factor of 1 gives spare height to the table, while the two labels above keep
    // theirs.
    layout->addWidget(results_, 1);
    SetTitle(model_.GetName());
    RefreshResults();
}

void TGenericOutputFrame::SetTitle(std::string_view title) {
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    titleLabel_->setText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

// Leaves the title alone, unlike the input frame's refresh: after a rename, SetTitle has to be
// called as well.
void TGenericOutputFrame::RefreshResults() {
    gofLabel_->setText(FitText(model_));
    results_->Refresh();
}

TModelResultsTable::TModelResultsTable(const zorvThermalModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("ModelResults"));
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("ResultsTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->verticalHeader()->setVisible(false);
    // Rows follow the font: a font height of 15 pixels gives rows of 19.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    Refresh();
}

void TModelResultsTable::Refresh() {
    // Tests the class and not Kind(), because ShowAFT and ShowHe use an unchecked static_cast that
    // relies on this test. A model that merely claims a kind ends in the last branch, with an
    // empty, hidden table.
    if (dynamic_cast<const zorvAFTThermalModel*>(&model_)) {
        ShowAFT();
    } else if (dynamic_cast<const zorvHeThermalModel*>(&model_)) {
        ShowHe();
    } else {
        table_->clear();
        table_->setRowCount(0);
        table_->setColumnCount(0);
        setVisible(false);
    }
}

void TModelResultsTable::ShowAFT() {
    const auto& aft = static_cast<const zorvAFTThermalModel&>(model_);
    const auto& params = aft.Params();
    const auto& calc = aft.Calculator();
    const auto& gof = aft.GOF();
    const QStringList headers{QStringLiteral("Population"), QStringLiteral("Kpar"),    QStringLiteral("Age (Ma)"),
                              QStringLiteral("MTL (µm)"),   QStringLiteral("SD (µm)"), QStringLiteral("Length GOF"),
                              QStringLiteral("Age GOF")};
    // A new table has no columns, so the first call sets the headers and later refreshes leave
    // them in place.
    if (table_->columnCount() != headers.size()) {
        table_->setColumnCount(static_cast<int>(headers.size()));
        table_->setHorizontalHeaderLabels(headers);
    }
    const auto& modelled = params.ModelledIndices();
    // Shrinking the count drops surplus rows left from an earlier refresh; the remaining cells are
    // replaced below.
    table_->setRowCount(static_cast<int>(modelled.size()));
    for (int row = 0; row < static_cast<int>(modelled.size()); ++row) {
        // The row is a place among the modelled populations, while i is the population's own
        // index. With modelled indices 0 and 2, the second row reads summary 2 and is labelled 3.
        const std::int32_t i = modelled[static_cast<std::size_t>(row)];
        QStringList cells{QString::number(i + 1), QString::fromStdString(params.KparText(i))};
        // A path that could not be calculated leaves no reduced lengths behind; a population the
        // calculator has not sized yet has no result either.
        const kavra::ftCalcSummaryType* summary = nullptr;
        if (!calc.ResampledPath().empty()) {
            try {
                summary = &calc.Summary(i);
            } catch (const std::out_of_range&) {
            }
        }
        const bool calculated = summary && !summary->reducedLengths.empty();
        // The fit list can be shorter than the population list. With two fits, index 2 fails the
        // test (2 < 2), so the row shows its ages and lengths but dashes for both fits.
        const bool fitted = calculated && static_cast<std::size_t>(i) < gof.Gofs().size();
        if (calculated) {
            // Both branches add three cells, and the fit branches below add two, so each row has
            // seven cells in header order.
            cells << Fixed(summary->ftAge, 1) << Fixed(summary->meanLength, 2) << Fixed(summary->lengthSd, 2);
        } else {
            cells << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
        }
        if (fitted) {
            cells << Fixed(gof.Gof(i).lengthGOF, 2) << Fixed(gof.Gof(i).ageGOF, 2);
        } else {
            cells << QStringLiteral("-") << QStringLiteral("-");
        }
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The first two columns, population and Kpar, are centred as labels; the numbers are
            // right-aligned. The table takes ownership of each item and deletes the one it
            // replaces.
            item->setTextAlignment(c < 2 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
            table_->setItem(row, c, item);
        }
    }
    setVisible(true);
}

// Fills six fixed rows from two independent conditions: whether the calculator has a result and
// whether there is a measured age. A row that lacks what it needs shows a dash, so the rows keep
// their places.
void TModelResultsTable::ShowHe() {
    const auto& he = static_cast<const zorvHeThermalModel&>(model_);
    const auto& calc = he.Calculator();
    const auto& data = he.Data();
    // Steps are left only by a path the calculator could step through.
    const bool valid = calc.Valid() && !calc.Steps().empty();
    // Zero, a negative age and NaN all count as not measured, since the comparison is false for
    // each.
    const bool measured = data.Age() > 0.0;
    // The corrected measured age and the fit need both conditions, as they combine the measurement
    // with the calculation. With a measured age of 50, an error of 2 and no valid calculation, the
    // uncorrected measured age reads 50.00 ± 2.00 in a locale with a decimal point, and the other
    // five rows show dashes.
    const std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("Model age, uncorrected (Ma)"), valid ? Fixed(calc.AgeUncorrected(), 2) : QStringLiteral("-")},
        {QStringLiteral("Model age, corrected (Ma)"), valid ? Fixed(calc.AgeCorrected(), 2) : QStringLiteral("-")},
        {QStringLiteral("Ft"), valid ? Fixed(calc.FtAll(), 3) : QStringLiteral("-")},
        {QStringLiteral("Measured age, uncorrected (Ma)"),
         measured ? Fixed(data.Age(), 2) + QStringLiteral(" ± ") + Fixed(data.Error(), 2) : QStringLiteral("-")},
        {QStringLiteral("Measured age, corrected (Ma)"),
         measured && valid ? Fixed(calc.MeasuredCorrectedAge(), 2) : QStringLiteral("-")},
        {QStringLiteral("GOF"), valid && measured ? Fixed(he.GetGOF(), 2) : QStringLiteral("-")}};
    if (table_->columnCount() != 2) {
        table_->setColumnCount(2);
        table_->setHorizontalHeaderLabels({QStringLiteral("Result"), QStringLiteral("Value")});
    }
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // Replaces the label too on each refresh; the table deletes the old item.
        table_->setItem(r, 0, new QTableWidgetItem(rows[static_cast<std::size_t>(r)].first));
        auto* value = new QTableWidgetItem(rows[static_cast<std::size_t>(r)].second);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, 1, value);
    }
    setVisible(true);
}
