/*
 * Tests coupon entry end to end against a test clinic. It covers identifying a patient from the
 * policy number through the population file or the register, the checks made on leaving each
 * field, and saving a coupon with its service, companion, veteran, prescription, referral and
 * parent rows. Each test gets a fresh TestClinic filled by EntryFixture and a CouponEntry whose
 * user is chosen in init. Helpers in the anonymous namespace drive the entry the way a typist
 * would and read tables back as text so results compare as strings. A typical test fills the
 * draft, calls save, then checks the outcome, the written rows, the scratch lines left and what
 * the draft keeps for the next coupon.
 */
#include "EntryFixture.h"
#include "db/Catalogue.h"
#include "db/PolicyKey.h"
#include "entry/CouponEntry.h"
#include "platform/Error.h"
#include "platform/SqlDialect.h"

#include <QFile>
#include <QSqlRecord>
#include <QTest>

namespace {

// Renders a database value for comparison: NULL becomes "~" so it stays distinct from an empty
// text, which stays "".
QString shown(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("~") : v.toString();
}

// The rows of a query, each as its values joined by "|" (NULL as "~").
QStringList rows(TableSet &db, const QString &sql)
{
    QStringList out;
    // The SQL is run as given, so callers pass only fixed statements.
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        QStringList values;
        // Columns the dialect marks as hidden are skipped, so expected strings list only the
        // catalogue's fields whatever else the backend keeps in the row.
        for (int i = 0; i < q.record().count(); ++i) {
            if (!db.dialect().isHiddenColumn(q.record().fieldName(i)))
                values << shown(q.value(i));
        }
        // Values keep column order. An empty text at the end leaves a trailing "|", as in the
        // "family" and "soput" expectations: a row of 1, NULL and "" becomes "1|~|".
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// Every field of the coupon row: empty texts and NULL numbers and dates unless given.
QMap<QString, QString> expectedCoupon(const QMap<QString, QString> &given)
{
    // Starts from the catalogue layout of stat so every field is present. A Text field defaults to
    // "" and any other type to "~", the same form couponRow gives a NULL.
    QMap<QString, QString> all;
    for (const FieldDef &f : Catalogue::table(QStringLiteral("stat")).fields)
        all.insert(f.name, f.type == FieldType::Text ? QString() : QStringLiteral("~"));
    // QMap::insert replaces the default, so a test lists only the fields it expects to be filled.
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

// Reads the stat row with this Iden into a field-name-to-text map. If no row matches, the map
// stays empty and cannot equal any expectedCoupon map.
QMap<QString, QString> couponRow(TableSet &db, qint64 iden)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM stat WHERE Iden = ?"), { iden });
    QMap<QString, QString> row;
    if (q.next()) {
        const TableLayout &stat = Catalogue::table(QStringLiteral("stat"));
        for (int i = 0; i < q.record().count(); ++i) {
            // stat.field gives null for a column outside the catalogue layout. The key is the
            // catalogue's spelling f->name, not the column name the driver reports.
            if (const FieldDef *f = stat.field(q.record().fieldName(i))) // not the hidden ones
                row.insert(f->name, shown(q.value(i)));
        }
    }
    return row;
}

// Enters one service line as a typist would: date, doctor, nurse, current code and an empty older
// code are left in turn, checkBeforeAccept must pass, and the accepted line goes to the entry's
// scratch lines. A failing QVERIFY returns only from addLine, so the calling test keeps running
// after the failure is recorded.
void addLine(CouponEntry &e, const QString &diagnosis, const QString &date, const QString &doctor,
    const QString &nurse, const QString &code)
{
    ServiceEntry s = e.serviceEntry(diagnosis);
    // The short form typed, such as "11.03", goes through typingDate first, and its result is what
    // leaveDate checks.
    QVERIFY(s.leaveDate(s.typingDate(date)).accepted());
    QVERIFY(s.leaveDoctor(doctor).accepted());
    QVERIFY(s.leaveNurse(nurse).accepted());
    QVERIFY(s.leaveCurrentCode(code).accepted());
    QVERIFY(s.leaveOlderCode(QString()).accepted());
    QVERIFY(s.checkBeforeAccept().accepted());
    // The ServiceEntry is local; its accepted result is all that reaches the entry.
    e.addService(s.accept());
}

// A local OMS coupon of a patient without policy, with one service line.
void simpleCoupon(CouponEntry &e, const QString &card, const QString &diagnosis)
{
    // Empty series and number give NoPolicy, so surname and sex are set straight on the draft and
    // the insurer is chosen by hand. Nothing comes from a population record.
    QCOMPARE(e.leavePolicyNumber(QString(), QString()).source, Identification::NoPolicy);
    QVERIFY(e.leaveCardNumber(card).accepted());
    e.draft().fam = QStringLiteral("Сидоров");
    e.draft().sex = QStringLiteral("М");
    // The first argument is false here. The same call with true in nonResidentWithoutSeries fills
    // the draft's non-resident citizenship and document type.
    QVERIFY(e.chooseInsurer(false, QString(), QStringLiteral("2778")).accepted());
    QVERIFY(e.leaveVisitDate(QStringLiteral("11.03.2024")).accepted());
    QVERIFY(e.leavePurpose(QStringLiteral("1")).accepted());
    QVERIFY(e.leaveMainDiagnosis(diagnosis).accepted());
    // The service date "11.03" falls on the visit date 11.03.2024.
    addLine(e, diagnosis, QStringLiteral("11.03"), QStringLiteral("101"), QString(),
        QStringLiteral("B01.047.001"));
}

// A coupon of the population's patient АБ 123 with `lines` times the same service
// line: twice breaks the line key in the middle of the write.
void populationCoupon(CouponEntry &e, const QString &card, const QString &diagnosis, int lines = 1)
{
    // "АБ 123" is found in the population file, so the patient's name, sex and insurer come from
    // there and are not typed.
    QCOMPARE(
        e.leavePolicyNumber(QStringLiteral("АБ"), QStringLiteral("123")).source, Identification::Population);
    QVERIFY(e.leaveCardNumber(card).accepted());
    QVERIFY(e.leaveVisitDate(QStringLiteral("11.03.2024")).accepted());
    QVERIFY(e.leavePurpose(QStringLiteral("1")).accepted());
    QVERIFY(e.leaveMainDiagnosis(diagnosis).accepted());
    // Every pass repeats the same date, doctor and code, so lines = 2 leaves two identical lines
    // in the scratch.
    for (int i = 0; i < lines; ++i)
        addLine(e, diagnosis, QStringLiteral("11.03"), QStringLiteral("101"), QString(),
            QStringLiteral("B01.047.001"));
}

int count(TableSet &db, const QString &table)
{
    // The table name is appended to the SQL text, so only the fixed names used in these tests are
    // passed.
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

int scratchLines(CouponEntry &e)
{
    // Sums the five kinds of lines the scratch store holds. Zero after a save means they were
    // cleared; a nonzero count after a rejected or failed save shows what was kept for retyping.
    const CouponLines l = e.scratch().read();
    return int(l.main.size() + l.companions.size() + l.prescriptions.size() + l.veterans.size()
        + l.referrals.size());
}

QString cardInPopulation(const QString &dbDir, const QString &series, const QString &number)
{
    // find's result is dereferenced directly, so the key must be in the file. numberA is where
    // saveWritesEveryRow expects the saved card number "К-12" to appear.
    return PolisFile(dbDir).find(PolicyKey(series, number))->numberA;
}

} // namespace

// QTest runs the private slots in declaration order, calling init before and cleanup after each.
// Each slot ending in _data supplies the rows for the slot of the same name without it.
class TestCouponEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workTablesAreMadeAnew();
    void identificationInPopulation();
    void identificationOfAShortNumberWithYearOnlyBirthday();
    void identificationInRegister();
    void identificationFails_data();
    void identificationFails();
    void cardNumberFindsUnidentifiedPatient();
    void brokenPopulationFile_data();
    void brokenPopulationFile();
    void newbornAndPassportRules();

    void saveWritesEveryRow();
    void nonResidentWithoutSeries();
    void rejections_data();
    void rejections();
    void sameCardAnotherDiagnosis();
    void failureInTheMiddleWritesNothing();
    void batchDropsOnlyTheFailedCoupon();
    void lockedDatabaseWritesNothing();
    void placeOfWorkOnlyForPaidCoupons();

private:
    // Owns the test database and files for one test function.
    std::unique_ptr<TestClinic> m_clinic;
    // Built from m_clinic's config, so it must be released before m_clinic.
    std::unique_ptr<CouponEntry> m_entry;
};

void TestCouponEntry::init()
{
    // A fresh clinic per test keeps rows and population-file changes from one test out of the
    // next.
    m_clinic = std::make_unique<TestClinic>();
    EntryFixture::fill(*m_clinic);
    m_entry = std::make_unique<CouponEntry>(m_clinic->config());
    // User 1 must be accepted. rejections then clears userNumber by hand to get NoUser.
    QVERIFY(m_entry->chooseUser(1, false).accepted());
}

void TestCouponEntry::cleanup()
{
    // The entry goes first so it never outlives the clinic whose config it was made from.
    m_entry.reset();
    m_clinic.reset();
    // An invalid date clears any fixed today set during the test, so it cannot leak into the next
    // one.
    Clock::setToday(QDate());
}

void TestCouponEntry::workTablesAreMadeAnew()
{
    // The line is added straight to the scratch, without a ServiceEntry.
    m_entry->addService(EnteredService { QDate(2024, 3, 1), QStringLiteral("J06.9") });
    QCOMPARE(scratchLines(*m_entry), 1);
    // The first entry is destroyed before a second is made on the same config. The new one must
    // see no lines, so scratch contents are not carried between entries.
    m_entry.reset();
    CouponEntry again(m_clinic->config());
    QCOMPARE(scratchLines(again), 0);
    // The scratch lives in its own file under startDir's temp folder, and no "temp" table appears
    // in the clinic database.
    QVERIFY(QFile::exists(m_clinic->startDir() + QStringLiteral("/temp/veldora-scratch.sqlite")));
    QVERIFY(!m_clinic->db().tableExists(QStringLiteral("temp")));
    // User 99 is refused where user 1 was accepted in init.
    QVERIFY(!again.chooseUser(99, false).accepted());
}

void TestCouponEntry::identificationInPopulation()
{
    CouponEntry &e = *m_entry;
    // Lower-case series and a number with spaces around it are typed.
    const Identification found = e.leavePolicyNumber(QStringLiteral("аб"), QStringLiteral(" 123 "));
    QCOMPARE(found.source, Identification::Population);
    QVERIFY(found.message.isEmpty());
    const CouponDraft &d = e.draft();
    // The stored series is upper-cased and right-aligned to 6 characters ("    АБ"). The number is
    // zero-padded to 7 digits and right-aligned to 16 ("         0000123"). The typed copies are
    // only trimmed and upper-cased.
    QCOMPARE(d.policySeries, QStringLiteral("    АБ"));
    QCOMPARE(d.policyNumber, QStringLiteral("         0000123"));
    QCOMPARE(d.typedSeries, QStringLiteral("АБ"));
    QCOMPARE(d.typedNumber, QStringLiteral("123"));
    QVERIFY(d.foundInPopulation);
    QVERIFY(!d.unidentified);
    QCOMPARE(d.fam, QStringLiteral("ЖУКОВА"));
    QCOMPARE(d.sex, QStringLiteral("Ж"));
    QCOMPARE(d.birth, QDate(1961, 3, 5));
    QCOMPARE(d.snils, QStringLiteral("123-456-789 01"));
    // address() joins the address parts with commas.
    QCOMPARE(d.address(), QStringLiteral("кировский,Самара,Ленина,5,1,12"));
    QCOMPARE(d.townOrVillage, QStringLiteral("1"));
    QCOMPARE(d.social, QStringLiteral("3"));
    QCOMPARE(d.territory, QStringLiteral("1137"));
    // Insurer and territory are taken from the population record, and a population hit gives an
    // empty message.
    QCOMPARE(d.insurer, QStringLiteral("2779"));
    QVERIFY(!d.nonResident);
}

void TestCouponEntry::identificationOfAShortNumberWithYearOnlyBirthday()
{
    CouponEntry &e = *m_entry;
    // An empty series becomes six spaces. "12345" is padded to "0012345", the same widths as in
    // identificationInPopulation.
    QCOMPARE(e.leavePolicyNumber(QString(), QStringLiteral("12345")).source, Identification::Population);
    QCOMPARE(e.draft().policyNumber, QStringLiteral("         0012345"));
    QCOMPARE(e.draft().policySeries, QStringLiteral("      "));
    // A birth year with no day or month is read as 31 December of that year.
    QCOMPARE(e.draft().birth, QDate(1950, 12, 31));
    QCOMPARE(e.draft().sex, QStringLiteral("М"));
    QVERIFY(e.draft().social.isEmpty()); // SOCIUM 09 gives 5, which socium lacks
    QCOMPARE(e.draft().age, 73);
}

void TestCouponEntry::identificationInRegister()
{
    // The register row's policy "ВВ 777" is absent from the population file, so lookup falls
    // through to the register.
    m_clinic->insert(QStringLiteral("registrat"),
        { { "SNPOL", "ВВ 777" }, { "NubKar", "55" }, { "Family", "Ким" }, { "Sex", "ж" },
            { "Dr", QDate(1980, 1, 2) }, { "Pasp", "45 07 123456" }, { "C_DOC", 14 }, { "ShTerr", "4501" },
            { "ShKomp", "0001" }, { "C_GR", "643" }, { "Region", "4501" }, { "M_Work", "Завод" },
            { "d_ko", QDate(9999, 12, 31) } });
    CouponEntry &e = *m_entry;
    const Identification found = e.leavePolicyNumber(QStringLiteral("вв"), QStringLiteral("777"));
    QCOMPARE(found.source, Identification::Register);
    // A register hit still reports that the policy is missing from the insured base, yet the
    // source is Register.
    QCOMPARE(found.message, QStringLiteral("Такого полиса нет в базе застрахованных нет"));
    const CouponDraft &d = e.draft();
    QCOMPARE(d.cardNumber, QStringLiteral("55"));
    QCOMPARE(d.sex, QStringLiteral("М")); // only "Ж" reads as female here
    // Values from the register row make the patient non-resident, with its own territory and
    // insurer codes.
    QVERIFY(d.nonResident);
    QCOMPARE(d.territory, QStringLiteral("4501"));
    QCOMPARE(d.insurer, QStringLiteral("0001"));
    // Pasp "45 07 123456" is split into series "45 07" and number "123456".
    QCOMPARE(d.nonResidentData.documentSeries, QStringLiteral("45 07"));
    QCOMPARE(d.nonResidentData.documentNumber, QStringLiteral("123456"));
    QCOMPARE(d.nonResidentData.workPlace, QStringLiteral("Завод"));
    QVERIFY(!d.unidentified);

    QString series, number;
    // The text before the space becomes the series. A value with no space is all number and leaves
    // the series empty.
    PatientIdentification::splitDocument(QStringLiteral("I-АБ 123456"), 3, &series, &number);
    QCOMPARE(series, QStringLiteral("I-АБ"));
    QCOMPARE(number, QStringLiteral("123456"));
    PatientIdentification::splitDocument(QStringLiteral("123456"), 3, &series, &number);
    QCOMPARE(series, QString());
    QCOMPARE(number, QStringLiteral("123456"));
}

void TestCouponEntry::identificationFails_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("message");
    // A lone space as series with an empty number counts as no policy.
    QTest::newRow("empty") << " "
                           << "" << int(Identification::NoPolicy) << "Полис отсутствует";
    QTest::newRow("unknown") << "ГГ"
                             << "1" << int(Identification::Nowhere)
                             << "Такого полиса нет в базе застрахованных нет";
}

