// What the entry window asks of the entry logic beyond the field rules: the
// contents of its lookup lists, the year a service date completes with, and
// the companion lines the coupon browser writes straight into a saved coupon.
#include "EntryFixture.h"
#include "entry/CouponEntry.h"
#include "platform/Error.h"

#include <QTest>

namespace {

// Each value is flattened to code=text, so a whole list, in its order, is compared in one
// QCOMPARE.
QStringList codes(const QList<CodedValue> &values)
{
    QStringList out;
    for (const CodedValue &v : values)
        out << v.code + QLatin1Char('=') + v.text;
    return out;
}

// The service has quantity 1 and level 4. Only its date, doctor and current code vary between
// calls.
EnteredService service(const QDate &date, const QString &doctor, const QString &code)
{
    EnteredService s;
    s.date = date;
    s.doctor = doctor;
    s.currentCode = code;
    s.quantity = 1;
    s.level = QStringLiteral("4");
    return s;
}

} // namespace

class TestEntryWindowLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void lookupLists();
    void serviceDateYear_data();
    void serviceDateYear();
    void companionLinesOfASavedCoupon();
    void companionLineOfAMissingCoupon();

private:
    std::unique_ptr<TestClinic> m_clinic;
};

void TestEntryWindowLogic::init()
{
    m_clinic = std::make_unique<TestClinic>();
    // The fill supplies the territories Местная and Чужая, their insurers, the representatives and
    // the staff that lookupLists expects. Each test below adds only what it needs on top.
    EntryFixture::fill(*m_clinic);
}

void TestEntryWindowLogic::cleanup()
{
    m_clinic.reset();
    Clock::setToday(QDate());
}

void TestEntryWindowLogic::lookupLists()
{
    // Ясная, with code 0100, comes first when sorted by code and last when sorted by name. This
    // shows the two territory lists order differently.
    m_clinic->insert(QStringLiteral("Terr"), { { "Kod", "0100" }, { "Name", "Ясная" } });
    // The two MES codes for J06.9 are inserted out of order, yet mesOf returns them ascending,
    // with the code as the text. The K02.1 row must not appear.
    m_clinic->insert(QStringLiteral("amb_mes"), { { "Mkb", "J06.9" }, { "Mes", "41234" } });
    m_clinic->insert(QStringLiteral("amb_mes"), { { "Mkb", "J06.9" }, { "Mes", "31234" } });
    m_clinic->insert(QStringLiteral("amb_mes"), { { "Mkb", "K02.1" }, { "Mes", "50001" } });
    // The work place is inserted without a code, yet it is listed with code 1.
    m_clinic->insert(QStringLiteral("m_work"), { { "Name_w", "Завод" } });
    const EntryDirectory d(m_clinic->db(), m_clinic->dbDir());
    QCOMPARE(codes(d.lookupList(EntryList::TerritoriesByCode)),
        QStringList({ "0100=Ясная", "1137=Местная", "4501=Чужая" }));
    QCOMPARE(codes(d.lookupList(EntryList::TerritoriesByName)),
        QStringList({ "1137=Местная", "4501=Чужая", "0100=Ясная" }));
    QCOMPARE(codes(d.insurers(QStringLiteral("1137"))),
        QStringList({ "2778=Страховая компания А", "2779=Страховая компания Б" }));
    QCOMPARE(codes(d.insurers(QStringLiteral("4501"))), QStringList({ "0001=Чужая СК" }));
    QCOMPARE(codes(d.mesOf(QStringLiteral("J06.9"))), QStringList({ "31234=31234", "41234=41234" }));
    QCOMPARE(codes(d.lookupList(EntryList::Representatives)), QStringList({ "1=отсутствует", "2=мать" }));
    QCOMPARE(codes(d.lookupList(EntryList::WorkPlaces)), QStringList({ "1=Завод" }));
    // Only the first staff entry is checked. It is 102 rather than 101, so the list is not in code
    // order.
    QCOMPARE(codes(d.lookupList(EntryList::Staff)).first(), QStringLiteral("102=Кузнецова Б.Б."));
}

