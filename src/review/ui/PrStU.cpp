/*
 * Editable browser of the current coupons in stat. The base window lists coupons, and selecting
 * one reloads five detail grids, the identification label and the visibility of the work-place
 * column. Coupon cells are edited through CheckedCellDelegate: acceptsEdit only validates the
 * text, and the coupon model writes it through editField. Deletions, added lines and re-submission
 * act on the current coupon through correct, which reloads the list only when guarded returns
 * true. Every deletion asks confirmDelete first. The grid's context menu switches the refused-only
 * view filter and re-submission.
 */
#include "review/ui/PrStU.h"

#include "entry/CouponWriter.h"
#include "entry/EntryDirectory.h"
#include "entry/ServiceEntry.h"
#include "entry/ui/EntryDialogs.h"
#include "platform/TableSet.h"
#include "review/CouponColumns.h"
#include "review/CouponCorrections.h"
#include "review/CouponDetails.h"
#include "review/CouponRows.h"
#include "review/ui/CheckedCellDelegate.h"
#include "widgets/Fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Reads the grid's current row. Callers pass column 0, which deleteCompanion and addService treat
// as the companion diagnosis.
QString text(const TableGrid *grid, int column)
{
    return grid->currentValue(column).toString();
}

// An empty grid is left with no current index. The delete handlers check for a current index, so
// they then do nothing.
void selectFirstRow(TableGrid *grid)
{
    if (grid->rowCount() > 0)
        grid->setCurrentIndex(grid->model()->index(0, 0));
}

} // namespace

// m_directory is built from the base window's database and configuration, which exist by the time
// members are initialised. The detail buttons get no parent here and are handed to addDetailGrid
// in buildDetails.
TFPrSt::TFPrSt(QWidget *parent)
    : BrowserWindow(QStringLiteral("Просмотр введенных статталонов"), QStringLiteral("stat"), couponColumns(),
        { { QStringLiteral("№ амб.карты "), CouponOrder::ByCard },
            { QStringLiteral("Серия и № полиса "), CouponOrder::ByPolicy },
            { QStringLiteral("По дате заполнения"), CouponOrder::ByFillingDate },
            { QStringLiteral("откл. поиск"), CouponOrder::ByIden } },
        parent)
    , m_directory(std::make_unique<EntryDirectory>(database(), config().dbDir()))
    , m_identified(new QLabel(CouponCorrections::identifiedLabel(), this))
    , m_deleteCoupon(new QPushButton(QStringLiteral("Удаление статталона"), this))
    , m_deleteMainService(new QPushButton(QStringLiteral("Удалить услугу")))
    , m_addMainService(new QPushButton(QStringLiteral("Добавить услугу")))
    , m_deleteReferral(new QPushButton(QStringLiteral("Удалить")))
    , m_deleteCompanion(new QPushButton(QStringLiteral("Удалить соп.диагноз")))
    , m_addCompanion(new QPushButton(QStringLiteral("Добавить соп.диагноз")))
    , m_deleteCompanionService(new QPushButton(QStringLiteral("Удалить услугу")))
    , m_addCompanionService(new QPushButton(QStringLiteral("Добавить услугу")))
    , m_menu(new QMenu(this))
{
    // The detail grids and the menu are built before the delegate, the editor callback and the
    // first view, which are the things that can lead to couponSelected or the menu.
    buildDetails();
    buildMenu();
    auto *bottom = new QHBoxLayout;
    // With auto-default off, focusing this button never makes it a default button that Enter would
    // press.
    m_deleteCoupon->setAutoDefault(false);
    bottom->addWidget(m_deleteCoupon);
    bottom->addWidget(m_identified);
    bottom->addStretch();
    mainLayout()->addLayout(bottom);

    // A cell is edited after F2 or a double click; typing on a row edits nothing.
    couponGrid()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The grid owns the delegate. Its check only validates the typed text; the value is stored
    // later through the editor callback set on coupons().
    couponGrid()->setItemDelegate(new CheckedCellDelegate(
        [this](const QModelIndex &cell, const QString &typed) { return acceptsEdit(cell, typed); },
        couponGrid()));
    // coupons() calls this with the row's iden and column description to store a typed value. The
    // returned bool is guarded's result for the write.
    coupons()->setEditor([this](qint64 iden, const CouponColumn &column, const QString &typed) {
        return editField(iden, column, typed);
    });
    connect(m_deleteCoupon, &QPushButton::clicked, this, &TFPrSt::deleteCoupon);
    // The default view is applied last, after every grid, hook and button is in place.
    setView(CouponView());
}

TFPrSt::~TFPrSt() = default;