void TestCouponEntry::identificationFails()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    CouponEntry &e = *m_entry;
    // The first call finds the patient and fills the draft. The retyped policy must then clear
    // that state: unidentified set, foundInPopulation cleared, insurer emptied.
    e.leavePolicyNumber(QStringLiteral("АБ"), QStringLiteral("123")); // found first, then retyped
    const Identification found = e.leavePolicyNumber(series, number);
    QTEST(int(found.source), "source");
    QTEST(found.message, "message");
    QVERIFY(e.draft().unidentified);
    QVERIFY(!e.draft().foundInPopulation);
    QVERIFY(e.draft().insurer.isEmpty());
}

void TestCouponEntry::cardNumberFindsUnidentifiedPatient()
{
    m_clinic->insert(QStringLiteral("registrat"),
        { { "SNPOL", "ДД 9" }, { "NubKar", "77" }, { "Family", "Ли" }, { "Sex", "ж" }, { "O_Sl", "2" },
            { "ShTerr", "1137" }, { "ShKomp", "2778" } });
    CouponEntry &e = *m_entry;
    // The register holds "ДД 9", so "ДД 8" is found nowhere.
    QCOMPARE(e.leavePolicyNumber(QStringLiteral("ДД"), QStringLiteral("8")).source, Identification::Nowhere);
    QVERIFY(e.leaveCardNumber(QStringLiteral("77")).accepted());
    // The card matches a register row, but its policy differs, so the patient stays unidentified.
    QVERIFY(e.draft().unidentified); // another policy: not this patient
    QCOMPARE(e.leavePolicyNumber(QStringLiteral("ДД"), QStringLiteral("9")).source, Identification::Register);
    // Forced back on so the card lookup below must clear it.
    e.draft().unidentified = true;
    // Spaces around the card are trimmed before the lookup.
    QVERIFY(e.leaveCardNumber(QStringLiteral(" 77 ")).accepted());
    QVERIFY(!e.draft().unidentified);
    QCOMPARE(e.draft().sex, QStringLiteral("ж")); // copied as stored
    // documentCase is copied from the register's O_Sl.
    QCOMPARE(e.draft().documentCase, QStringLiteral("2"));
    // Unlike " 77 ", "077" is not accepted: the field keeps focus.
    QVERIFY(e.leaveCardNumber(QStringLiteral("077")).keepFocus);
}

