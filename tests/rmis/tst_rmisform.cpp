/*
 * Exercises the RMIS work folder and the window that takes an XML file from RMIS, each time
 * against a fresh test clinic. RmisWorkFolder::prepare builds the XML table set with its indexes
 * and puts licen there and ffiov into the transfer folder. openXmlSet reopens that set for each
 * check, so every query sees what earlier steps committed. ErrorProtocol fills both the temp_xml
 * table and a text list. The TFXML tests require each opening of the window to empty the transfer
 * tables again, while its dialogs must not.
 */
#include "TestKit.h"
#include "db/Catalogue.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "rmis/ErrorProtocol.h"
#include "rmis/RmisWorkFolder.h"
#include "rmis/ui/XMLU.h"
#include "testkit/ModalAnswerer.h"
#include "widgets/ProgressPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

class TestRmisForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void preparedSets();
    void referenceFiles();
    void errorProtocol();
    void windowLayout();
    void openingTwiceLeavesEmptyTables();
    void dialogsDoNotPrepareAgain();

private:
    Config config() const { return m_clinic->config(); }
    qint64 xmlCount(const QString &table);
    void addTransferRow();
    std::unique_ptr<TestClinic> m_clinic;
};

void TestRmisForm::init()
{
    // Qt runs init before every test function, so each test gets its own clinic with filled
    // directories and no work folder left by an earlier test.
    m_clinic = std::make_unique<TestClinic>();
    m_clinic->fillDirectories();
}

qint64 TestRmisForm::xmlCount(const QString &table)
{
    // Opens the XML set anew on every call and counts the rows of the quoted table name.
    return RmisWorkFolder::openXmlSet(config())
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quotedName(table)))
        .toLongLong();
}

void TestRmisForm::addTransferRow()
{
    // Puts one row into stat and one into usl_od, so a later count of 1 shows that nothing emptied
    // them since.
    const auto xml = RmisWorkFolder::openXmlSet(config());
    xml->exec(QStringLiteral(R"(INSERT INTO "stat" ("Fam", "VIB") VALUES (?, ?))"),
        { QStringLiteral("Щукина"), Stored::logical(true) });
    xml->exec(QStringLiteral(R"(INSERT INTO "usl_od" ("Iden", "K_vr") VALUES (1, 'x'))"));
}

void TestRmisForm::preparedSets()
{
    // The folders are made when missing; the clinic database may be on the server.
    QVERIFY(!QDir(RmisWorkFolder::xmlFolder(config())).exists());
    RmisWorkFolder::prepare(config(), m_clinic->db());
    const auto xml = RmisWorkFolder::openXmlSet(config());
    // Every catalogue table of the RMIS set must exist with exactly as many columns as its layout
    // has fields.
    for (const TableLayout &layout : Catalogue::rmisTables()) {
        if (layout.name == u"temp_xml")
            continue; // made by each run of the error protocol
        QVERIFY2(xml->tableExists(layout.name), qPrintable(layout.name));
        QCOMPARE(xml->columnNames(layout.name).size(), layout.fields.size());
    }
    // The indexes of the set; a case-insensitive one folds Cyrillic through RU_NOCASE.
    QCOMPARE(xml->indexNames(QStringLiteral("stat")),
        QStringList({ "stat_Amk_Da", "stat_PolS", "stat_data_pos", "stat_dzap" }));
    QCOMPARE(
        xml->indexNames(QStringLiteral("ffiov")), QStringList({ "ffiov_Infio", "ffiov_pk", "ffiov_sp_sh" }));
    QVERIFY(xml->indexNames(QStringLiteral("fys")).isEmpty());
    // The stored value is lower-case and the parameter upper-case, so the count of 1 holds only if
    // the comparison wrapped by TableSet::nocase folds Cyrillic case.
    xml->exec(QStringLiteral(R"(INSERT INTO "stat" ("Sn_pol") VALUES ('аб 1'))"));
    QCOMPARE(xml->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "stat" WHERE %1 = ?)")
                             .arg(TableSet::nocase(QStringLiteral("\"Sn_pol\""))),
                    { QStringLiteral("АБ 1") })
                 .toInt(),
        1);
    // The second identical (Iden, Diag) row must raise Error, so soput keeps these pairs unique.
    xml->exec(QStringLiteral(R"(INSERT INTO "soput" ("Iden", "Diag") VALUES (1, 'J06'))"));
    QVERIFY_THROWS_EXCEPTION(
        Error, xml->exec(QStringLiteral(R"(INSERT INTO "soput" ("Iden", "Diag") VALUES (1, 'J06'))")));

    // licen went into the XML work folder, ffiov into the transfer folder, with their rows.
    const qint64 licences = m_clinic->value(QStringLiteral(R"(SELECT COUNT(*) FROM "licen")")).toLongLong();
    const qint64 staff = m_clinic->value(QStringLiteral(R"(SELECT COUNT(*) FROM "ffiov")")).toLongLong();
    QVERIFY(licences > 0 && staff > 0);
    QCOMPARE(xml->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "licen")")).toLongLong(), licences);
    // The XML set's own ffiov table stays empty; the staff rows are found only in the transfer
    // folder's set.
    QCOMPARE(xmlCount(QStringLiteral("ffiov")), 0);
    const auto transfer = TableSet::open(RmisWorkFolder::transferFolder(config()));
    QCOMPARE(transfer->scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "ffiov")")).toLongLong(), staff);
}

