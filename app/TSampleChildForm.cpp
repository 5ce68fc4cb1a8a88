/*
 * Runs the window of one open document: a history chart with up to five model output frames around
 * it, a page of sample data and one tab for each model. Edits go from the widgets into document_,
 * and this window is also the document's observer, so recalculated models, a changed modified
 * state and numerical errors come back as callbacks. The tabs, the model list and the output
 * positions must stay in step: model i sits at tab i + kFirstModelTab, and its output frame holds
 * one slot of outFrames_. Deleted models and discarded run results are handed to undo_, which can
 * bring them back. Inverse runs lie between a Begin and an End call; running_ is set in between
 * and blocks saving, closing and deleting models.
 */
#include "app/TSampleChildForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DocumentUndo.h"
#include "app/THistoryChart.h"
#include "document/DocumentFile.h"
#include "document/McRunEngine.h"
#include "document/McmcRun.h"
#include "document/ui/ModelFrameFactory.h"
#include "widgets/NumberEntry.h"
#include "widgets/UserPrompts.h"

using kavra::KavraDocument;
using kavra::zorvThermalModel;

namespace {

// StoreDisplay also writes this number as the splitter size beside each pane that is shown, so a
// change here changes the stored display settings too.
constexpr int kSplitterHandle = 3;
// UpdateSampleStrip adds these up for the height of the strip, and BuildMainTab fixes the two
// labels to the same values. With both lines in use the strip is 24 + 16 = 40 pixels high.
constexpr int kStripLine1Height = 24;
constexpr int kStripLine2Height = 16;

// The layout has no margins or spacing, so whatever is put in fills the panel. FrameHost and
// MoveOutputFrame add frames through panel->layout() and rely on its being there.
QWidget* MakePanel(const QString& name, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

// Panes can't be collapsed by dragging the handle. They are taken away by hiding them, as
// UpdatePositionVisibility does.
QSplitter* MakeSplitter(Qt::Orientation orientation, const QString& name, QWidget* parent) {
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(name);
    splitter->setHandleWidth(kSplitterHandle);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

// Sizes a splitter's two panes so that the second gets `share` of the room.
void SplitAt(QSplitter* splitter, double share) {
    // A splitter that has not been laid out yet can report no size. QSplitter treats the sizes as
    // relative weights, so any positive total keeps the share right; 1000 stands in.
    const int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    const int room = total > 0 ? total : 1000;
    // The fraction is cut off and the first pane gets the remainder, so the two still add up to
    // the room: a share of 1/3 of 1000 gives 333 for the second pane and 667 for the first.
    const int second = static_cast<int>(room * share);
    splitter->setSizes({room - second, second});
}

// Places model frames on the tab and in the output position being filled.
class FrameHost : public kavra::ModelViewFactory {
public:
    // A short-lived helper: the caller builds it on the stack, passes it to the model's
    // GetInputFrame and GetOutputFrame, then reads the frames it made from the public members.
    FrameHost(QScrollArea* tab, QWidget* outPanel) : tab_(tab), outPanel_(outPanel) {}
    kavra::ModelInputView* CreateInputView(zorvThermalModel& model) override {
        // Made without a parent, because setWidget on the scroll area takes ownership. The input
        // frame is therefore destroyed together with its tab.
        input = CreateModelInputFrame(model, nullptr);
        tab_->setWidget(input);
        return input;
    }
    kavra::ModelOutputView* CreateOutputView(zorvThermalModel& model) override {
        // The output frame belongs to a panel on the main tab, not to the model's own tab, so
        // deleting the tab leaves it alive. RemoveOutputFrame has to deal with it separately.
        output = CreateModelOutputFrame(model, outPanel_);
        outPanel_->layout()->addWidget(output);
        return output;
    }
    // Both stay null until the matching Create call has run, which is why AddModel tests input
    // before it refreshes it.
    TModelInputFrame* input = nullptr;
    TModelOutputFrame* output = nullptr;

private:
    // Neither pointer is owned: the tab ends up in pageControl_, and the panel is one of outPos_.
    QScrollArea* tab_;
    QWidget* outPanel_;
};

}  // namespace

// The pages are built first because the rest of the constructor uses chart_, the sample strip and
// the panels they create. The undo history comes last, since it is given a window that is already
// filled.
TSampleChildForm::TSampleChildForm(QWidget* parent) : QWidget(parent), document_(std::make_unique<KavraDocument>()) {
    setObjectName(QStringLiteral("SampleChildForm"));
    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageControl_);

    BuildMainTab();
    BuildSampleTab();
    BuildTabPopup();

    // Connected after the pages are in place: adding the first tab to an empty QTabWidget makes it
    // current and emits currentChanged, which would otherwise run PageControlChange during
    // construction.
    connect(pageControl_, &QTabWidget::currentChanged, this, &TSampleChildForm::PageControlChange);
    connect(pageControl_->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { clickedTab_ = index; });
    // QWidget emits customContextMenuRequested only under this policy.
    pageControl_->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pageControl_->tabBar(), &QWidget::customContextMenuRequested, this, &TSampleChildForm::TabBarContextMenu);

    chart_->SetDocument(document_.get());
    chart_->SetPath(document_->Path());
    // From here on the document may call back into this window, while undo_ is still null. That is
    // why ModifiedMarked and other methods test undo_ before using it.
    document_->SetObserver(this);
    // No output frame exists yet, so this hides the five positions and the right panel and leaves
    // the whole width to the chart.
    UpdatePositionVisibility();
    UpdateSampleStrip();
    SetUntitled(QStringLiteral("model1"));
    resize(1100, 720);
    undo_ = new TDocumentUndo(*this);
    connect(chart_, &THistoryChart::StepNamed, undo_, &TDocumentUndo::NameNextStep);
    // Asked once the edit is recorded (a drag has ended), so that No can undo it whole.
    connect(undo_, &TDocumentUndo::ResultsDiscarded, this, [this] {
        // The timer has this window as its context, so a question still waiting when the window is
        // destroyed is dropped.
        QTimer::singleShot(0, this, [this] { RunGuarded(this, [this] { AskToKeepConstraintEdit(); }); });
    });
}

TSampleChildForm::~TSampleChildForm() {
    // The history looks at the chart and the document; it goes first.
    delete undo_;
    undo_ = nullptr;
    // Frames go with their widgets; the models must not keep pointers to them.
    document_->SetObserver(nullptr);
    // The models themselves live on until document_ is destroyed as a member, after this body has
    // finished.
    for (std::size_t i = 0; i < document_->ModelCount(); ++i) document_->Model(i).DetachFrames();
    // No tab-change handler may run against a half-destroyed window.
    pageControl_->blockSignals(true);
    // Deleted here by hand because child widgets would otherwise be destroyed by the QWidget base,
    // which happens after document_ and its models are gone. This way the frames go while their
    // models still exist.
    delete pageControl_;
    pageControl_ = nullptr;
}

