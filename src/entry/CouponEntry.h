#pragma once

#include "entry/CouponDraft.h"
#include "entry/CouponWriter.h"
#include "entry/EntryDirectory.h"
#include "entry/FieldRules.h"
#include "entry/PatientIdentification.h"
#include "entry/ScratchTables.h"
#include "entry/ServiceEntry.h"

#include <memory>

class Config;
class TableSet;

// The logic behind the coupon entry window: one entry session on a start
// directory's clinic database and scratch directory. A window drives it field
// by field (each leave* is the rule of leaving that field and tells whether
// the focus stays); the command line drives it for a whole coupon. Table and
// file errors are thrown as Error with their own text; nothing entered is lost.
class CouponEntry
{
public:
    // Opens the clinic database, makes the working tables anew in the scratch
    // directory (created when missing), sets the filling date to today and
    // computes the clinic level.
    explicit CouponEntry(const Config &config);
    ~CouponEntry();

    CouponDraft &draft() { return m_draft; }
    const CouponDraft &draft() const { return m_draft; }
    const EntryDirectory &directory() const { return *m_directory; }
    TableSet &database() { return *m_db; }
    ScratchTables &scratch() { return *m_scratch; }
    PatientIdentification &identification() { return *m_identification; }
    int clinicLevel() const { return m_clinicLevel; }
    QString levelPreset() const; // "3", "4" or "5" for the service dialogs
    bool dentalMode() const { return m_dentalMode; }

    // ---- "Ввод пользователя"
    FieldCheck chooseUser(int number, bool dentalMode);

    // ---- "Сведения о пациенте"
    Identification leavePolicyNumber(const QString &series, const QString &number);
    FieldCheck leaveCardNumber(const QString &typed);
    // Sets the birth date and the age; true when the patient is a newborn
    // (the parent fields are to be shown).
    bool leaveBirthDate(const QDate &birth);
    FieldCheck leaveVisitDate(const QString &typed);
    FieldCheck leaveFillingDate(const QString &typed);
    // "Код льготы": a code of three characters is looked up in Kat_Lg; the message is its name.
    FieldCheck leaveBenefitCode(const QString &code);
    void chooseSocialStatus(const QString &code); // "9" ticks the veteran mark
    void choosePayment(const QString &code);      // "3" clears the place of work
    void choosePaidWorkPlace(int sh);
    // Local ("1137") or non-resident territory and insurer; a non-resident gets
    // the citizenship and the document type preset.
    FieldCheck chooseInsurer(bool nonResident, const QString &territory, const QString &insurer);
    FieldCheck leavePurpose(const QString &code);

    // ---- "Больничный лист"
    FieldCheck leaveSickLeaveOpened(const QString &typed); // also selects "Первичный"
    FieldCheck leaveSickLeaveClosed(const QString &typed);

    // ---- "Ввод данных по иногородним"
    FieldCheck leaveDocumentType(int code);
    // The series and number against the masks; a failure with both given sends the focus to the series.
    FieldCheck leaveDocumentNumber(const QString &series, const QString &number);

    // ---- the parent of a newborn
    FieldCheck leaveParentPolicy(const QString &series, const QString &number); // also on the passport number
    void saveParent();

    // ---- "Основной диагноз"
    FieldCheck leaveMainDiagnosis(const QString &typed); // the message is the label beside the list
    QString leaveMes(const QString &mes);                // the level warning, empty when none

    // ---- lines
    ServiceEntry serviceEntry(const QString &diagnosis) const; // main or companion diagnosis
    ServiceEntry veteranServiceEntry() const;
    void addService(const EnteredService &line);
    void addCompanionService(const CompanionDiagnosis &companion, const EnteredService &line);
    void addVeteranService(const EnteredService &line);
    // "Добавить рецепт" needs the benefit category: "Вы забыли ввести категорию льготы".
    FieldCheck canAddPrescription() const;
    FieldCheck leavePrescriptionDate(const QString &typed);
    void addPrescription(const Prescription &prescription); // letters mapped to Latin
    // "Услуга направления": normalised and looked up; the found Kod_us_mz goes into the referral.
    FieldCheck leaveReferralService(const QString &typed, QString *storedCode);
    void addReferral(const OncologyReferral &referral);

    // Something of a coupon has been entered since the last save: a patient
    // field, the visit date, the main diagnosis or a row of the working tables.
    bool holdsUnsavedCoupon() const;

    // ---- "Сохранить статталон"
    // A finished coupon (saved or refused for consent or duplicate) empties the
    // working tables and resets the draft; the other refusals keep everything.
    // With a batch the coupon joins the batch's transaction (bulk writers).
    SaveResult save(CouponBatch *batch = nullptr);
    // A batch on the entry's own connection to the clinic database.
    std::unique_ptr<CouponBatch> startBatch();

private:
    void recomputeAge();
    void resetDraft();

    std::unique_ptr<TableSet> m_db;
    std::unique_ptr<EntryDirectory> m_directory;
    std::unique_ptr<ScratchTables> m_scratch;
    std::unique_ptr<PatientIdentification> m_identification;
    CouponDraft m_draft;
    int m_clinicLevel = 0;
    bool m_dentalMode = false;
};
