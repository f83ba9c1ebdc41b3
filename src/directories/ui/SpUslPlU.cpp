/*
 * Adds two labels under the paid tariff grid that show the Kod_usl and Nys values of the current
 * row. They are updated on every refresh and on each change of the grid's current row.
 */
#include "directories/ui/SpUslPlU.h"

#include "widgets/Fields.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>

TFSpUslPl::TFSpUslPl(QWidget *parent)
    : TariffWindow(QStringLiteral("Справочник посещений и услуг платные"), TariffKind::Paid, parent)
    , m_code(new QLabel(this))
    , m_name(new QLabel(this))
{
    m_name->setWordWrap(true);
    layoutGrid()->addWidget(m_code, 3, 0);
    layoutGrid()->addWidget(m_name, 3, 1, 1, 3);
}

void TFSpUslPl::refresh()
{
    TariffWindow::refresh();
    // The grid's model is filled anew: follow its current row again.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFSpUslPl::showCurrent,
        Qt::UniqueConnection);
    // Selects the first row when none is current, so the labels are not left empty.
    if (grid()->rowCount() > 0 && !grid()->currentIndex().isValid())
        grid()->setCurrentIndex(grid()->model()->index(0, 0));
    showCurrent();
}

void TFSpUslPl::showCurrent()
{
    const GridQuery query = tariffGrid(TariffKind::Paid);
    int code = -1, name = -1;
    // Column positions are found by caption on each call, so they follow the query's column order.
    for (int i = 0; i < query.columns().size(); ++i) {
        if (query.columns()[i].caption == QLatin1String("Kod_usl"))
            code = i;
        else if (query.columns()[i].caption == QLatin1String("Nys"))
            name = i;
    }
    m_code->setText(grid()->currentValue(code).toString());
    m_name->setText(grid()->currentValue(name).toString());
}
