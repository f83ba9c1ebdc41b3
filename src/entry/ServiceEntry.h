#pragma once

#include "entry/FieldRules.h"
#include "entry/ScratchTables.h"

#include "entry/EntryDirectory.h"

#include <functional>
#include <optional>

// The logic of the service dialogs: "Ввод оказанных услуг" (main and companion
// diagnoses) and "Ввод дополнительных услуг ветеранам" (services of fysv by the
// older code only). Each leave* is the rule of leaving that field; the labels
// the dialog shows are kept here.
class ServiceEntry
{
public:
    enum Kind { Regular, Veteran };

    // level: the preset "3", "4" or "5"; dental ticks "услуга стоматолога".
    ServiceEntry(const EntryDirectory &directory, Kind kind, const QString &diagnosis, const QDate &visitDate,
        const QString &level, bool dental);

    QString diagnosisLabel() const { return QStringLiteral("Диагноз ") + m_line.diagnosis; }
    QString typingDate(const QString &typed) const; // the year appended once day and month are typed
    int typingYear(int month) const;                // that year, for a date typed with this month
    FieldCheck leaveDate(const QString &text);
    FieldCheck leaveDoctor(const QString &code);
    FieldCheck leaveNurse(const QString &code);
    FieldCheck leaveCurrentCode(const QString &code); // "Услуга 2015"
    FieldCheck leaveOlderCode(const QString &code); // "Услуга"; skipped when "Услуга 2015" holds a code
    void setLevel(const QString &level) { m_line.level = level; }
    void setQuantity(const QString &typed) { m_quantity = typed; }
    void setRoundTheClock(bool on) { m_line.roundTheClock = on; }
    void setDental(bool on) { m_line.dental = on; }

    QString doctorLabel() const { return m_doctorLabel; }
    QString nurseLabel() const { return m_nurseLabel; }
    QString serviceName() const { return m_serviceName; }
    QString warning() const { return m_warning; } // the specialty warning
    QString quantityText() const { return m_quantity; }
    QString olderCode() const { return m_line.olderCode; }
    QString level() const { return m_line.level; }
    bool dental() const { return m_line.dental; }
    bool skipsOlderCode() const { return !m_line.currentCode.isEmpty(); }

    // "Сохранить": the date is checked once more (it may not have been left);
    // a refused date keeps the dialog open. The quantity must be an integer (Error).
    FieldCheck checkBeforeAccept() const;
    EnteredService accept() const;

private:
    std::optional<StaffMember> lookUpStaff(const QString &code, FieldCheck *check);
    void tariffFound(const ServiceTariff &row, const QString &code, QChar letter);

    const EntryDirectory &m_directory;
    Kind m_kind;
    QDate m_visitDate;
    EnteredService m_line;
    QString m_quantity = QStringLiteral("1");
    QString m_doctorSpecialty;
    QString m_doctorLabel, m_nurseLabel, m_serviceName, m_warning;
};

// A service line given as the operator types it into the service dialog;
// an absent value keeps the dialog's preset.
struct ServiceLineInput
{
    QString date; // dd.mm.yyyy, or day and month
    QString doctor, nurse;
    std::optional<QString> currentCode; // "Услуга 2015"; veterans' services have none
    QString olderCode;
    std::optional<QString> quantity;
    std::optional<QString> level; // "3", "4", "5"
    bool roundTheClock = false;
    std::optional<bool> dental;
};

// The field of a typed line a rule refused.
enum class ServiceField { Date, Doctor, Nurse, CurrentCode, OlderCode };

// Receives a refusal and throws the caller's Error for it.
using ServiceRefusal = std::function<void(const FieldCheck &check, ServiceField field)>;

// Runs the dialog's rules over a typed line in the dialog's order, as a
// script or a file would fill the dialog.
EnteredService enterServiceLine(
    ServiceEntry rules, const ServiceLineInput &typed, const ServiceRefusal &refused);
