#include "checks/OmsCheck.h"
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "platform/Error.h"

#include <QDir>

namespace {

// The word naming each check on the command line.
const QList<std::pair<QString, OmsCheck>> &omsChecks()
{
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
    if (request.nurses && request.check != OmsCheck::Coupons)
        throw Error(QStringLiteral("--nurses задается только с проверкой coupons"));
    if (needsPeriod(request.check) && (!request.from.isValid() || !request.to.isValid())) {
        c.out << missingConditionsMessage() << "\n";
        return 1;
    }
    auto db = ClinicDatabase::open(c.config);
    c.out << runOmsCheck(*db, c.config, request).caption << "\n";
    return 0;
}

const QStringList periodOptions = { QStringLiteral("--from"), QStringLiteral("--to") };

const CommandRegistrar omsCommand({ QStringLiteral("check oms"),
    QStringLiteral(
        "[--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] coupons|policy-series|archive-doubles|non-residents|"
        "veterans [--nurses]"),
    QStringLiteral("проверка на ошибки ОМС (листинги в текущем каталоге, ошибки.xlsx для coupons)"),
    periodOptions, { QStringLiteral("--nurses") }, runOms });

} // namespace