void TestCouponEntry::brokenPopulationFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("keepBytes");
    // -1 removes the file; a nonnegative keepBytes truncates it to that size.
    QTest::newRow("polis.dbf missing") << "polis.dbf" << -1;
    QTest::newRow("SnPol.ntx missing") << "SnPol.ntx" << -1;
    QTest::newRow("polis.dbf truncated") << "polis.dbf" << 40;
    QTest::newRow("SnPol.ntx truncated") << "SnPol.ntx" << 100;
}

void TestCouponEntry::brokenPopulationFile()
{
    QFETCH(QString, file);
    QFETCH(int, keepBytes);
    const QString path = m_clinic->dbDir() + QLatin1Char('/') + file;
    if (keepBytes < 0) {
        QVERIFY(QFile::remove(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // resize cuts the file to keepBytes, leaving a header or index too short to read.
        QVERIFY(f.resize(keepBytes));
    }
    CouponEntry &e = *m_entry;
    // The lookup must throw an Error naming the broken file. QFAIL is reached only if nothing is
    // thrown.
    try {
        e.leavePolicyNumber(QStringLiteral("АБ"), QStringLiteral("123"));
        QFAIL("a broken population file must be reported");
    } catch (const Error &error) {
        QVERIFY2(error.text().contains(file), qPrintable(error.text()));
    }
    QCOMPARE(e.draft().typedNumber, QStringLiteral("123")); // what was typed stays
    // A coupon without a policy needs no population file.
    simpleCoupon(e, QStringLiteral("5"), QStringLiteral("J06.9"));
    // A save works after the thrown error, so the failure left the entry usable.
    QCOMPARE(e.save().outcome, SaveResult::Saved);
}

void TestCouponEntry::newbornAndPassportRules()
{
    CouponEntry &e = *m_entry;
    // A two-digit year "24" is read as 2024.
    QVERIFY(e.leaveVisitDate(QStringLiteral("20.03.24")).accepted());
    QCOMPARE(e.draft().visitDate, QDate(2024, 3, 20));
    e.leavePolicyNumber(QString(), QString());
    QVERIFY(e.leaveBirthDate(QDate(2024, 2, 29)));
    // The two birth dates get opposite answers. With birth 2014-03-01 and visit 2024-03-20 the age
    // is 10 full years.
    QVERIFY(!e.leaveBirthDate(QDate(2014, 3, 1)));
    QCOMPARE(e.draft().age, 10);
    // Document type 14 is refused while the age is 10, under the 14 in the message.
    const FieldCheck passport = e.leaveDocumentType(14);
    QVERIFY(passport.keepFocus);
    QCOMPARE(passport.message, QStringLiteral("У ребенка  до 14 лет не может быть паспорта"));
    e.draft().nonResidentData.representative = 2; // мать
    // Once a representative is set on the non-resident data, the same type is accepted.
    QVERIFY(e.leaveDocumentType(14).accepted());
    QVERIFY(e.leaveDocumentNumber(QStringLiteral("45 07"), QStringLiteral("123456")).accepted());
    // The series must keep its space: "45 07" passes, "4507" keeps focus.
    QVERIFY(e.leaveDocumentNumber(QStringLiteral("4507"), QStringLiteral("123456")).keepFocus);
    QVERIFY(e.leaveDocumentNumber(QString(), QStringLiteral("12")).accepted()); // one part empty: no check
    // 21.03 is after the visit date 20.03: the field keeps focus.
    QVERIFY(e.leaveFillingDate(QStringLiteral("21.03.2024")).keepFocus);
    QVERIFY(e.leaveSickLeaveOpened(QStringLiteral("21.03.2024")).keepFocus);
    // The field kept focus, yet the sick-leave flag is already "1".
    QCOMPARE(e.draft().sickLeave, QStringLiteral("1"));
    QVERIFY(e.leaveVisitDate(QStringLiteral("32.03.2024")).keepFocus);
    // An accepted benefit code returns its name as the message; an unknown code keeps focus.
    QCOMPARE(e.leaveBenefitCode(QStringLiteral("011")).message, QStringLiteral("Инвалиды войны"));
    QVERIFY(e.leaveBenefitCode(QStringLiteral("999")).keepFocus);
    // leaveMes returns its message as a plain string. For this code it is not empty, unlike the
    // code accepted in saveWritesEveryRow.
    QCOMPARE(e.leaveMes(QStringLiteral("51202701001")), QStringLiteral("Уровень МЭСа выше уровня ЛПУ "));
    // The lower-case "w19" is still recognised and refused with this message.
    QCOMPARE(e.leaveMainDiagnosis(QStringLiteral("w19")).message,
        QStringLiteral("Это внешняя причина, а не диагноз"));
}

void TestCouponEntry::saveWritesEveryRow()
{
    CouponEntry &e = *m_entry;
    CouponDraft &d = e.draft();
    QCOMPARE(
        e.leavePolicyNumber(QStringLiteral("аб"), QStringLiteral("123")).source, Identification::Population);
    // Spaces are trimmed: Nub_k is stored as "К-12".
    QVERIFY(e.leaveCardNumber(QStringLiteral(" К-12 ")).accepted());
    // FieldRules::name capitalises each part, "жукова-петрова" to "Жукова-Петрова" and "анна
    // мария" to "Анна Мария", as Fam and Im show below.
    d.fam = FieldRules::name(QStringLiteral("жукова-петрова"));
    d.im = FieldRules::name(QStringLiteral("анна мария"));
    d.districtNumber = QStringLiteral("1");
    d.disabilityGroup = QStringLiteral("2");
    // Group 2 with this change is written as Inval "2" and Sn_inv "6".
    d.disabilityChange = DisabilityChange::Established;
    QVERIFY(e.leaveBenefitCode(QStringLiteral("011")).accepted());
    // Social status "9" goes to Soc and, as placeOfWorkOnlyForPaidCoupons also shows, makes Vet
    // "1".
    e.chooseSocialStatus(QStringLiteral("9"));
    QVERIFY(e.leaveVisitDate(QStringLiteral("01.03.24")).accepted());
    QVERIFY(e.leaveFillingDate(QStringLiteral("19.03.2024")).accepted());
    QVERIFY(e.chooseInsurer(false, QString(), QStringLiteral("2779")).accepted());
    QVERIFY(e.leavePurpose(QStringLiteral("9")).accepted());
    d.place = QStringLiteral("2");
    d.consent = QStringLiteral("1");
    d.visitResult = QStringLiteral("30");
    d.outcome = QStringLiteral("304");
    // "j06,9" is stored as "J06.9": upper case, with the comma read as the point.
    QVERIFY(e.leaveMainDiagnosis(QStringLiteral("j06,9")).accepted());
    d.character = QStringLiteral("2");
    d.dispensary = QStringLiteral("2");
    d.previousDiagnosis = QStringLiteral("J06.0");
    d.previousDiagnosisDate = QDate(2023, 1, 10);
    d.firstThisYear = QStringLiteral("-");
    // An empty result means the code was accepted.
    QVERIFY(e.leaveMes(QStringLiteral("41202701001")).isEmpty());
    QVERIFY(e.leaveSickLeaveOpened(QStringLiteral("01.03.2024")).accepted());
    QVERIFY(e.leaveSickLeaveClosed(QStringLiteral("10.03.2024")).accepted());
    d.sickLeaveReason = QStringLiteral("2");
    d.careSex = QStringLiteral("2");
    d.careAge = QStringLiteral("7");

    // The code typed as "и01.047.001" lands in usl_od as "B01.047.001". Doctor 101 and nurse 201
    // of this first line become Sp1 and Sp2.
    addLine(e, d.mainDiagnosis, QStringLiteral("03.03"), QStringLiteral("101"), QStringLiteral("201"),
        QStringLiteral("и01.047.001"));
    ServiceEntry second = e.serviceEntry(d.mainDiagnosis);
    QVERIFY(second.leaveDate(QStringLiteral("05.03.2024")).accepted());
    QVERIFY(second.leaveDoctor(QStringLiteral("102")).accepted());
    // The label joins the doctor's name with the doctor's specialty.
    QCOMPARE(second.doctorLabel(), QStringLiteral("Кузнецова Б.Б.спец. 064"));
    QVERIFY(second.leaveCurrentCode(QStringLiteral("B01,047,001")).accepted());
    // The specialty mismatch is only a warning: the line is still accepted, and save reports no
    // warning.
    QCOMPARE(second.warning(), QStringLiteral("Спец. услуги не соответствует спец. врача"));
    e.addService(second.accept());

    const CompanionDiagnosis caries { QStringLiteral("K02.1"), QStringLiteral("3"), QStringLiteral("1"),
        QStringLiteral("+"), QString() };
    ServiceEntry c1 = e.serviceEntry(caries.diagnosis);
    QVERIFY(c1.leaveDate(QStringLiteral("02.03.2024")).accepted());
    QVERIFY(c1.leaveDoctor(QStringLiteral("101")).accepted());
    QVERIFY(c1.leaveCurrentCode(QStringLiteral("B01.047.001")).accepted());
    // Companion lines go to usl_od with diagnosis K02.1 and NULL in the last three columns, where
    // main lines hold 0|0|0. The diagnosis itself gets one soput row.
    e.addCompanionService(caries, c1.accept());
    ServiceEntry c2 = e.serviceEntry(caries.diagnosis);
    QVERIFY(c2.leaveDate(QStringLiteral("04.03.2024")).accepted());
    QVERIFY(c2.leaveDoctor(QStringLiteral("102")).accepted());
    // "ф04.16.001" is stored as "A04.16.001".
    QVERIFY(c2.leaveCurrentCode(QStringLiteral("ф04.16.001")).accepted());
    e.addCompanionService(caries, c2.accept());

    ServiceEntry veteran = e.veteranServiceEntry();
    QVERIFY(veteran.leaveDate(QStringLiteral("04.03.2024")).accepted());
    QVERIFY(veteran.leaveDoctor(QStringLiteral("101")).accepted());
    QVERIFY(veteran.leaveOlderCode(QStringLiteral("f1234567")).accepted());
    e.addVeteranService(veteran.accept());

    // Prescriptions need this check to pass before a date is left.
    QVERIFY(e.canAddPrescription().accepted());
    QVERIFY(e.leavePrescriptionDate(QStringLiteral("01.03.2024")).accepted());
    // The typed "йц" is stored in recepr as "QW".
    e.addPrescription({ QStringLiteral("йц"), QStringLiteral("123"), QDate(2024, 3, 1) });

    OncologyReferral toOncologist { 1, QDate(2024, 3, 2), QStringLiteral("110002"), 0, QString() };
    // The typed code is normalised into toOncologist.service as "B01.047.001". An empty code is
    // also accepted and stored empty.
    QVERIFY(e.leaveReferralService(QStringLiteral("b01,047,001"), &toOncologist.service).accepted());
    e.addReferral(toOncologist);
    OncologyReferral examination { 3, QDate(2024, 3, 3), QStringLiteral("110003"), 2, QString() };
    QVERIFY(e.leaveReferralService(QString(), &examination.service).accepted());
    e.addReferral(examination);

    // The trailing space is trimmed in the family row.
    d.parent.fam = QStringLiteral("Жукова ");
    d.parent.im = QStringLiteral("Мария");
    d.parent.ot = QStringLiteral("Ивановна");
    d.parent.birth = QDate(1990, 1, 1);
    // The parent policy is written as "    АА    0000005".
    QVERIFY(e.leaveParentPolicy(QStringLiteral("аа"), QStringLiteral("5")).accepted());
    d.parent.passportSeries = QStringLiteral("45 07");
    d.parent.passportNumber = QStringLiteral("654321");
    d.parent.address = QStringLiteral("ул. Мира");
    // saveParent comes before save. Its data reaches the family table only with the coupon save,
    // and parentSaved is cleared afterwards.
    e.saveParent();

    const SaveResult saved = e.save();
    QCOMPARE(saved.outcome, SaveResult::Saved);
    QVERIFY(saved.warning.isEmpty());
    TableSet &db = m_clinic->db();
    // The whole stat row is compared. Fields not set here, such as Ot "ПЕТРОВНА", come from the
    // population record. D_P_Usl is 2024-03-05, the latest of the service dates entered.
    QCOMPARE(couponRow(db, saved.iden),
        expectedCoupon(
            { { "Iden", QString::number(saved.iden) }, { "Ogrn", "1021100000001" }, { "Nub_k", "К-12" },
                { "Ss", "123-456-789 01" }, { "Sn_pol", "АБ 0000123" }, { "CKatl", "011" }, { "Ny", "1" },
                { "Fam", "Жукова-Петрова" }, { "Im", "Анна Мария" }, { "Ot", "ПЕТРОВНА" }, { "W", "Ж" },
                { "Dr", "1961-03-05" }, { "C_p", "0" }, { "Adres", "кировский,Самара,Ленина,5,1,12" },
                { "Gs", "1" }, { "Soc", "9" }, { "Inval", "2" }, { "Sn_inv", "6" }, { "D_za", "2024-03-01" },
                { "Sp1", "101" }, { "Sp2", "201" }, { "Vid_o", "1" }, { "M_obsl", "2" }, { "Cel_p", "9" },
                { "Rez_ob", "30" }, { "D_os", "J06.9" }, { "Xar_z", "2" }, { "Zab_G", "-" }, { "D_uch", "2" },
                { "D_ra", "J06.0" }, { "Data_d_ra", "2023-01-10" }, { "Db_za", "2024-03-10" },
                { "Db_ot", "2024-03-01" }, { "Bl", "1" }, { "Pric_bl", "2" }, { "BL_ux_p", "2" },
                { "Bl_ux_vz", "7" }, { "Terr", "1137" }, { "Company", "2779" }, { "D_zapol", "2024-03-19" },
                { "D_P_Usl", "2024-03-05" }, { "Disp_ra", "1" }, { "K_Mes", "41202701001" }, { "Pol", "1" },
                { "Vet", "1" }, { "SL", "ON" }, { "ISX_L", "304" } }));

    // Every usl_od row repeats the patient's SNILS, policy, card and visit date.
    const QString copies = QStringLiteral("123-456-789 01|АБ 0000123|К-12|2024-03-01");
    // Ordered by row identity, the rows show write order: both main lines, then the veteran line,
    // then the two companion lines, even though the veteran line was added after them.
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM usl_od ORDER BY ") + db.rowIdentity()),
        QStringList({ "1|1|101|B01.047.001|1001|2024-03-03|201|J06.9||1|" + copies + "|4|0|~|~||~|0|0|0",
            "1|1|102|B01.047.001|1001|2024-03-05||J06.9||1|" + copies + "|4|0|~|~||~|0|0|0",
            "1|3|101||А1234567|2024-03-04||J06.9||1|" + copies + "|4|0|~|~||~|0|0|0",
            "1|2|101|B01.047.001|1001|2024-03-02||K02.1||1|" + copies + "|4|0|~|~||~|~|~|~",
            "1|2|102|A04.16.001|2002|2024-03-04||K02.1||1|" + copies + "|4|0|~|~||~|~|~|~" }));
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM soput")),
        QStringList({ "1|K02.1|123-456-789 01|АБ 0000123|К-12|3|+|1|2024-03-01|" }));
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM recepr")),
        QStringList({ "1|QW|123|АБ 0000123|123-456-789 01|К-12|2024-03-01|2024-03-01" }));
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM napr ORDER BY ") + db.rowIdentity()),
        QStringList({ "1|1|2024-03-02|110002|0|B01.047.001", "1|3|2024-03-03|110003|2|" }));
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM family")),
        QStringList({ "1|Жукова|Мария|Ивановна|1990-01-01|    АА    0000005|ул. Мира|45 07 654321" }));
    // A patient found in the population gets no register row, unlike nonResidentWithoutSeries.
    QCOMPARE(count(db, QStringLiteral("registrat")), 0);

    // The saved card number is written back to the patient's population record.
    QCOMPARE(cardInPopulation(m_clinic->dbDir(), QStringLiteral("АБ"), QStringLiteral("123")),
        QStringLiteral("К-12"));
    // After a save the scratch is empty and the draft is reset. The user number is kept, the
    // filling date returns to the fixture's today, and the per-patient flags are cleared.
    QCOMPARE(scratchLines(e), 0);
    QVERIFY(d.fam.isEmpty());
    QCOMPARE(d.userNumber, 1);
    QCOMPARE(d.fillingDate, EntryFixture::today);
    QVERIFY(!d.veteran && !d.foundInPopulation && !d.parentSaved);
}

