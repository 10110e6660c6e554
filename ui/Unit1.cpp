#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include "accessibility.h"
#include "banner.h"
#include "database_file_write.h"
#include "database_path.h"
#include "dialogs/message_box.h"
#include "grid_header.h"
#include "search_statements.h"
#include "site_config.h"
#include "status_texts.h"
#include "ui_Unit1.h"

TForm1::TForm1(QWidget* parent) : TForm1(startDatabaseFileWrite(), parent) {}

TForm1::TForm1(DatabaseFileWrite database, QWidget* parent)
    // The window's flags are given before its controls exist: set later, they would make every
    // control take its style again.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::Form1>()) {
    installAccessibleInterfaces();
    // The window exists before its skin set the program's font: it takes that font now, so that
    // every control on it inherits the one face.
    setFont(QApplication::font());
    SkinData1.applySheet();
    ui->setupUi(this);
    // The banner's pixels are read in place, with no image reader to load.
    ui->Image1->setPixmap(bannerPixmap());
    setFixedSize(543, 610);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ui->Label3->setText(ui->Label3->text() + QLatin1String(site::kOfficialHost));
    ui->Label4->setText(ui->Label4->text() + QLatin1String(site::kContactEmail));
    ui->Label5->setText(ui->Label5->text() + QLatin1String(site::kSupportHost));
    // The hidden page's labels are measured when the page is first shown, not before the first
    // paint.
    fitLabels(this, ui->TabSheet2);
    connect(
        ui->PageControl1, &QTabWidget::currentChanged, this,
        [this] { fitLabels(ui->TabSheet2, nullptr); }, Qt::SingleShotConnection);

    setUpGrid();
    setUpKeyboard();
    connectHandlers();
    // Styled, and given its native window unmapped, while the database file may still be being
    // written: after the start-up sequence, showing the window then only maps and paints it.
    ensurePolished();
    create();
    FormCreate(database);
}

// Defined here because the unique_ptr needs the complete Ui::Form1 to delete it, and the header
// only declares that class.
TForm1::~TForm1() = default;

DatabaseFileWrite TForm1::startDatabaseFileWrite() {
    return DatabaseFileWrite(QStringLiteral("_"), QStringLiteral("mdb"));
}

// Each handler's failures are reported where the handler returns, so that none unwinds through
// the toolkit's own frames.
template <typename Sender, typename Signal, typename... Args>
void TForm1::handle(Sender* sender, Signal signal, void (TForm1::*handler)(Args...)) {
    // Args come from the handler, not from the signal: Button_SearchClick takes none, so Qt drops
    // the bool that clicked carries, while DBGrid1CellClick receives its index. With this as the
    // context object, the connection ends with the window.
    connect(sender, signal, this, [this, handler](Args... args) {
        dialogs::reportingFailures([&] { (this->*handler)(args...); });
    });
}

void TForm1::connectHandlers() {
    handle(ui->Button_Close, &QPushButton::clicked, &TForm1::Button_CloseClick);
    handle(ui->Button_Refresh, &QPushButton::clicked, &TForm1::Button_RefreshClick);
    handle(ui->Button_Search, &QPushButton::clicked, &TForm1::Button_SearchClick);
    handle(ui->searchkeyword, &QLineEdit::returnPressed, &TForm1::Button_SearchClick);
    handle(ui->StatusPanel1, &QPushButton::clicked, &TForm1::StatusPanel1Click);
    handle(ui->Button_Copy, &QPushButton::clicked, &TForm1::Button_CopyClick);
    handle(ui->DBGrid1, &QTableView::clicked, &TForm1::DBGrid1CellClick);
    handle(ui->Image1, &ClickableLabel::clicked, &TForm1::Image1Click);
    handle(ui->Label8, &ClickableLabel::clicked, &TForm1::Label8Click);
    handle(ui->Label6, &ClickableLabel::clicked, &TForm1::Label6Click);
    handle(ui->Button_Web, &QPushButton::clicked, &TForm1::Button_WebClick);
    handle(ui->Button_Updata, &QPushButton::clicked, &TForm1::Button_UpdataClick);
    handle(ui->Label3, &ClickableLabel::clicked, &TForm1::Label3Click);
    handle(ui->Label5, &ClickableLabel::clicked, &TForm1::Label5Click);
}

