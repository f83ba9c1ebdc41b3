// The RMIS utilities on a month of a large clinic (60,000 coupons, a third of
// them from the RMIS): their removal beside a bare DELETE ... WHERE Iden IN
// of the same rows in one transaction, and the parents' pass over a
// 100,000-record personal-data file beside a bare parse of the file and one
// SELECT of Iden, Id_RMIS.
#include "common/BenchReport.h"
#include "common/CouponMonth.h"
#include "db/Catalogue.h"
#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "rmis/ParentsData.h"
#include "rmis/RmisRemoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

constexpr int Coupons = 60000;
constexpr int Persons = 100000;

// Every third coupon came from the RMIS: patient "P<n>" for the n-th of them.
void markRmisCoupons(TableSet &db)
{
    WriteTransaction tx(db);
    // Marks the coupons whose Iden is a multiple of 3; for example, Iden 9 gets Id_RMIS 'P3', so
    // one coupon in three is marked.
    db.exec(
        QStringLiteral("UPDATE stat SET Id_RMIS = 'P' || CAST(Iden / 3 AS VARCHAR(12)) WHERE Iden % 3 = 0"));
    tx.commit();
}

QList<qint64> rmisCoupons(const TableSet &db)
{
    QList<qint64> idens;
    // `<> ''` leaves out both empty and NULL Id_RMIS, so only the marked coupons are returned.
    const auto rows = db.cursor(QStringLiteral("SELECT Iden FROM stat WHERE Id_RMIS <> ''"));
    while (rows->next())
        idens << rows->integer(0);
    return idens;
}

void bareDelete(TableSet &db, const QList<qint64> &idens)
{
    WriteTransaction tx(db);
    // Deletes in chunks of 500 keys; each chunk runs one DELETE per coupon table, matched on that
    // table's link column. For example, 20,000 idens give 40 chunks.
    for (qsizetype at = 0; at < idens.size(); at += 500) {
        QStringList keys;
        for (qsizetype i = at; i < qMin(idens.size(), at + 500); ++i)
            keys << QString::number(idens[i]);
        for (const Catalogue::CouponTable &t : Catalogue::couponTables())
            db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" IN (%3)")
                        .arg(QLatin1String(t.work), QLatin1String(t.link), keys.join(u',')));
    }
    tx.commit();
}

// Persons P0.. of which every hundredth is a newborn with a parent.
QString writePersonsFile(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("LM110001T45_2401.xml"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Unlike the RMIS package, this file is written as UTF-8.
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PERS_LIST><ZGLV><VERSION>3.2</VERSION></ZGLV>\n");
    for (int n = 0; n < Persons; ++n) {
        QString pers
            = QStringLiteral("<PERS><ID_PAC>P%1</ID_PAC><FAM>Фамилия</FAM><IM>Имя</IM><OT>Отчество</OT>"
                             "<W>1</W><DR>2024-01-01</DR>")
                  .arg(n);
        // Only P0, P100, P200 and so on get the parent fields and documents: 1,000 of the 100,000
        // persons.
        if (n % 100 == 0)
            pers += QStringLiteral("<FAM_P>Мать</FAM_P><IM_P>Анна</IM_P><OT_P>Петровна</OT_P>"
                                   "<DR_P>1990-05-06</DR_P><DOCSER>45 01</DOCSER><DOCNUM>%1</DOCNUM>")
                        .arg(n);
        pers += QStringLiteral("<SNILS>123-456-789 00</SNILS><DOCTYPE>14</DOCTYPE></PERS>\n");
        f.write(pers.toUtf8());
    }
    f.write("</PERS_LIST>\n");
    return path;
}

// Adds the token count to every Iden and the length of every Id_RMIS; the result only feeds sink.
qint64 parseAndSelect(const TableSet &db, const QString &path)
{
    qint64 sum = 0;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        ++sum;
    }
    const auto rows = db.cursor(QStringLiteral("SELECT Iden, Id_RMIS FROM stat"));
    while (rows->next())
        sum += rows->integer(0) + rows->text(1).size();
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir start;
    const QString dir = makeBenchStart(start.path());
    {
        // The handle lives in this block, so it is released before the database file is copied.
        auto db = TableSet::open(dir);
        fillCouponMonth(*db, Coupons, 4);
        markRmisCoupons(*db);
    }
    const QString twin = start.filePath(QStringLiteral("twin"));
    QDir().mkpath(twin);
    // The twin is a copy of the same database made before any deletion, so the bare delete and
    // RmisRemoval each run on their own rows.
    QFile::copy(TableSet::filePath(dir), TableSet::filePath(twin));
    auto db = TableSet::open(dir);
    auto floorDb = TableSet::open(twin);
    const QString persons = writePersonsFile(start.path());

    printHeader();
    qint64 sink = 0;
    const double parseFloor = timeMs([&] { sink += parseAndSelect(*db, persons); }, 3);
    int rows = 0;
    const double parents = timeMs([&] { rows = ParentsData::fill(*db, persons, Feedback::none()).rows; }, 3);
    printRow(QStringLiteral("parents from 100k-person L file (%1 family rows)").arg(rows), parents,
        QStringLiteral("bare parse + SELECT Iden, Id_RMIS"), parseFloor);

    // The keys are read from the twin before the timed delete starts.
    const QList<qint64> idens = rmisCoupons(*floorDb);
    const double deleteFloor = timeMs([&] { bareDelete(*floorDb, idens); });
    int removed = 0;
    const double removal
        = timeMs([&] { removed = RmisRemoval::remove(*db, RmisRemoval::Choice::All, Feedback::none()); });
    printRow(QStringLiteral("remove %1 RMIS coupons of 60k").arg(removed), removal,
        QStringLiteral("DELETE .. WHERE Iden IN, one transaction"), deleteFloor);
    // sink is used here so that the parse's result is consumed; the exit status is 1 only when
    // sink equals 42.
    return sink == 42 ? 1 : 0;
}
