/*
 * Read-only browser of archived coupons. The base window lists the rows of arxstat. Selecting a
 * coupon fills the service, prescription and companion grids from archive-source queries. The
 * fourth grid follows the current row of the companion grid and shows the services for that
 * companion diagnosis. Each load runs through guarded.
 */
#include "review/ui/PrArxU.h"

#include "review/CouponColumns.h"
#include "review/CouponDetails.h"
#include "widgets/Fields.h"

TFPrArx::TFPrArx(QWidget *parent)
    : BrowserWindow(QStringLiteral("Просмотр архива"), QStringLiteral("arxstat"), archiveColumns(),
        { { QStringLiteral("№ амб.карты "), CouponOrder::ByCard },
            { QStringLiteral("Фамилия"), CouponOrder::BySurname },
            { QStringLiteral("откл. поиск"), CouponOrder::ByIden } },
        parent)
{
    m_mainServices = addDetailGrid(QStringLiteral("Оказанные услуги по основному диагнозу"));
    m_prescriptions = addDetailGrid(QStringLiteral("Выписанные рецепты"));
    m_companions = addDetailGrid(QStringLiteral("Сопутствующий диагноз"));
    m_companionServices = addDetailGrid(QStringLiteral("Оказанные услуги по сопутствующему диагнозу"));
    // Each change of current companion row reloads the companion-services grid for the new
    // diagnosis.
    connect(m_companions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &TFPrArx::showCompanionServices);
    CouponView view;
    view.table = QStringLiteral("arxstat");
    setView(view);
}

QString TFPrArx::countText(int count) const
{
    return QStringLiteral("записей ") + QString::number(count);
}

void TFPrArx::couponSelected(qint64 iden)
{
    guarded([&] {
        m_mainServices->showQuery(database(), CouponDetails::mainServices(CouponSource::Archive, iden));
        m_prescriptions->showQuery(database(), CouponDetails::prescriptions(iden));
        m_companions->showQuery(database(), CouponDetails::companions(CouponSource::Archive, iden));
        // The first companion row is made current so that its services appear. The explicit call
        // below also covers an empty companion grid, where no row is selected.
        if (m_companions->rowCount() > 0)
            m_companions->setCurrentIndex(m_companions->model()->index(0, 0));
        showCompanionServices();
    });
}

void TFPrArx::showCompanionServices()
{
    guarded([this] {
        // The companion diagnosis comes from column 0 of the current companion row, paired with
        // the current coupon's iden.
        m_companionServices->showQuery(database(),
            CouponDetails::companionServices(
                CouponSource::Archive, currentIden(), m_companions->currentValue(0).toString()));
    });
}