void TestCouponEntry::nonResidentWithoutSeries()
{
    CouponEntry &e = *m_entry;
    for (const QString &diagnosis : { QStringLiteral("J06.9"), QStringLiteral("K02.1") }) {
        // Before the first save, policy "123" is found nowhere. The first save adds a register
        // row, so the second pass finds it in the register.
        QCOMPARE(e.leavePolicyNumber(QString(), QStringLiteral("123")).source,
            diagnosis == QStringLiteral("J06.9") ? Identification::Nowhere : Identification::Register);
        QVERIFY(e.leaveCardNumber(QStringLiteral("55")).accepted());
        e.draft().fam = QStringLiteral("петров");
        e.draft().street
            = diagnosis == QStringLiteral("J06.9") ? QStringLiteral("Первая") : QStringLiteral("Вторая");
        QVERIFY(e.chooseInsurer(true, QStringLiteral("4501"), QStringLiteral("0001")).accepted());
        // Choosing a non-resident insurer fills citizenship and document type in the draft.
        QCOMPARE(e.draft().nonResidentData.citizenship, QStringLiteral("643"));
        QCOMPARE(e.draft().nonResidentData.documentType, std::optional<int>(14));
        QVERIFY(e.leaveDocumentNumber(QStringLiteral("45 07"), QStringLiteral("123456")).accepted());
        QVERIFY(e.leaveVisitDate(QStringLiteral("11.03.2024")).accepted());
        QVERIFY(e.leavePurpose(QStringLiteral("1")).accepted());
        QVERIFY(e.leaveMainDiagnosis(diagnosis).accepted());
        addLine(e, diagnosis, QStringLiteral("11.03"), QStringLiteral("101"), QString(),
            QStringLiteral("B01.047.001"));
        QCOMPARE(e.save().outcome, SaveResult::Saved);
    }
    TableSet &db = m_clinic->db();
    QCOMPARE(rows(db, QStringLiteral("SELECT Sn_pol, Terr, Company, Sn_dok FROM stat ORDER BY Iden")),
        QStringList({ "123|4501|0001|45 07 123456", "123|4501|0001|45 07 123456" }));
    // stat keeps the bare "123", while usl_od stores the padded number with a blank series part.
    QCOMPARE(rows(db, QStringLiteral("SELECT DISTINCT Sn_pol FROM usl_od")), QStringList({ " 0000123" }));
    // One register row holds the second coupon's street "Вторая", so the second save updates the
    // existing row instead of adding one. The surname is capitalised to "Петров".
    QCOMPARE(rows(db, QStringLiteral("SELECT * FROM registrat")),
        QStringList(
            { "123|55|45 07 123456|Петров|||М|~||||||Вторая|||||0001|4501||~|14|~|643|~|~||~|9999-12-31" }));
}