// The nesting, by index into outPos_: the central splitter holds the left column and the right
// panel. The left column is the chart over position 2. The right panel is split into column 1,
// with position 0 over 1, and column 2, with position 3 over 4. TakeOutputPosition,
// RemoveOutputFrame and the stored sizes all depend on this arrangement.
void TSampleChildForm::BuildMainTab() {
    mainTab_ = new QWidget;
    mainTab_->setObjectName(QStringLiteral("MainTabSheet"));
    auto* mainLayout = new QVBoxLayout(mainTab_);
    mainLayout->setContentsMargins(2, 2, 2, 2);

    centralSplitter_ = MakeSplitter(Qt::Horizontal, QStringLiteral("CentralSplitter"), mainTab_);
    // A window tiled smaller than the chart and frames can be scrolls instead of cutting them off.
    auto* scroll = new QScrollArea(mainTab_);
    scroll->setObjectName(QStringLiteral("MainTabScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The splitter follows the size of the viewport as long as there is room, and scroll bars come
    // in once it has reached its minimum size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(centralSplitter_);
    mainLayout->addWidget(scroll);

    leftColSplitter_ = MakeSplitter(Qt::Vertical, QStringLiteral("LeftColSplitter"), centralSplitter_);
    auto* chartColumn = MakePanel(QStringLiteral("ChartPanel"), leftColSplitter_);
    chart_ = new THistoryChart(chartColumn);
    // Small enough that the chart shrinks with a tiled window before anything has to scroll.
    chart_->setMinimumSize(160, 120);
    currTTLabel_ = new QLabel(chartColumn);
    currTTLabel_->setObjectName(QStringLiteral("CurrTTLabel"));
    // Keeps one line of height even while the readout is empty, so the chart above doesn't change
    // its height when text appears or goes.
    currTTLabel_->setMinimumHeight(currTTLabel_->fontMetrics().height() + 4);
    sampleInfoPanel_ = MakePanel(QStringLiteral("SampleInfoPanel"), chartColumn);
    infoLabel1_ = new QLabel(sampleInfoPanel_);
    infoLabel1_->setObjectName(QStringLiteral("InfoLabel1"));
    QFont f1 = infoLabel1_->font();
    // Set in pixels because the strip lines have fixed pixel heights: 15 has to fit into 24 here,
    // and 12 into 16 for the second line.
    f1.setPixelSize(15);
    f1.setBold(true);
    infoLabel1_->setFont(f1);
    infoLabel1_->setFixedHeight(kStripLine1Height);
    infoLabel2_ = new QLabel(sampleInfoPanel_);
    infoLabel2_->setObjectName(QStringLiteral("InfoLabel2"));
    QFont f2 = infoLabel2_->font();
    f2.setPixelSize(12);
    infoLabel2_->setFont(f2);
    infoLabel2_->setFixedHeight(kStripLine2Height);
    for (QLabel* l : {infoLabel1_, infoLabel2_}) {
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // A long sample line is cut at the window's edge rather than holding the chart wide.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        sampleInfoPanel_->layout()->addWidget(l);
    }
    // The cast gets at the stretch argument, which QLayout::addWidget doesn't have; MakePanel
    // gives each panel a QVBoxLayout. With a stretch of 1 the chart takes the spare height and the
    // labels keep theirs.
    static_cast<QVBoxLayout*>(chartColumn->layout())->addWidget(chart_, 1);
    currTTLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    chartColumn->layout()->addWidget(currTTLabel_);
    chartColumn->layout()->addWidget(sampleInfoPanel_);
    leftColSplitter_->addWidget(chartColumn);

    // The panels start without a parent and are adopted by the splitters they are added to below.
    // Object names count from 1, so outPos_[2] is "OutPos3Panel"; the stored fields such as
    // outPos3Height count the same way.
    for (int i = 0; i < kOutputPositions; ++i)
        outPos_[static_cast<std::size_t>(i)] = MakePanel(QStringLiteral("OutPos%1Panel").arg(i + 1), nullptr);
    leftColSplitter_->addWidget(outPos_[2]);
    centralSplitter_->addWidget(leftColSplitter_);

    rightPanel_ = MakePanel(QStringLiteral("RightPanel"), centralSplitter_);
    rightVertSplitter_ = MakeSplitter(Qt::Horizontal, QStringLiteral("RightVertSplitter"), rightPanel_);
    rightPanel_->layout()->addWidget(rightVertSplitter_);
    col1Panel_ = MakePanel(QStringLiteral("Col1Panel"), rightVertSplitter_);
    col1Splitter_ = MakeSplitter(Qt::Vertical, QStringLiteral("Col1Splitter"), col1Panel_);
    col1Panel_->layout()->addWidget(col1Splitter_);
    col1Splitter_->addWidget(outPos_[0]);
    col1Splitter_->addWidget(outPos_[1]);
    col2Panel_ = MakePanel(QStringLiteral("Col2Panel"), rightVertSplitter_);
    col2Splitter_ = MakeSplitter(Qt::Vertical, QStringLiteral("Col2Splitter"), col2Panel_);
    col2Panel_->layout()->addWidget(col2Splitter_);
    col2Splitter_->addWidget(outPos_[3]);
    col2Splitter_->addWidget(outPos_[4]);
    rightVertSplitter_->addWidget(col1Panel_);
    rightVertSplitter_->addWidget(col2Panel_);
    // Has to be the second pane. SplitAt and ApplyStoredSplits both give their size to the second
    // pane of a splitter, and the other splitters follow the same order.
    centralSplitter_->addWidget(rightPanel_);
    // When the window narrows (tiled, or the inverse window docked beside it) the chart and the
    // frames give way alike, so the chart is not the only one squeezed.
    centralSplitter_->setStretchFactor(0, 1);
    centralSplitter_->setStretchFactor(1, 1);

    // Has to be the first tab added, because PageControlChange takes index 0 for the chart's page.
    pageControl_->addTab(mainTab_, QString::fromUtf8(kavra::kHistoryTabCaption));

    connect(chart_, &THistoryChart::PathEdited, this, [this] { RunGuarded(this, [this] { UpdatePathFromChart(); }); });
    // This signal just sets the mark. The changed data comes through PathEdited, AxesEdited and
    // ConstraintsEdited.
    connect(chart_, &THistoryChart::Modified, this, [this] { document_->SetModified(true); });
    connect(chart_, &THistoryChart::ReadoutChanged, currTTLabel_, &QLabel::setText);
    // Copies the axes into the display settings at once, along with the current page and pane
    // sizes, and leaves the modified mark alone.
    connect(chart_, &THistoryChart::AxesEdited, this, [this] { StoreDisplay(); });
    connect(chart_, &THistoryChart::ConstraintsEdited, this,
            [this] { RunGuarded(this, [this] { ConstraintsEdited(); }); });
}

// The line edits report through textEdited and the combo boxes through activated, which fire for
// the user's input and not when the program sets a value. The notes have just textChanged, which
// fires for both, so ShowSampleInfo must block its signals.
void TSampleChildForm::BuildSampleTab() {
    sampleTab_ = new QWidget;
    sampleTab_->setObjectName(QStringLiteral("SampleInfoSheet"));
    auto makeEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(sampleTab_);
        edit->setObjectName(name);
        return edit;
    };
    sampleNumEdit_ = makeEdit(QStringLiteral("SampleNumLabeledEdit"));
    descriptionEdit_ = makeEdit(QStringLiteral("DescriptionLabeledEdit"));
    elevationEdit_ = makeEdit(QStringLiteral("ElevationEdit"));
    stratUpperEdit_ = makeEdit(QStringLiteral("StratRangeUpperLabeledEdit"));
    stratLowerEdit_ = makeEdit(QStringLiteral("StratRangeLowerLabeledEdit"));
    elevationTypeComboBox_ = new QComboBox(sampleTab_);
    elevationTypeComboBox_->setObjectName(QStringLiteral("ElevationTypeComboBox"));
    // The order matters because the index itself is stored as elevationType: 0 is elevation and 1
    // is depth. UpdateSampleStrip tests the same numbers.
    elevationTypeComboBox_->addItems({QStringLiteral("Elevation"), QStringLiteral("Depth")});
    elevationUnitsComboBox_ = new QComboBox(sampleTab_);
    elevationUnitsComboBox_->setObjectName(QStringLiteral("ElevationUnitsComboBox"));
    // Stored by index as well: 0 is feet and 1 is meters.
    elevationUnitsComboBox_->addItems({QStringLiteral("feet"), QStringLiteral("meters")});
    // Limits the fields by the width of a digit in the current font, so they keep their
    // proportions with other fonts. The limit includes the field's frame and margins.
    const int digits = sampleNumEdit_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    sampleNumEdit_->setMaximumWidth(24 * digits);
    elevationEdit_->setMaximumWidth(12 * digits);
    stratUpperEdit_->setMaximumWidth(12 * digits);
    stratLowerEdit_->setMaximumWidth(12 * digits);
    notesMemo_ = new QPlainTextEdit(sampleTab_);
    notesMemo_->setObjectName(QStringLiteral("NotesMemo"));

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Sample #: "), sampleTab_), row, 0);
    grid->addWidget(sampleNumEdit_, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Description: "), sampleTab_), row, 0);
    grid->addWidget(descriptionEdit_, row++, 1, 1, 5);
    grid->addWidget(elevationTypeComboBox_, row, 0);
    grid->addWidget(elevationEdit_, row, 1);
    grid->addWidget(elevationUnitsComboBox_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Stratigraphic Age Range:"), sampleTab_), row, 0);
    auto* ages = new QHBoxLayout;
    ages->addWidget(new QLabel(QStringLiteral("Upper: "), sampleTab_));
    ages->addWidget(stratUpperEdit_);
    ages->addWidget(new QLabel(QStringLiteral("Ma"), sampleTab_));
    ages->addSpacing(16);
    ages->addWidget(new QLabel(QStringLiteral("Lower: "), sampleTab_));
    ages->addWidget(stratLowerEdit_);
    ages->addWidget(new QLabel(QStringLiteral("Ma"), sampleTab_));
    ages->addStretch();
    grid->addLayout(ages, row++, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Notes:"), sampleTab_), row++, 0);
    grid->addWidget(notesMemo_, row++, 0, 1, 6);
    grid->setColumnStretch(5, 1);
    auto* layout = new QVBoxLayout(sampleTab_);
    layout->addLayout(grid);

    // The pointer to member lets one connection serve all five text fields. document_ is looked up
    // at each edit and not captured, because AdoptLoadedDocument can put another document in its
    // place.
    auto text = [this](QLineEdit* edit, std::string kavra::SampleInfo::*field) {
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& value) {
            document_->Sample().*field = value.toStdString();
            SampleChanged();
        });
    };
    text(sampleNumEdit_, &kavra::SampleInfo::sampleNumber);
    text(descriptionEdit_, &kavra::SampleInfo::description);
    text(elevationEdit_, &kavra::SampleInfo::elevation);
    text(stratUpperEdit_, &kavra::SampleInfo::stratAgeUpper);
    text(stratLowerEdit_, &kavra::SampleInfo::stratAgeLower);
    connect(elevationTypeComboBox_, &QComboBox::activated, this, [this](int index) {
        document_->Sample().elevationType = index;
        SampleChanged();
    });
    connect(elevationUnitsComboBox_, &QComboBox::activated, this, [this](int index) {
        document_->Sample().elevationUnits = index;
        SampleChanged();
    });
    connect(notesMemo_, &QPlainTextEdit::textChanged, this, [this] {
        document_->Sample().notes = notesMemo_->toPlainText().toStdString();
        SampleChanged();
    });

    pageControl_->addTab(sampleTab_, QString::fromUtf8(kavra::kSampleTabCaption));
    // Fills the widgets from the document, so that what they show at the start is what it holds.
    ShowSampleInfo();
}

// Both actions read clickedTab_ when they are triggered. The menu is opened with popup, which
// returns at once, so the tab has to be remembered in a member.
void TSampleChildForm::BuildTabPopup() {
    tabPopup_ = new QMenu(this);
    tabPopup_->setObjectName(QStringLiteral("TabPopup"));
    QAction* rename = tabPopup_->addAction(QStringLiteral("Rename..."));
    rename->setObjectName(QStringLiteral("RenameModelItem"));
    QAction* remove = tabPopup_->addAction(QStringLiteral("Delete..."));
    remove->setObjectName(QStringLiteral("DeleteModelItem"));
    connect(rename, &QAction::triggered, this, [this] { RunGuarded(this, [this] { RenameModel(clickedTab_); }); });
    connect(remove, &QAction::triggered, this, [this] { RunGuarded(this, [this] { DeleteModel(clickedTab_); }); });
}

// tabAt gives -1 beside the tabs. That value, like the index of the chart or sample page, is below
// kFirstModelTab, so no menu opens there and those pages can't be renamed or deleted.
void TSampleChildForm::TabBarContextMenu(const QPoint& pos) {
    const int index = pageControl_->tabBar()->tabAt(pos);
    clickedTab_ = index;
    if (index >= kFirstModelTab) tabPopup_->popup(pageControl_->tabBar()->mapToGlobal(pos));
}

// Clears the document's file name as well, which is what makes the next Save ask for one.
void TSampleChildForm::SetUntitled(const QString& caption) {
    untitled_ = true;
    caption_ = caption;
    document_->SetFileName(std::string());
    UpdateCaption();
}

void TSampleChildForm::SetFileName(const QString& path) {
    untitled_ = false;
    document_->SetFileName(path.toStdString());
    // Strips the last suffix alone: "a.b.kvr" gives the caption "a.b".
    caption_ = QFileInfo(path).completeBaseName();
    // A name such as ".kvr" has nothing before its last dot; the full file name is used so that
    // the title isn't blank.
    if (caption_.isEmpty()) caption_ = QFileInfo(path).fileName();
    UpdateCaption();
}

QString TSampleChildForm::FileName() const {
    return QString::fromStdString(document_->FileName());
}

void TSampleChildForm::UpdateCaption() {
    // "[*]" is Qt's placeholder for the modified mark. setWindowModified shows or hides the mark
    // there, so it has to be part of every title set here.
    setWindowTitle(caption_ + QStringLiteral("[*]"));
    setWindowModified(document_->IsModified());
}

// Each model needs an output position of its own, so the number of positions is also the limit on
// models.
bool TSampleChildForm::CanAddModel() const {
    return document_->ModelCount() < static_cast<std::size_t>(kOutputPositions);
}

bool TSampleChildForm::CheckRoomForModel() {
    if (CanAddModel()) return true;
    Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                      QStringLiteral("A document can hold at most %1 models.  Delete a model before adding another.")
                          .arg(kOutputPositions));
    return false;
}

// Takes over the model and gives it a tab, an output position and a place in the document. It
// returns null, and the model is destroyed, when the pointer is null or the positions are used up;
// in the second case the user has been told. The frames are made before the document gets the
// model, so they are there for its first calculation. An exception from the document is passed on
// after tabs and models have been brought back in step.
zorvThermalModel* TSampleChildForm::AddModel(std::unique_ptr<zorvThermalModel> model, bool keepName) {
    if (!model || !CheckRoomForModel()) return nullptr;
    auto* tab = new QScrollArea;
    tab->setWidgetResizable(true);
    tab->setFrameShape(QFrame::NoFrame);
    // There must be a free position at this point; the check for room above guarantees it.
    const int position = TakeOutputPosition();
    FrameHost host(tab, outPos_[static_cast<std::size_t>(position)]);
    model->GetInputFrame(host);
    model->GetOutputFrame(host);
    outFrames_[static_cast<std::size_t>(position)] = host.output;
    UpdatePositionVisibility();

    // The unique_ptr is empty once it has been moved into the document, so the reference is taken
    // beforehand. It remains valid only if the document kept the model.
    zorvThermalModel& added = *model;
    // Tab and caption follow the names the document settled on, even if the first calculation fails.
    auto finish = [&] {
        tab->setObjectName(QString::fromStdString(added.GetTypeName()));
        if (host.input) host.input->RefreshFromModel();
        // ShowTab makes the new tab current and stores its index as the active page.
        ShowTab(pageControl_->addTab(tab, QString::fromStdString(added.GetName())));
        emit ModelsChanged();
    };
    try {
        document_->AddModel(std::move(model), keepName);
    } catch (...) {
        // The exception may have come before or after the document took the model in. The search
        // compares addresses and doesn't touch the added model, which may already be destroyed.
        bool attached = false;
        for (std::size_t i = 0; i < document_->ModelCount(); ++i) attached |= &document_->Model(i) == &added;
        if (attached) {
            // The document has the model, so it must get its tab even though the calculation
            // failed; otherwise later tab indexes would no longer match the model indexes.
            finish();
        } else {
            // The model is gone; so must its frames be.
            delete tab;
            // The input frame went with the tab. The output frame sits in a panel of the main tab
            // and is removed here, which also hides the position again.
            RemoveOutputFrame(position);
        }
        throw;
    }
    finish();
    return &added;
}

// Hands out the first free position in the order 0 to 4 and makes its pane visible with a starting
// size. The first model goes to the right of the chart, the second below the first, the third
// under the chart, and the fourth and fifth into a second column. It doesn't fill outFrames_; the
// caller does that once the frame exists.
int TSampleChildForm::TakeOutputPosition() {
    if (document_->ModelCount() == 0 || !outFrames_[0]) {
        rightPanel_->show();
        SplitAt(centralSplitter_, 0.5);
        return 0;
    }
    if (!outFrames_[1]) {
        outPos_[1]->show();
        SplitAt(col1Splitter_, 0.5);
        return 1;
    }
    if (!outFrames_[2]) {
        outPos_[2]->show();
        SplitAt(leftColSplitter_, 0.5);
        return 2;
    }
    if (!outFrames_[3]) {
        col2Panel_->show();
        SplitAt(rightVertSplitter_, 1.0 / 3.0);  // Col2Panel half as wide as Col1Panel
        return 3;
    }
    // Reached without a test of outFrames_[4], so callers must have made sure that one position is
    // free. AddModel does so through CheckRoomForModel and RestoreModel through CanAddModel.
    outPos_[4]->show();
    SplitAt(col2Splitter_, 0.5);
    return 4;
}

// The target must be empty: its entry is overwritten, and a frame still standing there would be
// neither deleted nor known any more. If the source is empty, the target ends up empty too.
void TSampleChildForm::MoveOutputFrame(int from, int to) {
    TModelOutputFrame* frame = outFrames_[static_cast<std::size_t>(from)];
    outFrames_[static_cast<std::size_t>(from)] = nullptr;
    outFrames_[static_cast<std::size_t>(to)] = frame;
    if (!frame) return;
    outPos_[static_cast<std::size_t>(from)]->layout()->removeWidget(frame);
    // Changing a widget's parent hides it, so the show call at the end is needed even for a frame
    // that was visible before.
    frame->setParent(outPos_[static_cast<std::size_t>(to)]);
    outPos_[static_cast<std::size_t>(to)]->layout()->addWidget(frame);
    frame->show();
}

// Closes the gap the removed frame leaves, so that a column never has a lower frame without an
// upper one. With frames at 0, 3 and 4, removing 0 moves 3 to 0 and then 4 to 3, leaving 0 and 3
// in use. The frame under the chart, at position 2, stays where it is.
void TSampleChildForm::RemoveOutputFrame(int position) {
    delete outFrames_[static_cast<std::size_t>(position)];
    outFrames_[static_cast<std::size_t>(position)] = nullptr;
    // Positions 1, 2 and 4 never stay empty while a later one in their column holds a frame.
    switch (position) {
        // The frame below is preferred as a replacement because it is in the same column. The
        // second column is drawn on only when position 1 is empty.
        case 0:
            if (outFrames_[1]) {
                MoveOutputFrame(1, 0);
            } else if (outFrames_[3] || outFrames_[4]) {
                MoveOutputFrame(3, 0);
                if (outFrames_[4]) MoveOutputFrame(4, 3);
            }
            break;
        case 3:
            if (outFrames_[4]) MoveOutputFrame(4, 3);
            break;
        default:
            break;
    }
    UpdatePositionVisibility();
}

// Works from outFrames_ alone, so it can be called after any change to that table, and must be
// called after each one that fills or empties a slot.
void TSampleChildForm::UpdatePositionVisibility() {
    for (std::size_t i = 0; i < outPos_.size(); ++i) {
        outPos_[i]->setVisible(outFrames_[i] != nullptr);
        // A position is no taller than its frame can be (the one-row %Ro frame), so the splitter
        // gives the rest to its neighbour instead of leaving a blank band.
        int maxHeight = QWIDGETSIZE_MAX;
        if (outFrames_[i] && outFrames_[i]->maximumHeight() < QWIDGETSIZE_MAX) {
            const QMargins m = outPos_[i]->layout()->contentsMargins();
            maxHeight = outFrames_[i]->maximumHeight() + m.top() + m.bottom();
        }
        // Set in each pass, also back to unlimited: a low frame may have been moved away from this
        // position, and its limit would otherwise hold down the next one.
        outPos_[i]->setMaximumHeight(maxHeight);
    }
    // One test is enough for each container, because RemoveOutputFrame keeps position 3 filled
    // while 4 is in use, and position 0 filled while 1, 3 or 4 is.
    col2Panel_->setVisible(outFrames_[3] != nullptr);
    rightPanel_->setVisible(outFrames_[0] != nullptr);
}

// Switches the page without running PageControlChange, so a change made by the program doesn't
// hand the chart's path to the document.
void TSampleChildForm::ShowTab(int index) {
    const QSignalBlocker blocker(pageControl_);
    pageControl_->setCurrentIndex(index);
    // Read back from the widget and not copied from the argument, because QTabWidget ignores an
    // index that doesn't exist.
    document_->Display().activePage = pageControl_->currentIndex();
}

// The deletion the user asks for, which can be undone. TakeModel does the removal itself, and the
// history then becomes the owner of the model.
void TSampleChildForm::DeleteModel(int tabIndex) {
    const int i = tabIndex - kFirstModelTab;
    // clickedTab_ may be -1 or the index of a fixed page, either of which gives a negative number
    // here. Nothing is deleted during a run.
    if (i < 0 || i >= ModelCount() || running_) return;
    // An edit not yet recorded is its own step, before the deletion.
    if (undo_) undo_->Checkpoint();
    const QString name = QString::fromStdString(document_->Model(static_cast<std::size_t>(i)).GetName());
    std::unique_ptr<zorvThermalModel> model = TakeModel(i);
    // Undo brings the model back, with its data and its place.
    if (undo_) undo_->ModelDeleted(std::move(model), i, QStringLiteral("Delete %1").arg(name));
}

// Removes model i with its tab and frames and passes ownership to the caller, without recording a
// step. Returns null for an index out of range.
std::unique_ptr<zorvThermalModel> TSampleChildForm::TakeModel(int i) {
    if (i < 0 || i >= ModelCount()) return nullptr;
    const int tabIndex = i + kFirstModelTab;
    QWidget* tab = pageControl_->widget(tabIndex);
    // The page to show afterwards is remembered as a widget, because indexes shift when a tab
    // goes. If the deleted tab is the current one, the chart page takes its place.
    QWidget* show = pageControl_->currentIndex() == tabIndex ? mainTab_ : pageControl_->currentWidget();

    zorvThermalModel& model = document_->Model(static_cast<std::size_t>(i));
    // Finds the position by comparing the model's output view with the frames in the table. The
    // cast brings both pointers to the same base type first. This has to happen before
    // DetachFrames, after which the model no longer gives its frame away. The value stays -1 if
    // the model has no frame in the table.
    int position = -1;
    for (int k = 0; k < kOutputPositions; ++k)
        if (outFrames_[static_cast<std::size_t>(k)] &&
            static_cast<kavra::ModelOutputView*>(outFrames_[static_cast<std::size_t>(k)]) == model.OutputFrame())
            position = k;
    model.DetachFrames();
    {
        // Removing the current tab changes the page, and PageControlChange would then run while
        // model and tab are out of step. removeTab doesn't delete the page widget, so that is done
        // by hand.
        const QSignalBlocker blocker(pageControl_);
        pageControl_->removeTab(tabIndex);
        delete tab;
    }
    if (position >= 0) RemoveOutputFrame(position);
    std::unique_ptr<zorvThermalModel> taken = document_->RemoveModel(static_cast<std::size_t>(i));
    // Looked up now because the tabs after the removed one have moved down by one.
    ShowTab(pageControl_->indexOf(show));
    emit ModelsChanged();
    // Passive models follow the sensitive ages of the others; those just changed.
    document_->RecalculateModels();
    return taken;
}

// Makes the frames for a model that is about to go back into the document, and enters its output
// frame in the table. The returned tab has no parent yet, so the caller must add it to
// pageControl_. One position must be free.
QWidget* TSampleChildForm::BuildModelFrames(zorvThermalModel& model, int& position) {
    auto* tab = new QScrollArea;
    tab->setWidgetResizable(true);
    tab->setFrameShape(QFrame::NoFrame);
    position = TakeOutputPosition();
    FrameHost host(tab, outPos_[static_cast<std::size_t>(position)]);
    model.GetInputFrame(host);
    model.GetOutputFrame(host);
    outFrames_[static_cast<std::size_t>(position)] = host.output;
    UpdatePositionVisibility();
    return tab;
}

// The reverse of TakeModel, for a model that comes back at its old index. Unlike AddModel it shows
// no message when there is no room; it returns null, and the model passed in is destroyed.
zorvThermalModel* TSampleChildForm::RestoreModel(std::unique_ptr<zorvThermalModel> model, int index) {
    if (!model || !CanAddModel()) return nullptr;
    int position = -1;
    QWidget* tab = BuildModelFrames(*model, position);
    // The number of models may have changed since the index was noted, so it is held between 0 and
    // the present count; the count itself means the end of the list.
    zorvThermalModel& restored =
        document_->InsertModel(static_cast<std::size_t>(std::clamp(index, 0, ModelCount())), std::move(model));
    // The tab must match the place the document really gave the model, so that is looked up by
    // address and not assumed to be the index asked for.
    int at = 0;
    while (at < ModelCount() && &document_->Model(static_cast<std::size_t>(at)) != &restored) ++at;
    tab->setObjectName(QString::fromStdString(restored.GetTypeName()));
    if (auto* input = dynamic_cast<TModelInputFrame*>(restored.InputFrame())) input->RefreshFromModel();
    {
        // Inserting a tab before the current one shifts the current index. The blocked signal
        // keeps PageControlChange out of it, and ShowTab stores the right page afterwards.
        const QSignalBlocker blocker(pageControl_);
        pageControl_->insertTab(at + kFirstModelTab, tab, QString::fromStdString(restored.GetName()));
    }
    ShowTab(at + kFirstModelTab);
    emit ModelsChanged();
    document_->RecalculateModels();
    return &restored;
}

// Asks until the name is accepted or the user cancels. The document judges the name; this method
// just translates its answer into a message or an update.
void TSampleChildForm::RenameModel(int tabIndex) {
    const int i = tabIndex - kFirstModelTab;
    if (i < 0 || i >= ModelCount()) return;
    zorvThermalModel& model = document_->Model(static_cast<std::size_t>(i));
    QString name = QString::fromStdString(model.GetName());
    for (;;) {
        // The last entry is offered again after a refusal, so the user can correct it without
        // typing it anew.
        const auto answer =
            Prompts().InputText(this, QStringLiteral("Rename model"), QStringLiteral("Model name:"), name);
        if (!answer) return;
        name = *answer;
        switch (document_->RenameModel(static_cast<std::size_t>(i), name.toStdString())) {
            case kavra::RenameResult::Blank:
                Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"),
                                  QStringLiteral("Model name can't be blank.  Please try again."));
                continue;
            case kavra::RenameResult::InUse:
                Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"),
                                  QStringLiteral("That name is already being used.  Please try another"));
                continue;
            case kavra::RenameResult::Renamed:
                // Done only once the document has accepted the name, so a refused name never shows
                // on the tab.
                pageControl_->setTabText(tabIndex, name);
                // The name is stored with the model: an edit of the document, undone as one.
                if (undo_) undo_->NameNextStep(QStringLiteral("Rename Model"));
                document_->SetModified(true);
                if (auto* input = dynamic_cast<TModelInputFrame*>(model.InputFrame())) input->RefreshFromModel();
                emit ModelsChanged();
                return;
        }
    }
}

