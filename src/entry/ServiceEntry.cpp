/*
 * Holds one service line while the dialog's fields are left in turn. Each leave* runs a FieldRules
 * check and copies only an accepted value into m_line, along with the labels the dialog shows. A
 * current code that names a tariff also fills the older code, which makes leaveOlderCode skip its
 * own check. checkBeforeAccept repeats the date check, and accept returns a copy of the line with
 * the typed quantity converted. enterServiceLine calls the same methods in the dialog's field
 * order and hands each refusal to a callback.
 */
#include "entry/ServiceEntry.h"

#include "platform/Clock.h"

ServiceEntry::ServiceEntry(const EntryDirectory &directory, Kind kind, const QString &diagnosis,
    const QDate &visitDate, const QString &level, bool dental)
    : m_directory(directory)
    , m_kind(kind)
    , m_visitDate(visitDate)
{
    m_line.diagnosis = diagnosis;
    m_line.level = level;
    // The dental mark is kept only for regular services, so a veteran entry starts with it off
    // whatever the preset.
    m_line.dental = kind == Regular && dental;
}

QString ServiceEntry::typingDate(const QString &typed) const
{
    return FieldRules::completeServiceDateTyping(typed, Clock::today());
}

int ServiceEntry::typingYear(int month) const
{
    // Builds a day-and-month text, for example "01.03" for month 3, and lets typingDate append the
    // year, so the year returned is the one any date typed in that month would get.
    const QString dayAndMonth = QStringLiteral("01.%1").arg(month, 2, 10, QLatin1Char('0'));
    return FieldRules::parseDate(typingDate(dayAndMonth)).year();
}

FieldCheck ServiceEntry::leaveDate(const QString &text)
{
    const QDate date = FieldRules::parseDate(text);
    // Unparsable text gets its own refusal only when something was typed; a blank field goes on to
    // serviceDate as an invalid date.
    if (!date.isValid() && !text.trimmed().isEmpty())
        return FieldCheck::refuse(text, QStringLiteral("Неверная дата: %1").arg(text));
    const FieldCheck check = FieldRules::serviceDate(date, m_visitDate, Clock::today());
    // A refused date leaves the previously accepted date in the line.
    if (check.accepted())
        m_line.date = date;
    return check;
}

std::optional<StaffMember> ServiceEntry::lookUpStaff(const QString &code, FieldCheck *check)
{
    *check = FieldRules::staffCode(code);
    // The directory is asked only for an accepted, non-blank code; an accepted blank code yields
    // no staff member but still counts as accepted.
    if (!check->accepted() || code.trimmed().isEmpty())
        return std::nullopt;
    return m_directory.staffMember(code);
}

FieldCheck ServiceEntry::leaveDoctor(const QString &code)
{
    FieldCheck check;
    const std::optional<StaffMember> doctor = lookUpStaff(code, &check);
    if (!check.accepted())
        return check;
    // The code is stored even when the directory has no such member; the specialty and label are
    // then emptied.
    m_line.doctor = code.trimmed();
    m_doctorSpecialty = doctor ? doctor->specialty : QString();
    // Name, "спец. " and specialty, with " не врач" appended when the group is anything but "1".
    m_doctorLabel = doctor ? doctor->name + QStringLiteral("спец. ") + doctor->specialty
            + (doctor->group == QStringLiteral("1") ? QString() : QStringLiteral(" не врач"))
                           : QString();
    return check;
}

FieldCheck ServiceEntry::leaveNurse(const QString &code)
{
    FieldCheck check;
    const std::optional<StaffMember> nurse = lookUpStaff(code, &check);
    if (!check.accepted())
        return check;
    m_line.nurse = code.trimmed();
    // " не м/сестра" is appended when the group is anything but "2".
    m_nurseLabel = nurse
        ? nurse->name + (nurse->group == QStringLiteral("2") ? QString() : QStringLiteral(" не м/сестра"))
        : QString();
    return check;
}