void TestCouponEntry::rejections_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    // Whether the scratch lines and typed draft survive the rejection. NoUser and NoPurpose keep
    // them for correction; NoConsent and Duplicate clear them.
    QTest::addColumn<bool>("linesKept");
    QTest::newRow("no user")
        << int(SaveResult::NoUser)
        << "Выберите пользователя (автора ввода статталонов) на странице \"Ввод пользователя\"" << true;
    QTest::newRow("no consent") << int(SaveResult::NoConsent)
                                << "Статталон по пациенту не сохранится без согласия " << false;
    QTest::newRow("no purpose") << int(SaveResult::NoPurpose) << "Выберите цель посещения" << true;
    QTest::newRow("duplicate") << int(SaveResult::Duplicate)
                               << "Статталон по пациенту на данную дату уже введен" << false;
}

void TestCouponEntry::rejections()
{
    QFETCH(int, outcome);
    QFETCH(bool, linesKept);
    // One coupon for card "а12" on 11.03.2024 with J06.9 exists before every row. The stat counts
    // below start from it.
    CouponBuilder(m_clinic->db())
        .card(QStringLiteral("а12"))
        .visit(QDate(2024, 3, 11), QStringLiteral("J06.9"))
        .save();
    CouponEntry &e = *m_entry;
    // Only the duplicate row reuses that card. Typed as "А12", it still matches the stored "а12".
    // Other rows use card 13, so the only rejection is the one forced below.
    simpleCoupon(e, outcome == SaveResult::Duplicate ? QStringLiteral("А12") : QStringLiteral("13"),
        QStringLiteral("J06.9"));
    if (outcome == SaveResult::NoUser)
        e.draft().userNumber = 0;
    if (outcome == SaveResult::NoConsent)
        e.draft().consent = QStringLiteral("2");
    if (outcome == SaveResult::NoPurpose)
        e.draft().purpose.clear();
    const SaveResult result = e.save();
    QCOMPARE(int(result.outcome), outcome);
    QTEST(result.message, "message");
    // A rejection writes nothing: stat holds only the coupon made beforehand and usl_od stays
    // empty.
    QCOMPARE(count(m_clinic->db(), QStringLiteral("stat")), 1);
    QCOMPARE(count(m_clinic->db(), QStringLiteral("usl_od")), 0);
    QCOMPARE(scratchLines(e), linesKept ? 1 : 0);
    // The surname survives exactly when the lines do.
    QCOMPARE(e.draft().fam.isEmpty(), !linesKept);
}