// The chart holds the path the user edits, and the document gets it from there. Calling this also
// puts the models back on the user's path after they have been calculated for a best fit or a
// watched path.
void TSampleChildForm::UpdatePathFromChart() {
    document_->SetPath(chart_->Path());
}

void TSampleChildForm::PageControlChange(int index) {
    RunGuarded(this, [&] {
        // Looking at another page changes nothing worth saving; the page shown is still stored
        // with the next save.
        document_->Display().activePage = index;
        // Index 0 is the chart's page.
        if (index == 0) UpdatePathFromChart();
    });
}

// Calls from another thread are dropped here, not passed on to the GUI thread. The queued replot
// lets several requests within one round of events end in a single drawing.
void TSampleChildForm::ModelsRecalculated() {
    // A Monte Carlo worker calculates too; the frames are the GUI thread's alone.
    if (QThread::currentThread() != thread()) return;
    // The legend says whether stored results still belong to the models' data.
    if (!running_ && (document_->Modeler().HasResults() || document_->McmcResult()))
        chart_->replot(QCustomPlot::rpQueuedReplot);
    // A model without an input frame, or with a view of another kind, gives a null cast and is
    // passed over.
    for (std::size_t i = 0; i < document_->ModelCount(); ++i)
        if (auto* input = dynamic_cast<TModelInputFrame*>(document_->Model(i).InputFrame()))
            input->ModelsRecalculated();
}

