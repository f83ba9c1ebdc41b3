#pragma once

#include <QSaveFile>
#include <QString>
#include <QStringEncoder>

// A text listing (".prn", ".txt"): Windows-1251, lines ending in CR LF, the
// first line "Дата формирования " and today's date unless the caller gives
// another. The listing is written into a temporary file and takes the place of
// the previous one when finished, or when it is destroyed unfinished (an
// operation that stops on an error keeps what it had listed).
class Listing
{
public:
    explicit Listing(const QString &path);
    Listing(const QString &path, const QString &firstLine);
    ~Listing();
    Listing(const Listing &) = delete;
    Listing &operator=(const Listing &) = delete;

    // The caption followed by today's date, dd.mm.yyyy ("Дата проверки 01.02.2024").
    static QString datedLine(const QString &caption);

    void write(QStringView text);
    void writeLine(QStringView text = {});

    // Puts the listing in place; an Error naming the file when that fails.
    void finish();

private:
    [[noreturn]] void fail() const;

    QSaveFile m_file;
    QStringEncoder m_encoder;
    bool m_finished = false;
};
