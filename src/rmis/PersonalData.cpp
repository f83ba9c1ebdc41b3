/*
 * Completes the transfer tables from an RMIS personal-data file, after the case passes have listed
 * each patient's coupons in the run. For every PERS whose key has coupons, PersonalDataPass reads
 * the person once, then handles each coupon. It updates the coupon's stat row, writes the family
 * row of a newborn and, in a package of non-residents, the registrat row. The run's familyRows and
 * registratRows sets decide between insert and update, so a later pass over the oncology file
 * updates the rows an earlier pass added. writeSummary then appends the coupon count and the
 * service totals by doctor and by nurse to the error list.
 */
#include "rmis/PersonalData.h"

#include "db/Catalogue.h"
#include "platform/Feedback.h"
#include "platform/TableSet.h"
#include "platform/XmlRecordReader.h"
#include "rmis/CaseValues.h"
#include "rmis/ConversionLookups.h"
#include "rmis/ConversionRun.h"
#include "rmis/ErrorProtocol.h"
#include "rmis/TransferStatement.h"

namespace {

const TableLayout &transferTable(const char *name)
{
    return Catalogue::rmisTable(QLatin1String(name));
}

QString sexOf(const QString &w)
{
    if (w == u"1")
        return QStringLiteral("М");
    if (w == u"2")
        return QStringLiteral("Ж");
    return {};
}

struct Person
{
    QString fam, im, ot, w, famP, imP, otP, docType, document, snils;
    QDate dr, drP;
    RmisAddress address;
};

class PersonalDataPass
{
public:
    // Each statement is prepared once per pass. The values bound in complete, writeParent and
    // writeRegistrat must follow these column lists, then the key columns.
    explicit PersonalDataPass(ConversionRun &run)
        : m_run(run)
        , m_person(TransferStatement::update(run.transfer, transferTable("stat"),
              { "Fam", "Im", "Ot", "Dr", "Gs", "Adres", "Sn_dok", "Ss" }, { "Iden" }))
        , m_sex(TransferStatement::update(run.transfer, transferTable("stat"), { "W" }, { "Iden" }))
        , m_addParent(TransferStatement::insert(run.transfer, transferTable("family"),
              { "Fam", "Im", "Ot", "Dr", "Sn_pol", "sn_dok", "adr", "Iden" }))
        , m_updateParent(TransferStatement::update(run.transfer, transferTable("family"),
              { "Fam", "Im", "Ot", "Dr", "Sn_pol", "sn_dok", "adr" }, { "Iden" }))
        , m_addRegistrat(TransferStatement::insert(run.transfer, transferTable("registrat"),
              { "c_doc", "Pasp", "Name", "Family", "Father", "Dr", "c_gr", "Sex", "SNPOL", "NubKar",
                  "Iden" }))
        , m_updateRegistrat(TransferStatement::update(run.transfer, transferTable("registrat"),
              { "c_doc", "Pasp", "Name", "Family", "Father", "Dr", "c_gr", "Sex" },
              { "SNPOL", "NubKar", "Iden" }))
    {
    }

    void convert(const QString &path)
    {
        XmlRecordReader reader(path, QStringLiteral("PERS"));
        reader.header().required(u"ZGLV");
        while (const XmlNode *pers = reader.next()) {
            m_run.feedback.throwIfCancelled();
            m_run.feedback.setProgress(reader.bytesRead(), reader.fileSize());
            // Persons without a coupon in this run are skipped before being read, so their
            // addresses are never looked up.
            const auto coupons = m_run.patients.constFind(patientKey(*pers));
            if (coupons == m_run.patients.constEnd())
                continue;
            const Person person = read(*pers);
            for (const PatientCoupon &coupon : *coupons)
                complete(coupon, person, *pers);
        }
    }

private:
    Person read(const XmlNode &pers)
    {
        Person p;
        p.fam = pers.text(u"FAM");
        p.im = pers.text(u"IM");
        p.ot = pers.text(u"OT");
        p.w = pers.text(u"W");
        p.dr = pers.date(u"DR");
        p.famP = pers.text(u"FAM_P");
        p.imP = pers.text(u"IM_P");
        p.otP = pers.text(u"OT_P");
        p.drP = pers.date(u"DR_P");
        p.document = pers.text(u"DOCSER") + u' ' + pers.text(u"DOCNUM");
        p.snils = pers.text(u"SNILS");
        const QString kladrg = pers.text(u"KLADRG");
        // Without a given KLADRG the address stays empty, and Gs and Adres are written empty.
        if (isGiven(kladrg))
            p.address = m_run.lookups.address(kladrg);
        return p;
    }

    void complete(const PatientCoupon &coupon, const Person &p, const XmlNode &pers)
    {
        // Binds in column order: Fam, Im, Ot, Dr, then Gs from the address sign and Adres from its
        // text, then Sn_dok, Ss from SNILS, and finally Iden.
        m_person.text(p.fam).text(p.im).text(p.ot).date(p.dr).text(p.address.sign).text(p.address.text);
        m_person.text(p.document).text(p.snils).integer(coupon.iden).run();
        const QString sex = sexOf(p.w);
        // W has its own statement, so a W other than "1" or "2" leaves the sex already stored in
        // stat unchanged.
        if (!sex.isEmpty())
            m_sex.text(sex).integer(coupon.iden).run();
        const QString newborn = coupon.prnov.trimmed();
        // An empty PRNOV or one reading "0" after trimming means no newborn; any other value
        // writes the parent.
        if (!newborn.isEmpty() && newborn != u"0")
            writeParent(coupon, p);
        if (m_run.nonResidents())
            writeRegistrat(coupon, p, pers);
    }