// Returns whether the error has been taken care of here. From a worker thread the answer is false
// and nothing is shown, since message boxes belong to the GUI thread.
bool TSampleChildForm::NumericalErrorShown(const std::string& message) {
    if (QThread::currentThread() != thread()) return false;
    // Shown once the event at hand is done (it may be one step of a drag), one box at a time; the
    // program and the unsaved document stay.
    if (!numericalErrorPending_) {
        numericalErrorPending_ = true;
        // The text is copied into the lambda because the message is a reference that may be gone
        // by the time the timer fires.
        QTimer::singleShot(0, this, [this, text = QString::fromStdString(message)] {
            // Errors that arrive while the box is open (its event loop runs) are the same fault.
            Prompts().Message(this, QMessageBox::Critical, QStringLiteral("Kavra"), text);
            numericalErrorPending_ = false;
        });
    }
    // Also true when a box was already waiting and this message was dropped in its favour.
    return true;
}

void TSampleChildForm::ModifiedChanged(bool modified) {
    setWindowModified(modified);
    emit ModifiedStateChanged(modified);
}

// The history is null while the window is being built, because the observer is set before undo_ is
// created.
void TSampleChildForm::ModifiedMarked(bool modified) {
    if (undo_) undo_->ModifiedMarked(modified);
}

