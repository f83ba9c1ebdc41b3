#include "review/ui/PrArxU.h"

#include "widgets/Fields.h"
#include "review/CouponColumns.h"

namespace {

const QString serviceColumns = QStringLiteral(
    "SELECT strftime('%d.%m.%Y', D_okaz), K_vr, K_ss, K_usl_mz, K_usl, Kol, Diag, Urov, St FROM arxusl "
    "WHERE Iden = ? AND O_s = ?");
const QStringList serviceHeaders = { QStringLiteral("Дата оказания"), QStringLiteral("Врач"),
    QStringLiteral("М/с"), QStringLiteral("Услуга 2015"), QStringLiteral("Услуга"), QStringLiteral("Кол-во"),
    QStringLiteral("Диагноз"), QStringLiteral("Уровень"), QStringLiteral("Стоимость") };

} // namespace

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
        m_mainServices->showQuery(database(), serviceColumns + QStringLiteral(" ORDER BY D_okaz, rowid"),
            { iden, "1" }, serviceHeaders);
        m_prescriptions->showQuery(database(),
            QStringLiteral(
                "SELECT S_re, N_re, strftime('%d.%m.%Y', D_vi) FROM arxrec WHERE Iden = ? ORDER BY rowid"),
            { iden }, { QStringLiteral("Серия"), QStringLiteral("Номер"), QStringLiteral("Дата выписки") });
        m_companions->showQuery(database(),
            QStringLiteral(
                "SELECT Diag, Xar_z, Zab_G, D_uch, K_Mes FROM arxsop WHERE Iden = ? ORDER BY rowid"),
            { iden },
            { QStringLiteral("Диагноз"), QStringLiteral("Характер заболевания"), QStringLiteral("Впервые"),
                QStringLiteral("Диспан.учет"), QStringLiteral("МЭС") });
        if (m_companions->rowCount() > 0)
            m_companions->setCurrentIndex(m_companions->model()->index(0, 0));
        showCompanionServices();
    });
}

void TFPrArx::showCompanionServices()
{
    guarded([this] {
        m_companionServices->showQuery(database(),
            serviceColumns + QStringLiteral(" AND Diag = ? ORDER BY D_okaz, rowid"),
            { currentIden(), "2", m_companions->currentValue(0).toString() }, serviceHeaders);
    });
}