void TestRmisForm::referenceFiles()
{
    RmisWorkFolder::prepare(config(), m_clinic->db());
    const QString folder = RmisWorkFolder::xmlFolder(config());
    // A file without a language byte is read as code page 866.
    {
        // The writer is scoped, so it is committed and its file closed before the header is
        // patched below.
        DbfWriter writer(QDir(folder).filePath(QStringLiteral("cel_pos.dbf")),
            { { QStringLiteral("KOD_XML"), 'C', 5, 0, 0 }, { QStringLiteral("N_KOD"), 'C', 1, 0, 0 } },
            CodePage::Cp866);
        writer.setText(0, QStringLiteral("1.0"));
        writer.setText(1, QStringLiteral("Ж"));
        writer.appendRecord();
        writer.commit();
    }
    QFile file(QDir(folder).filePath(QStringLiteral("cel_pos.dbf")));
    // Byte 29 of a dBASE header holds the language driver id; writing 0 there leaves the file with
    // no language byte.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(29) && file.putChar(0));
    file.close();
    const DbfTable purposes = RmisWorkFolder::openReference(config(), QStringLiteral("cel_pos"));
    QCOMPARE(purposes.codePage(), CodePage::Cp866);
    // Reading Ж back intact shows that the 866 fallback decoded the record.
    QCOMPARE(purposes.record(1).text(1), QStringLiteral("Ж"));

    // The expected error carries the path of the file looked for, in native separators and with
    // .dbf added to the reference name.
    const QString missing = QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("isx_rz.dbf")));
    try {
        RmisWorkFolder::openReference(config(), QStringLiteral("isx_rz"));
        QFAIL("a missing reference file was opened");
    } catch (const Error &e) {
        QCOMPARE(e.text(), QStringLiteral("Нет файла ") + missing);
    }
}

void TestRmisForm::errorProtocol()
{
    RmisWorkFolder::prepare(config(), m_clinic->db());
    const auto xml = RmisWorkFolder::openXmlSet(config());
    const QString listPath = QDir(m_clinic->startDir()).filePath(QStringLiteral("ошибки.txt"));
    for (int run = 0; run < 2; ++run) { // each run starts both anew
        ErrorProtocol protocol(*xml, listPath);
        protocol.add(QStringLiteral("Код МО не вашего ЛПУ"),
            { QStringLiteral("CODE_MO"), QStringLiteral("SCHET"), QStringLiteral("0"), 0, QStringLiteral("0"),
                QStringLiteral("Код МО не вашего ЛПУ") });
        protocol.add(QStringLiteral("В записе №7 нет даты"),
            { QStringLiteral("DATE_IN"), QStringLiteral("USL"), QStringLiteral("7"), 12,
                QStringLiteral("0b8e4c2e-5d1a-4f7b-8e9c-0a1b2c3d4e5f"),
                QStringLiteral("Нет даты оказания") });
        // count reports only the entries added in this run, 2 in both runs.
        QCOMPARE(protocol.count(), 2);
        protocol.finish();
    }
    // After two runs only the second run's rows remain: OSHIB numbers the entries 1 and 2 in the
    // order they were added, and the other fields follow the order given to add.
    QSqlQuery q = xml->exec(QStringLiteral(
        R"(SELECT "OSHIB", "IM_POL", "BAS_EL", "N_ZAP", "IDCASE", "IDSERV", "COMMENT" FROM "temp_xml" ORDER BY "OSHIB")"));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        // The seven columns are joined with | so each row compares as one string; the integer
        // IDCASE 12 reads back as the text 12.
        for (int i = 0; i < 7; ++i)
            values << q.value(i).toString();
        rows << values.join(u'|');
    }
    QCOMPARE(rows,
        QStringList({ "1|CODE_MO|SCHET|0|0|0|Код МО не вашего ЛПУ",
            "2|DATE_IN|USL|7|12|0b8e4c2e-5d1a-4f7b-8e9c-0a1b2c3d4e5f|Нет даты оказания" }));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::ReadOnly));
    // The list is written in code page 1251 with CRLF line ends: a header line with today's date
    // as dd.MM.yyyy, then the first argument of each add, in order.
    QCOMPARE(decodeText(list.readAll(), CodePage::Cp1251),
        QStringLiteral("Дата формирования %1\r\nКод МО не вашего ЛПУ\r\nВ записе №7 нет даты\r\n")
            .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
}