void TestCouponEntry::sameCardAnotherDiagnosis()
{
    CouponBuilder(m_clinic->db())
        .card(QStringLiteral("12"))
        .visit(QDate(2024, 3, 11), QStringLiteral("J06.9"))
        .save();
    simpleCoupon(*m_entry, QStringLiteral("12"), QStringLiteral("K02.1"));
    // The same card on the same date with another diagnosis is saved; repeating it is a duplicate.
    QCOMPARE(m_entry->save().outcome, SaveResult::Saved);
    simpleCoupon(*m_entry, QStringLiteral("12"), QStringLiteral("K02.1"));
    QCOMPARE(m_entry->save().outcome, SaveResult::Duplicate);
    QCOMPARE(count(m_clinic->db(), QStringLiteral("stat")), 2);
}

void TestCouponEntry::failureInTheMiddleWritesNothing()
{
    CouponEntry &e = *m_entry;
    // Two identical lines make the write fail partway, after some rows were already sent.
    populationCoupon(e, QStringLiteral("99"), QStringLiteral("J06.9"), 2);
    QVERIFY_THROWS_EXCEPTION(Error, e.save());
    TableSet &db = m_clinic->db();
    // The failure rolls back every row of the coupon, and the population card number stays unset.
    QCOMPARE(count(db, QStringLiteral("stat")), 0);
    QCOMPARE(count(db, QStringLiteral("usl_od")), 0);
    // The lines and the draft are kept, so the coupon can be corrected and saved again.
    QCOMPARE(scratchLines(e), 2);
    QCOMPARE(e.draft().cardNumber, QStringLiteral("99"));
    QCOMPARE(cardInPopulation(m_clinic->dbDir(), QStringLiteral("АБ"), QStringLiteral("123")), QString());
    try {
        // Saving unchanged fails the same way, with a duplicate-key error, since nothing of the
        // first attempt remains in the way.
        e.save();
    } catch (const Error &error) {
        QVERIFY2(saysDuplicateKey(error.text()), qPrintable(error.text()));
    }
}

