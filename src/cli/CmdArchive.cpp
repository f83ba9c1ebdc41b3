/*
 * Registers three command-line commands through static CommandRegistrar objects. "archive out" and
 * "archive back" move the coupons of a complete period between the current and archive tables with
 * moveCoupons and print its label. "archive find" searches "arxstat" by card number or surname and
 * prints one summary line per coupon found, returning 1 when no search key is given.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "review/CouponSummary.h"
#include "review/CouponView.h"
#include "service/Archive.h"

namespace {

int archive(CommandContext &c, const CommandArgs &args, ArchiveDirection direction)
{
    const Period period = args.period();
    // The period is checked before the database is opened.
    period.requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << moveCoupons(*db, direction, period.from, period.to, c.progress).label << "\n";
    return 0;
}

// The archive browser's search: the archived coupons of a card number or a
// surname, in the order of that search.
int findInArchive(CommandContext &c, const CommandArgs &args)
{
    CouponView view;
    view.table = QStringLiteral("arxstat");
    QString key;
    // When both options are given, --card wins. When neither is given, key stays empty and the
    // search is refused below.
    if (args.has(QStringLiteral("--card"))) {
        view.order = CouponOrder::ByCard;
        key = args.value(QStringLiteral("--card"));
    } else if (args.has(QStringLiteral("--surname"))) {
        view.order = CouponOrder::BySurname;
        key = args.value(QStringLiteral("--surname"));
    }
    // A key of only blanks counts as missing, so the command prints the message and exits with 1.
    if (key.trimmed().isEmpty()) {
        c.out << noSearchConditionsMessage() << "\n";
        return 1;
    }
    auto db = ClinicDatabase::open(c.config);
    // Coupons are printed in the order view.find returns them. One for which CouponSummary::line
    // gives no value is skipped without output.
    for (qint64 iden : view.find(*db, key)) {
        if (const std::optional<QString> line = CouponSummary::line(*db, iden, view.table))
            c.out << *line << "\n";
    }
    return 0;
}

// Both move commands accept only these two options.
const QStringList dates = { QStringLiteral("--from"), QStringLiteral("--to") };

const QString datesUsage = QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]");

const CommandRegistrar outCommand(
    { QStringLiteral("archive out"), datesUsage, QStringLiteral("убрать в архив статталоны за период"), dates,
        {}, [](CommandContext &c, const CommandArgs &a) { return archive(c, a, ArchiveDirection::Out); } });
const CommandRegistrar backCommand({ QStringLiteral("archive back"), datesUsage,
    QStringLiteral("добавить из архива статталоны за период"), dates, {},
    [](CommandContext &c, const CommandArgs &a) { return archive(c, a, ArchiveDirection::Back); } });
// The find command accepts --card and --surname and calls findInArchive directly.
const CommandRegistrar findCommand(
    { QStringLiteral("archive find"), QStringLiteral("(--card НОМЕР | --surname ФАМИЛИЯ)"),
        QStringLiteral(
            "найти статталоны архива по № амб.карты или фамилии; печатает Iden, карту, полис, ФИО, даты, "
            "диагноз, Mkod, K_SUM, МЭК, VIB"),
        { QStringLiteral("--card"), QStringLiteral("--surname") }, {}, findInArchive });

} // namespace
