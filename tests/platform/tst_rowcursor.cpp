// The row cursor and the bound statement of a table set: values read and
// written without QVariant keep the stored forms the rest of the program reads
// through Qt's own query, and failures speak as the set's other statements do.
#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QTest>

class TestRowCursor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsWhatTheQueryReads_data();
    void readsWhatTheQueryReads();
    void boundValuesStayUntilBoundAnew();
    void bulkRowsKeepEveryCharacterAndNull();
    void bulkRowsNotFinishedAreDropped();
    void bulkRowsRefusedNameTheTableAndLeaveTheConnection();
    void failureNamesTheFile();
};

// Each row is bound as the one parameter of "SELECT ?", so the engine hands it back in the form it
// keeps. The rows include an impossible day, a non-ISO date, and text that could be taken as a
// logical or a number, the cases where two readers could part.
void TestRowCursor::readsWhatTheQueryReads_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text") << QVariant(QStringLiteral("Иванов Ёж"));
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    // This QVariant is typed as QString but holds no value, so it binds as NULL, unlike the empty
    // text in the row above.
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("integer") << QVariant(qint64(5000000000));
    QTest::newRow("logical 0") << QVariant(0);
    QTest::newRow("real") << QVariant(2.5);
    QTest::newRow("date") << QVariant(QStringLiteral("2019-03-21"));
    QTest::newRow("date and time") << QVariant(QStringLiteral("2019-02-28T10:00:00"));
    QTest::newRow("no such day") << QVariant(QStringLiteral("2019-02-30"));
    QTest::newRow("not iso") << QVariant(QStringLiteral("21.03.2019"));
    QTest::newRow("logical text") << QVariant(QStringLiteral(" True "));
    QTest::newRow("number as text") << QVariant(QStringLiteral("2"));
}

void TestRowCursor::readsWhatTheQueryReads()
{
    QFETCH(QVariant, stored);
    TestClinic clinic;
    const QString sql = QStringLiteral("SELECT ?");
    // The same statement runs twice, once through QSqlQuery and once through the cursor. The
    // Stored helpers turn the query's QVariant into the expected text, date and logical, and each
    // cursor getter must agree with them.
    QSqlQuery q = clinic.db().exec(sql, { stored });
    QVERIFY(q.next());
    const QVariant read = q.value(0);
    const std::unique_ptr<RowCursor> rows = clinic.db().cursor(sql, { stored });
    QVERIFY(rows->next());
    QCOMPARE(rows->isNull(0), read.isNull());
    QCOMPARE(QString::fromUtf8(rows->text(0)), Stored::toText(read));
    QCOMPARE(rows->date(0), Stored::toDate(read));
    QCOMPARE(rows->logical(0), Stored::toLogical(read));
    // The integer and real getters are compared only when the query reports that type; other rows
    // check just null, text, date and logical.
    if (read.typeId() == QMetaType::LongLong)
        QCOMPARE(rows->integer(0), read.toLongLong());
    if (read.typeId() == QMetaType::Double)
        QCOMPARE(rows->real(0), read.toDouble());
    QVERIFY(!rows->next());
}

void TestRowCursor::boundValuesStayUntilBoundAnew()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    const TableLayout &layout = Catalogue::workTable(QStringLiteral("temp_rees"));
    db.createLocalTable(layout);
    {
        // The statement lives in its own block, so it is destroyed before the cursor is made.
        const std::unique_ptr<BoundStatement> insert = db.boundStatement(
            QStringLiteral("INSERT INTO temp_rees (Fam, Kod_VS, Data_ok, YET) VALUES (?, ?, ?, ?)"));
        insert->bindText(0, u"Петров");
        insert->bindText(1, u"");
        // Year 987 checks that a date is written with a zero-padded four-digit year, read back
        // below as "0987-06-05".
        insert->bindDate(2, QDate(987, 6, 5));
        insert->bindReal(3, 1.5);
        insert->run();
        // The second run rebinds only columns 1 and 2, so its row still carries Fam "Петров" and
        // YET 1.5 from the first binding.
        insert->bindText(1, u"101");
        // An invalid QDate binds as NULL, as the check on the second row's Data_ok shows.
        insert->bindDate(2, QDate());
        insert->run();
    }
    const std::unique_ptr<RowCursor> rows
        = db.cursor(QStringLiteral("SELECT Fam, Kod_VS, Data_ok, YET FROM temp_rees ORDER BY Np"));
    QVERIFY(rows->next());
    QCOMPARE(QString::fromUtf8(rows->text(0)), QStringLiteral("Петров"));
    QVERIFY(!rows->isNull(1)); // an empty text is '', not NULL
    QCOMPARE(QString::fromUtf8(rows->text(2)), QStringLiteral("0987-06-05"));
    QCOMPARE(rows->date(2), QDate(987, 6, 5));
    QVERIFY(rows->next());
    QCOMPARE(QString::fromUtf8(rows->text(0)), QStringLiteral("Петров"));
    QCOMPARE(QString::fromUtf8(rows->text(1)), QStringLiteral("101"));
    QVERIFY(rows->isNull(2));
    QCOMPARE(rows->real(3), 1.5);
    QVERIFY(!rows->next());
}

