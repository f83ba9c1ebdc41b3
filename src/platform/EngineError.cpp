#include "platform/EngineError.h"

#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace {

QString engineText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

// The engine's primary result code (extended codes carry it in their low byte).
int primaryCode(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

QString missingTable(const QString &engine)
{
    const QString prefix = QStringLiteral("no such table: ");
    return engine.startsWith(prefix) ? engine.mid(prefix.size()) : QString();
}

QString operatorMessage(const QSqlError &e, const QString &file)
{
    switch (primaryCode(e)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("База данных %1 занята другой операцией или другим рабочим местом. "
                              "Повторите действие, когда она закончится.")
            .arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("В базу данных %1 нельзя записать: файл или его папка доступны только для "
                              "чтения. Проверьте права доступа к папке базы данных.")
            .arg(file);
    case SQLITE_FULL:
        return QStringLiteral("Нет места на диске для базы данных %1. Освободите место и повторите действие.")
            .arg(file);
    case SQLITE_NOTADB:
        return QStringLiteral(
            "Файл %1 не является базой данных клиники. Проверьте путь IBDBase в veldora.ini.")
            .arg(file);
    case SQLITE_CORRUPT:
        return QStringLiteral("База данных %1 повреждена. Восстановите её из копии.").arg(file);
    case SQLITE_IOERR:
        return QStringLiteral("Ошибка чтения или записи базы данных %1 (диск или сеть). Проверьте доступ к "
                              "папке базы данных и повторите действие.")
            .arg(file);
    case SQLITE_CANTOPEN:
        return QStringLiteral("Не удаётся открыть базу данных %1. Проверьте доступ к папке базы данных.")
            .arg(file);
    default:
        break;
    }
    const QString table = missingTable(engineText(e));
    if (!table.isEmpty())
        return QStringLiteral("В базе данных %1 нет таблицы %2. Обновите структуру базы: запустите программу "
                              "заново или выполните veldora-cli upgrade.")
            .arg(file, table);
    return {};
}

} // namespace

Error engineError(const QString &statement, const QSqlError &error, const QString &databaseFile)
{
    const QString message = operatorMessage(error, QDir::toNativeSeparators(databaseFile));
    if (!message.isEmpty())
        return Error(message);
    return Error(QStringLiteral("%1: %2").arg(statement, engineText(error)));
}

QString databaseFileOf(const QSqlDriver *driver)
{
    if (!driver)
        return {};
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.data());
    const char *name = h ? sqlite3_db_filename(h, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}
