#pragma once

struct sqlite3;

// Registers RU_NOCASE on a SQLite connection: texts compare after Unicode
// simple upper-casing (Cyrillic and Latin alike).
void registerNocaseCollation(sqlite3 *handle);
// The comparison itself, on UTF-8 bytes; exposed for tests.
int compareNocase(const char *a, int lenA, const char *b, int lenB);
