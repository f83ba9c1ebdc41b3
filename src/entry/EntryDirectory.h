#pragma once

#include "db/CodedValues.h"

#include <QList>
#include <QString>
#include <optional>

class TableSet;

// "Диагноз X не найден в справочнике диагнозов": a code missing from nozolog.
QString unknownDiagnosisMessage(const QString &code);

// The lookup lists of the entry window filled from one directory table each.
enum class EntryList {
    Districts,         // uchas
    SocialStatuses,    // socium
    Disabilities,      // inval_
    Staff,             // ffiov
    VisitResults,      // rez_poseh
    Traumas,           // travma
    WorkPlaces,        // m_work (Sh)
    Settlements,       // nas_punkt
    StreetTypes,       // tip_street
    Citizenships,      // OKSM
    Representatives,   // tip_delegat
    ReferralClinics,   // mo_reestr, showing NAME_S
    TerritoriesByCode, // Terr
    TerritoriesByName,
};

struct EntryUser
{
    int number = 0;
    QString name;
};

struct StaffMember
{
    QString code, name, group, specialty; // ffiov: ShFiov, Fiovi, Grypp, Spez
};

struct ServiceTariff
{
    QString currentCode, olderCode, name, specialty; // fys: Kod_us_mz, Kod_usl, Nys, Kod_sp
};

struct DocumentType
{
    int code = 0;
    QString shortName, fullName, seriesMask, numberMask; // DOCS: NAIM_PFR, NAIM_FULL, SH_SER, SH_NOM
};

struct TreatmentOutcome
{
    QString code, name; // isx_le.dbf: IDIZ, IZNAME
};

// The directories coupon entry reads: tables of the clinic database and the
// dBASE files docs.dbf and isx_le.dbf of the database directory. A missing
// table or file is an Error naming it.
class EntryDirectory
{
public:
    EntryDirectory(const TableSet &db, const QString &dbDir);

    int clinicLevel() const;     // 3, 4 or 5 from D_LPU.Urov; 0 when it gives none
    QString levelPreset() const; // that level as the service dialogs preset it; empty when none
    QString clinicOgrn() const;
    QList<EntryUser> users() const;
    std::optional<EntryUser> user(int number) const;

    std::optional<QString> benefitName(const QString &code) const; // Kat_Lg
    bool socialStatusExists(const QString &code) const;
    std::optional<StaffMember> staffMember(const QString &code) const;
    std::optional<ServiceTariff> tariffByCurrentCode(const QString &code) const; // fys by Kod_us_mz
    std::optional<ServiceTariff> tariffByOlderCode(const QString &code) const;   // fys by Kod_usl
    std::optional<ServiceTariff> veteranTariff(const QString &code) const;       // fysv by Kod_usl
    std::optional<QString> diagnosisName(const QString &code) const;             // nozolog
    bool territoryExists(const QString &code) const;
    bool insurerExists(const QString &territory, const QString &insurer) const;
    std::optional<QString> representativeName(int code) const; // tip_delegat
    QString defaultCitizenship() const;                        // OKSM row "РОССИЯ"

    QList<DocumentType> documentTypes() const; // docs.dbf
    std::optional<DocumentType> documentType(int code) const;
    std::optional<int> defaultDocumentType() const; // "ПАСПОРТ РОССИИ"
    QList<TreatmentOutcome> outcomes() const;       // isx_le.dbf rows with DL_USLOV "3"

    // A lookup list: code and shown text, in the list's order.
    QList<CodedValue> lookupList(EntryList list) const;
    QList<CodedValue> insurers(const QString &territory) const; // Compan of a territory
    QList<CodedValue> mesOf(const QString &diagnosis) const;    // amb_mes rows of a diagnosis

private:
    const TableSet &m_db;
    QString m_dbDir;
};
