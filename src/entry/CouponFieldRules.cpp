/*
 * Implements the coupon entry rules that read the directory or chain several FieldRules checks,
 * plus check(), the rule for any single field of stat. check() looks a rule up by field name in a
 * static table. A field without a rule falls back to a check by its type: a date must parse, and a
 * coded text must be one of the codes of its "stat.<name>" list. An accepted text is then measured
 * against its column width, and every refusal gets its message rebuilt to name the field by
 * fieldName.
 */
#include "entry/CouponFieldRules.h"

#include "db/CodedValues.h"
#include "entry/EntryDirectory.h"
#include "platform/TableLayout.h"

#include <QHash>
#include <functional>

namespace CouponFieldRules {

FieldCheck companionDiagnosis(const EntryDirectory &directory, const QString &typed)
{
    // diagnosisTyped normalises the text as the diagnosis list takes it, and the trim leaves the
    // bare code for the directory lookup.
    const QString code = FieldRules::diagnosisTyped(typed).trimmed();
    // No other rule runs first, so the directory lookup alone decides a companion diagnosis.
    if (!directory.diagnosisName(code))
        return FieldCheck::refuse(code, unknownDiagnosisMessage(code));
    return FieldCheck::accept(code);
}

FieldCheck mainDiagnosis(const EntryDirectory &directory, const QString &typed)
{
    const QString code = FieldRules::diagnosisTyped(typed).trimmed();
    const FieldCheck check = FieldRules::mainDiagnosis(code);
    // The directory is read only after FieldRules::mainDiagnosis accepts, and only for a non-empty
    // code. An empty main diagnosis keeps that rule's verdict, and that rule's own refusal keeps
    // its message.
    if (check.accepted() && !code.isEmpty() && !directory.diagnosisName(code))
        return FieldCheck::refuse(code, unknownDiagnosisMessage(code));
    return check;
}

FieldCheck benefitCode(const EntryDirectory &directory, const QString &typed)
{
    const QString code = typed.trimmed();
    // Only a code of exactly three characters is looked up. Other lengths pass as typed after
    // trimming, e.g. "12" passes while "123" must be in Kat_Lg.
    if (code.size() != 3)
        return FieldCheck::accept(code);
    const std::optional<QString> name = directory.benefitName(code);
    // The refusal carries no message of its own; check() and the JSON entry build one naming the
    // field through refusalMessage.
    return name ? FieldCheck::accept(code, *name) : FieldCheck::refuse(code);
}

FieldCheck visitDate(const QString &typed, QDate *date)
{
    // The two-digit year is completed before parsing, and only the visit date gets this
    // completion.
    return FieldRules::readDate(FieldRules::completeVisitDate(typed), date);
}

FieldCheck dateNotAfterToday(const QString &typed, const QDate &today, QDate *date)
{
    const FieldCheck check = FieldRules::readDate(typed, date);
    // The comparison with today runs only on a date that parsed; a parse refusal is returned as it
    // is.
    return check.accepted() ? FieldRules::notAfterToday(*date, today) : check;
}

FieldCheck sickLeaveClosed(const QString &typed, const QDate &opened, QDate *date)
{
    const FieldCheck check = FieldRules::readDate(typed, date);
    return check.accepted() ? FieldRules::sickLeaveClosed(*date, opened) : check;
}

namespace {

// Bundles everything a rule may need into one argument, so every rule in the table has the same
// signature. All members are references, valid only while the check() that builds it runs.
struct Typed
{
    const EntryDirectory &directory;
    const FieldDef &field;
    const QString &text;
    const CouponFieldContext &coupon;
    const QString &fieldName;
};

using Rule = std::function<FieldCheck(const Typed &)>;

FieldCheck accepted(const QString &value)
{
    return FieldCheck::accept(value);
}

// The fields whose entry rule is more than the check of their type.
const QHash<QString, Rule> &fieldRules()
{
    // Built once on first use. Keys are matched exactly against FieldDef::name, so the case must
    // agree.
    static const QHash<QString, Rule> rules = {
        { "Nub_k", [](const Typed &t) { return FieldRules::cardNumber(t.text); } },
        { "Fam", [](const Typed &t) { return accepted(FieldRules::surnameAtSave(t.text)); } },
        { "Im", [](const Typed &t) { return accepted(FieldRules::firstNameAtSave(t.text)); } },
        { "Ot", [](const Typed &t) { return accepted(FieldRules::name(t.text)); } },
        { "W", [](const Typed &t) { return FieldRules::sex(t.text); } },
        { "Gs", [](const Typed &t) { return FieldRules::townOrVillage(t.text); } },
        { "CKatl", [](const Typed &t) { return benefitCode(t.directory, t.text); } },
        { "D_os", [](const Typed &t) { return mainDiagnosis(t.directory, t.text); } },
        { "D_ra", [](const Typed &t) { return accepted(FieldRules::diagnosisTyped(t.text).trimmed()); } },
        { "K_Mes", [](const Typed &t) { return accepted(t.text.trimmed()); } },
        { "Cel_p",
            [](const Typed &t) {
                // The trimmed text must pass the purpose rule first. Only then is the typed text
                // checked against the stat.Cel_p code list.
                const FieldCheck chosen = FieldRules::purpose(t.text.trimmed());
                return chosen.accepted() ? FieldRules::code(QStringLiteral("stat.Cel_p"), t.text, t.fieldName)
                                         : chosen;
            } },
        { "D_za",
            [](const Typed &t) {
                // The parsed date is discarded; only the check and its stored value are returned.
                QDate date;
                return visitDate(t.text, &date);
            } },
        { "D_zapol",
            [](const Typed &t) {
                QDate date;
                // Compared with the context's today, not the clock, so the caller decides which
                // day is today.
                return dateNotAfterToday(t.text, t.coupon.today, &date);
            } },
        { "Db_ot",
            [](const Typed &t) {
                QDate date;
                return dateNotAfterToday(t.text, t.coupon.today, &date);
            } },
        { "Db_za",
            [](const Typed &t) {
                QDate date;
                // The closing is compared with the opening held in the context, which is the
                // coupon's saved Db_ot.
                return sickLeaveClosed(t.text, t.coupon.sickLeaveOpened, &date);
            } },
    };
    return rules;
}

// A field without a rule of its own: a date must be one, a coded text one of its codes.
FieldCheck byType(const Typed &t)
{
    if (t.field.type == FieldType::Date) {
        QDate date;
        return FieldRules::readDate(t.text, &date);
    }
    // The code list is named after the field, e.g. field Vid_o gives "stat.Vid_o". A text field
    // whose list is empty takes any text.
    const QString list = QStringLiteral("stat.") + t.field.name;
    if (t.field.type == FieldType::Text && !CodedValues::of(list).isEmpty())
        return FieldRules::code(list, t.text, t.fieldName);
    // Any other type is accepted as typed here; the width of a text is still checked afterwards in
    // check().
    return accepted(t.text);
}

} // namespace

FieldCheck check(const EntryDirectory &directory, const FieldDef &field, const QString &typed,
    const CouponFieldContext &coupon, const QString &fieldName)
{
    const Typed t { directory, field, typed, coupon, fieldName };
    // QHash::value gives an empty std::function for a name with no rule, which tests false and
    // sends the field to byType.
    const Rule rule = fieldRules().value(field.name);
    FieldCheck result = rule ? rule(t) : byType(t);
    // The width is measured on the value the rule returns, e.g. the trimmed code, not on the raw
    // typed text.
    if (result.accepted() && field.type == FieldType::Text)
        result = FieldRules::fitsWidth(result.value, field.width, fieldName);
    // Every refusal, including one that already has a message, gets a message rebuilt by
    // refusalMessage with fieldName.
    if (!result.accepted())
        result.message = FieldRules::refusalMessage(result, fieldName);
    return result;
}

} // namespace CouponFieldRules
