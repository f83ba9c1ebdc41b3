#include "platform/NocaseCollation.h"

#include "platform/Error.h"

#include <QByteArray>
#include <QChar>
#include <sqlite3.h>

namespace {

// The next code point of a UTF-8 text; a byte that does not start a valid
// sequence stands for itself.
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    if (end - p < extra)
        return c;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

constexpr char32_t capitalYo = 0x0401;
constexpr char32_t capitalYe = 0x0415;

char32_t folded(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    const char32_t upper = QChar::toUpper(cp);
    return upper == capitalYo ? capitalYe : upper;
}

// The order RU_NOCASE sorts in: 1 folded case only, 2 also takes Ё for Е.
constexpr int collationVersion = 2;

// The first value of a statement; 0 when it returns no row.
int intOf(sqlite3 *handle, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

void run(sqlite3 *handle, const QByteArray &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return;
    const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    throw Error(text);
}

int collate(void *, int lenA, const void *a, int lenB, const void *b)
{
    return compareNocase(static_cast<const char *>(a), lenA, static_cast<const char *>(b), lenB);
}

} // namespace

// Compares code point by code point after simple upper-casing, without
// allocating: indexes on names compare many equal keys.
int compareNocase(const char *a, int lenA, const char *b, int lenB)
{
    auto *pa = reinterpret_cast<const unsigned char *>(a);
    auto *pb = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *endA = pa + lenA, *endB = pb + lenB;
    while (pa < endA && pb < endB) {
        const char32_t ca = folded(nextCodePoint(pa, endA));
        const char32_t cb = folded(nextCodePoint(pb, endB));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (pa < endA)
        return 1;
    return pb < endB ? -1 : 0;
}

void registerNocaseCollation(sqlite3 *handle)
{
    sqlite3_create_collation_v2(handle, "RU_NOCASE", SQLITE_UTF8, nullptr, collate, nullptr);
}

void refreshNocaseIndexes(sqlite3 *handle)
{
    if (intOf(handle, "PRAGMA user_version") >= collationVersion)
        return;
    const QByteArray mark = "PRAGMA user_version = " + QByteArray::number(collationVersion);
    if (intOf(handle, "SELECT count(*) FROM sqlite_master") == 0) {
        run(handle, mark);
        return;
    }
    if (intOf(handle,
            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql LIKE '%COLLATE RU_NOCASE%'")
        == 0)
        return; // nothing sorted by it; a set handed out stays as it came
    run(handle, "BEGIN IMMEDIATE; REINDEX RU_NOCASE; " + mark + "; COMMIT");
}
