// "Проверка данных по иногородним": non-resident coupons against the registry data of the patient.
#include "billing/Calendar.h"
#include "billing/Pricing.h"
#include "checks/CheckText.h"
#include "checks/OmsCheck.h"
#include "db/CodedValues.h"
#include "entry/EntryDirectory.h"
#include "entry/FieldRules.h"
#include "entry/PatientIdentification.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

namespace {

using CheckText::date;

// Children under this age have no passport of their own.
constexpr int passportAge = 14;

// Holds one stat coupon as read by writeNonResidentListing, with fields in the order of its SELECT
// columns.
struct NonResidentCoupon
{
    QString card, mainDiagnosis, fam, im, ot, paymentKind, insurer, firstDoctor, policy;
    QDate visit, filled, birth;

    // " дата обращения " `D_za` " диагноз " `D_Os` " дата заполнения " `D_zapol`.
    QString visitText() const
    {
        return QStringLiteral(" дата обращения ") + date(visit) + QStringLiteral(" диагноз ") + mainDiagnosis
            + QStringLiteral(" дата заполнения ") + date(filled);
    }
    QString prefix() const { return QStringLiteral("в файле регистратуры по карте  ") + card + visitText(); }
};

// One registrat row for a card: documentType is C_DOC, and pasp holds series and number together.
struct RegistryRow
{
    QString family, name, father, policy, citizenship, pasp, representative;
    QDate birth;
    int documentType = 0;
};

// Holds references only, so the listing, the database and the document list must outlive the
// checker.
class NonResidentChecker
{
public:
    NonResidentChecker(Listing &listing, const TableSet &db, const QList<DocumentType> &documents)
        : m_listing(listing)
        , m_db(db)
        , m_documents(documents)
    {
    }

