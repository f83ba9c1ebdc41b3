// The outpatient card of the coupon being entered and of a saved coupon,
// read back cell by cell with its bold ranges.
#include "EntryFixture.h"
#include "entry/CouponEntry.h"
#include "entry/OutpatientCard.h"
#include "platform/Error.h"
#include "platform/XlsxRange.h"
#include "platform/Zip.h"
#include "reports/Workbook.h"

#include <QTest>
#include <QXmlStreamReader>

namespace {

// Copies every built .xlsx template into the start directory's Шаблоны so that printing finds
// them. QFile::copy does not overwrite a file that already exists there.
void copyTemplates(const QString &startDir)
{
    const QString built = QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны");
    QDir().mkpath(startDir + QStringLiteral("/Шаблоны"));
    for (const QString &name : QDir(built).entryList({ QStringLiteral("*.xlsx") }, QDir::Files))
        QFile::copy(built + QLatin1Char('/') + name, startDir + QStringLiteral("/Шаблоны/") + name);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so the XML reader finds no elements and boldCells
    // returns an empty set.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cells of the first sheet of a workbook file whose font is bold.
QSet<QString> boldCells(const QString &workbook)
{
    // Unzips the workbook and reads styles.xml. Each font in fonts gets a bold flag, and each xf
    // in cellXfs records its fontId, in document order. Each cell in sheet1 then goes from its s
    // index to a format, then to a font, then to a flag. For example, s="3" leads to cellXfs[3],
    // whose fontId 2 leads to fonts[2].
    QTemporaryDir dir;
    extractZip(workbook, dir.path());
    QList<bool> boldFonts;
    QList<int> formatFonts;
    QXmlStreamReader styles(readFile(dir.filePath(QStringLiteral("xl/styles.xml"))));
    QString listName;
    while (!styles.atEnd()) {
        if (styles.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = styles.name();
        // listName records which list the following elements belong to, so an xf inside
        // cellStyleXfs is not counted as a cell format.
        if (name == u"fonts" || name == u"cellXfs" || name == u"cellStyleXfs")
            listName = name.toString();
        else if (listName == u"fonts" && name == u"font")
            boldFonts << false;
        else if (listName == u"fonts" && name == u"b")
            boldFonts.last() = styles.attributes().value(QLatin1String("val")) != u"0";
        else if (listName == u"cellXfs" && name == u"xf")
            formatFonts << styles.attributes().value(QLatin1String("fontId")).toInt();
    }
    QSet<QString> bold;
    QXmlStreamReader sheet(readFile(dir.filePath(QStringLiteral("xl/worksheets/sheet1.xml"))));
    while (!sheet.atEnd()) {
        if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == u"c") {
            // A cell without s uses format 0. QList::value returns 0 or false for an index out of
            // range, so a format or font that is not found counts as not bold.
            const int format = sheet.attributes().value(QLatin1String("s")).toInt();
            if (boldFonts.value(formatFonts.value(format)))
                bold.insert(sheet.attributes().value(QLatin1String("r")).toString());
        }
    }
    return bold;
}

// Expands each range into single references, column letters then row number. For example, C14:C18
// gives C14, C15, C16, C17 and C18.
QSet<QString> cellsOf(const QStringList &ranges)
{
    QSet<QString> refs;
    for (const QString &range : ranges) {
        const XlsxRange r = XlsxRange::parse(range);
        for (int row = r.firstRow; row <= r.lastRow; ++row) {
            for (int column = r.firstColumn; column <= r.lastColumn; ++column)
                refs.insert(xlsxColumnName(column) + QString::number(row));
        }
    }
    return refs;
}

// Every cell of the card's rows 1 to 30, columns A to H, as shown ("R,C=text"),
// the template's own captions left out.
QStringList writtenCells(const QString &card)
{
    // Each cell's text is compared with the blank template's text at the same place. A template
    // caption is left out, and so is any written text that equals it.
    Workbook blank = Workbook::openExisting(QStringLiteral(VELDORA_BINARY_DIR "/Шаблоны/карта.xlsx"));
    Workbook wb = Workbook::openExisting(card);
    QStringList cells;
    // The scan goes row by row and left to right within a row, which sets the order of the
    // returned list.
    for (int row = 1; row <= 30; ++row) {
        for (int column = 1; column <= 8; ++column) {
            const QString text = wb.cellText(row, column);
            if (!text.isEmpty() && text != blank.cellText(row, column))
                cells << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(text);
        }
    }
    return cells;
}

// The entry fixture plus templates, a clinic address, the name of territory 1137 and the name of
// disability group 2, all of which the card prints.
class CardClinic
{
public:
    CardClinic()
    {
        EntryFixture::fill(m_clinic);
        copyTemplates(m_clinic.startDir());
        m_clinic.db().exec(QStringLiteral("UPDATE \"D_LPU\" SET \"Adres\" = 'г. Самара, ул. Мира, 1'"));
        m_clinic.db().exec(
            QStringLiteral("UPDATE \"Terr\" SET \"Name\" = 'Самарская область' WHERE \"Kod\" = '1137'"));
        m_clinic.insert(QStringLiteral("inval_"), { { "Sh_inv", "2" }, { "Name", "вторая группа" } });
    }
    TestClinic &clinic() { return m_clinic; }

private:
    TestClinic m_clinic;
};

// The patient of the card as the entry window holds her.
void enterPatient(CouponDraft &d, const QString &territory, const QString &insurer)
{
    d.policySeries = QStringLiteral("    АБ");
    d.policyNumber = QStringLiteral("         0000123");
    d.cardNumber = QStringLiteral("4512");
    d.snils = QStringLiteral("123-456-789 01");
    d.benefit = QStringLiteral("011");
    d.nonResidentData.documentSeries = QStringLiteral("36 04");
    d.nonResidentData.documentNumber = QStringLiteral("123456");
    d.fam = QStringLiteral("Жукова");
    d.im = QStringLiteral("Анна");
    d.ot = QStringLiteral("Петровна");
    d.sex = QStringLiteral("Ж");
    d.birth = QDate(1961, 3, 5);
    d.district = QStringLiteral("Кировский");
    d.city = QStringLiteral("Самара");
    d.street = QStringLiteral("Ленина");
    d.house = QStringLiteral("5");
    d.block = QStringLiteral("1");
    d.flat = QStringLiteral("12");
    d.disabilityGroup = QStringLiteral("2");
    d.territory = territory;
    d.insurer = insurer;
    d.nonResident = territory != QLatin1String("1137");
}

// The same patient saved: the stored compositions of policy, document and address.
qint64 savePatient(TableSet &db, const QString &territory, const QString &insurer)
{
    // Saves one coupon with the same patient. Policy, document and address are each stored as one
    // composed text, and the call returns the new coupon's id.
    return CouponBuilder(db)
        .card(QStringLiteral("4512"))
        .policy(QStringLiteral("АБ 0000123"))
        .patient(QStringLiteral("Жукова"), QStringLiteral("Анна"), QStringLiteral("Петровна"),
            QStringLiteral("Ж"), QDate(1961, 3, 5))
        .visit(QDate(2024, 3, 11), QStringLiteral("J06.9"))
        .set(QStringLiteral("Ss"), QStringLiteral("123-456-789 01"))
        .set(QStringLiteral("CKatl"), QStringLiteral("011"))
        .set(QStringLiteral("Sn_dok"), QStringLiteral("36 04 123456"))
        .set(QStringLiteral("Adres"), QStringLiteral("Кировский,Самара,Ленина,5,1,12"))
        .set(QStringLiteral("Inval"), QStringLiteral("2"))
        .set(QStringLiteral("Terr"), territory)
        .set(QStringLiteral("Company"), insurer)
        .save();
}

} // namespace

class TestCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cardCellsAndBold_data();
    void cardCellsAndBold();
    void cardOfAnEmptyDraft();
    void savedCouponMissing();
    void commandLine();
};

