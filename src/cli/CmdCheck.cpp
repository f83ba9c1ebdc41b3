/*
 * Registers the "check" commands, which run error checks over the clinic database and print the
 * caption the check's button would show. Each run function first reads and validates its options
 * and opens the database only after that, so bad input is refused before any data is read. The OMS
 * command picks one of five checks by a single positional word. The budget and other-payment
 * commands share runPayment and differ only in the PaymentCheck they pass. The double search takes
 * no words. All listings go to the current working directory.
 */
#include "checks/BudgetCheck.h"
#include "checks/DoubleCoupons.h"
#include "checks/OmsCheck.h"
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"

#include <QDir>

namespace {

// The word naming each check on the command line.
const QList<std::pair<QString, OmsCheck>> &omsChecks()
{
    // A function-local static, so the table is built once, on first use. Its order is also the
    // order in which the words appear in the error message.
    static const QList<std::pair<QString, OmsCheck>> checks = {
        { QStringLiteral("coupons"), OmsCheck::Coupons },
        { QStringLiteral("policy-series"), OmsCheck::PolicySeries },
        { QStringLiteral("archive-doubles"), OmsCheck::ArchiveDoubles },
        { QStringLiteral("non-residents"), OmsCheck::NonResidents },
        { QStringLiteral("veterans"), OmsCheck::Veterans },
    };
    return checks;
}

OmsCheck omsCheckOf(const CommandArgs &args)
{
    QStringList words;
    // A match needs exactly one positional word. With zero or several words every entry is
    // skipped, and the loop falls through to the error, which lists all five words. For example,
    // "check oms coupons" returns Coupons on the first pass.
    for (const auto &[word, check] : omsChecks()) {
        if (args.positional().size() == 1 && args.positional().first() == word)
            return check;
        words << word;
    }
    throw Error(QStringLiteral("Укажите одну проверку: %1").arg(words.join(QStringLiteral(", "))));
}

int runOms(CommandContext &c, const CommandArgs &args)
{
    OmsCheckRequest request;
    request.check = omsCheckOf(args);
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    request.nurses = args.has(QStringLiteral("--nurses"));
    request.listingDir = QDir::currentPath();
    // --nurses is accepted only together with the coupons check. With any other check it is an
    // error rather than a flag that does nothing.
    if (request.nurses && request.check != OmsCheck::Coupons)
        throw Error(QStringLiteral("--nurses задается только с проверкой coupons"));
    // Only the checks that needsPeriod names require a complete period. The others run with
    // whatever --from and --to were given, including none.
    if (needsPeriod(request.check))
        request.period().requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << runOmsCheck(*db, c.config, request).caption << "\n";
    return 0;
}

// Used by the commands that take no positional words, so leftover words are refused instead of
// ignored.
void refuseExtraWords(const CommandArgs &args)
{
    if (!args.positional().isEmpty())
        throw Error(QStringLiteral("Лишние слова: %1").arg(args.positional().join(QLatin1Char(' '))));
}

// The budget or the other-payment check: its listing, then the button's caption.
int runPayment(CommandContext &c, const CommandArgs &args, PaymentCheck check)
{
    refuseExtraWords(args);
    PaymentCheckRequest request;
    request.check = check;
    request.from = args.date(QStringLiteral("--from"));
    request.to = args.date(QStringLiteral("--to"));
    request.listingDir = QDir::currentPath();
    // Unlike the OMS checks, both payment checks always require a complete period.
    request.period().requireComplete();
    auto db = ClinicDatabase::open(c.config);
    c.out << runPaymentCheck(*db, request).caption << "\n";
    return 0;
}

// The double search: the button's caption and the result label.
int runDoubles(CommandContext &c, const CommandArgs &args)
{
    refuseExtraWords(args);
    auto db = ClinicDatabase::open(c.config);
    // c.progress is handed through so the search can report its progress. The outcome supplies
    // both printed lines.
    const DoubleCouponsOutcome outcome = findDoubleCoupons(*db, QDir::currentPath(), c.progress);
    c.out << outcome.caption << "\n" << outcome.label << "\n";
    return 0;
}

// The value options shared by the OMS command and both payment commands.
const QStringList periodOptions = { QStringLiteral("--from"), QStringLiteral("--to") };

const CommandRegistrar omsCommand({ QStringLiteral("check oms"),
    QStringLiteral(
        "[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] coupons|policy-series|archive-doubles|non-residents|"
        "veterans [--nurses]"),
    QStringLiteral("проверка на ошибки ОМС (листинги в текущем каталоге, ошибки.xlsx для coupons)"),
    periodOptions, { QStringLiteral("--nurses") }, runOms });

// The lambda fixes PaymentCheck::Budget. The "check other" registration below differs only in
// passing PaymentCheck::Other.
const CommandRegistrar budgetCommand({ QStringLiteral("check budget"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]"),
    QStringLiteral("проверка на ошибки бюджет (статалоныбюд.prn в текущем каталоге)"), periodOptions, {},
    [](CommandContext &c, const CommandArgs &args) { return runPayment(c, args, PaymentCheck::Budget); } });

const CommandRegistrar otherCommand({ QStringLiteral("check other"),
    QStringLiteral("[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]"),
    QStringLiteral("проверка ошибок по платным, ДМС и другим (статалоныдр.prn в текущем каталоге)"),
    periodOptions, {},
    [](CommandContext &c, const CommandArgs &args) { return runPayment(c, args, PaymentCheck::Other); } });

const CommandRegistrar doublesCommand({ QStringLiteral("check doubles"), QString(),
    QStringLiteral("проверка двойных статталонов (doubl.prn в текущем каталоге)"), {}, {}, runDoubles });

} // namespace
