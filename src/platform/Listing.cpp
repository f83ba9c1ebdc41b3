/*
 * Writes a listing through a QSaveFile, encoding each piece to Windows-1251 as it is written. A
 * failed open or a short write throws through fail(). The new file replaces the old one on commit,
 * either in finish() or in the destructor if finish() never ran.
 */
#include "platform/Listing.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include <QDir>

Listing::Listing(const QString &path)
    : Listing(path, datedLine(QStringLiteral("Дата формирования ")))
{
}

Listing::Listing(const QString &path, const QString &firstLine)
    : m_file(path)
    , m_encoder("windows-1251")
{
    if (!m_file.open(QIODevice::WriteOnly))
        fail();
    writeLine(firstLine);
}

Listing::~Listing()
{
    // An unfinished listing is still committed so that partial output survives an error. The
    // result is ignored, since throwing from a destructor would terminate the program.
    if (!m_finished)
        m_file.commit();
}

QString Listing::datedLine(const QString &caption)
{
    return caption + Clock::today().toString(u"dd.MM.yyyy");
}

void Listing::write(QStringView text)
{
    const QByteArray bytes = m_encoder.encode(text);
    if (m_file.write(bytes) != bytes.size())
        fail();
}

void Listing::writeLine(QStringView text)
{
    write(text);
    write(u"\r\n");
}

void Listing::finish()
{
    // The flag is set before the commit, so the destructor does not commit again after a failed
    // finish().
    m_finished = true;
    if (!m_file.commit())
        fail();
}

void Listing::fail() const
{
    throw Error(QStringLiteral("Не удалось записать листинг «%1»: %2")
                    .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}
