/*
 * The OMS tariff window, which adds up to two lines of loaded-directory dates under the grid,
 * refreshed with it.
 */
#include "directories/ui/SpUslU.h"

#include <QGridLayout>
#include <QLabel>

TFSpUsl::TFSpUsl(QWidget *parent)
    : TariffWindow(QStringLiteral("Справочник посещений и услуг по ОМС"), TariffKind::Oms, parent)
    , m_first(new QLabel(this))
    , m_second(new QLabel(this))
{
    layoutGrid()->addWidget(new QLabel(QStringLiteral("Загружены справочники на дату"), this), 3, 0);
    layoutGrid()->addWidget(m_first, 3, 1, 1, 3);
    layoutGrid()->addWidget(m_second, 4, 1, 1, 3);
    m_second->hide();
}

void TFSpUsl::refresh()
{
    TariffWindow::refresh();
    const QStringList lines = loadedTariffDates(database());
    // Indexes 0 and 1 are read directly, so loadedTariffDates must return at least two lines. An
    // empty second line hides its label.
    m_first->setText(lines[0]);
    m_second->setText(lines[1]);
    m_second->setVisible(!lines[1].isEmpty());
}