// Returns true only if the axes were changed. The question names what lies outside: with axes up
// to 100 Ma and 200 °C and a path that reaches 120 Ma and 150 °C, it speaks of the path and of 120
// Ma against 100, and leaves the temperature out.
bool TSampleChildForm::OfferToFitAxes() {
    if (!chart_->ContentOutsideAxes()) return false;
    const double timeMax = chart_->TimeAxis().maximum, tempMax = chart_->TemperatureAxis().maximum;
    double time = 0.0, temp = 0.0;
    bool pathOutside = false, boxesOutside = false;
    // The extents run over path and boxes together, so the time may come from one and the
    // temperature from the other. The two flags record separately which of them crosses an axis.
    for (const auto& p : document_->Path()) {
        time = std::max(time, p.time);
        temp = std::max(temp, p.temperature);
        pathOutside |= p.time > timeMax || p.temperature > tempMax;
    }
    for (const auto& c : document_->Modeler().Constraints()) {
        time = std::max(time, c.timeMax);
        temp = std::max(temp, c.tempMax);
        boxesOutside |= c.timeMax > timeMax || c.tempMax > tempMax;
    }
    const QString what = pathOutside && boxesOutside ? QStringLiteral("t-T path and constraint boxes")
                         : pathOutside               ? QStringLiteral("t-T path")
                                                     : QStringLiteral("constraint boxes");
    const QString reach = pathOutside && !boxesOutside ? QStringLiteral("reaches") : QStringLiteral("reach");
    // Only the extents that lie outside are named.
    QString beyond;
    if (time > timeMax && temp > tempMax)
        beyond = QStringLiteral("%1 Ma and %2 °C, beyond the axes (%3 Ma, %4 °C)")
                     .arg(FieldText(time), FieldText(temp), FieldText(timeMax), FieldText(tempMax));
    else if (time > timeMax)
        beyond = QStringLiteral("%1 Ma, beyond the time axis (%2 Ma)").arg(FieldText(time), FieldText(timeMax));
    else
        beyond = QStringLiteral("%1 °C, beyond the temperature axis (%2 °C)").arg(FieldText(temp), FieldText(tempMax));
    const auto answer = Prompts().Message(
        this, QMessageBox::Question, QStringLiteral("Kavra"),
        QStringLiteral("The %1 of \"%2\" %3 %4.  Fit the axes to show all of it?").arg(what, caption_, reach, beyond),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Closing the box or answering No leaves the axes as they were.
    if (answer != QMessageBox::Yes) return false;
    // Boxes are drawn only in constraint mode, but the offer is about everything the file holds.
    chart_->FitAxesToPath(true);
    return true;
}

void TSampleChildForm::SetRunning(bool running) {
    running_ = running;
    emit RunningChanged();
}

// Every edit on the sample page ends here, after the new value has been stored, because the strip
// is built from the document and not from the widgets.
void TSampleChildForm::SampleChanged() {
    UpdateSampleStrip();
    document_->SetModified(true);
}

// The blockers stop the notes from writing themselves back and marking the document as modified
// just because it is being shown.
void TSampleChildForm::ShowSampleInfo() {
    const kavra::SampleInfo& s = document_->Sample();
    const QSignalBlocker b1(sampleNumEdit_), b2(descriptionEdit_), b3(elevationEdit_), b4(stratUpperEdit_),
        b5(stratLowerEdit_), b6(elevationTypeComboBox_), b7(elevationUnitsComboBox_), b8(notesMemo_);
    sampleNumEdit_->setText(QString::fromStdString(s.sampleNumber));
    descriptionEdit_->setText(QString::fromStdString(s.description));
    elevationEdit_->setText(QString::fromStdString(s.elevation));
    stratUpperEdit_->setText(QString::fromStdString(s.stratAgeUpper));
    stratLowerEdit_->setText(QString::fromStdString(s.stratAgeLower));
    // An index outside 0 and 1 is shown as elevation, and for the units below as meters; the
    // stored value isn't touched. UpdateSampleStrip words such values the same way: a unit of 7
    // shows "meters" here and "m" there.
    elevationTypeComboBox_->setCurrentIndex(s.elevationType >= 0 && s.elevationType < 2 ? s.elevationType : 0);
    elevationUnitsComboBox_->setCurrentIndex(s.elevationUnits >= 0 && s.elevationUnits < 2 ? s.elevationUnits : 1);
    QString notes = QString::fromStdString(s.notes);
    // Affects just the text shown. The document keeps its own line ends until the notes are
    // edited, when the whole text is stored again with single line feeds.
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    notesMemo_->setPlainText(notes);
}

// Puts the filled-in sample fields on one or two lines under the chart. Number A-12, elevation 350
// in meters, lower age 90 and upper age 80 give "Sample #: A-12", "Elevation: 350m" and "Strat.
// age: 90 - 80 Ma" on the first line. Fields left empty add neither a label nor a gap.
void TSampleChildForm::UpdateSampleStrip() {
    const kavra::SampleInfo& s = document_->Sample();
    const QString number = QString::fromStdString(s.sampleNumber);
    const QString elevation = QString::fromStdString(s.elevation);
    const QString lower = QString::fromStdString(s.stratAgeLower);
    const QString upper = QString::fromStdString(s.stratAgeUpper);
    const QString description = QString::fromStdString(s.description);
    infoLabel1_->clear();
    infoLabel2_->clear();
    infoLabel2_->hide();
    int h = 0;
    if (!number.isEmpty() || !elevation.isEmpty() || !lower.isEmpty() || !upper.isEmpty()) {
        QString line;
        if (!number.isEmpty()) line += QStringLiteral("Sample #: ") + number + QStringLiteral("     ");
        if (!elevation.isEmpty())
            line += (s.elevationType == 1 ? QStringLiteral("Depth") : QStringLiteral("Elevation")) +
                    QStringLiteral(": ") + elevation +
                    (s.elevationUnits == 0 ? QStringLiteral("'") : QStringLiteral("m")) + QStringLiteral("    ");
        if (!lower.isEmpty() || !upper.isEmpty()) {
            line += QStringLiteral("Strat. age: ");
            if (!lower.isEmpty()) {
                line += lower;
                // Equal ages are printed once, as "90 Ma" and not "90 - 90 Ma". They are compared
                // as text, so "90" and "90.0" count as different.
                if (!upper.isEmpty() && upper != lower) line += QStringLiteral(" - ") + upper;
            } else {
                line += upper;
            }
            line += QStringLiteral(" Ma");
        }
        infoLabel1_->setText(line);
        h = kStripLine1Height;
    }
    if (!description.isEmpty()) {
        // The description gets the small second line if the first is in use; otherwise it moves up
        // and is shown in the larger type.
        if (!infoLabel1_->text().isEmpty()) {
            infoLabel2_->setText(description);
            infoLabel2_->show();
            h += kStripLine2Height;
        } else {
            infoLabel1_->setText(description);
            h += kStripLine1Height;
        }
    }
    // The height comes to 0, 24 or 40 pixels; at 0 the strip is hidden and the chart gets the
    // room.
    sampleInfoPanel_->setFixedHeight(h);
    sampleInfoPanel_->setVisible(h > 0);
}

// StoreDisplay is the way back. It doesn't store exponentLabels, because that is worked out here
// from the maximum.
void TSampleChildForm::ShowAxes() {
    const kavra::DisplaySettings& d = document_->Display();
    auto axis = [](const kavra::AxisSettings& a) {
        TAxisParams p;
        // An axis needs a positive length, so a maximum of zero or less becomes 1. That value
        // keeps plain labels, as the exponent form starts below 1.0, for instance at 0.5.
        p.maximum = a.maximum > 0.0 ? a.maximum : 1.0;
        p.increment = a.increment;
        p.grids = a.grids;
        p.exponentLabels = p.maximum < 1.0;
        return p;
    };
    chart_->SetTimeAxis(axis(d.timeAxis));
    chart_->SetTemperatureAxis(axis(d.temperatureAxis));
}

// Expects the document to hold the imported path and axes already. The step is named first, before
// the changes that will be recorded under that name.
void TSampleChildForm::ShowImportedPath() {
    if (undo_) undo_->NameNextStep(QStringLiteral("Import Path"));
    ShowAxes();
    chart_->SetPath(document_->Path());
    // The models follow the path as the chart holds it.
    UpdatePathFromChart();
    document_->SetModified(true);
}

// Brings the widgets up to date with the document: sample data, axes, path, window size, pane
// sizes and page. It adds no models, so their tabs must exist before the stored page can be
// checked against the number of tabs.
void TSampleChildForm::ShowDocument() {
    const kavra::DisplaySettings& d = document_->Display();
    ShowSampleInfo();
    UpdateSampleStrip();
    ShowAxes();
    chart_->SetPath(document_->Path());
    if (d.windowWidth > 0 && d.windowHeight > 0) {
        // Inside an MDI area the parent is the sub-window, and that is what gets resized.
        // StoreDisplay measures the same widget.
        QWidget* window = parentWidget() ? parentWidget() : this;
        window->resize(d.windowWidth, d.windowHeight);
    }
    // Pane sizes can't be set until the layouts have followed the new window size. A visible
    // window applies them in the next round of events; a hidden one leaves them to showEvent.
    splitsPending_ = true;
    if (isVisible()) QTimer::singleShot(0, this, &TSampleChildForm::ApplyStoredSplits);
    if (d.activePage >= 0 && d.activePage < pageControl_->count()) ShowTab(d.activePage);
}

void TSampleChildForm::ApplyStoredSplits() {
    if (!splitsPending_) return;
    // Cleared at once because ShowDocument and showEvent may both have queued a call. The second
    // finds nothing to do, so sizes the user has changed in the meantime aren't overwritten.
    splitsPending_ = false;
    const kavra::DisplaySettings& d = document_->Display();
    // StoreDisplay writes 0 for a pane that was hidden, so such a splitter keeps the sizes it has.
    // A stored 400 in a splitter 1000 wide gives 600 and 400. If the stored size exceeds the room,
    // the first pane is asked for 1 pixel and QSplitter fits both in.
    auto split = [](QSplitter* splitter, int second) {
        if (second <= 0) return;
        const int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
        splitter->setSizes({std::max(total - second, 1), second});
    };
    // The outer splitter goes first, because it decides how much width the splitter inside the
    // right panel has to divide.
    split(centralSplitter_, d.rightPanelWidth);
    split(leftColSplitter_, d.outPos3Height);
    split(rightVertSplitter_, d.col2PanelWidth);
    split(col1Splitter_, d.outPos2Height);
    split(col2Splitter_, d.outPos5Height);
    // The panes just moved may lie under another document's window (several opened at start-up,
    // this one laid out last): a moved pane's pixels are copied within the main window, over the
    // window in front, into widgets a repaint of the document area alone leaves as they are. Once
    // the layouts inside the panes have followed, every document window's widgets are drawn again.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->mdiArea()) {
        QMdiArea* area = sub->mdiArea();
        // The area is the timer's context, not this window, so the redraw still takes place if
        // this document has been closed by then.
        QTimer::singleShot(0, area, [area] {
            for (QMdiSubWindow* window : area->subWindowList()) {
                window->update();
                for (QWidget* child : window->findChildren<QWidget*>()) child->update();
            }
        });
    }
}

void TSampleChildForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once the layouts have given the splitters their widths.
    if (splitsPending_) QTimer::singleShot(0, this, &TSampleChildForm::ApplyStoredSplits);
}

// The modified mark makes closing ask whether to save what could be read. AdoptLoadedDocument
// clears that mark, so call this after it. Passing false just drops the flag.
void TSampleChildForm::SetReadInPart(bool partial) {
    readInPart_ = partial;
    if (partial) document_->SetModified(true);
}

// Copies the view into the document's display settings without marking the document as modified.
void TSampleChildForm::StoreDisplay() {
    kavra::DisplaySettings& d = document_->Display();
    d.activePage = pageControl_->currentIndex();
    auto axis = [](const TAxisParams& p) { return kavra::AxisSettings{p.maximum, p.increment, p.grids}; };
    d.timeAxis = axis(chart_->TimeAxis());
    d.temperatureAxis = axis(chart_->TemperatureAxis());
    const QWidget* window = parentWidget() ? parentWidget() : this;
    d.windowHeight = window->height();
    d.windowWidth = window->width();
    // isVisibleTo asks whether the pane would show if its parent did. A pane therefore counts as
    // shown while another tab is in front, where isVisible would say no and its size would be
    // lost.
    auto shown = [](const QWidget* w, int size) { return w->isVisibleTo(w->parentWidget()) ? size : 0; };
    d.rightPanelWidth = shown(rightPanel_, rightPanel_->width());
    d.centralSplitterWidth = shown(rightPanel_, kSplitterHandle);
    d.outPos3Height = shown(outPos_[2], outPos_[2]->height());
    d.leftColSplitterHeight = shown(outPos_[2], kSplitterHandle);
    d.col2PanelWidth = shown(col2Panel_, col2Panel_->width());
    d.rightVertSplitterWidth = shown(col2Panel_, kSplitterHandle);
    d.outPos2Height = shown(outPos_[1], outPos_[1]->height());
    d.col1SplitterHeight = shown(outPos_[1], kSplitterHandle);
    d.outPos5Height = shown(outPos_[4], outPos_[4]->height());
    d.col2SplitterHeight = shown(outPos_[4], kSplitterHandle);
}

