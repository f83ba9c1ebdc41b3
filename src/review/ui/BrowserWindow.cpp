/*
 * Builds the shared coupon browser window: a search row, a paged coupon grid backed by CouponRows
 * over the window's own database connection, and a set of detail boxes that subclasses add.
 * Choosing a search order rebuilds the CouponView and resets the grid to its first row. A search
 * locates the key's row through CouponView::position, seeds the page there and selects that row.
 * Selecting a row reports the coupon's Iden through couponSelected, or 0 when nothing is selected.
 * Page read failures arrive from the model as a queued signal and are raised inside guarded.
 */
#include "review/ui/BrowserWindow.h"

#include "db/ClinicDatabase.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "review/CouponColumns.h"
#include "review/CouponRows.h"
#include "widgets/Fields.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The coupon grid: typing on a row neither edits a cell nor looks for the
// letters typed among the rows (that would read every page of them).
class CouponGrid : public QTableView
{
public:
    using QTableView::QTableView;
    void keyboardSearch(const QString &) override { }
};

// The rows a grid shows at least, below its captions.
constexpr int detailRowsShown = 5;

void showRowsAtLeast(QTableView *grid, int rows)
{
    // The captions take a row's height at most; the grid may show its horizontal scroll bar.
    const int row = grid->verticalHeader()->defaultSectionSize();
    const int captions = qMax(grid->horizontalHeader()->sizeHint().height(), row);
    // E.g. a 22-pixel row, 24-pixel captions, five rows, a 16-pixel scroll bar and a 1-pixel frame
    // give 24 + 110 + 16 + 2 = 152.
    grid->setMinimumHeight(captions + rows * row
        + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) + 2 * grid->frameWidth());
}

} // namespace

// m_db is declared before m_rows, so the database is already open when CouponRows takes a
// reference to it.
BrowserWindow::BrowserWindow(const QString &caption, const QString &table, const QList<CouponColumn> &columns,
    const QList<SearchChoice> &choices, QWidget *parent)
    : OperationWindow(caption, parent)
    , m_db(ClinicDatabase::open(config()))
    , m_choices(choices)
    , m_details(new QGridLayout)
    , m_layout(new QVBoxLayout(this))
    , m_grid(new CouponGrid(this))
    , m_rows(new CouponRows(*m_db, columns, this))
    , m_count(new QLabel(this))
    , m_searchText(new QLineEdit(this))
    , m_searchDate(new DateField(this))
    , m_search(new QPushButton(QStringLiteral("Искать"), this))
{
    QStringList captions;
    for (const SearchChoice &c : choices)
        captions << c.caption;
    // One choice per SearchChoice; chooseSearch maps the chosen index back into m_choices.
    m_searchChoice = new ChoiceGroup(QStringLiteral("Поиск"), captions, this, int(captions.size()));

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchChoice);
    searchRow->addWidget(m_searchText);
    searchRow->addWidget(m_searchDate);
    searchRow->addWidget(m_search);
    searchRow->addStretch();
    searchRow->addWidget(m_count);
    m_layout->addLayout(searchRow);
    // The coupon grid and the detail boxes share the height in the ratio 3 to 2.
    m_layout->addWidget(m_grid, 3);
    m_layout->addLayout(m_details, 2);

    m_grid->setModel(m_rows);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height comes from the font's height plus a 6-pixel margin.
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Cells are not edited from this grid, even when CouponRows reports a column as editable.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnWidths(columns);
    m_search->setAutoDefault(false);
    // The search fields and the button stay hidden until chooseSearch() picks an order that has a
    // key.
    m_searchText->hide();
    m_searchDate->hide();
    m_search->hide();
    // Only the table is recorded here; no rows are read until setView() is called.
    m_view.table = table;

    connect(m_searchChoice, &ChoiceGroup::chosen, this, &BrowserWindow::chooseSearch);
    connect(m_search, &QPushButton::clicked, this, &BrowserWindow::search);
    connect(m_searchText, &QLineEdit::returnPressed, this, &BrowserWindow::search);
    connect(m_searchDate, &QLineEdit::returnPressed, this, &BrowserWindow::search);
    // The connection is queued, so the error is raised from the event loop after the model's read
    // has returned, not inside the grid's call to data().
    connect(
        m_rows, &CouponRows::readFailed, this,
        [this](const QString &text) { guarded([&] { throw Error(text); }); }, Qt::QueuedConnection);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &BrowserWindow::currentRowChanged);
    resize(1100, 760);
}

BrowserWindow::~BrowserWindow() = default;