    void check(const NonResidentCoupon &c)
    {
        // A trimmed diagnosis under four characters, such as "J06", is taken as lacking a
        // subheading.
        if (c.mainDiagnosis.trimmed().size() < 4)
            m_listing.writeLine(QStringLiteral(" по карте  ") + c.card + c.visitText()
                + QStringLiteral(" установить диагноз с подрубрикой "));
        if (c.firstDoctor.trimmed().isEmpty())
            m_listing.writeLine(QStringLiteral(" по карте  ") + c.card + c.visitText()
                + QStringLiteral(" не заполнен специалист "));
        // Rows are read for each coupon, so a card with several coupons has its registry rows read
        // and compared again for each one.
        const QList<RegistryRow> rows = registryRows(c.card);
        if (rows.isEmpty()) {
            m_listing.writeLine(QStringLiteral("в файле регистратуры нет данных по карте ") + c.card
                + c.visitText() + QLatin1Char(' ') + c.fam + QLatin1Char(' ') + c.im + QLatin1Char(' ') + c.ot
                + QLatin1Char(' ') + date(c.birth) + QStringLiteral(" вид оплаты ") + c.paymentKind
                + QStringLiteral(" компания ") + c.insurer);
            // A coupon with no registry row gets this one line and none of the tests below.
            return;
        }
        // Every row is compared, so a card with two registry rows can write the same mismatch
        // twice, once per row, followed by the count line.
        for (const RegistryRow &r : rows) {
            comparePatient(c, r);
            checkCitizenship(c, r);
            checkDocument(c, r);
        }
        if (rows.size() > 1)
            m_listing.writeLine(c.prefix() + QStringLiteral(" введено ") + QString::number(rows.size())
                + QStringLiteral(" записей "));
    }

private:
    QList<RegistryRow> registryRows(const QString &card) const
    {
        // The card is matched without regard to case, and the rows come in the table's row order.
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT \"Family\", \"Name\", \"Father\", \"SNPOL\", \"C_GR\","
                                               " \"Pasp\", \"O_Sl\", \"Dr\", \"C_DOC\" FROM \"registrat\""
                                               " WHERE \"NubKar\" = %1 ORDER BY %2")
                                    .arg(TableSet::nocase(QStringLiteral("?")), m_db.rowIdentity()),
            { card });
        QList<RegistryRow> rows;
        while (q.next())
            rows << RegistryRow { Stored::toText(q.value(0)), Stored::toText(q.value(1)),
                Stored::toText(q.value(2)), Stored::toText(q.value(3)), Stored::toText(q.value(4)),
                Stored::toText(q.value(5)), Stored::toText(q.value(6)), Stored::toDate(q.value(7)),
                q.value(8).toInt() };
        return rows;
    }

    void comparePatient(const NonResidentCoupon &c, const RegistryRow &r)
    {
        const QString p = c.prefix();
        if (r.family != c.fam)
            m_listing.writeLine(p + QStringLiteral(" фамилия ") + r.family + QLatin1Char(' ') + c.fam);
        if (r.name != c.im)
            m_listing.writeLine(p + QStringLiteral(" имя ") + r.name + QLatin1Char(' ') + c.im);
        if (r.father != c.ot)
            m_listing.writeLine(p + QStringLiteral(" отчество ") + r.father + QLatin1Char(' ') + c.ot);
        if (r.birth != c.birth)
            m_listing.writeLine(
                p + QStringLiteral(" дата рождения ") + date(r.birth) + QLatin1Char(' ') + date(c.birth));
        // The policies are wrapped in dashes so that leading or trailing spaces show in the
        // listing.
        if (r.policy != c.policy)
            m_listing.writeLine(p + QStringLiteral(" полис -") + r.policy + QStringLiteral("- -") + c.policy
                + QLatin1Char('-'));
    }

    void checkCitizenship(const NonResidentCoupon &c, const RegistryRow &r)
    {
        const QString code = r.citizenship.trimmed();
        if (code.isEmpty())
            m_listing.writeLine(c.prefix() + QStringLiteral(" не заполнен код гражданства"));
        // An empty code writes both lines, since an empty code is also not "643".
        if (code != QLatin1String("643"))
            m_listing.writeLine(c.prefix() + QStringLiteral(" странный код гражданства"));
    }

    void checkDocument(const NonResidentCoupon &c, const RegistryRow &r)
    {
        QString series, number;
        // Splits pasp into series and number according to the document type; the tests below use
        // only these parts.
        PatientIdentification::splitDocument(
            r.pasp, r.documentType, &series, &number, PatientIdentification::PassportSplit::FirstFive);
        const QString policy = c.policy.trimmed();
        // A policy counts as ENP only when it is exactly 16 characters after trimming and also
        // passes passesEnpTest.
        const bool enp = policy.size() == 16 && passesEnpTest(policy);
        const bool passport = r.documentType == FieldRules::passportOfRussia;
        const QString head = QStringLiteral("По карте ") + c.card;
        // Without a document type (below 1), the line is written only when the policy is not ENP
        // and the parts miss the masks. With a type, the mask test runs only for a 16-character
        // policy that fails the ENP test.
        if (r.documentType < 1 && !enp && !fitsMasks(r.documentType, series, number))
            m_listing.writeLine(head + QStringLiteral(" незаполнен документ и полис не ЕНП"));
        if (r.documentType >= 1 && policy.size() == 16 && !enp && !fitsMasks(r.documentType, series, number))
            m_listing.writeLine(head + QStringLiteral(" незаполнен документ"));
        if (passport) {
            // A five-character series must have a space as its third character, as in "45 01"; a
            // series of any other length must be all digits.
            const bool badSeries
                = series.size() == 5 ? series[2] != QLatin1Char(' ') : !CheckText::isInteger(series);
            if (badSeries)
                m_listing.writeLine(head + QStringLiteral(" неверная серия паспорта"));
            // A passport number must be six to ten characters long. The next test adds the digits
            // rule, so a short number such as "12a" writes this line twice.
            if (number.size() <= 5 || number.size() > 10)
                m_listing.writeLine(head + QStringLiteral(" неверный № паспорта"));
            if (!number.isEmpty() && !CheckText::isInteger(number))
                m_listing.writeLine(head + QStringLiteral(" неверный № паспорта"));
        }
        // Age is taken at the visit date. Documents other than a Russian passport are listed for
        // adults unless the policy is ENP.
        const quint16 age = Vozr(c.birth, c.visit);
        if (!passport && isAdultAge(age) && !enp)
            m_listing.writeLine(c.prefix() + QStringLiteral(" странный код документа"));
        const QString representative = r.representative.trimmed();
        // A passport under age 14 passes only when a representative is recorded; an empty field or
        // "0" counts as none.
        if (passport && age < passportAge
            && (representative.isEmpty() || representative == QLatin1String("0")))
            m_listing.writeLine(c.prefix() + QStringLiteral(" у ребенка не может быть паспорта"));
    }

    // The series and number against the masks of the first docs.dbf row of the type.
    bool fitsMasks(int type, const QString &series, const QString &number) const
    {
        // When no entry has the type, the masks stay empty and are passed on as they are.
        QString seriesMask, numberMask;
        for (const DocumentType &d : m_documents) {
            if (d.code == type) {
                seriesMask = d.seriesMask;
                numberMask = d.numberMask;
                break;
            }
        }
        return FieldRules::documentMatchesMasks(
            series, number, seriesMask, numberMask, FieldRules::SeriesMaskReading::Check);
    }

    Listing &m_listing;
    const TableSet &m_db;
    const QList<DocumentType> &m_documents;
};

} // namespace

void writeNonResidentListing(
    const QString &path, const TableSet &db, const QString &dbDir, const QDate &from, const QDate &to)
{
    // The document types are read once, before the walk, and shared by the checks of every coupon.
    const QList<DocumentType> documents = EntryDirectory(db, dbDir).documentTypes();
    Listing listing(path);
    NonResidentChecker checker(listing, db, documents);
    // Takes only coupons filled within the period, both ends included, whose territory is not the
    // local one. The order by card and Iden keeps each card's coupons together in the listing.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT \"Nub_k\", \"D_os\", \"Fam\", \"Im\", \"Ot\", \"Vid_o\", \"Company\","
                       " \"Sp1\", \"Sn_pol\", \"D_za\", \"D_zapol\", \"Dr\" FROM \"stat\""
                       " WHERE \"D_zapol\" >= ? AND \"D_zapol\" <= ? AND \"Terr\" <> ?"
                       " ORDER BY \"Nub_k\", \"Iden\""),
        { Stored::date(from), Stored::date(to), QLatin1String(CodedValues::localTerritory) });
    while (q.next()) {
        checker.check(NonResidentCoupon { Stored::toText(q.value(0)), Stored::toText(q.value(1)),
            Stored::toText(q.value(2)), Stored::toText(q.value(3)), Stored::toText(q.value(4)),
            Stored::toText(q.value(5)), Stored::toText(q.value(6)), Stored::toText(q.value(7)),
            Stored::toText(q.value(8)), Stored::toDate(q.value(9)), Stored::toDate(q.value(10)),
            Stored::toDate(q.value(11)) });
    }
    listing.finish();
}
