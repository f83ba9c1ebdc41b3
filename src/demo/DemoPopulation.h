#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

class Feedback;
class TableSet;
struct DemoClinicModel;

// One insured person of the demo population, with the fields of polis.dbf.
struct DemoPerson
{
    quint32 index = 0;  // from 0; the person's record in polis.dbf is index + 1
    int policyType = 3; // TYPE_POLIS: 1 old policy with a series, 2 temporary certificate, 3 unified (ENP)
    QString typedSeries, typedNumber; // the policy as an operator types it
    QString seria, number;            // as stored: the key of SnPol.ntx
    QString numberA, family, name, father, sex, birthday, socium, ils;
    QString postIndex, region, district, city, street, house, courp, flat;
    QString section, company, dispanzer, gor, shCompany, mcod;
    QDate birthDate, dateUp, datePrik;
    bool worker = false;  // in the working citizens' list (rabot), employed by employerInn
    bool veteran = false; // in the war veterans' list (Nerpen)
    QString employerInn, employerKpp;
};

// The demo population: person i is made from the seed and i alone, so that
// any person can be made again (for the coupons of a demo month) without
// keeping the population in memory. Policies, SNILS and card numbers are unique.
class DemoPopulation
{
public:
    static constexpr int maxPersons = 9999999;

    DemoPopulation(const DemoClinicModel &model, std::uint64_t seed, int count);

    int count() const { return m_count; }
    DemoPerson person(quint32 index) const;

    struct Counts
    {
        QHash<QString, int> byInsurer; // SHCOMPANY -> persons
        int attachedTo2778 = 0;        // attached to the demo clinic
        int attachedToOthers = 0;
        QList<quint32> workers, veterans; // the persons of the lists, by index
    };
    // Writes the insurers' files polis2778.dbf, polis2779.dbf, polis2989.dbf,
    // the merged polis.dbf (person order) and its SnPol.ntx and Fio.ntx,
    // following the persons written on the feedback.
    Counts write(const QString &dbDir, Feedback &feedback) const;
    // Fills the war veterans' list Nerpen and the working citizens' list rabot
    // of the clinic database with the persons write() found for them.
    void writeLists(TableSet &db, const Counts &counts) const;

private:
    const DemoClinicModel &m_model;
    std::uint64_t m_seed;
    int m_count;
};