// A bulk writer's batch: a coupon that fails in the middle leaves the others,
// a duplicate within the batch is seen, and the population base gets the card
// number only once the batch is committed.
void TestCouponEntry::batchDropsOnlyTheFailedCoupon()
{
    CouponEntry &e = *m_entry;
    TableSet &db = m_clinic->db();
    // Saves given this batch are held in it until commit.
    std::unique_ptr<CouponBatch> batch = e.startBatch();
    simpleCoupon(e, QStringLiteral("12"), QStringLiteral("J06.9"));
    QCOMPARE(e.save(batch.get()).outcome, SaveResult::Saved);

    populationCoupon(e, QStringLiteral("99"), QStringLiteral("J06.9"), 2);
    QVERIFY_THROWS_EXCEPTION(Error, e.save(batch.get()));
    // After a failed save the lines and draft are kept, as failureInTheMiddleWritesNothing shows.
    // The test clears both itself before typing the next coupon.
    e.scratch().empty();
    e.draft().resetForNextCoupon();

    populationCoupon(e, QStringLiteral("98"), QStringLiteral("K02.1"));
    QCOMPARE(e.save(batch.get()).outcome, SaveResult::Saved);
    simpleCoupon(e, QStringLiteral("12"), QStringLiteral("J06.9"));
    // The duplicate is caught against a coupon saved in the same uncommitted batch.
    QCOMPARE(e.save(batch.get()).outcome, SaveResult::Duplicate);
    // Before commit the population file is untouched.
    QCOMPARE(cardInPopulation(m_clinic->dbDir(), QStringLiteral("АБ"), QStringLiteral("123")), QString());

    // This commit returns an empty list.
    QCOMPARE(batch->commit(), QStringList());
    // Only coupons 12 and 98 remain; the failed 99 left no stat or usl_od rows.
    QCOMPARE(m_clinic->joined(QStringLiteral("SELECT Nub_k FROM stat ORDER BY Iden")),
        QStringLiteral("12,98"));
    QCOMPARE(count(db, QStringLiteral("usl_od")), 2);
    // After commit the population record holds card 98 of the coupon that succeeded, not 99.
    QCOMPARE(cardInPopulation(m_clinic->dbDir(), QStringLiteral("АБ"), QStringLiteral("123")),
        QStringLiteral("98"));
}

