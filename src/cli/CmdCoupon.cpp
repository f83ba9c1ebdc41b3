#include "cli/Command.h"
#include "entry/CouponEntry.h"
#include "entry/CouponJson.h"
#include "platform/Error.h"

namespace {

int runAdd(CommandContext &context, const CommandArgs &args)
{
    if (args.positional().size() != 1)
        throw Error(QStringLiteral("Укажите один файл статталона: coupon add FILE --user N"));
    bool ok = false;
    const int user = args.required(QStringLiteral("--user")).toInt(&ok);
    if (!ok)
        throw Error(
            QStringLiteral("Неверный номер пользователя: %1").arg(args.value(QStringLiteral("--user"))));
    const QJsonObject coupon = CouponJson::readFile(args.positional().first());

    CouponEntry entry(context.config);
    const FieldCheck chosen = entry.chooseUser(user, false);
    if (!chosen.accepted())
        throw Error(chosen.message);
    for (const QString &shown : CouponJson::enter(entry, coupon))
        context.out << shown << "\n";
    const SaveResult saved = entry.save();
    if (saved.outcome != SaveResult::Saved) {
        context.out << saved.message << "\n";
        return 1;
    }
    if (!saved.warning.isEmpty())
        context.out << saved.warning << "\n";
    context.out << saved.iden << "\n";
    return 0;
}

const CommandRegistrar addCommand({ QStringLiteral("coupon add"), QStringLiteral("FILE --user N"),
    QStringLiteral("ввести статталон из файла JSON по правилам окна ввода и сохранить; печатает Iden"),
    { QStringLiteral("--user") }, {}, runAdd });

} // namespace