void TFPrSt::buildDetails()
{
    m_mainServices = addDetailGrid(
        QStringLiteral("Оказанные услуги по основному диагнозу"), { m_deleteMainService, m_addMainService });
    m_referrals = addDetailGrid(QStringLiteral("Направление"), { m_deleteReferral });
    m_parents = addDetailGrid(QStringLiteral("Родители"));
    m_companions
        = addDetailGrid(QStringLiteral("Сопутствующий диагноз"), { m_deleteCompanion, m_addCompanion });
    m_companionServices = addDetailGrid(QStringLiteral("Оказанные услуги по сопутствующему диагнозу"),
        { m_deleteCompanionService, m_addCompanionService });

    // The companion-services grid follows the current companion row. couponSelected also calls
    // showCompanionServices directly, to cover an empty companion grid.
    connect(m_companions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &TFPrSt::showCompanionServices);
    // deleteService takes the grid the key is read from, so one method serves both main and
    // companion service lines.
    connect(m_deleteMainService, &QPushButton::clicked, this, [this] { deleteService(m_mainServices); });
    // false adds a line to the coupon's main diagnosis; true adds one to the current companion
    // diagnosis.
    connect(m_addMainService, &QPushButton::clicked, this, [this] { addService(false); });
    connect(m_deleteReferral, &QPushButton::clicked, this, &TFPrSt::deleteReferral);
    connect(m_deleteCompanion, &QPushButton::clicked, this, &TFPrSt::deleteCompanion);
    connect(m_addCompanion, &QPushButton::clicked, this, &TFPrSt::addCompanion);
    connect(m_deleteCompanionService, &QPushButton::clicked, this,
        [this] { deleteService(m_companionServices); });
    connect(m_addCompanionService, &QPushButton::clicked, this, [this] { addService(true); });
}

