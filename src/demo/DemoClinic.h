#pragma once

#include "demo/DemoPopulation.h"
#include "platform/Feedback.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

struct DemoOptions
{
    int persons = 20000;
    std::uint64_t seed = 1;
    QString templatesDir; // the spreadsheet templates copied into "Шаблоны"
    int coupons = 0;      // coupons of each demo month; none without
    int months = 1;       // the months before the clock's today; all but the last go to the archive
    static constexpr int maxMonths = 12;
};

// What one demo month holds: its coupons by kind and the answers recorded for them.
struct DemoMonthSummary
{
    QDate from, to;        // the month of the coupons
    bool archived = false; // moved to the archive after it was entered
    int coupons = 0;
    QMap<QString, int> byPayment;  // Vid_o -> coupons; "" for those without a payment kind
    int nonResident = 0;           // patients insured in other territories
    int nonResidentIdentified = 0; // of them with the fund's K_SUM
    int otherClinics = 0;          // local patients attached to other clinics
    int withDistrict = 0;          // coupons with the patient's district (Ny)
    int dental = 0;
    int emergency = 0;
    int night = 0;             // emergency visits at the round-the-clock reception
    int repeatVisits = 0;      // separate coupons of a case after its first visit
    int cases = 0;             // coupons that hold the repeated visits of one illness
    int faults = 0;            // coupons with a policy the population does not hold
    int identified = 0;        // local OMS coupons the fund's answer gives an attachment
    int refused = 0;           // OMS coupons refused by the insurers' MEK (St_Mek > 0)
    int resubmitted = 0;       // of them marked for billing again (VIB)
    int fromRmis = 0;          // coupons with Id_RMIS, as if taken from the regional system
    int workers = 0;           // coupons of working citizens (rabot)
    int veterans = 0;          // coupons of war veterans (Nerpen, Vet = 1)
    int paidWithWorkPlace = 0; // paid coupons with a place of work (m_work)
    QStringList notes;         // further lines of the month: the files made from it
    QStringList lines() const;
};

struct DemoSummary
{
    QString startDir;
    QString clinicName;
    int doctors = 0, nurses = 0, services = 0, diagnoses = 0;
    DemoPopulation::Counts population;
    QList<DemoPerson> samples;      // persons attached to the clinic, one per kind of policy
    QStringList notes;              // further lines of the clinic: the files made beside it
    QList<DemoMonthSummary> months; // the months entered, the earliest first
    QStringList lines() const;      // the start directory's note; the command line prints it too
};

// Makes a new start directory with a made-up clinic: veldora.ini with the
// database, reports and scratch folders, the templates in "Шаблоны", a clinic
// database with its directories, the fund's dBASE files and a population of
// options.persons in the insurers' files and polis.dbf with its indexes, the
// veterans' and working citizens' lists; with options.coupons, the months of
// coupons of addDemoMonths. The clinic is made as of the clock's today (tariff
// year, ages, dates in files): the same options on the same day give the same
// files. The directory must be new or empty; it is built in a staging folder
// beside it and put in place only when complete. Staging folders that an
// earlier run left behind (killed half-way) are removed first. The feedback
// follows its steps; cancelled, it stops leaving no directory.
DemoSummary makeDemoClinic(
    const QString &dir, const DemoOptions &options, Feedback &feedback = Feedback::none());

// The name of the file that marks a staging folder of makeDemoClinic.
QString demoStagingMarkName();

// The name of the note with the clinic's summary and what to try, in the start directory (UTF-8).
QString demoNoteName();
