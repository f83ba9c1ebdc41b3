/*
 * Turns a database error into a message for the operator. It tries a server SQLSTATE first, then
 * the file engine's primary result code, then the engine text for a missing table. When none of
 * these gives a message, engineError falls back to the statement followed by the engine's own
 * text. databaseFileOf supplies the file name that the messages quote, and only for a file-engine
 * connection.
 */
#include "platform/EngineError.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace {

QString engineText(const QSqlError &e)
{
    // Prefers the database's own text and falls back to the driver's when it is empty.
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

// A server's error code: the five characters of its SQLSTATE.
bool isServerCode(const QString &code)
{
    // Length alone separates the two engines' codes here: any five-character native code is taken
    // as an SQLSTATE.
    return code.size() == 5;
}

// The file engine's primary result code (extended codes carry it in their low byte).
int primaryCode(const QSqlError &e)
{
    // A native code of 266 gives 266 & 0xff = 10; a non-numeric or five-character code gives -1,
    // which matches no case below.
    bool ok = false;
    const QString native = e.nativeErrorCode();
    const int code = native.toInt(&ok);
    return ok && !isServerCode(native) ? code & 0xff : -1;
}

QString missingTable(const QString &engine)
{
    // Matches either engine's wording; only one group captures, so joining both groups gives the
    // table name.
    static const QRegularExpression said(
        QStringLiteral("^(?:no such table: (\\S+)|ERROR:\\s+relation \"([^\"]+)\" does not exist)"));
    const QRegularExpressionMatch m = said.match(engine);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : QString();
}

QString busyMessage(const QString &file)
{
    return QStringLiteral("База данных %1 занята другой операцией или другим рабочим местом. "
                          "Повторите действие, когда она закончится.")
        .arg(file);
}

QString diskFullMessage(const QString &file)
{
    return QStringLiteral("Нет места на диске для базы данных %1. Освободите место и повторите действие.").arg(file);
}

// What a server's SQLSTATE tells the operator.
QString serverMessage(const QString &state, const QString &database)
{
    // An unlisted state gives an empty text, which leaves operatorMessage to try its other checks.
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        return busyMessage(database);
    if (state == QLatin1String("53100"))
        return diskFullMessage(database);
    if (state == QLatin1String("42501") || state == QLatin1String("25006"))
        return QStringLiteral("В базу данных %1 нельзя записать: у пользователя сервера нет на это прав. "
                              "Проверьте права пользователя в строке Connection в veldora.ini.")
            .arg(database);
    if (state.startsWith(QLatin1String("08")))
        return QStringLiteral("Соединение с базой данных %1 прервано. Проверьте сеть и сервер и повторите "
                              "действие.")
            .arg(database);
    return {};
}

QString operatorMessage(const QSqlError &e, const QString &file)
{
    // A server code with no message of its own still reaches the switch, where it yields -1, and
    // then the missing-table check.
    if (isServerCode(e.nativeErrorCode())) {
        const QString message = serverMessage(e.nativeErrorCode(), file);
        if (!message.isEmpty())
            return message;
    }
    switch (primaryCode(e)) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return busyMessage(file);
    case SQLITE_READONLY:
        return QStringLiteral("В базу данных %1 нельзя записать: файл или его папка доступны только для "
                              "чтения. Проверьте права доступа к папке базы данных.")
            .arg(file);
    case SQLITE_FULL:
        return diskFullMessage(file);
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
    // The path is shown with the platform's separators.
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
    // Only a handle typed sqlite3* is read, so other drivers give an empty name.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    sqlite3 *h = *static_cast<sqlite3 *const *>(handle.data());
    // A null handle, or no file name for the main database, gives an empty string.
    const char *name = h ? sqlite3_db_filename(h, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}