void TFPrSt::buildMenu()
{
    connect(m_menu->addAction(QStringLiteral("Установить фильтр по МЭК")), &QAction::triggered, this,
        [this] { setRefusedOnly(true); });
    connect(m_menu->addAction(QStringLiteral("Снять фильтр по МЕК")), &QAction::triggered, this,
        [this] { setRefusedOnly(false); });
    connect(m_menu->addAction(QStringLiteral("Предъявить повторно")), &QAction::triggered, this,
        [this] { setResubmission(true); });
    connect(m_menu->addAction(QStringLiteral("Отказаться от повторного")), &QAction::triggered, this,
        [this] { setResubmission(false); });
    // These two commands of the menu do nothing.
    m_menu->addAction(QStringLiteral("Удалить по дате заполнения"));
    m_menu->addAction(QStringLiteral("Удалить по № карты"));
    // A custom policy makes the grid emit a viewport-relative position, which is mapped to global
    // coordinates for the popup.
    couponGrid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(couponGrid(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { m_menu->popup(couponGrid()->viewport()->mapToGlobal(at)); });
}

// Exact caption match. The first action added wins when captions repeat, and nullptr is returned
// when none matches.
QAction *TFPrSt::menuAction(const QString &text) const
{
    for (QAction *a : m_menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

QString TFPrSt::countText(int count) const
{
    return QString::number(count);
}

void TFPrSt::couponSelected(qint64 iden)
{
    guarded([&] {
        const TableSet &db = database();
        m_mainServices->showQuery(db, CouponDetails::mainServices(CouponSource::Current, iden));
        m_referrals->showQuery(db, CouponDetails::referrals(iden));
        // First rows are made current so that the delete buttons of these grids have a target
        // right away.
        selectFirstRow(m_mainServices);
        selectFirstRow(m_referrals);
        m_parents->showQuery(db, CouponDetails::parents(iden));
        m_companions->showQuery(db, CouponDetails::companions(CouponSource::Current, iden));
        // The companion row must be current before showCompanionServices, which reads its
        // diagnosis.
        selectFirstRow(m_companions);
        showCompanionServices();
        showIdentification(iden);
    });
}

void TFPrSt::showCompanionServices()
{
    guarded([this] {
        m_companionServices->showQuery(database(),
            CouponDetails::companionServices(CouponSource::Current, currentIden(), text(m_companions, 0)));
        // The first companion service is made current so that its delete button can act at once.
        selectFirstRow(m_companionServices);
    });
}

void TFPrSt::showIdentification(qint64 iden)
{
    // With iden 0 no lookup runs and a default-constructed state is used. The label is then hidden
    // in any case.
    const CouponState state = iden ? CouponCorrections::state(database(), iden) : CouponState();
    m_identified->setVisible(iden && state.identified());
    // The work-place column is shown only while the coupon's state reports it as paid.
    couponGrid()->setColumnHidden(workPlaceColumn(), !state.paid());
}

bool TFPrSt::acceptsEdit(const QModelIndex &cell, const QString &typed)
{
    // Row maps to the coupon and column index maps to its description, so columns() must follow
    // the grid's column order.
    const qint64 iden = coupons()->iden(cell.row());
    const CouponColumn &column = coupons()->columns().at(cell.column());
    // Validation only: acceptance is guarded's result for the fieldValue call, and nothing is
    // written here.
    return guarded(
        [&] { CouponCorrections::fieldValue(database(), iden, column.field, typed, column.caption); });
}

bool TFPrSt::editField(qint64 iden, const CouponColumn &column, const QString &typed)
{
    return guarded([&] {
        CouponCorrections::setField(database(), iden, column.field, typed, column.caption);
        // After the write, the label and the work-place column are refreshed from the coupon's new
        // state.
        showIdentification(iden);
    });
}

bool TFPrSt::confirmDelete()
{
    // No is the default button, so pressing Enter alone never confirms a deletion.
    return QMessageBox::question(this, windowTitle(), CouponCorrections::deleteConfirmation(),
               QMessageBox::Ok | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Ok;
}

void TFPrSt::correct(const std::function<void(qint64)> &change)
{
    const qint64 iden = currentIden();
    // Iden 0 means no current coupon, so neither the change nor the reload runs.
    if (iden == 0)
        return;
    // The list is reloaded only when guarded returns true. A failed change leaves the grid as it
    // was.
    if (guarded([&] { change(iden); }))
        reloadCoupons();
}

void TFPrSt::deleteCoupon()
{
    // An empty list or no current coupon returns before the confirmation question is asked.
    if (coupons()->rowCount() == 0 || currentIden() == 0 || !confirmDelete())
        return;
    correct([this](qint64 iden) { CouponCorrections::deleteCoupon(database(), iden); });
}

void TFPrSt::addService(bool companion)
{
    const qint64 iden = currentIden();
    const QString companionDiagnosis = text(m_companions, 0);
    // A companion line needs a current companion row with a non-empty diagnosis. A main line needs
    // only a current coupon.
    if (iden == 0 || (companion && companionDiagnosis.isEmpty()))
        return;
    std::optional<SavedCoupon> coupon;
    // The saved coupon supplies the main diagnosis and the visit date. If loading fails, no dialog
    // is shown.
    if (!guarded([&] { coupon = CouponWriter(database()).savedCoupon(iden); }))
        return;
    const QString diagnosis = companion ? companionDiagnosis : coupon->mainDiagnosis;
    // The entry rules for the dialog are built from the chosen diagnosis, the coupon's visit date
    // and the directory's level preset.
    const ServiceEntry rules(
        *m_directory, ServiceEntry::Regular, diagnosis, coupon->visitDate, m_directory->levelPreset(), false);
    const std::optional<EnteredService> line = EntryDialogs::askServiceLine(rules, this);
    // Cancelling the dialog gives no line, and nothing is changed.
    if (!line)
        return;
    correct([&](qint64) {
        // Kind "2" marks a line of a companion diagnosis and "1" a line of the main diagnosis, the
        // same values the case conversion writes into O_s.
        CouponCorrections::addServiceLine(
            database(), iden, companion ? QStringLiteral("2") : QStringLiteral("1"), diagnosis, *line);
    });
}

void TFPrSt::deleteService(TableGrid *grid)
{
    if (!grid->currentIndex().isValid() || !confirmDelete())
        return;
    // The key is built from the current row's values, so the deletion targets that line and not a
    // row position.
    const ServiceLineKey key = CouponDetails::serviceLineKey(grid->currentRow());
    correct([&](qint64 iden) { CouponCorrections::deleteServiceLine(database(), iden, key); });
}

void TFPrSt::deleteReferral()
{
    if (!m_referrals->currentIndex().isValid() || !confirmDelete())
        return;
    const ReferralKey key = CouponDetails::referralKey(m_referrals->currentRow());
    // A referral is identified by its kind and date together.
    correct([&](qint64 iden) { CouponCorrections::deleteReferral(database(), iden, key.kind, key.date); });
}

void TFPrSt::addCompanion()
{
    const qint64 iden = currentIden();
    if (iden == 0)
        return;
    // The dialog gets the database and the coupon's iden. The list reloads only when guarded
    // returns true.
    if (guarded([&] { EntryDialogs::addCompanions(database(), config().dbDir(), iden, this); }))
        reloadCoupons();
}

void TFPrSt::deleteCompanion()
{
    if (!m_companions->currentIndex().isValid() || !confirmDelete())
        return;
    // The companion's diagnosis text identifies the row to delete.
    const QString diagnosis = text(m_companions, 0);
    correct([&](qint64 iden) { CouponCorrections::deleteCompanion(database(), iden, diagnosis); });
}

void TFPrSt::setRefusedOnly(bool on)
{
    // The current view is copied so that only refusedOnly changes and the other view settings
    // stay.
    CouponView view = coupons()->view();
    view.refusedOnly = on;
    setView(view);
}

void TFPrSt::setResubmission(bool on)
{
    // Acts only on the current coupon; with none, correct returns without running anything.
    correct([&](qint64 iden) { CouponCorrections::setResubmission(database(), iden, on); });
}
