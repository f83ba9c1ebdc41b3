/*
 * Replays a typed service line through the `ServiceEntry` rules in the dialog's order. The first
 * refusal becomes an `Error`. `rules` is taken by value, so the caller's object never sees the
 * line.
 */
#include "browser/ServiceLineInput.h"

#include "entry/ServiceEntry.h"
#include "platform/Error.h"

namespace {

void require(const FieldCheck &check, const QString &field)
{
    // When the rule gives no message, the field's caption fills a generic one.
    if (!check.accepted())
        throw Error(
            check.message.isEmpty() ? QStringLiteral("Неверное значение поля %1").arg(field) : check.message);
}

} // namespace

EnteredService enterServiceLine(ServiceEntry rules, const ServiceLineInput &typed)
{
    require(rules.leaveDate(rules.typingDate(typed.date)), QStringLiteral("Дата"));
    require(rules.leaveDoctor(typed.doctor), QStringLiteral("Врач"));
    require(rules.leaveNurse(typed.nurse), QStringLiteral("М/с"));
    // An empty level leaves whatever level the rules already hold.
    if (!typed.level.isEmpty())
        rules.setLevel(typed.level);
    require(rules.leaveCurrentCode(typed.currentCode), QStringLiteral("Услуга 2015"));
    require(rules.leaveOlderCode(typed.olderCode), QStringLiteral("Услуга"));
    rules.setQuantity(typed.quantity);
    rules.setRoundTheClock(typed.roundTheClock);
    rules.setDental(typed.dental);
    // The final cross-check is reported against the "Дата" field.
    require(rules.checkBeforeAccept(), QStringLiteral("Дата"));
    return rules.accept();
}

QString levelPreset(int clinicLevel)
{
    // For example, 4 gives "4" and 0 gives an empty string.
    return clinicLevel ? QString::number(clinicLevel) : QString();
}