// The year that typingYear gives for a typed month, on a fixed today. In 2024, November stays in
// 2024 even though it is after March. In 2019, October goes back to 2018 while September stays in
// 2019. These are the same cases as the service rows of dateTyping in the field rules test.
void TestEntryWindowLogic::serviceDateYear_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::newRow("this year") << QDate(2024, 3, 20) << 11 << 2024;
    QTest::newRow("2019, autumn months of the year before") << QDate(2019, 3, 20) << 10 << 2018;
    QTest::newRow("2019, spring") << QDate(2019, 3, 20) << 9 << 2019;
}

void TestEntryWindowLogic::serviceDateYear()
{
    QFETCH(QDate, today);
    QFETCH(int, month);
    QFETCH(int, year);
    // typingYear depends on the Clock, so today is fixed before the rules are built.
    Clock::setToday(today);
    const EntryDirectory d(m_clinic->db(), m_clinic->dbDir());
    const ServiceEntry rules(
        d, ServiceEntry::Regular, QStringLiteral("J06.9"), today, QStringLiteral("4"), false);
    QCOMPARE(rules.typingYear(month), year);
}

void TestEntryWindowLogic::companionLinesOfASavedCoupon()
{
    // The patient, policy and card given here are copied into the companion row checked below.
    const qint64 iden = CouponBuilder(m_clinic->db())
                            .patient("Сидоров", "Иван", "", "М", QDate(1970, 1, 1))
                            .policy("АБ 123")
                            .card("77")
                            .visit(QDate(2024, 3, 11), "J06.9")
                            .line("101", "B01.047.001", QDate(2024, 3, 11))
                            .save();
    CouponWriter writer(m_clinic->db());
    QCOMPARE(writer.savedCoupon(iden).visitDate, QDate(2024, 3, 11));
    CompanionDiagnosis c;
    c.diagnosis = QStringLiteral("K02.1");
    c.character = QStringLiteral("2");
    // The dash appears as the Zab_G part of the concatenated row.
    c.firstThisYear = QStringLiteral("-");
    writer.addCompanionLine(iden, { c, service(QDate(2024, 3, 12), "102", "A04.16.001") });
    // The second line is dated 10.03, a day before the visit. The writer still adds it, and the
    // count below expects both lines.
    writer.addCompanionLine(iden, { c, service(QDate(2024, 3, 10), "101", "B01.047.001") });

    // Two calls for one coupon leave a single soput row.
    QCOMPARE(m_clinic->value("SELECT count(*) FROM soput WHERE Iden = ?", { iden }).toInt(), 1);
    // The concatenation reads 2 (the character), then - (first this year), then 77 (the card),
    // then АБ 123 (the policy).
    QCOMPARE(m_clinic->value("SELECT Xar_z || Zab_G || Nub_k || Sn_pol FROM soput").toString(),
        QStringLiteral("2-77АБ 123"));
    // Both lines take D_za from the coupon's visit date, 2024-03-11, not from their own service
    // dates.
    QCOMPARE(m_clinic
                 ->value("SELECT count(*) FROM usl_od WHERE Iden = ? AND O_s = '2' AND Diag = 'K02.1'"
                         " AND Nub_k = '77' AND D_za = '2024-03-11'",
                     { iden })
                 .toInt(),
        2);
    // The later line date, 12.03, is stored, even though the line added last is dated 10.03.
    QCOMPARE(m_clinic->value("SELECT D_P_Usl FROM stat WHERE Iden = ?", { iden }).toString(),
        QStringLiteral("2024-03-12"));
}

void TestEntryWindowLogic::companionLineOfAMissingCoupon()
{
    CouponWriter writer(m_clinic->db());
    // Both calls throw for a coupon id with no saved coupon, and usl_od stays empty after the
    // failed add.
    QVERIFY_THROWS_EXCEPTION(Error, writer.savedCoupon(404));
    QVERIFY_THROWS_EXCEPTION(Error, writer.addCompanionLine(404, {}));
    QCOMPARE(m_clinic->value("SELECT count(*) FROM usl_od").toInt(), 0);
}

QTEST_GUILESS_MAIN(TestEntryWindowLogic)
#include "tst_entrywindowlogic.moc"