void TestCouponEntry::lockedDatabaseWritesNothing()
{
    simpleCoupon(*m_entry, QStringLiteral("12"), QStringLiteral("J06.9"));
    TableSet &other = m_clinic->db();
    {
        // While holding stays in scope, the database is held by this transaction.
        WriteTransaction holding(other, { QStringLiteral("stat") }); // as another coupon writer holds it
        other.exec(QStringLiteral("INSERT INTO sp_polz (Polz) VALUES ('Другой')"));
        // The save throws rather than waiting for the transaction to end.
        QVERIFY_THROWS_EXCEPTION(Error, m_entry->save());
    }
    QCOMPARE(count(other, QStringLiteral("stat")), 0);
    // The failed save kept the line, so the same coupon saves once holding has ended.
    QCOMPARE(scratchLines(*m_entry), 1);
    QCOMPARE(m_entry->save().outcome, SaveResult::Saved);
}

void TestCouponEntry::placeOfWorkOnlyForPaidCoupons()
{
    CouponEntry &e = *m_entry;
    simpleCoupon(e, QStringLiteral("1"), QStringLiteral("J06.9"));
    // Payment "3" with work place 7 writes Vid_o 3 and Vet 7.
    e.choosePayment(QStringLiteral("3"));
    e.choosePaidWorkPlace(7);
    QCOMPARE(e.save().outcome, SaveResult::Saved);
    simpleCoupon(e, QStringLiteral("2"), QStringLiteral("J06.9"));
    // The work place stays in the draft, but the second row is written with Vid_o 1 and Vet 0, so
    // it is stored only with payment "3".
    QCOMPARE(e.draft().paidWorkPlace, 7); // kept across coupons
    QCOMPARE(e.save().outcome, SaveResult::Saved);
    simpleCoupon(e, QStringLiteral("3"), QStringLiteral("J06.9"));
    e.choosePayment(QStringLiteral("3"));
    e.choosePaidWorkPlace(7);
    // Social status "9" wins over the work place: Vet is 1, not 7.
    e.chooseSocialStatus(QStringLiteral("9"));
    QCOMPARE(e.save().outcome, SaveResult::Saved);
    QCOMPARE(rows(m_clinic->db(), QStringLiteral("SELECT Nub_k, Vid_o, Vet FROM stat ORDER BY Iden")),
        QStringList({ "1|3|7", "2|1|0", "3|3|1" }));
}

// Creates a QCoreApplication with no GUI and runs every slot. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCouponEntry)
#include "tst_couponentry.moc"
