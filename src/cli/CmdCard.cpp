/*
 * Registers "card print". It parses --iden as a 64-bit coupon number, opens the clinic database
 * and prints the path that printSavedOutpatientCard returns, in native separators.
 */
#include "cli/Command.h"
#include "db/ClinicDatabase.h"
#include "entry/OutpatientCard.h"
#include "platform/Error.h"

#include <QDir>

namespace {

int runCard(CommandContext &c, const CommandArgs &args)
{
    bool ok = false;
    // toLongLong fails on empty or non-numeric text, so a bad --iden is refused before the
    // database is opened.
    const qint64 iden = args.required(QStringLiteral("--iden")).toLongLong(&ok);
    if (!ok)
        throw Error(
            QStringLiteral("Неверный номер статталона: %1").arg(args.value(QStringLiteral("--iden"))));
    auto db = ClinicDatabase::open(c.config);
    c.out << "Карта: " << QDir::toNativeSeparators(printSavedOutpatientCard(c.config, *db, iden)) << "\n";
    return 0;
}

const CommandRegistrar cardCommand({ QStringLiteral("card print"), QStringLiteral("--iden НОМЕР"),
    QStringLiteral("напечатать медицинскую карту амбулаторного больного по сохраненному статталону "
                   "(Отчеты/карта.xlsx)"),
    { QStringLiteral("--iden") }, {}, runCard });

} // namespace
