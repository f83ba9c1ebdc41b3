#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <cstdint>

// The made-up clinic in memory: what its directories hold. The directories,
// the fund's files and the population are written from it, and the coupons of
// a demo month can be made from it (staff by specialty, services, diagnoses).
struct DemoEmployee
{
    QString code;      // ffiov.ShFiov
    QString shortName; // "Смирнов А. А."
    QString group;     // "1" doctor, "2" nurse
    QString specialty;
    QString district; // uchas.Sh for a district doctor and nurse
    QString snils;
};

struct DemoService
{
    QString codeMz; // current nomenclature (fys.Kod_us_mz)
    QString code;   // older nomenclature (fys.Kod_usl)
    QString name;
    QString specialty;
    QString mkr;
    bool visit = false; // fys.Pos "+"
    bool oms = true;
    double labourAdult = 0; // Vrvr
    double labourChild = 0; // Vrss
    double price = 0;       // roubles, town level, adult
};

struct DemoDiagnosis
{
    QString code, name, specialty;
    QChar sex; // null, "М" or "Ж": the only sex it is payable for
    QChar age; // null, "В" adults only, "Д" children only
    bool oms = true;
};

struct DemoDistrict
{
    QString code, name;
    bool children = false;
};

struct DemoOrganisation
{
    QString code, shortName, fullName, inn, ogrn, kpp, postIndex, address, head[3];
};

struct DemoInsurer
{
    QString territory, code, name;
    QString bik, inn, kpp, address, account, correspondentAccount;
};

struct DemoClinicModel
{
    static DemoClinicModel make(std::uint64_t seed, const QDate &today);
    // Specialties with a budget tariff (fysb), and those whose visits the budget pays
    // (a licence of municipal order "3"): the district doctors and the budget's clinics.
    static bool budgetTariff(const QString &specialty);
    static bool budgetVisits(const QString &specialty);

    QDate today;  // the day the demo is made as of
    int year = 0; // the current tariff year
    QString ogrn, inn, kpp, mkod, name, shortName, address, phone, headDoctor, chiefAccountant;
    QString bank, bik, account, correspondentAccount;
    QString level = QStringLiteral("Г"); // D_LPU.Urov: a town clinic

    QList<DemoEmployee> staff;
    QList<DemoService> services;
    QList<DemoDiagnosis> diagnoses;
    QList<DemoDistrict> districts;
    QList<DemoOrganisation> organisations; // the demo clinic first
    QList<DemoInsurer> insurers;           // local ones first
};
