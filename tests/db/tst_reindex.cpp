// Re-indexing rebuilds exactly the catalogue's indexes group by group, shows
// the window's labels in order, stops at a table whose rows break its key and
// before the next table once cancelled.
#include "db/Catalogue.h"
#include "db/Reindex.h"
#include "platform/Error.h"
#include "testkit/JobDriver.h"
#include "testkit/TestKit.h"

#include <QTest>

// QTest runs the private slots in declaration order; each slot builds its own TestClinic, so no
// database state passes from one slot to the next.
class TestReindex : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noGroupDoesNothing();
    void allGroupsKeepDataAndLeaveTheCatalogueIndexes();
    void databaseGroupLabelsInOrder();
    void duplicateRowsStopAtThatTable();
    void cancelStopsBeforeTheNextTable();
    void commandLinePrintsTheLabels();
};

void TestReindex::noGroupDoesNothing()
{
    TestClinic clinic;
    RecordingFeedback o;
    // An empty brace list selects no group, so the call returns no done label and the feedback
    // never receives a phase or a percent.
    QCOMPARE(reindexTables(clinic.db(), ReindexGroups {}, o), QStringList());
    QVERIFY(o.phases.isEmpty());
    QVERIFY(o.percents.isEmpty());
}

void TestReindex::allGroupsKeepDataAndLeaveTheCatalogueIndexes()
{
    TestClinic clinic;
    clinic.fillDirectories();
    CouponBuilder(clinic.db())
        .card("1")
        .visit(QDate(2019, 3, 1), "J06.9")
        .line("101", "B01.047.001", QDate(2019, 3, 1))
        .save();
    TableSet &db = clinic.db();
    db.exec("CREATE INDEX stat_extra ON stat (Fam)"); // not the catalogue's: re-indexing leaves it
    // The snapshot is taken after stat_extra exists, so the later comparison shows that every
    // catalogue index comes back under its own name and that the extra index survives.
    QMap<QString, QStringList> before;
    for (const TableLayout &t : Catalogue::tables())
        before.insert(t.name, db.indexNames(t.name));
    RecordingFeedback o;
    // The result holds one done label per selected group, in a fixed order that is not the flag
    // order: the next test shows the fourth flag alone bringing the register group, which comes
    // second here.
    QCOMPARE(reindexTables(db, ReindexGroups { true, true, true, true }, o),
        QStringList({ "Базы данных переиндексированы", "Базы регистратуры переиндексированы",
            "Справочники переиндексированы", "Архивы данных переиндексированы" }));
    for (const TableLayout &t : Catalogue::tables())
        QCOMPARE(db.indexNames(t.name), before.value(t.name));
    // The single service line saved above is still there, so rebuilding the indexes dropped no
    // rows.
    QCOMPARE(clinic.value("SELECT count(*) FROM usl_od").toInt(), 1);
    QCOMPARE(o.phases.last(), "Архивы данных переиндексированы");
    QCOMPARE(o.percents.last(), 100);
}

void TestReindex::databaseGroupLabelsInOrder()
{
    TestClinic clinic;
    RecordingFeedback o;
    reindexTables(clinic.db(), ReindexGroups { true, false, false, true }, o);
    // Each table of the database group sends its label and a percent, and the group's done label
    // follows with no percent. The percents are i*100/13 truncated over 13 tables: table 4 gives
    // 30 (from 30.77) and table 13 gives 100. The register group sends 0 before its one table and
    // 100 after it. Labels such as "Файл family " keep their trailing space and must match
    // exactly.
    QCOMPARE(o.phases,
        QStringList({ "Справочник специальностей", "Справочник врачей", "Рецепты", "Сопутствующие",
            "Статалоны", "Оказанные услуги", "Справочник услуг", "Справочник услуг по платным",
            "Справочник лицензий", "Файл family ", "Файл onko_sl ", "Файл napr ", "Файл consil ",
            "Базы данных переиндексированы", "База регистратуры", "Базы регистратуры переиндексированы" }));
    // a step per table of the database group, then the register's one table
    QCOMPARE(o.percents, (QList<int> { 7, 15, 23, 30, 38, 46, 53, 61, 69, 76, 84, 92, 100, 0, 100 }));
}

void TestReindex::duplicateRowsStopAtThatTable()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // Without its key the table accepts the two identical rows inserted next, and the rebuilt key
    // must then reject them.
    db.exec("DROP INDEX usl_od_pk");
    for (int i = 0; i < 2; ++i)
        db.exec("INSERT INTO usl_od (Iden, O_s, K_vr, K_usl_mz, D_okaz, Diag) VALUES (1, '1', '101', 'B01', "
                "'2019-03-01', 'J06.9')");
    db.exec("DROP INDEX fys_us_s"); // a table after the failing one stays as it was
    RecordingFeedback o;
    try {
        reindexTables(db, ReindexGroups { true, false, false, false }, o);
        QFAIL("duplicate rows under the key must stop re-indexing");
    } catch (const Error &e) {
        QVERIFY2(e.text().startsWith("Таблица usl_od:"), qPrintable(e.text()));
        QVERIFY2(saysDuplicateKey(e.text()), qPrintable(e.text()));
    }
    // The failing table's label is the last phase, with no later table label and no done label
    // after it.
    QCOMPARE(o.phases.last(), "Оказанные услуги");
    // The table's other index is present even though its key could not be built.
    QVERIFY(db.indexNames("usl_od").contains("usl_od_Iden_diag", Qt::CaseInsensitive));
    QVERIFY(!db.indexNames("fys").contains("fys_us_s", Qt::CaseInsensitive));
    // Both duplicates remain, because re-indexing does not delete rows to satisfy a key.
    QCOMPARE(clinic.value("SELECT count(*) FROM usl_od").toInt(), 2);
}

void TestReindex::cancelStopsBeforeTheNextTable()
{
    TestClinic clinic;
    TableSet &db = clinic.db();
    // Dropping the keys of the first table and of ffiov lets the test see afterwards which tables
    // were rebuilt.
    db.exec("DROP INDEX spez_pk");
    db.exec("DROP INDEX ffiov_pk");
    // The callback returns true once the current phase is the first table's label, and the test
    // expects that answer to stop the run after that table.
    RecordingFeedback o([](const RecordingFeedback &f) { return f.phase() == "Справочник специальностей"; });
    try {
        reindexTables(db, ReindexGroups { true, false, false, true }, o);
        QFAIL("a cancelled re-indexing must stop");
    } catch (const Error &e) {
        QCOMPARE(e.text(), "Прервано");
    }
    QCOMPARE(o.phases, QStringList { "Справочник специальностей" });
    QVERIFY(db.indexNames("spez").contains("spez_pk", Qt::CaseInsensitive)); // the table begun is done
    // ffiov's key is still missing, so no table after the cancelled one was touched.
    QVERIFY(!db.indexNames("ffiov").contains("ffiov_pk", Qt::CaseInsensitive));
}

void TestReindex::commandLinePrintsTheLabels()
{
    TestClinic clinic;
    // The command line prints only the selected group's done label on its own line, without the
    // per-table phases, and exits with 0.
    const CliRun run = runCli(clinic.startDir(), { "reindex", "--directories" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QString("Справочники переиндексированы\n"));
}

QTEST_GUILESS_MAIN(TestReindex)
#include "tst_reindex.moc"
