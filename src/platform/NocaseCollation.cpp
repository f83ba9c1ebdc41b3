#include "platform/NocaseCollation.h"

#include <QString>
#include <sqlite3.h>

namespace {

char asciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
}

int compareFolded(const char *a, int lenA, const char *b, int lenB)
{
    const QString ua = QString::fromUtf8(a, lenA).toUpper();
    const QString ub = QString::fromUtf8(b, lenB).toUpper();
    const int c = ua.compare(ub);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int collate(void *, int lenA, const void *a, int lenB, const void *b)
{
    return compareNocase(static_cast<const char *>(a), lenA, static_cast<const char *>(b), lenB);
}

} // namespace

int compareNocase(const char *a, int lenA, const char *b, int lenB)
{
    const int n = lenA < lenB ? lenA : lenB;
    for (int i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) & 0x80) {
            // The first non-ASCII character: everything before it was ASCII
            // and equal, so fold the rest of both texts from here on.
            return compareFolded(a + i, lenA - i, b + i, lenB - i);
        }
        const char ua = asciiUpper(ca), ub = asciiUpper(cb);
        if (ua != ub)
            return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub) ? -1 : 1;
    }
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

void registerNocaseCollation(sqlite3 *handle)
{
    sqlite3_create_collation_v2(handle, "RU_NOCASE", SQLITE_UTF8, nullptr, collate, nullptr);
}