// Returns true only when the file has been written. Save uses the document's own file where it
// can, SaveAs asks for a name, and Batch shows no file dialog and no warning box, though a failed
// write is still reported.
bool TSampleChildForm::SaveDocument(SaveMode mode) {
    // The run's worker appends to the path lists that saving walks.
    if (running_ || document_->IsRunning()) return false;
    QString path = FileName();
    const bool named = !untitled_ && !path.isEmpty();
    // A document read only in part never silently replaces the damaged file it came from.
    const bool askName =
        mode == SaveMode::SaveAs || (mode == SaveMode::Save && (readInPart_ || !named || !QFileInfo::exists(path)));
    // Save asks as well when the file has been moved or deleted since it was read or last written.
    if (askName) {
        // An untitled document is offered under its caption, for instance "model1.kvr".
        QString suggested = named ? path : caption_ + QStringLiteral(".kvr");
        if (readInPart_ && named) {
            const QFileInfo original(path);
            // "core7.kvr" becomes "core7 (recovered).kvr" in the same folder, so accepting the
            // suggestion leaves the original alone.
            suggested = original.dir().filePath(original.completeBaseName() + QStringLiteral(" (recovered).kvr"));
        }
        path = Prompts().SaveFileName(this, QStringLiteral("Save As"), suggested, QString::fromUtf8(kFileFilter),
                                      QStringLiteral("kvr"));
        if (path.isEmpty()) return false;
        // Asked only if the user picked the original file after all. The default button is No, and
        // that answer ends the save with nothing written.
        if (readInPart_ && named && SameFile(path, FileName()) &&
            Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                              QStringLiteral("\"%1\" is the damaged file this document was read from, and only part "
                                             "of it could be read.  Replace the file with the part that was read?")
                                  .arg(QFileInfo(path).fileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
    } else if (!named) {
        return false;  // a batch save always has a file name
    }
    // Has to come before writing, so that the file gets the window as it is now.
    StoreDisplay();
    if (!WriteDocumentFile(path, mode != SaveMode::Batch)) return false;
    // Name, flag and modified mark change only after a successful write. If writing fails, the
    // document keeps its old name and still counts as changed.
    SetFileName(path);
    readInPart_ = false;
    document_->SetModified(false);
    if (mode != SaveMode::Batch) emit Saved(path);
    return true;
}

bool TSampleChildForm::SameFile(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    // Canonical paths see through links and relative parts, but Qt returns an empty string for a
    // file that doesn't exist, and two such files would seem equal. In that case the absolute
    // paths are compared.
    if (x.exists() && y.exists()) return x.canonicalFilePath() == y.canonicalFilePath();
    return x.absoluteFilePath() == y.absoluteFilePath();
}

// Returns false only if nothing was saved. A warning means the file was written, so the result is
// still true.
bool TSampleChildForm::WriteDocumentFile(const QString& path, bool tellWarning) {
    const kavra::DocumentSaveResult result =
        kavra::SaveDocumentFile(*document_, std::filesystem::path(QFile::encodeName(path).toStdString()), fileOps_);
    if (!result.ok) {
        // The previous file is untouched and the document stays modified.
        Prompts().Message(this, QMessageBox::Warning, QString::fromUtf8(kavra::kFileErrorTitle),
                          QString::fromStdString(result.message));
        return false;
    }
    // Saved all the same: the user hears that the disk may not have it yet, and the document
    // counts as saved. A batch run goes on without a question.
    if (!result.warning.empty()) {
        // In a batch save the warning goes to the status bar of the top-level window, if it has
        // one.
        if (tellWarning)
            Prompts().Message(this, QMessageBox::Information, QStringLiteral("Kavra"),
                              QString::fromStdString(result.warning));
        else if (QWidget* w = window())
            if (auto* bar = w->findChild<QStatusBar*>()) bar->showMessage(QString::fromStdString(result.warning));
    }
    return true;
}

// Replaces the window's document with one just read. The window must hold no models yet, because
// tabs and frames of the document being replaced aren't taken down here.
void TSampleChildForm::AdoptLoadedDocument(std::unique_ptr<KavraDocument> loaded) {
    // The models join through AddModel so that each gets its tab and output position.
    std::vector<std::unique_ptr<zorvThermalModel>> models;
    while (loaded->ModelCount() > 0) models.push_back(loaded->RemoveModel(0));
    // The old document is destroyed by the assignment that follows and must not call back while
    // that happens.
    document_->SetObserver(nullptr);
    document_ = std::move(loaded);
    document_->SetObserver(this);
    // The chart works with a plain pointer to the document, so it has to be given the new one
    // before it is used again.
    chart_->SetDocument(document_.get());
    // Each model added shows its own tab; the file's page is the one to show at the end.
    const std::int32_t page = document_->Display().activePage;
    for (auto& model : models) AddModel(std::move(model), true);
    // Put back before ShowDocument, which reads it to choose the page.
    document_->Display().activePage = page;
    ShowDocument();
    UpdatePathFromChart();
    // The models as their frames made them ready still hold the data the stored results came from.
    document_->TieRunResultsToModels();
    KeepResultsForUndo();
    // The steps above may have marked the document as modified, though it is just as it was read.
    // This has to stay after them.
    document_->SetModified(false);
    // A new history for the document read.
    if (undo_) undo_->Reset();
}

void TSampleChildForm::closeEvent(QCloseEvent* event) {
    // Starts as false, so leaving the block early, as during a run, keeps the window open.
    bool accept = false;
    RunGuarded(this, [&] {
        if (running_) return;
        if (!document_->IsModified()) {
            accept = true;
            return;
        }
        // The question is about the window in front of the user.
        BringForward();
        switch (
            Prompts().Message(this, QMessageBox::Question, QStringLiteral("Kavra"),
                              QStringLiteral("Do you want to save the changes you've made to \"%1\"?").arg(caption_),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
            case QMessageBox::Yes:
                // Its own file when it has one; a name is asked for only when it has none.
                accept = SaveDocument(SaveMode::Save) && !document_->IsModified();
                break;
            case QMessageBox::No:
                accept = true;
                break;
            default:
                break;
        }
    });
    if (accept)
        event->accept();
    else
        event->ignore();
}

// Activates the MDI sub-window this form sits in. Without such a parent the form raises itself.
void TSampleChildForm::BringForward() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub) {
        raise();
        return;
    }
    // A minimized sub-window shows just its title bar, so it is restored before it is activated.
    if (sub->isMinimized()) sub->showNormal();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    sub->raise();
}

// ---- Constraint mode and inverse runs.

void TSampleChildForm::SetInverseMode(bool on) {
    if (inverseMode_ == on) return;
    inverseMode_ = on;
    chart_->SetInverseMode(on);
    if (on) {
        // With results present the curve follows the user's showBestFit setting. Without them it
        // stays visible, so that a test path can be seen.
        chart_->SetInvPathVisible(!document_->Modeler().HasResults() || document_->Display().showBestFit);
        ShowBestFit();
    } else {
        // In constraint mode the models may have been calculated for the best path; leaving the
        // mode returns them to the path on the chart.
        UpdatePathFromChart();
    }
}

// Does nothing without results. Otherwise it draws the best path and calculates the models along
// it, so the output frames show the best fit and not the user's path.
void TSampleChildForm::ShowBestFit() {
    const kavra::TTPath& best = document_->Modeler().BestPath();
    if (!document_->Modeler().HasResults()) return;
    // A run without an acceptable path has no best fit: no curve (the chart says so), never a
    // stale one.
    if (!HasBestFit()) {
        chart_->SetInvPath({});
        return;
    }
    chart_->SetInvPath(best);
    document_->CalculateModels(best);
}

// Having results isn't enough: after 5000 tried paths with none acceptable or good, the modeler
// can still hold a best-scoring path, which doesn't count as a fit. Two points are the least that
// make a line.
bool TSampleChildForm::HasBestFit() const {
    const kavra::zorvInverseModeler& m = document_->Modeler();
    return m.HasResults() && m.BestPath().size() >= 2 && !(m.AcceptablePaths().empty() && m.GoodPaths().empty());
}

void TSampleChildForm::ConstraintsEdited() {
    // The stored paths and the best fit belong to the constraints they were found in.
    if (running_) return;
    // Some edits (the halvings) already cleared the modeler; the curve on the chart is stale too.
    kavra::zorvInverseModeler& m = document_->Modeler();
    // Tests more than HasResults, so that leftovers count too: a test path on the chart, a
    // tried-paths count or a kept snapshot. Without any of these the edit is just marked.
    if (m.HasResults() || m.PathsTried() != 0 || !chart_->InvPath().empty() || resultsKept_ ||
        document_->McmcResult()) {
        // The step that records this edit brings the results back when undone.
        if (resultsKept_ && undo_ && !undo_->Applying()) undo_->AttachDiscardedResults(resultsKept_);
        // Has to follow the attaching above, since this call drops resultsKept_. The history
        // shares the snapshot and keeps it alive.
        ClearRunResults();
        emit RunResultsCleared();
    }
    document_->SetModified(true);
}

// Runs after the edit has become a step of its own, so answering No is simply one Undo. During a
// run, or without a history, nothing is asked.
void TSampleChildForm::AskToKeepConstraintEdit() {
    if (running_ || !undo_) return;
    const QString text = QStringLiteral(
                             "Your change to the constraints discards the results of the last run on \"%1\" (%2), "
                             "which were found in the constraints as they were.\n\nKeep the change?  (Edit > Undo "
                             "brings the results back later too.)")
                             .arg(caption_, resultsKeptSummary_);
    if (Prompts().Message(this, QMessageBox::Question, QStringLiteral("Inverse Modeling"), text,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::No)
        undo_->Undo();
}

// Takes the snapshot when results arrive, after a run, a load or a restore. Waiting for the edit
// that discards them would be too late, because some edits empty the modeler before
// ConstraintsEdited hears of them. If there is nothing to keep, the old snapshot is dropped.
void TSampleChildForm::KeepResultsForUndo() {
    if (!document_->Modeler().HasResults() && !document_->McmcResult()) {
        resultsKept_.reset();
        resultsKeptSummary_.clear();
        return;
    }
    resultsKept_ = std::make_shared<const kavra::KavraDocument::RunResultsState>(document_->SaveRunResults());
    resultsKeptSummary_ = RunResultsSummary();
}

// A Bayesian result takes precedence over the counts of the random search. Those read, for
// example, "5000 paths tried, 40 acceptable, 12 good".
QString TSampleChildForm::RunResultsSummary() const {
    if (const kavra::McmcRunResult* r = document_->McmcResult())
        return QStringLiteral("a Bayesian run of %1 chains, %2 recorded paths")
            .arg(r->settings.chains)
            .arg(r->posterior.recorded);
    const kavra::zorvInverseModeler& m = document_->Modeler();
    return QStringLiteral("%1 paths tried, %2 acceptable, %3 good")
        .arg(m.PathsTried())
        .arg(m.AcceptablePaths().size())
        .arg(m.GoodPaths().size());
}

// Returns true if no results are left afterwards, also when there were none to begin with. It
// returns false during a run or when the user declines.
bool TSampleChildForm::ClearRunResultsAsked() {
    if (running_) return false;
    const kavra::zorvInverseModeler& m = document_->Modeler();
    if (!m.HasResults() && !document_->McmcResult()) {
        // Nothing a run found (a test path at most): nothing to ask about.
        ClearRunResults();
        return true;
    }
    if (Prompts().Message(this, QMessageBox::Question, QStringLiteral("Inverse Modeling"),
                          QStringLiteral("Clear the results of the last run on \"%1\" (%2)?  Edit > Undo brings "
                                         "them back.")
                              .arg(caption_, RunResultsSummary()),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (undo_) undo_->Checkpoint();
    // Saved after the checkpoint and before the clearing, so an edit still pending becomes a step
    // of its own and the history gets the results as they were.
    kavra::KavraDocument::RunResultsState before = document_->SaveRunResults();
    ClearRunResults();
    if (undo_) undo_->ResultsCleared(std::move(before), QStringLiteral("Clear Run Results"));
    emit RunResultsCleared();
    return true;
}

// Nothing changes during a run or if the document refuses the results. A new snapshot is taken, so
// that a later constraint edit can give these results to the history again.
void TSampleChildForm::RestoreRunResults(const kavra::KavraDocument::RunResultsState& results) {
    if (running_ || !document_->RestoreRunResults(results)) return;
    KeepResultsForUndo();
    // The chart may still hold drawings made from the results shown before, so both caches are
    // dropped before the replot.
    chart_->InvalidateRunCache();
    chart_->InvalidatePosterior();
    if (inverseMode_) {
        chart_->SetInvPathVisible(document_->Display().showBestFit);
        ShowBestFit();
    }
    chart_->replot(QCustomPlot::rpQueuedReplot);
    // Listeners get the same signal as for a clear: the results they knew have changed.
    emit RunResultsCleared();
}

void TSampleChildForm::BeginRun(bool watch) {
    document_->Display().watchPaths = watch;
    document_->BeginRun();
    // A path left waiting from an earlier run must not be calculated in this one.
    watchedPath_.reset();
    SetRunning(true);
    chart_->BeginRunDisplay();
    chart_->SetInvPath({});
    // Shown during the run whatever showBestFit says, so that watched paths are visible. EndRun
    // goes back to the setting.
    chart_->SetInvPathVisible(true);
}

// Results that arrive after the run has ended are ignored. While watching, the curve is updated
// for each path, but the models are calculated just for the newest: if three paths come in before
// the timer fires, the first starts the timer, the next two replace it in watchedPath_, and the
// third is calculated.
void TSampleChildForm::DrawNewPath(const kavra::McPathResult& result) {
    if (!running_) return;
    chart_->AddRunPath(result);
    if (!document_->Display().watchPaths) return;
    // Watching: the newest path and the models' view of it. Paths arriving faster than the
    // models calculate are skipped, so the window never falls behind the run.
    chart_->SetInvPath(result.path);
    // Read before the assignment below, which always fills the optional. A filled one means that a
    // timer is already on its way.
    const bool scheduled = watchedPath_.has_value();
    watchedPath_ = result.path;
    if (!scheduled)
        QTimer::singleShot(0, this, [this] {
            if (!watchedPath_) return;
            const kavra::TTPath path = std::move(*watchedPath_);
            // Emptied before the calculation, so that the next path to arrive starts a new timer.
            watchedPath_.reset();
            // Tested again because the run may have ended, or watching been switched off, since
            // the timer was started.
            if (running_ && document_->Display().watchPaths)
                RunGuarded(this, [&] { document_->CalculateModels(path); });
        });
}

void TSampleChildForm::ShowRunCounts(std::int64_t acceptable, std::int64_t good) {
    if (running_) chart_->SetRunCounts(acceptable, good);
}

// Drops the waiting path first, so a timer still queued finds nothing to calculate and can't put
// the models on a path from the finished run.
void TSampleChildForm::EndRun(std::int32_t status) {
    watchedPath_.reset();
    chart_->EndRunDisplay();
    // The document closes the run before running_ goes false, so whoever reacts to RunningChanged
    // finds it finished. HasBestFit below reads the modeler after that as well.
    document_->EndRun(status);
    SetRunning(false);
    if (HasBestFit()) {
        chart_->SetInvPath(document_->Modeler().BestPath());
    } else {
        // The best-scoring path of a run without an acceptable one fits nothing: the chart notes
        // that instead, and the models go back to the user's path.
        chart_->SetInvPath({});
        if (document_->Modeler().BestPath().size() >= 2) document_->CalculateModels(document_->Path());
    }
    chart_->SetInvPathVisible(document_->Display().showBestFit);
    // Comes last, when the results are settled, so the snapshot holds the finished run.
    KeepResultsForUndo();
}

void TSampleChildForm::BeginMcmcRun() {
    // The chains run on copies of the models: the document's own are not touched until the end.
    document_->BeginRun();
    watchedPath_.reset();
    SetRunning(true);
    chart_->SetMcmcRunning(true);
    // Takes away the curve of an earlier best fit or test path while the chains run;
    // ShowMcmcDensity supplies what is shown meanwhile.
    chart_->SetInvPath({});
}

// Takes the result by value and moves it into the document. The run is closed in either branch, so
// a run without paths doesn't leave the document in the running state.
void TSampleChildForm::EndMcmcRun(kavra::McmcRunResult result) {
    chart_->SetMcmcRunning(false);
    // A run that recorded no path (it failed, or was terminated in its burn-in) leaves nothing.
    if (result.posterior.recorded > 0 && !result.posterior.times.empty())
        document_->EndMcmcRun(std::move(result));
    else
        document_->EndRun(kavra::kStatusNoResults);
    SetRunning(false);
    // The most probable path is drawn with the posterior; the models show it.
    chart_->SetInvPath({});
    chart_->InvalidateRunCache();
    chart_->InvalidatePosterior();
    // Has to follow EndMcmcRun on the document, since the snapshot is taken from what the document
    // holds.
    KeepResultsForUndo();
}

void TSampleChildForm::ShowMcmcDensity(const kavra::McmcProgress& progress) {
    chart_->ShowLiveDensity(progress.densityTimes, progress.densityTemperatures, progress.density, progress.recorded);
}

void TSampleChildForm::SetPosteriorLogCounts(bool on) {
    chart_->SetPosteriorLogCounts(on);
}

// Clears without asking, recording a step or emitting a signal; ConstraintsEdited and
// ClearRunResultsAsked take care of those. Anyone who wants to keep the results must save or
// attach them first.
void TSampleChildForm::ClearRunResults() {
    resultsKept_.reset();
    resultsKeptSummary_.clear();
    chart_->InvalidatePosterior();
    document_->ClearRunResults();
    chart_->SetInvPath({});
    // Made visible again although it is empty now, so that a later test path shows even if the
    // best fit had been hidden.
    chart_->SetInvPathVisible(true);
    UpdatePathFromChart();
}

void TSampleChildForm::SetWatchPaths(bool on) {
    document_->SetWatchPaths(on);
    if (!on) chart_->SetInvPath({});
}

// The mode belongs to the document and is saved with it, so changing it marks the document. The
// chart has to be asked to draw again.
void TSampleChildForm::SetDisplayMode(std::int32_t mode) {
    document_->Display().displayMode = mode;
    document_->SetModified(true);
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void TSampleChildForm::SetShowSegmentLabels(bool show) {
    document_->Display().showSegmentLabels = show;
    document_->SetModified(true);
    chart_->replot(QCustomPlot::rpQueuedReplot);
}

void TSampleChildForm::SetShowBestFit(bool show) {
    document_->Display().showBestFit = show;
    document_->SetModified(true);
    chart_->SetInvPathVisible(show);
}

// Draws one random path within the present constraints, as a trial before a run. It works only in
// constraint mode and doesn't calculate the models along the path.
void TSampleChildForm::TestPath() {
    if (!inverseMode_) return;
    kavra::zorvInverseModeler& m = document_->Modeler();
    m.UpdateDirections();
    if (m.GenerateRandomPath()) {
        chart_->SetInvPath(m.CurrentPath());
        chart_->SetInvPathVisible(true);
    } else {
        Prompts().Message(this, QMessageBox::Warning, QStringLiteral("Kavra"),
                          QStringLiteral("Your constraints make it impossible to generate a random path."));
        // Takes away an earlier test path, which would otherwise suggest that the constraints
        // still allow one.
        chart_->SetInvPath({});
    }
    document_->SetModified(true);
}