    void writeParent(const PatientCoupon &coupon, const Person &p)
    {
        // True once this run has written the coupon's family row, by this pass or by an earlier
        // pass over another file.
        const bool added = m_run.familyRows.contains(coupon.iden);
        TransferStatement &s = added ? m_updateParent : m_addParent;
        s.text(p.famP).text(p.imP).text(p.otP).date(p.drP).text(coupon.snPol).text(p.document);
        s.text(p.address.text).integer(coupon.iden).run();
        m_run.familyRows.insert(coupon.iden);
    }

    void writeRegistrat(const PatientCoupon &coupon, const Person &p, const XmlNode &pers)
    {
        const QString key = ConversionRun::registratKey(coupon.snPol, coupon.nubK, coupon.iden);
        const bool written = m_run.registratRows.contains(key);
        TransferStatement &s = written ? m_updateRegistrat : m_addRegistrat;
        // c_doc is NULL when DOCTYPE is not given; otherwise it is the element's text converted to
        // a number.
        if (pers.isGiven(u"DOCTYPE"))
            s.integer(pers.child(u"DOCTYPE")->toInteger());
        else
            s.null();
        // Column order here: Pasp takes the document, Name the first name, Family the surname,
        // Father the patronymic.
        s.text(p.document).text(p.im).text(p.fam).text(p.ot).date(p.dr).text(QStringLiteral("643"));
        s.text(sexOf(p.w)).text(coupon.snPol).text(coupon.nubK).integer(coupon.iden).run();
        // Marks the row as written, so a later PERS for the same coupon updates it instead of
        // adding one.
        m_run.registratRows.insert(key);
    }

    ConversionRun &m_run;
    TransferStatement m_person;
    TransferStatement m_sex;
    TransferStatement m_addParent;
    TransferStatement m_updateParent;
    TransferStatement m_addRegistrat;
    TransferStatement m_updateRegistrat;
};

// A name as the alphabet orders it: Ё beside Е, not before А.
QString alphabetKey(QString name)
{
    // In Unicode "Ё" (U+0401) comes before "А" (U+0410). Mapping it to "Е" sorts "Ёлкин" among the
    // names that start with "Е".
    return name.replace(u'Ё', u'Е').replace(u'ё', u'е');
}

// "<name> услуг <total>" per name of the staff the lines join by the field, in the order of the names.
void listServicesBy(ConversionRun &run, const QString &field)
{
    // The inner join drops service lines whose staff code has no ffiov row. Lines of different
    // staff who share one Fiovi are summed together.
    QSqlQuery q = run.transfer.exec(QStringLiteral("SELECT f.\"Fiovi\", SUM(u.\"Kol\") FROM \"usl_od\" u"
                                                   " JOIN \"ffiov\" f ON f.\"ShFiov\" = u.%1"
                                                   " GROUP BY f.\"Fiovi\"")
                                        .arg(quotedName(field)));
    QList<std::pair<QString, QString>> totals;
    while (q.next())
        totals.append({ Stored::toText(q.value(0)), q.value(1).toString() });
    std::sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) {
        const QString ka = alphabetKey(a.first), kb = alphabetKey(b.first);
        // Equal keys fall back to the names themselves, so "Ёлкин" and "Елкин" keep a fixed order,
        // the one with "Ё" first by code point.
        return ka != kb ? ka < kb : a.first < b.first;
    });
    for (const auto &[name, total] : std::as_const(totals))
        run.protocol.writeLine(name + QStringLiteral(" услуг ") + total);
}

} // namespace

void convertPersonalData(ConversionRun &run, const QString &path, PersonalDataKind kind)
{
    run.setStatus(kind == PersonalDataKind::Oncology ? QStringLiteral("Обработка персональных данных ОНКО")
                                                     : QStringLiteral("Обработка персональных данных"));
    // A fresh pass on each call; only the run's patients and its sets of written rows carry over.
    PersonalDataPass(run).convert(path);
}

ConversionSummary writeSummary(ConversionRun &run)
{
    ConversionSummary summary;
    summary.coupons = run.transfer.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "stat")")).toInt();
    const QString count = QString::number(summary.coupons);
    // For a package of non-residents the insurer is empty, so the line names none.
    run.protocol.writeLine(QStringLiteral(" по страховой ") + run.files.insurer
        + QStringLiteral(" преобразовалось ") + count + QStringLiteral(" статталонов"));
    run.protocol.writeLine(QString());
    run.protocol.writeLine(QStringLiteral("По врачам количество оказанных услуг "));
    listServicesBy(run, QStringLiteral("K_vr"));
    run.protocol.writeLine(QString());
    run.protocol.writeLine(QStringLiteral("По м\\сестрам количество оказанных услуг "));
    listServicesBy(run, QStringLiteral("K_ss"));
    summary.caption = QStringLiteral("преобразовалось ") + count
        + QStringLiteral(" статталонов обязательно просмотрите файл \"ошибки.txt\"");
    return summary;
}
