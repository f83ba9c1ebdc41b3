/*
 * The OMS window puts two jobs on one form, the period export and the identification package. Both
 * go through PeriodExportWindow::run, so both get the same date check and progress.
 */
#include "exports/ui/VigrU.h"

#include "exports/OmsPeriodExport.h"

#include <QDir>
#include <QPushButton>

TFVigr::TFVigr(QWidget *parent)
    : PeriodExportWindow(QStringLiteral("Выгрузка данных за отчетный период по ОМС"), parent)
    , m_identification(new QPushButton(QStringLiteral("Сформировать для идентификации"), this))
    , m_xml(new QPushButton(QStringLiteral("Выгрузить в XML формате"), this))
{
    // The identification button sits beside "Выгрузить" in columns 2–3; the XML button takes the
    // whole free row 3.
    addButton(m_identification, 2, 2, 2);
    addButton(m_xml, 3, 0, 4);
    m_xml->hide(); // the form keeps it, with no action
    connect(exportButton(), &QPushButton::clicked, this, [this] {
        // The current directory is read when the button is clicked, and the listing of unexported
        // coupons is written there.
        run([listingDir = QDir::currentPath()](TableSet &db, const Config &config, const Period &period,
                Feedback &feedback) { return exportOmsPeriod(db, config, period, listingDir, feedback); });
    });
    connect(m_identification, &QPushButton::clicked, this, [this] {
        run([](TableSet &db, const Config &config, const Period &period, Feedback &feedback) {
            return makeIdentificationPackage(db, config, period, feedback);
        });
    });
}