TableGrid *BrowserWindow::addDetailGrid(const QString &title, const QList<QPushButton *> &buttons)
{
    auto *box = new QGroupBox(title, this);
    auto *layout = new QVBoxLayout(box);
    auto *grid = new TableGrid(box);
    showRowsAtLeast(grid, detailRowsShown);
    layout->addWidget(grid);
    if (!buttons.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (QPushButton *b : buttons) {
            // Each button moves into the box, with autoDefault turned off so that none becomes the
            // default button.
            b->setParent(box);
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        row->addStretch();
        layout->addLayout(row);
    }
    // Boxes fill three to a row: the fifth box (placed 4) goes to row 1, column 1.
    const int placed = m_details->count();
    m_details->addWidget(box, placed / 3, placed % 3);
    return grid;
}

void BrowserWindow::setColumnWidths(const QList<CouponColumn> &columns)
{
    // Widths from the captions, and for the columns shown whole from the widest
    // values they may take: measuring the cells would read every row.
    const QHeaderView *header = m_grid->horizontalHeader();
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 8;
    QList<QStringList> widest(columns.size());
    // Runs inside guarded: if reading fails, the lists not yet filled stay empty and those widths
    // fall back to the captions.
    guarded([&] {
        for (int c = 0; c < columns.size(); ++c)
            widest[c] = widestValues(*m_db, columns[c]);
    });
    for (int c = 0; c < columns.size(); ++c) {
        // Starts from the caption's width and widens to the widest sample value plus padding.
        int width = qMax(header->defaultSectionSize(), header->sectionSizeHint(c));
        for (const QString &value : std::as_const(widest[c]))
            width = qMax(width, m_grid->fontMetrics().horizontalAdvance(value) + padding);
        m_grid->setColumnWidth(c, width);
    }
}

qint64 BrowserWindow::currentIden() const
{
    const QModelIndex current = m_grid->currentIndex();
    // Gives 0 when no cell is current or when its row cannot be read.
    return current.isValid() ? m_rows->iden(current.row()) : 0;
}

void BrowserWindow::selectRow(int row)
{
    // Moving the current row tells couponSelected(); an empty view has no row to move to.
    if (row < 0 || row >= m_rows->rowCount()) {
        // couponSelected(0) is called directly because clearing an index that is already invalid
        // emits no row change.
        m_grid->setCurrentIndex({});
        couponSelected(0);
        return;
    }
    // Keeps the current column, or uses column 0 when there is none.
    const int column = qMax(0, m_grid->currentIndex().column());
    const QModelIndex index = m_rows->index(row, column);
    m_grid->setCurrentIndex(index);
    m_grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void BrowserWindow::setView(const CouponView &view)
{
    m_view = view;
    // CouponRows::setView changes nothing when it fails, so the grid keeps its previous rows.
    guarded([this] { m_rows->setView(m_view); });
    m_count->setText(countText(m_rows->rowCount()));
    // A new view starts at its first row, or clears the selection when it is empty.
    selectRow(0);
}

void BrowserWindow::reloadCoupons()
{
    const int row = m_grid->currentIndex().row();
    guarded([this] { m_rows->reload(); });
    m_count->setText(countText(m_rows->rowCount()));
    // Clamps the old row to the new count, e.g. row 120 over 100 coupons selects row 99. With no
    // current row, -1 clears the selection.
    selectRow(qMin(row, m_rows->rowCount() - 1));
}

void BrowserWindow::chooseSearch(int index)
{
    // A negative index means nothing is chosen and falls back to the order by Iden.
    const CouponOrder order = index >= 0 ? m_choices[index].order : CouponOrder::ByIden;
    const bool searching = order != CouponOrder::ByIden;
    // The date field serves ByFillingDate, and the text field serves the other keyed orders.
    m_searchText->setVisible(searching && order != CouponOrder::ByFillingDate);
    m_searchDate->setVisible(order == CouponOrder::ByFillingDate);
    m_search->setVisible(searching);
    // Copies the view so the table and the MEK filter are kept and only the order changes.
    CouponView view = m_view;
    view.order = order;
    setView(view);
}

void BrowserWindow::search()
{
    const bool byDate = m_view.order == CouponOrder::ByFillingDate;
    const QVariant key = byDate ? QVariant(m_searchDate->date()) : QVariant(m_searchText->text());
    // An invalid date or blank text counts as no condition.
    const bool empty = byDate ? !m_searchDate->date().isValid() : m_searchText->text().trimmed().isEmpty();
    if (m_view.order == CouponOrder::ByIden || empty) {
        // The date field takes digits only: the text field beside it shows the message.
        m_searchText->setText(noSearchConditionsMessage());
        m_searchText->show();
        return;
    }
    guarded([&] {
        // No exact match leaves the selection unchanged. Otherwise readFrom reads the page that
        // starts at the found row through the key query, so the grid need not read the rows before
        // it by offset.
        if (const std::optional<int> row = m_view.position(*m_db, key)) {
            m_rows->readFrom(*row, key);
            selectRow(*row);
        }
    });
}

void BrowserWindow::currentRowChanged()
{
    // Runs on every current-row change of the grid's selection model.
    couponSelected(currentIden());
}
