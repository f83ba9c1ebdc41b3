#pragma once

#include "billing/Mkb.h"
#include "billing/RegisterSelection.h"

#include <QDate>
#include <QString>
#include <memory>

class Config;
class Feedback;
class TableSet;

// What the register of services and visits is prepared for.
struct ServicesPeriod
{
    QDate from;
    QDate to;
    bool identifiedOnly = false; // "Только по идентифицированным": doctor lines of identified patients only

    bool complete() const { return from.isValid() && to.isValid(); }
};

QString servicesMissingDatesMessage();

// The columns of servicesLineSelection, in this order; the staff column is
// K_vr for doctors and K_SS for nurses.
namespace ServicesColumn {
enum Column {
    CTerr, CDr, CDPUsl, CW, CKUslMz, CDOs, CDZapol, CKol, CDiag, CDZa, CNubK, CStaff, CDOkaz, CSnPol, CFam, CIm,
    COt, CIden, CUrov, CFirstSpez, CMkod, CPrTr, CKSum, CPrStom, CStaffSpez
};
}

// The period's doctor lines (or nurse lines) a preparation reads, in the
// order it reads them: OMS lines (payment kind "1", doctor lines of any line
// kind but "3") or budget lines (payment kind "2").
RegisterSelection servicesLineSelection(const ServicesPeriod &period, bool doctors, Funding funding = Funding::Oms);

// The work rows of a preparation, held until a connection stores them: a
// job prepares on its own connection, and each register is written on the
// connection that stores them. Copies share the rows.
class PreparedServices
{
public:
    struct Rows;

    PreparedServices();
    explicit PreparedServices(std::shared_ptr<const Rows> rows);

    qsizetype rows() const;
    // Makes the connection-local work table temp_rus anew and writes the rows into it.
    void store(const TableSet &db) const;

private:
    std::shared_ptr<const Rows> m_rows;
};

// Gathers the work rows of the period without storing them.
PreparedServices collectServices(
    const TableSet &db, const Config &config, const ServicesPeriod &period, Feedback &feedback);

// Fills the connection-local work table temp_rus with the OMS service lines
// of the period: doctors' lines priced visit by visit, nurses' lines with
// their labour units, each row marked with the patient's category; then the
// cases. The table is emptied first, so a second preparation replaces the
// first. Writes "Osrend.prn" in the current folder. Nothing stored changes.
// Returns the number of work rows.
qsizetype prepareServices(
    const TableSet &db, const Config &config, const ServicesPeriod &period, Feedback &feedback);