// Each territory case runs once for an entered draft and once for a saved coupon. For the local
// territory the card shows less than the full stored name, ending in a space; the one-word name
// appears whole.
void TestCard::cardCellsAndBold_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("territory");
    QTest::addColumn<QString>("insurer");
    QTest::addColumn<QString>("territoryShown");
    QTest::addColumn<QString>("insurerShown");
    QTest::newRow("entered, local") << false << "1137"
                                    << "2779"
                                    << "Самарская "
                                    << "Страховая компания Б";
    QTest::newRow("saved, local") << true << "1137"
                                  << "2779"
                                  << "Самарская "
                                  << "Страховая компания Б";
    QTest::newRow("entered, territory of one word") << false << "4501"
                                                    << "0001"
                                                    << "Чужая"
                                                    << "Чужая СК";
    QTest::newRow("saved, territory of one word") << true << "4501"
                                                  << "0001"
                                                  << "Чужая"
                                                  << "Чужая СК";
}

void TestCard::cardCellsAndBold()
{
    QFETCH(bool, saved);
    QFETCH(QString, territory);
    QFETCH(QString, insurer);
    QFETCH(QString, territoryShown);
    QFETCH(QString, insurerShown);
    CardClinic c;
    TableSet &db = c.clinic().db();
    const Config config = c.clinic().config();
    QString path;
    // A saved coupon is printed by its id, and an entered one straight from the draft. Both paths
    // must give the same cells.
    if (saved) {
        path = printSavedOutpatientCard(config, db, savePatient(db, territory, insurer));
    } else {
        CouponDraft draft;
        enterPatient(draft, territory, insurer);
        path = printOutpatientCard(config, db, draft);
    }
    // Either way, the card is written to Отчеты/карта.xlsx under the start directory.
    QCOMPARE(path, c.clinic().startDir() + QStringLiteral("/Отчеты/карта.xlsx"));

    // The expected list follows writtenCells' scan order of rows, then columns.
    QCOMPARE(writtenCells(path),
        (QStringList { "3,1=ГБУЗ Городская поликлиника № 1", "4,1=г. Самара, ул. Мира, 1",
            "5,1=ОГРН 1021100000001", "7,1=Медицинская карта амбулаторного больного № 4512",
            "9,4=" + insurerShown, "10,4=АБ0000123", "11,3=011", "12,3=123-456-789 01", "13,3=36 04",
            "13,5=123456", "14,3=Жукова", "15,3=Анна", "16,3=Петровна", "17,3=Ж", "18,3=05.03.1961",
            "19,5=" + territoryShown, "19,8=Кировский", "20,2=нас.пункт Самара ул. Ленина д. 5 кв. 12",
            "26,3=вторая группа" }));
    Workbook wb = Workbook::openExisting(path);
    // The birth cell must hold a date value, not only the text 05.03.1961.
    QCOMPARE(wb.cell(18, 3), QVariant(QDate(1961, 3, 5)));

    const QSet<QString> bold = boldCells(path);
    const QSet<QString> notBold
        = cellsOf({ "A3:A5", "D9:D10", "C11:C13", "E13", "C14:C18", "E19", "H19", "B20" }).subtract(bold);
    QVERIFY2(notBold.isEmpty(), qPrintable(QStringList(notBold.values()).join(QLatin1Char(' '))));
    // These cells must stay in regular type.
    for (const QString &plain : { "A7", "C26", "A9", "A14" })
        QVERIFY2(!bold.contains(plain), qPrintable(plain));
}

