#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

class DemoPopulation;
struct DemoClinicModel;

// What the regional system sends the demo clinic for a month: packages of
// cases of the demo's persons, staff, services and diagnoses, a few carrying
// faults that the checks of the intake find, each package with a UTF-8 list
// of its faults beside it (one line per fault: the record, case and service
// numbers, the containing element, the element and the check's text).
struct DemoRmisPackage
{
    QString zipPath;
    QString faultsPath;
    int records = 0;
    int faults = 0;
};

struct DemoRmisMonth
{
    const DemoClinicModel &model;
    const DemoPopulation &population;
    std::uint64_t seed;
    QDate monthStart;
};

// The package of layout 3.1 of insurer 2778: the case file H…, the personal
// data L… and, for its oncology cases, the files C… and LC…; its faults are
// those the conversion into clinic tables records.
DemoRmisPackage writeDemoRmisPackage31(const QString &folder, const DemoRmisMonth &month);
// The package of layout 2.1 of insurer 2779: the case file H… and the
// personal data L…; its faults are those the format check finds.
DemoRmisPackage writeDemoRmisPackage21(const QString &folder, const DemoRmisMonth &month);

// The prefix of the lines of a fault list that describe it rather than a fault.
inline constexpr char16_t demoFaultCommentMark = u'#';