void TestRmisForm::windowLayout()
{
    Config::recordStartDir(m_clinic->startDir());
    TFXML window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Принять XML-файл из РМИС"));
    // Button texts compare exactly, so the double space in this text and the trailing space in the
    // register text are both required.
    QCOMPARE(window.formatCheckButton()->text(), QStringLiteral("Загрузить  с проверкой формата"));
    // The format check button exists but stays hidden after show, while the register button is
    // visible.
    QVERIFY(!window.formatCheckButton()->isVisible());
    QCOMPARE(window.registerButton()->text(), QStringLiteral("Сформировать реестр и счет-фактуру "));
    QVERIFY(window.registerButton()->isVisible());
    QCOMPARE(
        window.convertButton()->text(), QStringLiteral("Преобразовать для добавления в базу поликлиники"));
    QCOMPARE(window.nursesBox()->text(), QStringLiteral("с проверкой м/сестер"));
    QVERIFY(!window.nursesBox()->isChecked());
    // Preparation may finish only after show returns, so isPrepared is polled rather than checked
    // once.
    QTRY_VERIFY(window.isPrepared());
}

void TestRmisForm::openingTwiceLeavesEmptyTables()
{
    Config::recordStartDir(m_clinic->startDir());
    // Each opening builds a new window on the same clinic; the rows added by the previous opening
    // must be gone once the next one is prepared.
    for (int opening = 0; opening < 2; ++opening) {
        TFXML window;
        window.show();
        QTRY_VERIFY(window.isPrepared());
        QCOMPARE(xmlCount(QStringLiteral("stat")), 0);
        QCOMPARE(xmlCount(QStringLiteral("usl_od")), 0);
        addTransferRow();
    }
}

void TestRmisForm::dialogsDoNotPrepareAgain()
{
    Config::recordStartDir(m_clinic->startDir());
    TFXML window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(window.isPrepared());
    addTransferRow();
    {
        // ModalAnswerer gathers the text of each message box shown while it lives; the register
        // button must only report that the operation is unavailable.
        ModalAnswerer ok;
        QTest::mouseClick(window.registerButton(), Qt::LeftButton);
        QCOMPARE(ok.texts, QStringList { "Эта операция пока недоступна в данной версии." });
    }
    // The package dialog: cancelled, it changes nothing.
    bool dialogSeen = false;
    // The single shot fires while the file dialog's own event loop runs, because click below
    // returns only once the dialog is closed; it records whether the filter offers (h*.zip) and
    // rejects the dialog.
    QTimer::singleShot(200, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialogSeen = dialog && dialog->nameFilters().join(u';').contains(QStringLiteral("(h*.zip)"));
        if (dialog)
            dialog->reject();
    });
    window.formatCheckButton()->click();
    QVERIFY(dialogSeen);
    // Activating the window again follows the return from the dialog; after a short wait the rows
    // added before must still be there, so neither the dialog nor the reactivation emptied the
    // set.
    QApplication::setActiveWindow(&window);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    QTest::qWait(50);
    QCOMPARE(xmlCount(QStringLiteral("stat")), 1);
    QCOMPARE(xmlCount(QStringLiteral("usl_od")), 1);
}

QTEST_MAIN(TestRmisForm)
#include "tst_rmisform.moc"
