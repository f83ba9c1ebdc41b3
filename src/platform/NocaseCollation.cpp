#include "platform/NocaseCollation.h"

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

char32_t folded(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    return QChar::toUpper(cp);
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
