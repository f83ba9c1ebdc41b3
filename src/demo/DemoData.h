#pragma once

// Fixed material of the demo clinic: specialties, services, diagnoses, names,
// places and the small code lists. The generator combines it with made-up
// values; texts are UTF-8.
namespace DemoData {

struct Specialty
{
    const char *code;      // spez.Sh_st
    const char *name;      // spez.Name_st
    const char *doctor;    // "врача-терапевта": the doctor in service names ("" when no visits)
    const char *segment;   // the specialty's part of visit service codes ("047" in B01.047.001)
    const char *v15;       // code in V015
    const char *v21;       // code in V021
    const char *municipal; // Kod_mz
    char16_t age;          // licence age group: u'О' all, u'В' adults, u'Д' children
    int doctors;           // staff of the demo clinic
    int nurses;
    int visitPrice; // roubles of a first visit at the town level for an adult; 0 without visits
    bool districts; // its doctors serve districts (uchas)
};

// A service that is not a visit: dental work, X-ray, diagnostics, laboratory, physiotherapy.
struct Procedure
{
    const char *code; // fys.Kod_us_mz
    const char *name;
    const char *specialty;
    const char *mkr;
    double labourUnits; // Vrvr; Vrss is a little more
    int price;          // roubles at the town level for an adult
    bool oms;
};

struct Diagnosis
{
    const char *code;
    const char *name;
    const char *specialty; // the specialty that treats it in the demo clinic
    char16_t sex;          // 0, u'М' men only, u'Ж' women only
    char16_t age;          // 0, u'В' adults only, u'Д' children only
};

struct Pair
{
    const char *code;
    const char *name;
};

extern const Specialty specialties[];
extern const int specialtyCount;
extern const Procedure procedures[];
extern const int procedureCount;
extern const Diagnosis diagnoses[];
extern const int diagnosisCount;

// Surnames in the male form; the female form is made by the usual endings.
extern const char *const surnames[];
extern const int surnameCount;
// Male first names with the patronymics they give: "Иван", "Иванович", "Ивановна".
struct MaleName
{
    const char *name;
    const char *sonOf;
    const char *daughterOf;
};
extern const MaleName maleNames[];
extern const int maleNameCount;
extern const char *const femaleNames[];
extern const int femaleNameCount;
extern const char *const streets[];
extern const int streetCount;

// Settlements of the clinic's district: the town first.
struct Settlement
{
    const char *name;
    const char *postIndex;
    bool town;
    int weight; // share of the population, per mille
};
extern const Settlement settlements[];
extern const int settlementCount;

extern const Pair territories[]; // Terr: the local territory first
extern const int territoryCount;
extern const Pair localInsurers[]; // Compan of territory "1137": code, name
extern const int localInsurerCount;
extern const char *const otherInsurers[]; // one insurer per other territory, in the order of territories
extern const Pair clinics[];              // mo_reestr: the demo clinic first
extern const int clinicCount;

extern const Pair socialStatuses[];
extern const int socialStatusCount;
extern const Pair disabilityGroups[];
extern const int disabilityGroupCount;
extern const Pair traumaKinds[];
extern const int traumaKindCount;
extern const Pair benefitCategories[];
extern const int benefitCategoryCount;
extern const Pair visitResults[];
extern const int visitResultCount;
extern const Pair streetTypes[];
extern const int streetTypeCount;
extern const Pair representatives[];
extern const int representativeCount;
extern const char *const workPlaces[];
extern const int workPlaceCount;
extern const char *const users[]; // sp_polz
extern const int userCount;

struct Country
{
    const char *code, *shortName, *fullName, *alpha2, *alpha3;
};
extern const Country countries[]; // OKSM: Russia first
extern const int countryCount;

struct Outcome
{
    const char *code, *name, *condition;
};
extern const Outcome outcomes[]; // isx_le.dbf
extern const int outcomeCount;

struct DocumentType
{
    int code;
    const char *shortName, *fullName, *seriesMask, *numberMask;
};
extern const DocumentType documentTypes[]; // docs.dbf
extern const int documentTypeCount;

struct VeteranService
{
    const char *code, *name, *specialty;
    int price;
};
extern const VeteranService veteranServices[]; // fysv
extern const int veteranServiceCount;

} // namespace DemoData