void ServiceEntry::tariffFound(const ServiceTariff &row, const QString &code, QChar letter)
{
    // The warning compares the tariff's specialty with the one leaveDoctor remembered, so the
    // doctor must be left before the code for it to count; each tariff found resets the quantity
    // to "1".
    m_warning = FieldRules::specialtyWarning(row.specialty, m_doctorSpecialty, code, letter);
    m_serviceName = row.name;
    m_quantity = QStringLiteral("1");
}

FieldCheck ServiceEntry::leaveCurrentCode(const QString &code)
{
    const FieldCheck check = FieldRules::currentServiceCode(code);
    // A veteran entry returns the accepted value without storing or looking it up.
    if (!check.accepted() || m_kind == Veteran)
        return check;
    m_line.currentCode = check.value;
    // An accepted empty code clears the current code, so skipsOlderCode turns false and the older
    // code is checked again.
    if (check.value.isEmpty())
        return check;
    const std::optional<ServiceTariff> row = m_directory.tariffByCurrentCode(check.value);
    if (!row) {
        // An unknown code is cleared before refusing, so the older code field is not skipped.
        m_line.currentCode.clear();
        return FieldCheck::refuse(check.value);
    }
    tariffFound(*row, check.value, QLatin1Char('B'));
    // The older code comes from the tariff row, and leaveOlderCode then just returns it.
    m_line.olderCode = row->olderCode.trimmed();
    return check;
}

FieldCheck ServiceEntry::leaveOlderCode(const QString &code)
{
    if (skipsOlderCode())
        return FieldCheck::accept(m_line.olderCode);
    const FieldCheck check = FieldRules::olderServiceCode(code);
    if (!check.accepted())
        return check;
    // Veteran entries search the veteran tariffs, regular ones the tariffs by older code.
    const std::optional<ServiceTariff> row = m_kind == Veteran ? m_directory.veteranTariff(check.value)
                                                               : m_directory.tariffByOlderCode(check.value);
    if (!row)
        return FieldCheck::refuse(check.value);
    tariffFound(*row, check.value, QChar(0x0411)); // Б
    m_line.olderCode = check.value;
    return check;
}

FieldCheck ServiceEntry::checkBeforeAccept() const
{
    // The date is checked again because the field may never have been left, in which case
    // m_line.date is still null.
    return FieldRules::serviceDate(m_line.date, m_visitDate, Clock::today());
}

EnteredService ServiceEntry::accept() const
{
    EnteredService line = m_line;
    // The quantity stays typed text until this point.
    line.quantity = FieldRules::quantity(m_quantity);
    return line;
}

// The rules are taken by value, so the caller's object is untouched.
EnteredService enterServiceLine(
    ServiceEntry rules, const ServiceLineInput &typed, const ServiceRefusal &refused)
{
    // Each refusal goes to the callback; if the callback returns instead of throwing, the next
    // field still runs with the refused field's previous value.
    const auto require = [&](const FieldCheck &check, ServiceField field) {
        if (!check.accepted())
            refused(check, field);
    };
    // The typed date is completed as in the dialog, so a day and month alone get a year.
    require(rules.leaveDate(rules.typingDate(typed.date)), ServiceField::Date);
    require(rules.leaveDoctor(typed.doctor), ServiceField::Doctor);
    require(rules.leaveNurse(typed.nurse), ServiceField::Nurse);
    // An absent optional keeps the preset given to the constructor.
    if (typed.level)
        rules.setLevel(*typed.level);
    // The current code is left before the older code because skipsOlderCode depends on it.
    if (typed.currentCode)
        require(rules.leaveCurrentCode(*typed.currentCode), ServiceField::CurrentCode);
    require(rules.leaveOlderCode(typed.olderCode), ServiceField::OlderCode);
    if (typed.quantity)
        rules.setQuantity(*typed.quantity);
    rules.setRoundTheClock(typed.roundTheClock);
    if (typed.dental)
        rules.setDental(*typed.dental);
    require(rules.checkBeforeAccept(), ServiceField::Date);
    return rules.accept();
}
