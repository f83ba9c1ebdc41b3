/*
 * Registers the "coupon" commands, which enter, find, correct and delete coupons together with
 * their service lines, companion diagnoses and referrals. Most commands follow one path: idenOf
 * parses --iden, the database is opened, a CouponCorrections or CouponWriter call changes the
 * coupon, and printCoupon prints its summary line so the result can be seen. New data goes through
 * the same rule objects the entry windows use (CouponEntry, ServiceEntry, FieldRules,
 * CouponFieldRules). A refused value becomes an Error. Refusals that a run function reports itself
 * end with exit code 1.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "entry/CouponEntry.h"
#include "entry/CouponFieldRules.h"
#include "entry/CouponJson.h"
#include "entry/CouponWriter.h"
#include "entry/EntryDirectory.h"
#include "entry/FieldRules.h"
#include "entry/ScratchTables.h"
#include "entry/ServiceEntry.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "review/CouponCorrections.h"
#include "review/CouponSummary.h"
#include "review/CouponView.h"

namespace {

// The usage texts are kept as constants so the error messages and the registrations quote the same
// words.
const QString addUsage = QStringLiteral("ФАЙЛ --user НОМЕР");
const QString setUsage = QStringLiteral("--iden НОМЕР ПОЛЕ=ЗНАЧЕНИЕ ...");

int runAdd(CommandContext &context, const CommandArgs &args)
{
    // Exactly one positional word is expected: the path of the JSON file.
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один файл статталона: coupon add ") + addUsage);
    bool ok = false;
    // toInt fails on empty or non-numeric text, so --user must be an integer.
    const int user = args.required(QStringLiteral("--user")).toInt(&ok);
    if (!ok)
        throw Error(
            QStringLiteral("Неверный номер пользователя: %1").arg(args.value(QStringLiteral("--user"))));
    const QJsonObject coupon = CouponJson::readFile(args.positional().first());

    CouponEntry entry(context.config);
    // The user is chosen before any field is entered. A refusal carries its own message, which is
    // thrown as it stands.
    const FieldCheck chosen = entry.chooseUser(user, false);
    if (!chosen.accepted())
        throw Error(chosen.message);
    // CouponJson::enter returns the texts shown while entering the fields. They are echoed in the
    // order returned.
    for (const QString &shown : CouponJson::enter(entry, coupon))
        context.out << shown << "\n";
    const SaveResult saved = entry.save();
    // A save that is not Saved is printed and ends with exit code 1 instead of an exception, so
    // its message reaches the output unchanged.
    if (saved.outcome != SaveResult::Saved) {
        context.out << saved.message << "\n";
        return 1;
    }
    // A warning does not stop a successful save. It is printed before the Iden.
    if (!saved.warning.isEmpty())
        context.out << saved.warning << "\n";
    // The new Iden is printed last, so a script can take it from the final line.
    context.out << saved.iden << "\n";
    return 0;
}

const CommandRegistrar addCommand({ QStringLiteral("coupon add"), addUsage,
    QStringLiteral("ввести статталон из файла JSON по правилам окна ввода и сохранить; печатает Iden"),
    { QStringLiteral("--user") }, {}, runAdd });

// Shared by every command that takes --iden. required() handles a missing option and toLongLong
// handles non-numeric text.
qint64 idenOf(const CommandArgs &args)
{
    bool ok = false;
    const qint64 iden = args.required(QStringLiteral("--iden")).toLongLong(&ok);
    if (!ok)
        throw Error(
            QStringLiteral("Неверный номер статталона: %1").arg(args.value(QStringLiteral("--iden"))));
    return iden;
}

void printCoupon(QTextStream &out, const TableSet &db, qint64 iden)
{
    // Prints nothing when CouponSummary::line has no line for this Iden.
    if (const std::optional<QString> line = CouponSummary::line(db, iden))
        out << *line << "\n";
}

int runFind(CommandContext &context, const CommandArgs &args)
{
    CouponView view;
    QVariant key;
    // Only the first option present is used, checked in the order --card, --policy, --filled.
    if (args.has(QStringLiteral("--card"))) {
        view.order = CouponOrder::ByCard;
        key = args.value(QStringLiteral("--card"));
    } else if (args.has(QStringLiteral("--policy"))) {
        view.order = CouponOrder::ByPolicy;
        key = args.value(QStringLiteral("--policy"));
    } else if (args.has(QStringLiteral("--filled"))) {
        view.order = CouponOrder::ByFillingDate;
        key = args.date(QStringLiteral("--filled"));
    }
    // An order still at ByIden is treated as "no search option given". A key that trims to empty,
    // such as --card followed by spaces only, is refused the same way. Both print the
    // no-conditions message and exit with 1.
    if (view.order == CouponOrder::ByIden || key.toString().trimmed().isEmpty()) {
        context.out << noSearchConditionsMessage() << "\n";
        return 1;
    }
    auto db = ClinicDatabase::open(context.config);
    // view.find returns the matching Idens, and each one is printed as a single summary line.
    for (qint64 iden : view.find(*db, key))
        printCoupon(context.out, *db, iden);
    return 0;
}

int runSet(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    if (args.positional().isEmpty())
        throw Error(QStringLiteral("Укажите поля: coupon set ") + setUsage);
    auto db = ClinicDatabase::open(context.config);
    for (const QString &assignment : args.positional()) {
        // eq <= 0 rejects both a missing '=' (indexOf gives -1) and an empty field name ("=5"
        // gives 0). The value may be empty: "NAME=" sets NAME to an empty string.
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw Error(QStringLiteral("Ожидается ПОЛЕ=ЗНАЧЕНИЕ: %1").arg(assignment));
        // Assignments are applied one by one, in command-line order.
        CouponCorrections::setField(*db, iden, assignment.left(eq), assignment.mid(eq + 1));
    }
    // The identified label is printed only if the coupon still counts as identified after every
    // assignment has been applied.
    if (CouponCorrections::state(*db, iden).identified())
        context.out << CouponCorrections::identifiedLabel() << "\n";
    return 0;
}

int runDelete(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    auto db = ClinicDatabase::open(context.config);
    CouponCorrections::deleteCoupon(*db, iden);
    return 0;
}

int runResubmit(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    auto db = ClinicDatabase::open(context.config);
    // Without --off the coupon is marked for resubmission. With --off the mark is taken away.
    CouponCorrections::setResubmission(*db, iden, !args.has(QStringLiteral("--off")));
    printCoupon(context.out, *db, iden);
    return 0;
}

// The diagnosis a line goes under: the main one, or a companion diagnosis of the coupon.
QString lineDiagnosis(const TableSet &db, const SavedCoupon &coupon, const QString &companion)
{
    // An empty companion means the line goes under the main diagnosis. Otherwise the companion is
    // passed to requireCompanion before it is returned.
    if (companion.isEmpty())
        return coupon.mainDiagnosis;
    CouponCorrections::requireCompanion(db, coupon.iden, companion);
    return companion;
}

// A refused option of "coupon line add", named as the service dialog names its field.
void refuseServiceOption(const FieldCheck &check, ServiceField field)
{
    // The rule's own message takes precedence. The generic caption text is used only for a refusal
    // that carries no message.
    if (!check.message.isEmpty())
        throw Error(check.message);
    // The captions are indexed by the ServiceField's integer value, so their order must match that
    // enum's order.
    static const char *const captions[] = { "Дата", "Врач", "М/с", "Услуга 2015", "Услуга" };
    throw Error(QStringLiteral("Неверное значение поля %1").arg(QString::fromUtf8(captions[int(field)])));
}

// A service line typed as options, passed through the rules of the service
// dialog opened for that diagnosis.
EnteredService serviceLineOf(const CommandArgs &args, const EntryDirectory &directory,
    const QString &diagnosis, const QDate &visitDate)
{
    // --date and --doctor are required. Quantity and level are assigned only when their option is
    // present, so otherwise ServiceLineInput keeps its own values.
    ServiceLineInput typed;
    typed.date = args.required(QStringLiteral("--date"));
    typed.doctor = args.required(QStringLiteral("--doctor"));
    typed.nurse = args.value(QStringLiteral("--nurse"));
    typed.currentCode = args.value(QStringLiteral("--code"));
    typed.olderCode = args.value(QStringLiteral("--older"));
    if (args.has(QStringLiteral("--count")))
        typed.quantity = args.value(QStringLiteral("--count"));
    if (args.has(QStringLiteral("--level")))
        typed.level = args.value(QStringLiteral("--level"));
    typed.roundTheClock = args.has(QStringLiteral("--round-the-clock"));
    typed.dental = args.has(QStringLiteral("--dental"));
    // The rules are those of a Regular service dialog opened for this diagnosis and the coupon's
    // visit date, using the directory's level preset.
    const ServiceEntry rules(
        directory, ServiceEntry::Regular, diagnosis, visitDate, directory.levelPreset(), false);
    // A refused field is passed to refuseServiceOption, which always throws, so a returned line
    // has passed every rule.
    return enterServiceLine(rules, typed, refuseServiceOption);
}

int runLineAdd(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    auto db = ClinicDatabase::open(context.config);
    // The saved coupon is loaded first, for its main diagnosis and its visit date.
    const SavedCoupon coupon = CouponWriter(*db).savedCoupon(iden);
    const QString diagnosis = lineDiagnosis(*db, coupon, args.value(QStringLiteral("--diag")));
    const EntryDirectory directory(*db, context.config.dbDir());
    const EnteredService line = serviceLineOf(args, directory, diagnosis, coupon.visitDate);
    // Kind "1" is written when --diag is absent and "2" when it is present, alongside the
    // diagnosis that lineDiagnosis resolved.
    CouponCorrections::addServiceLine(*db, iden,
        args.has(QStringLiteral("--diag")) ? QStringLiteral("2") : QStringLiteral("1"), diagnosis, line);
    printCoupon(context.out, *db, iden);
    return 0;
}

int runLineDelete(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    auto db = ClinicDatabase::open(context.config);
    const SavedCoupon coupon = CouponWriter(*db).savedCoupon(iden);
    ServiceLineKey key;
    // Kind and diagnosis follow the same rule as "line add". Without --diag, the line is looked up
    // under kind "1" and the coupon's main diagnosis.
    key.kind = args.has(QStringLiteral("--diag")) ? QStringLiteral("2") : QStringLiteral("1");
    key.diagnosis
        = args.has(QStringLiteral("--diag")) ? args.value(QStringLiteral("--diag")) : coupon.mainDiagnosis;
    key.date = args.date(QStringLiteral("--date"));
    key.doctor = args.value(QStringLiteral("--doctor"));
    key.nurse = args.value(QStringLiteral("--nurse"));
    key.currentCode = args.value(QStringLiteral("--code"));
    key.olderCode = args.value(QStringLiteral("--older"));
    CouponCorrections::deleteServiceLine(*db, iden, key);
    printCoupon(context.out, *db, iden);
    return 0;
}

// A coded option ("--character 2") checked against its list, or the fallback when it is not given.
QString codedOption(
    const CommandArgs &args, const QString &option, const QString &tableField, const QString &fallback)
{
    // FieldRules::code checks the text against the coded list of tableField. The option name is
    // passed for use in the message.
    const FieldCheck check = FieldRules::code(tableField, args.value(option), option);
    if (!check.accepted())
        throw Error(check.message);
    // An accepted empty value falls back. For example, "--character 2" yields "2", while leaving
    // the option out keeps the initial value of companion.character.
    return check.value.isEmpty() ? fallback : check.value;
}

// The browser's "Добавить соп.диагноз": a companion diagnosis with its first
// service line, as the companion dialog writes it into a saved coupon.
int runDiagnosisAdd(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    auto db = ClinicDatabase::open(context.config);
    // One CouponWriter both reads the coupon and writes the companion line into it.
    CouponWriter writer(*db);
    const SavedCoupon coupon = writer.savedCoupon(iden);
    const EntryDirectory directory(*db, context.config.dbDir());
    CompanionDiagnosis companion;
    // The diagnosis is checked against the directory before any other option is read.
    const FieldCheck diagnosis
        = CouponFieldRules::companionDiagnosis(directory, args.required(QStringLiteral("--diag")));
    if (!diagnosis.accepted())
        throw Error(diagnosis.message);
    companion.diagnosis = diagnosis.value;
    companion.character = codedOption(
        args, QStringLiteral("--character"), QStringLiteral("soput.Xar_z"), companion.character);
    companion.dispensary = codedOption(
        args, QStringLiteral("--dispensary"), QStringLiteral("soput.D_uch"), companion.dispensary);
    companion.firstThisYear = codedOption(
        args, QStringLiteral("--first-this-year"), QStringLiteral("soput.Zab_G"), companion.firstThisYear);
    // --mes is only trimmed, not checked against a list.
    companion.mes = args.value(QStringLiteral("--mes")).trimmed();
    // The service line is checked under the companion diagnosis, not the main one, but against the
    // coupon's visit date.
    const EnteredService line = serviceLineOf(args, directory, companion.diagnosis, coupon.visitDate);
    writer.addCompanionLine(iden, CompanionLine { companion, line });
    printCoupon(context.out, *db, iden);
    return 0;
}

// The browser's "Удалить" under the companion diagnoses: the diagnosis with its lines.
int runDiagnosisDelete(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    // --diag is read with value(), not required(). requireCompanion is then called with that text
    // before anything is deleted.
    const QString diagnosis = args.value(QStringLiteral("--diag"));
    auto db = ClinicDatabase::open(context.config);
    CouponCorrections::requireCompanion(*db, iden, diagnosis);
    CouponCorrections::deleteCompanion(*db, iden, diagnosis);
    printCoupon(context.out, *db, iden);
    return 0;
}

// The browser's "Удалить" under the referrals: the referral of that kind and date.
int runReferralDelete(CommandContext &context, const CommandArgs &args)
{
    const qint64 iden = idenOf(args);
    bool number = false;
    // --kind must parse as an integer. Otherwise the error quotes the text as given.
    const int kind = args.value(QStringLiteral("--kind")).toInt(&number);
    if (!number)
        throw Error(QStringLiteral("Неверный вид направления: %1").arg(args.value(QStringLiteral("--kind"))));
    auto db = ClinicDatabase::open(context.config);
    // --date is optional in the usage, and whatever args.date returns is passed on as the referral
    // date to match.
    CouponCorrections::deleteReferral(*db, iden, kind, args.date(QStringLiteral("--date")));
    printCoupon(context.out, *db, iden);
    return 0;
}

// The option name shared by the registrations below.
const QString idenOption = QStringLiteral("--iden");

// Each registration gives the command words, the usage, the help text, the options that take a
// value, the flag options, and the run function.
const CommandRegistrar findCommand(
    { QStringLiteral("coupon find"), QStringLiteral("(--card НОМЕР | --policy ПОЛИС | --filled ДД.ММ.ГГГГ)"),
        QStringLiteral(
            "найти статталоны по № амб.карты, полису или дате заполнения; печатает Iden, карту, полис, ФИО, "
            "даты, диагноз, Mkod, K_SUM, МЭК, VIB"),
        { QStringLiteral("--card"), QStringLiteral("--policy"), QStringLiteral("--filled") }, {}, runFind });
const CommandRegistrar setCommand({ QStringLiteral("coupon set"), setUsage,
    QStringLiteral("исправить поля статталона (смена данных пациента снимает идентификацию)"), { idenOption },
    {}, runSet });
const CommandRegistrar deleteCommand({ QStringLiteral("coupon delete"), QStringLiteral("--iden НОМЕР"),
    QStringLiteral("удалить статталон со всеми его строками"), { idenOption }, {}, runDelete });
const CommandRegistrar resubmitCommand(
    { QStringLiteral("coupon resubmit"), QStringLiteral("--iden НОМЕР [--off]"),
        QStringLiteral("предъявить повторно статталон, отказанный по МЭК (--off: отказаться от повторного)"),
        { idenOption }, { QStringLiteral("--off") }, runResubmit });
// --round-the-clock and --dental are flags. Every other option of the command takes a value.
const CommandRegistrar lineAddCommand({ QStringLiteral("coupon line add"),
    QStringLiteral("--iden НОМЕР [--diag ДИАГНОЗ] --date ДД.ММ.ГГГГ --doctor КОД_ВРАЧА [--nurse КОД_МС] "
                   "[--code K_usl_mz] [--older K_usl] [--count ЧИСЛО] [--level 3|4|5] [--round-the-clock] "
                   "[--dental]"),
    QStringLiteral(
        "добавить услугу по основному (или сопутствующему --diag) диагнозу по правилам окна услуг"),
    { idenOption, QStringLiteral("--diag"), QStringLiteral("--date"), QStringLiteral("--doctor"),
        QStringLiteral("--nurse"), QStringLiteral("--code"), QStringLiteral("--older"),
        QStringLiteral("--count"), QStringLiteral("--level") },
    { QStringLiteral("--round-the-clock"), QStringLiteral("--dental") }, runLineAdd });
const CommandRegistrar lineDeleteCommand({ QStringLiteral("coupon line delete"),
    QStringLiteral("--iden НОМЕР [--diag ДИАГНОЗ] [--date ДД.ММ.ГГГГ] [--doctor КОД_ВРАЧА] [--nurse КОД_МС] "
                   "[--code K_usl_mz] [--older K_usl]"),
    QStringLiteral("удалить услугу по её ключу (вид, врач, коды, дата, м/с, диагноз)"),
    { idenOption, QStringLiteral("--diag"), QStringLiteral("--date"), QStringLiteral("--doctor"),
        QStringLiteral("--nurse"), QStringLiteral("--code"), QStringLiteral("--older") },
    {}, runLineDelete });
const CommandRegistrar diagnosisAddCommand({ QStringLiteral("coupon diagnosis add"),
    QStringLiteral(
        "--iden НОМЕР --diag ДИАГНОЗ [--character 1|2|3] [--dispensary 0..4] "
        "[--first-this-year +|-] [--mes К_МЭС] --date ДД.ММ.ГГГГ --doctor КОД_ВРАЧА [--nurse КОД_МС] "
        "[--code K_usl_mz] [--older K_usl] [--count ЧИСЛО] [--level 3|4|5] [--round-the-clock] "
        "[--dental]"),
    QStringLiteral("добавить сопутствующий диагноз с его услугой по правилам окна сопутствующих диагнозов"),
    { idenOption, QStringLiteral("--diag"), QStringLiteral("--character"), QStringLiteral("--dispensary"),
        QStringLiteral("--first-this-year"), QStringLiteral("--mes"), QStringLiteral("--date"),
        QStringLiteral("--doctor"), QStringLiteral("--nurse"), QStringLiteral("--code"),
        QStringLiteral("--older"), QStringLiteral("--count"), QStringLiteral("--level") },
    { QStringLiteral("--round-the-clock"), QStringLiteral("--dental") }, runDiagnosisAdd });
const CommandRegistrar diagnosisDeleteCommand(
    { QStringLiteral("coupon diagnosis delete"), QStringLiteral("--iden НОМЕР --diag ДИАГНОЗ"),
        QStringLiteral("удалить сопутствующий диагноз статталона вместе с его услугами"),
        { idenOption, QStringLiteral("--diag") }, {}, runDiagnosisDelete });
const CommandRegistrar referralDeleteCommand(
    { QStringLiteral("coupon referral delete"), QStringLiteral("--iden НОМЕР --kind ВИД [--date ДД.ММ.ГГГГ]"),
        QStringLiteral("удалить направление статталона по его виду и дате"),
        { idenOption, QStringLiteral("--kind"), QStringLiteral("--date") }, {}, runReferralDelete });

} // namespace