// A server takes bulk rows as COPY text, where a backslash, tab or line break
// inside a value would otherwise end the field or the row.
void TestRowCursor::bulkRowsKeepEveryCharacterAndNull()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    db.createLocalTable(Catalogue::workTable(QStringLiteral("temp_rees")));
    // The values hold backslashes, a tab, a line break and a carriage return, the text "\N"
    // itself, and a null QString. Each must come back as the same text and never as NULL, even the
    // null QString.
    const QStringList awkward = { QStringLiteral("C:\\База\\N"), QStringLiteral("а\tб"),
        QStringLiteral("две\nстроки\r"), QStringLiteral("\\N"), QString() };
    {
        const std::unique_ptr<BulkRows> rows = db.bulkRows(QStringLiteral("temp_rees"),
            { QStringLiteral("Adr"), QStringLiteral("Obrac"), QStringLiteral("Data_ok") });
        for (const QString &text : awkward) {
            rows->bindText(0, text);
            rows->bindNull(1);
            rows->bindDate(2, QDate(2019, 3, 1));
            rows->run();
        }
        // finish is called once after every row has run; the next test shows that rows never
        // finished are not kept.
        rows->finish();
    }
    const std::unique_ptr<RowCursor> read
        = db.cursor(QStringLiteral("SELECT Adr, Obrac, Data_ok FROM temp_rees ORDER BY Np"));
    for (const QString &text : awkward) {
        QVERIFY(read->next());
        QCOMPARE(QString::fromUtf8(read->text(0)), text);
        QVERIFY(!read->isNull(0));
        QVERIFY(read->isNull(1));
        QCOMPARE(read->date(2), QDate(2019, 3, 1));
    }
    QVERIFY(!read->next());
}

void TestRowCursor::bulkRowsNotFinishedAreDropped()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    db.createLocalTable(Catalogue::workTable(QStringLiteral("temp_rees")));
    // The rows are written inside an explicit BEGIN, so ROLLBACK can be sent once the BulkRows
    // object has been destroyed without finish.
    db.exec(QStringLiteral("BEGIN"));
    {
        const std::unique_ptr<BulkRows> rows
            = db.bulkRows(QStringLiteral("temp_rees"), { QStringLiteral("Fam") });
        rows->bindText(0, u"Петров");
        rows->run();
    }
    db.exec(QStringLiteral("ROLLBACK"));
    // the connection takes statements again, and nothing was kept
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM temp_rees")).toInt(), 0);
}

void TestRowCursor::bulkRowsRefusedNameTheTableAndLeaveTheConnection()
{
    // The skip message says a file keeps a text in a number column, so this case runs only when
    // serverPass holds.
    if (!TestClinic::serverPass())
        QSKIP("a file keeps a text in a number column");
    TestClinic clinic;
    TableSet &db = clinic.db();
    db.createLocalTable(Catalogue::workTable(QStringLiteral("temp_rees")));
    const std::unique_ptr<BulkRows> rows = db.bulkRows(QStringLiteral("temp_rees"), { QStringLiteral("Obrac") });
    rows->bindText(0, u"не число");
    // run accepts the value that is not a number. The refusal must come from finish, as an Error
    // naming temp_rees, and count(*) must still run afterwards and find no row.
    rows->run();
    try {
        rows->finish();
        QFAIL("the rows were taken");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("temp_rees")), qPrintable(e.text()));
    }
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM temp_rees")).toInt(), 0);
}

void TestRowCursor::failureNamesTheFile()
{
    TestClinic clinic;
    try {
        // stat_old does not exist, so making the cursor must throw. The message names the missing
        // table and the database path in native separators.
        clinic.db().cursor(QStringLiteral("SELECT count(*) FROM stat_old"));
        QFAIL("the statement was made");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(QStringLiteral("нет таблицы stat_old")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(clinic.db().path())),
            qPrintable(e.text()));
    }
}

QTEST_GUILESS_MAIN(TestRowCursor)
#include "tst_rowcursor.moc"