// A card printed before anything is typed: the clinic lines and the captions
// of the address, nothing else.
void TestCard::cardOfAnEmptyDraft()
{
    CardClinic c;
    // With an empty draft, only the clinic lines, the card caption with no number and the address
    // captions with empty parts are written.
    const QString path = printOutpatientCard(c.clinic().config(), c.clinic().db(), CouponDraft());
    QCOMPARE(writtenCells(path),
        (QStringList { "3,1=ГБУЗ Городская поликлиника № 1", "4,1=г. Самара, ул. Мира, 1",
            "5,1=ОГРН 1021100000001", "7,1=Медицинская карта амбулаторного больного № ",
            "20,2=нас.пункт  ул.  д.  кв. " }));
}

// An id with no coupon throws Error with that text, and no card file is left behind.
void TestCard::savedCouponMissing()
{
    CardClinic c;
    try {
        printSavedOutpatientCard(c.clinic().config(), c.clinic().db(), 999);
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.text(), QStringLiteral("Статталон 999 не найден в базе статталонов"));
    }
    QVERIFY(!QFile::exists(c.clinic().startDir() + QStringLiteral("/Отчеты/карта.xlsx")));
}

// The command line prints Карта: and the path with native separators. An id with no coupon exits
// non-zero with the same message on stderr.
void TestCard::commandLine()
{
    CardClinic c;
    const qint64 iden = savePatient(c.clinic().db(), QStringLiteral("1137"), QStringLiteral("2779"));
    const QString path = c.clinic().startDir() + QStringLiteral("/Отчеты/карта.xlsx");
    const CliRun run = runCli(c.clinic().startDir(), { "card", "print", "--iden", QString::number(iden) });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QStringLiteral("Карта: ") + QDir::toNativeSeparators(path));
    QVERIFY(writtenCells(path).contains(QStringLiteral("14,3=Жукова")));

    const CliRun missing = runCli(c.clinic().startDir(), { "card", "print", "--iden", "999" });
    QVERIFY(missing.exitCode != 0);
    QVERIFY(missing.err.contains(QStringLiteral("Статталон 999 не найден в базе статталонов")));
}

// Runs without widgets, because only workbooks are produced and read.
QTEST_GUILESS_MAIN(TestCard)
#include "tst_card.moc"
