#pragma once

// Small insured populations written as the insurers deliver them.
#include "db/PolisFile.h"
#include "platform/Config.h"
#include "platform/Dbf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace population {

struct Person
{
    QString seria, number, family, name, sex, birthday, mcod = QStringLiteral("110001");
    QDate datePrik = QDate(2023, 1, 10);
};

inline Person person(const QString &family, const QString &name, const QString &number,
    const QString &sex = QStringLiteral("М"), const QString &birthday = QStringLiteral("01.02.1980"))
{
    return { QString(), number.rightJustified(16, QLatin1Char(' ')), family, name, sex, birthday };
}

// The person's policy with a series, stored right-aligned as SERIA holds it.
inline Person withSeries(Person p, const QString &series)
{
    p.seria = series.rightJustified(6, QLatin1Char(' '));
    return p;
}

// Writes a file of the population layout; the fields in reverse order when
// asked (insurers' files may order them as they like); deleted records marked.
inline void writePopulation(
    const QString &path, const QList<Person> &persons, bool reversed = false, const QList<int> &deleted = {})
{
    QList<DbfField> fields = PolisLayout::fields();
    if (reversed)
        std::reverse(fields.begin(), fields.end());
    DbfWriter w(path, fields, CodePage::Cp866);
    auto f = [&](const char16_t *n) { return w.fieldIndex(n); };
    for (int i = 0; i < persons.size(); ++i) {
        const Person &p = persons[i];
        w.setText(f(u"SERIA"), p.seria);
        w.setText(f(u"NUMBER"), p.number);
        w.setText(f(u"FAMILY"), p.family);
        w.setText(f(u"NAME"), p.name);
        w.setText(f(u"SEX"), p.sex);
        w.setText(f(u"BIRTHDAY"), p.birthday);
        w.setText(f(u"MCOD"), p.mcod);
        w.setText(f(u"CITY"), QStringLiteral("Сыктывкар"));
        w.setText(f(u"SOCIUM"), QStringLiteral("09"));
        w.setText(f(u"SHCOMPANY"), QFileInfo(path).completeBaseName().mid(5, 4));
        w.setValue(f(u"DATE_PRIK"), p.datePrik);
        w.setValue(f(u"TYPE_POLIS"), 3);
        w.appendRecord(deleted.contains(i));
    }
    w.commit();
}

// polis.dbf of the persons with its two indexes, as a rebuild leaves it.
inline void writeIndexedPopulation(const QString &dbDir, const QList<Person> &persons)
{
    QDir().mkpath(dbDir);
    writePopulation(joinPath(dbDir, PolisLayout::fileName()), persons);
    PolisFile::buildIndexes(dbDir);
}

inline QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The act's template in the program's own "Шаблоны", as the build puts it
// beside veldora-cli; left there for the other runs of the tests.
inline bool provideActTemplate()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Шаблоны");
    const QString target = folder + QStringLiteral("/числ_прикрепл_по_мо.xlsx");
    if (QFileInfo::exists(target))
        return true;
    QDir().mkpath(folder);
    const QString part = target + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    if (!QFile::copy(QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны/числ_прикрепл_по_мо.xlsx"), part))
        return false;
    QFile::rename(part, target); // another run of the tests may have put it there first
    QFile::remove(part);
    return QFileInfo::exists(target);
}

} // namespace population
