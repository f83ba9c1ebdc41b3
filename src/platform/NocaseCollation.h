#pragma once

struct sqlite3;

// Registers RU_NOCASE on a SQLite connection: texts compare after Unicode
// simple upper-casing (Cyrillic and Latin alike), with Ё taken for Е.
void registerNocaseCollation(sqlite3 *handle);
// Indexes built under an earlier order of RU_NOCASE are stale: a lookup
// through them misses rows. Rebuilds them once, in one write transaction, and
// marks the set with the order's version (its user_version); a new, empty set
// is only marked. Throws Error with the engine's text when the rebuild fails.
void refreshNocaseIndexes(sqlite3 *handle);
// The comparison itself, on UTF-8 bytes; exposed for tests.
int compareNocase(const char *a, int lenA, const char *b, int lenB);
