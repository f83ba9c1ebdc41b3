/*
 * Registers "demo", which builds the start directory of a fictional clinic in the one folder
 * named. Person, coupon and month counts and a seed come from options, and each falls back to its
 * DemoOptions default. makeDemoClinic reports progress, and the summary it returns supplies the
 * printed start directory and the printed lines.
 */
#include "cli/Command.h"
#include "demo/DemoClinic.h"
#include "platform/Error.h"
#include "platform/TemplateFolders.h"

#include <QDir>
#include <limits>

namespace {

const QString usage
    = QStringLiteral("КАТАЛОГ [--persons ЧИСЛО] [--seed ЧИСЛО] [--coupons ЧИСЛО] [--months ЧИСЛО]");

// When the option is absent, the fallback is returned as an int. A given value must parse as an
// integer from 0 to INT_MAX, so "-1" or "3000000000" is refused with the option's name.
int number(const CommandArgs &args, const QString &option, qint64 fallback)
{
    if (!args.has(option))
        return int(fallback);
    bool ok = false;
    const qint64 value = args.value(option).toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<int>::max())
        throw Error(QStringLiteral("Неверное значение %1 параметра %2").arg(args.value(option), option));
    return int(value);
}

int runDemo(CommandContext &context, const CommandArgs &args)
{
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один каталог: veldora-cli demo ") + usage);
    DemoOptions options;
    options.persons = number(args, QStringLiteral("--persons"), options.persons);
    // The seed also goes through number(), so a given seed is limited to 0 to INT_MAX before it is
    // widened to std::uint64_t.
    options.seed = std::uint64_t(number(args, QStringLiteral("--seed"), qint64(options.seed)));
    options.templatesDir = programTemplatesDir();
    options.coupons = number(args, QStringLiteral("--coupons"), options.coupons);
    options.months = number(args, QStringLiteral("--months"), options.months);
    // The folder is passed as typed. The summary's startDir is what gets printed.
    const DemoSummary summary = makeDemoClinic(args.positional().first(), options, context.progress);
    context.out
        << QStringLiteral("Создан стартовый каталог %1").arg(QDir::toNativeSeparators(summary.startDir))
        << "\n";
    for (const QString &line : summary.lines())
        context.out << line << "\n";
    return 0;
}

const CommandRegistrar demoCommand({ QStringLiteral("demo"), usage,
    QStringLiteral(
        "создать стартовый каталог вымышленной поликлиники: справочники, файлы фонда, --persons "
        "застрахованных и --coupons статталонов за каждый из --months прошлых месяцев (по умолчанию один), "
        "введенных по правилам окна ввода; все месяцы, кроме последнего, убраны в архив"),
    { QStringLiteral("--persons"), QStringLiteral("--seed"), QStringLiteral("--coupons"),
        QStringLiteral("--months") },
    {}, runDemo });

} // namespace