// Labels grow to their text, whichever of the listed faces this desktop has.
void TForm1::fitLabels(QWidget* within, QWidget* except) {
    for (QLabel* label : within->findChildren<QLabel*>(Qt::FindChildrenRecursively)) {
        // Pictures, labels directly on the status bar and those inside except keep their size. The
        // others can grow but not shrink: a label of 80 by 15 with a hint of 96 by 13 becomes 96
        // by 15.
        if (label->pixmap().isNull() && label->parentWidget() != ui->StatusBar1 &&
            !(except && except->isAncestorOf(label)))
            label->resize(label->size().expandedTo(label->sizeHint()));
    }
}

void TForm1::setUpGrid() {
    QTableView* grid = ui->DBGrid1;
    grid->setHorizontalHeader(new GridHeader(Qt::Horizontal, grid));
    grid->setVerticalHeader(new GridHeader(Qt::Vertical, grid));
    // setModel gives the view a new selection model, so the connection to selectionModel() below
    // has to come after it.
    grid->setModel(&DataSource1);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    grid->setShowGrid(true);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->setFixedWidth(16);
    grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);

    connect(&DataSource1, &RemedyGridModel::currentRecordChanged, this,
            &TForm1::followCurrentRecord);
    connect(&DataSource1, &QAbstractItemModel::modelReset, this, [this] {
        if (!ADOQuery1.isOpen()) showClosedGrid();
    });
    // The user's clicks and keys move the query's current record; the grid then follows it.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid() || !ADOQuery1.isOpen() || ADOQuery1.recordCount() == 0)
                    return;
                // moveBy takes a distance, not a position: a click on row 7 while the query is at
                // record 3 moves it by 4. If the query is already on that row the distance is 0.
                ADOQuery1.moveBy(current.row() - ADOQuery1.recordNumber());
            });
}

void TForm1::followCurrentRecord(int row) {
    QTableView* grid = ui->DBGrid1;
    // Column 0 is hidden by applyColumnLayout, so the current cell goes to column 1 whenever the
    // model has one.
    const int column = DataSource1.columnCount() > 1 ? 1 : 0;
    const QModelIndex index = DataSource1.index(row, column);
    // Setting the index only when it differs keeps the two directions of following from answering
    // each other needlessly.
    if (grid->currentIndex() != index) grid->setCurrentIndex(index);
    grid->scrollTo(index);
}

void TForm1::applyColumnLayout() {
    QTableView* grid = ui->DBGrid1;
    // The layout names columns 0 to 2, so a narrower result is left as it is. Otherwise column 1
    // alone stays visible of these three.
    if (DataSource1.columnCount() < 3) return;
    grid->setColumnHidden(0, true);
    grid->setColumnHidden(1, false);
    grid->setColumnHidden(2, true);
    grid->setColumnWidth(1, 300);
    followCurrentRecord(ADOQuery1.recordCount() > 0 ? ADOQuery1.recordNumber() : 0);
}

void TForm1::setStatusText(const QString& text) { ui->StatusPanel0->setText(text); }

void TForm1::FormCreate(DatabaseFileWrite& database) {
    try {
        // The old file deleted, the new one written and locked, the search index checked.
        WrittenDatabase written = database.finish();
        // The bytes move into the member before the connection gets a span over them, because a
        // span owns nothing and the local result ends with this block.
        searchIndex = std::move(written.searchIndex);
        if (!searchIndex.isEmpty())
            ADOConnection1.setSearchIndex(std::as_bytes(
                std::span(searchIndex.constData(), static_cast<std::size_t>(searchIndex.size()))));
        DatabaseLock = std::move(written.lock);
        ADOConnection1.setConnectionString(DatabaseConnectionString(written.path).toStdString(),
                                           DatabaseLock);

        ADOQuery1.close();
        ADOQuery1.setSql({});
        ADOQuery1.setSql(search::statements::kListAll);
        ADOQuery1.open();
        setStatusText(listingStatus(ADOQuery1.recordCount()));

        Button_RefreshClick();
        installGridWindowProc();
    } catch (...) {
        // Whatever was thrown ends here, so the constructor still completes and the window exists,
        // but the steps after the failing one have not run.
        dialogs::showMessage(QStringLiteral("程序发生未知错误,请联系客服！"));
    }
}

void TForm1::FormClose() {
    ADOConnection1.close();
    DeleteDatabaseFile(std::move(DatabaseLock));
}

void TForm1::Button_CloseClick() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}
