#pragma once

#include "platform/TableSet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>

class GridQuery;

// A service line as the service dialog accepts it (table temp).
struct EnteredService
{
    QDate date;                 // Data_ok
    QString diagnosis;          // Diag
    QString doctor;             // Kod_vr
    QString nurse;              // Kod_ss
    QString olderCode;          // Kod_ys
    QString currentCode;        // Kod_ys_mz
    int quantity = 1;           // Kol
    QString level;              // Urov: "3", "4", "5"
    bool roundTheClock = false; // Pr_tr
    bool telemedicine = false;  // Tele
    bool dental = false;        // Pr_stom
};

// A companion diagnosis with its attributes (table temp_sop, with one service).
struct CompanionDiagnosis
{
    QString diagnosis;                           // Diag
    QString character = QStringLiteral("1");     // XarZab "1".."3"
    QString dispensary = QStringLiteral("0");    // Disp: position + 1
    QString firstThisYear = QStringLiteral("+"); // ZA_g
    QString mes;                                 // K_mes
};

struct CompanionLine
{
    CompanionDiagnosis companion;
    EnteredService service;
};

// A preferential prescription (temp_rec).
struct Prescription
{
    QString series; // RSer
    QString number; // RNumb
    QDate date;     // Data_v
};

// An oncology referral (temp_napr).
struct OncologyReferral
{
    int kind = 0;    // NAPR_V: position + 1, 0 when none
    QDate date;      // NAPR_DATE
    QString clinic;  // NAPR_MO
    int method = 0;  // MET_ISSL: position + 1, 0 when none
    QString service; // NAPR_USL: Kod_us_mz of the tariff found, empty when none
};

// Everything entered into the working tables for one coupon.
struct CouponLines
{
    QList<EnteredService> main;
    QList<CompanionLine> companions;
    QList<Prescription> prescriptions;
    QList<EnteredService> veterans;
    QList<OncologyReferral> referrals;
};

// The working tables of coupon entry in the scratch set veldora-scratch.sqlite
// of the scratch directory (TEMP), created empty at each opening.
class ScratchTables
{
public:
    // Creates the directory when it is missing and the tables anew.
    explicit ScratchTables(const QString &tempDir);
    ~ScratchTables();

    TableSet &set() { return *m_set; }

    void append(const EnteredService &line);
    void append(const CompanionLine &line);
    void append(const Prescription &prescription);
    void appendVeteran(const EnteredService &line);
    void append(const OncologyReferral &referral);

    CouponLines read() const; // in the order of entry
    void empty();             // every working table

private:
    std::unique_ptr<TableSet> m_set;
};

// The grids of the entry window over the working tables, in the order of entry.
namespace ScratchGrids {
GridQuery services();      // temp: the main diagnosis's lines
GridQuery veterans();      // temp_ve: "Доп.услуги для участников ВОВ"
GridQuery companions();    // temp_sop
GridQuery prescriptions(); // temp_rec
GridQuery referrals();     // temp_napr
} // namespace ScratchGrids
