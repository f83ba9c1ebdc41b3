/*
 * Computes the single-channel tariff in three steps. First, collectSingleChannel walks a period's
 * OMS coupons once. It prices each coupon's visits and its separately paid dental lines, adds the
 * modernisation supplement, and replaces that period's rows in rasch_odn. Second,
 * singleChannelSums adds up the stored rows whose period covers the asked one. Third, unitTariff
 * divides an amount by two per visit plus one per labour unit, and saveSingleChannelTariff writes
 * that unit tariff and the double visit tariff into OK_TAR.DBF, both in the database folder and in
 * the published report folders. writeSingleChannelWorkbook lists the stored rows.
 */
#include "billing/SingleChannelTariff.h"

#include "billing/ClinicData.h"
#include "billing/EarlyPricing.h"
#include "billing/NonResidentRegister.h"
#include "db/CodedValues.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/FundFile.h"
#include "platform/Listing.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlRecord>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const QString listingName = QStringLiteral("ошибки_однок.prn");
const QString tariffFileName = QStringLiteral("OK_TAR.DBF");
const QString unitRecord = QStringLiteral("У");
const QString visitRecord = QStringLiteral("П");
const QStringList publishedFolders = { QStringLiteral("Отчеты/2778"), QStringLiteral("Отчеты/2779"),
    QStringLiteral("Отчеты/2989"), QStringLiteral("Отчеты/Иногородние") };
constexpr int firstWorkbookRow = 6;

// Two decimals of an amount already cut or rounded to kopecks.
QString kopecksText(const Money &money)
{
    // Money's units are hundredths of a kopeck here, so rounding and dividing by 100 gives whole
    // kopecks. E.g. 12.345 rounds to 12.35, that is 123500 units, 1235 kopecks and the text
    // "12.35". The sign is written apart, so -5 kopecks give "-0.05".
    const qint64 kopecks = money.roundedToKopecks().units() / 100;
    const qint64 whole = std::llabs(kopecks);
    return QStringLiteral("%1%2.%3")
        .arg(kopecks < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

QString quantityText(const Quantity &q)
{
    // At most 12 significant digits, with no trailing zeros, so 30.5 labour units print as "30.5".
    return QString::number(q.toDouble(), 'g', 12);
}

qint64 unitsOf(const Quantity &q)
{
    // Labour units in ten-thousandths, rounded to the nearest, the scale unitTariff weighs them
    // in; 30 units give 300000.
    return std::llround(q.toDouble() * 10000);
}

enum OwnColumn { SelKMes = SelFirstOwnColumn };

QString selectionSql()
{
    // SL, NAME_S, Sn_dok and Adres are selected as empty text, so every column keeps the place the
    // Sel indexes read, and K_Mes follows as the first own column. Local coupons need a filled
    // Mkod, while coupons of other territories are taken either way. Ordering by Iden within the
    // card keeps a coupon's lines together, and ordering by doctor and date rendered keeps each
    // visit's lines together, as CouponValuer needs.
    return QStringLiteral(
        "SELECT P.\"Iden\", P.\"Nub_k\", P.\"D_os\", P.\"D_za\", P.\"D_P_Usl\", P.\"D_zapol\", P.\"VIB\", "
        "P.\"W\","
        " P.\"Dr\", P.\"Fam\", P.\"Im\", P.\"Ot\", P.\"Sn_pol\", P.\"Mkod\", '' AS \"SL\", '' AS \"NAME_S\","
        " U.\"K_usl\", U.\"Kol\", U.\"Diag\", U.\"K_vr\", U.\"D_okaz\", U.\"Urov\", U.\"pr_tr\", "
        "U.\"Pr_stom\","
        " FU.\"Spez\", '' AS \"Sn_dok\", '' AS \"Adres\", P.\"Terr\", P.\"K_SUM\", P.\"K_Mes\""
        " FROM \"stat\" P JOIN \"usl_od\" U ON P.\"Iden\" = U.\"Iden\""
        " JOIN \"ffiov\" F ON F.\"ShFiov\" = P.\"Sp1\""
        " LEFT JOIN \"ffiov\" FU ON FU.\"ShFiov\" = U.\"K_vr\""
        " WHERE P.\"D_zapol\" >= ? AND P.\"D_zapol\" <= ? AND P.\"W\" <> '' AND U.\"K_vr\" <> ''"
        " AND P.\"Vid_o\" = ? AND U.\"Diag\" <> '' AND P.\"D_os\" <> '' AND U.\"O_s\" <> '3'"
        " AND ((P.\"Mkod\" <> '' AND P.\"Terr\" = ?) OR P.\"Terr\" <> ?)"
        " ORDER BY P.\"Nub_k\", P.\"D_za\", P.\"D_os\", P.\"Iden\", U.\"K_vr\", U.\"D_okaz\", U.\"K_usl\"");
}

QVariantList selectionParams(const Period &period)
{
    // The local territory code is bound twice, once for each territory test in the WHERE clause,
    // and the period dates are compared with D_zapol.
    const QString local = QString::fromLatin1(CodedValues::localTerritory);
    return { Stored::date(period.from), Stored::date(period.to), QString::fromLatin1(CodedValues::paymentOms),
        local, local };
}

// A rate of a directory valid from..to (an empty end: open-ended).
template<typename T> struct Dated
{
    QDate from;
    QDate to;
    T value;
    // A row with no start date never covers; a row with no end covers every day from its start.
    // Both ends are inclusive.
    bool covers(const QDate &day) const
    {
        return from.isValid() && from <= day && (!to.isValid() || to >= day);
    }
};

// The modernisation supplement by specialty: the clinic's rows of f_tar.
class SupplementBook
{
public:
    SupplementBook(const TableSet &db, const QString &ogrn)
    {
        // Rows come ordered by start date, so among overlapping rows the earliest-starting one
        // that covers the day is found first.
        const auto row = db.cursor(QStringLiteral("SELECT \"Sh_spez\", \"Da_n\", \"Da_k\", \"St_d\", \"St_v\""
                                                  " FROM \"f_tar\" WHERE \"OGRN\" = ? ORDER BY \"Da_n\""),
            { Stored::text(ogrn) });
        while (row->next()) {
            const QString specialty = QString::fromUtf8(row->text(0)).trimmed();
            // St_d is kept as the first, child rate and St_v as the second, adult rate.
            m_rows[specialty].append({ row->date(1), row->date(2),
                { Money::fromDouble(row->real(3)), Money::fromDouble(row->real(4)) } });
        }
    }

    // A specialty or date with no covering row gives zero, so such a visit adds no supplement.
    Money of(const QString &specialty, const QDate &rendered, bool adult) const
    {
        for (const auto &r : m_rows.value(specialty.trimmed())) {
            if (r.covers(rendered))
                return adult ? r.value.second : r.value.first;
        }
        return {};
    }

private:
    QHash<QString, QList<Dated<std::pair<Money, Money>>>> m_rows; // child, adult
};

// The cost of each MES (f_mes.dbf), read only under a MES contract.
class MesBook
{
public:
    static MesBook load(const QString &dbDir)
    {
        MesBook book;
        const DbfTable table(requireFileAnyCase(dbDir, QStringLiteral("f_mes.dbf")), CodePage::Cp866);
        const int code = table.requireField(u"KOD_MES");
        const int cost = table.requireField(u"STOIM");
        const int from = table.requireField(u"D_NA");
        const int to = table.requireField(u"D_KO");
        table.forEach([&](const DbfRecord &r) {
            // Deleted records are skipped; the others are kept in file order under their trimmed
            // code, so the first one covering a date wins.
            if (!r.isDeleted())
                book.m_rows[r.text(code).trimmed()].append({ r.date(from), r.date(to), exactMoney(r, cost) });
            return true;
        });
        return book;
    }

    // With no covering MES the result is nullopt, and the coupon keeps the cost priced from its
    // lines.
    std::optional<Money> of(const QString &mes, const QDate &visit) const
    {
        for (const auto &r : m_rows.value(mes.trimmed())) {
            if (r.covers(visit))
                return r.value;
        }
        return std::nullopt;
    }

private:
    QHash<QString, QList<Dated<Money>>> m_rows;
};

// The figures of one coupon, by its Iden, as written to one row of rasch_odn.
struct CouponFigures
{
    qint64 iden = 0;
    Money cost;
    int visits = 0;
    Money supplement;
    Quantity labourUnits;
};

// The one forward pass over the selection: a coupon's visits priced once
// each, its dental lines paid by themselves with their labour units.
class CouponValuer
{
public:
    CouponValuer(const ClinicData &clinic, const TariffBook &tariffs, const EarlyLinePricer &pricer,
        const DiagnosisBook &diagnoses, const SupplementBook &supplements, const std::optional<MesBook> &mes)
        : m_clinic(clinic)
        , m_tariffs(tariffs)
        , m_pricer(pricer)
        , m_diagnoses(diagnoses)
        , m_supplements(supplements)
        , m_mes(mes)
    {
    }

    // Called for a non-resident coupon not identified, once.
    std::function<void(SelectionRow &row)> unidentified;

    // A change of Iden closes the previous coupon, and a change of doctor or date rendered closes
    // the current visit. E.g. lines (doctor 5, day 1), (5, day 1), (7, day 1) of one coupon form
    // two visits.
    QList<CouponFigures> walk(RowCursor &cursor, Feedback &feedback)
    {
        SelectionRow row(cursor);
        const QString local = QString::fromLatin1(CodedValues::localTerritory);
        qint64 coupon = -1;
        bool admitted = false;
        qint64 rows = 0;
        while (row.next()) {
            // Cancel is checked every 4096 lines rather than every coupon.
            if (++rows % 4096 == 0)
                feedback.throwIfCancelled();
            const qint64 iden = row.integer(SelIden);
            if (iden != coupon) {
                finishCoupon();
                coupon = iden;
                // A coupon that isn't admitted has all its lines skipped until the next Iden.
                admitted = admit(row, local);
            }
            if (!admitted)
                continue;
            const QString doctor = row.code(SelKVr);
            const QDate rendered = row.date(SelDOkaz);
            if (doctor != m_doctor || rendered != m_rendered) {
                finishVisit();
                m_doctor = doctor;
                m_rendered = rendered;
            }
            addLine(serviceLineOf(row));
        }
        // The last coupon has no following Iden to close it, so it is closed here.
        finishCoupon();
        return m_figures;
    }

private:
    bool admit(SelectionRow &row, const QString &local)
    {
        // A coupon of another territory is taken only when identified for the register. Otherwise
        // it is reported once, since admit runs only at a coupon's first line, and then dropped.
        if (row.code(SelTerr) != local && !identifiedForRegister(row.text(SelKSum))) {
            if (unidentified)
                unidentified(row);
            return false;
        }
        m_patient.sex = row.code(SelSex);
        m_patient.birth = row.date(SelDr);
        m_patient.visitDate = row.date(SelDZa);
        m_patient.filled = row.date(SelDZapol);
        m_patient.mainDiagnosis = row.code(SelDOs);
        // When the diagnosis book's MKB check fails for the main diagnosis, the coupon is dropped
        // without a listing line.
        if (!m_diagnoses.MKB(m_patient.mainDiagnosis, m_patient.sex, m_patient.birth, m_patient.visitDate))
            return false;
        // The figures start at zero, and the MES code is kept so it can replace the cost when the
        // coupon closes.
        m_current = CouponFigures { row.integer(SelIden), {}, 0, {}, {} };
        m_mesCode = row.text(SelKMes);
        m_open = true;
        // Clearing the doctor and date makes the coupon's first line differ from them, so that
        // line opens a new visit.
        m_doctor.clear();
        m_rendered = QDate();
        return true;
    }

    void addLine(const ServiceLine &line)
    {
        // A line the pricer gives nothing for adds nothing to the coupon.
        const std::optional<EarlyLine> priced = m_pricer.price(line, m_rendered, m_patient);
        if (!priced)
            return;
        const TariffRow *tariff = m_tariffs.find(line.serviceCode);
        const bool dental = tariff->isDental() || line.stom == 1;
        // A dental line that is not a visit line, whose priced line has ofDoctor set or whose
        // doctor's specialty is dental, is paid by itself instead of joining a visit.
        const bool paidAlone
            = !priced->visitLine && dental && (priced->ofDoctor || isDentalSpecialty(line.doctorSpecialty));
        if (paidAlone) {
            // Its price times the count goes to the cost, and the tariff's child or adult labour
            // units times the count go to the units. A line with no price adds neither. E.g. a
            // count of 2 at 150.00 with 1.5 units each adds 300.00 and 3 units.
            if (priced->price) {
                m_current.cost += *priced->price * line.count;
                m_current.labourUnits += tariff->labourUnits(!m_patient.isAdult()) * line.count;
            }
            return;
        }
        // The visit takes the specialty of the last line joined to it, and that specialty picks
        // the supplement rate.
        m_visitSpecialty = line.doctorSpecialty;
        m_visit.add(*priced);
    }

    void finishVisit()
    {
        // The visit is reset whether or not it had a price, so the next visit starts empty; one
        // with no price counts nothing.
        const std::optional<Money> price = m_visit.price();
        m_visit = EarlyVisit();
        if (!price)
            return;
        // Each priced visit counts once, however many lines it had. It adds one supplement at the
        // rate for its specialty, its date rendered and the patient's age group.
        ++m_current.visits;
        m_current.cost += *price;
        m_current.supplement += m_supplements.of(m_visitSpecialty, m_rendered, m_patient.isAdult());
    }

    void finishCoupon()
    {
        if (!m_open)
            return;
        finishVisit();
        // Under a MES contract, a MES cost covering the visit date replaces the whole cost, dental
        // lines included; visits, supplement and labour units stay as counted.
        if (m_mes) {
            if (const std::optional<Money> cost = m_mes->of(m_mesCode, m_patient.visitDate))
                m_current.cost = *cost;
        }
        m_figures << m_current;
        m_open = false;
    }

    const ClinicData &m_clinic;
    const TariffBook &m_tariffs;
    const EarlyLinePricer &m_pricer;
    const DiagnosisBook &m_diagnoses;
    const SupplementBook &m_supplements;
    const std::optional<MesBook> &m_mes;
    PatientVisit m_patient;
    QString m_mesCode;
    QString m_doctor;
    QDate m_rendered;
    QString m_visitSpecialty;
    EarlyVisit m_visit;
    CouponFigures m_current;
    bool m_open = false;
    QList<CouponFigures> m_figures;
};

// The figures of a run replace those of the same period, in one transaction.
void storeFigures(const TableSet &db, const Period &period, const QList<CouponFigures> &figures)
{
    WriteTransaction tx(db, { QStringLiteral("rasch_odn") });
    // Only rows with exactly this period's bounds are deleted; a stored run of an overlapping but
    // different period stays and is added to by singleChannelSums.
    db.exec(QStringLiteral("DELETE FROM \"rasch_odn\" WHERE \"Otp_n\" = ? AND \"Otp_k\" = ?"),
        { Stored::date(period.from), Stored::date(period.to) });
    const std::unique_ptr<BulkRows> rows = db.bulkRows(QStringLiteral("rasch_odn"),
        { QStringLiteral("Iden_st"), QStringLiteral("Sum_st"), QStringLiteral("Kol_p"),
            QStringLiteral("Sum_mod"), QStringLiteral("Otp_n"), QStringLiteral("Otp_k"),
            QStringLiteral("Sum_od"), QStringLiteral("Sum_pp"), QStringLiteral("Kol_yet") });
    // The period and the zero Sum_od and Sum_pp are bound once before the loop; each row rebinds
    // only columns 0 to 3 and 8.
    rows->bindDate(4, period.from);
    rows->bindDate(5, period.to);
    rows->bindReal(6, 0);
    rows->bindReal(7, 0);
    for (const CouponFigures &f : figures) {
        rows->bindInteger(0, f.iden);
        rows->bindReal(1, f.cost.toDouble());
        rows->bindInteger(2, f.visits);
        rows->bindReal(3, f.supplement.toDouble());
        rows->bindReal(8, f.labourUnits.toDouble());
        rows->run();
    }
    rows->finish();
    tx.commit();
}

struct TariffRecord
{
    QString ogrn;
    QString name;
    QDate from;
    QDate to;
    QString tariff; // as stored: "8.00"
    bool deleted = false;
};

QList<DbfField> tariffFields()
{
    // The layout of OK_TAR.DBF: a 15-character OGRN, a one-character NAME holding the record kind,
    // two dates, and TAR as a number of 15 with 2 decimals.
    return { { QStringLiteral("OGRN"), 'C', 15, 0 }, { QStringLiteral("NAME"), 'C', 1, 0 },
        { QStringLiteral("D_N"), 'D', 8, 0 }, { QStringLiteral("D_K"), 'D', 8, 0 },
        { QStringLiteral("TAR"), 'N', 15, 2 } };
}

QList<TariffRecord> readTariffFile(const QString &path)
{
    QList<TariffRecord> records;
    const DbfTable table(path, CodePage::Cp866);
    const int ogrn = table.requireField(u"OGRN");
    const int name = table.requireField(u"NAME");
    const int from = table.requireField(u"D_N");
    const int to = table.requireField(u"D_K");
    const int tar = table.requireField(u"TAR");
    table.forEach([&](const DbfRecord &r) {
        // TAR is kept as its stored text, trimmed, so rewriting the file reproduces existing
        // tariffs exactly; deleted records are read too, with their flag.
        records << TariffRecord { r.text(ogrn).trimmed(), r.text(name).trimmed(), r.date(from), r.date(to),
            QString::fromLatin1(r.rawTrimmed(tar)).trimmed(), r.isDeleted() };
        return true;
    });
    return records;
}

// A table ready to be put in place: its folder made, its records written to a
// new file beside the old one.
std::unique_ptr<DbfWriter> prepareTariffFile(const QString &path, const QList<TariffRecord> &records)
{
    // A folder that can't be made and a writer that fails to open both end in the same tariff-file
    // error.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(tariffFileErrorMessage());
    std::unique_ptr<DbfWriter> writer;
    try {
        writer = std::make_unique<DbfWriter>(path, tariffFields(), CodePage::Cp866);
    } catch (const Error &) {
        throw Error(tariffFileErrorMessage());
    }
    for (const TariffRecord &r : records) {
        writer->setText(0, r.ogrn);
        writer->setText(1, r.name);
        writer->setValue(2, r.from);
        writer->setValue(3, r.to);
        writer->setValue(4, r.tariff);
        // Each record is appended with its deleted flag, so deleted records survive the rewrite.
        writer->appendRecord(r.deleted);
    }
    return writer;
}

// A live record with the same OGRN, kind and start date is replaced in place; otherwise the record
// is appended. Deleted records never match.
void upsert(QList<TariffRecord> &master, const TariffRecord &record)
{
    for (TariffRecord &r : master) {
        if (!r.deleted && r.ogrn == record.ogrn && r.name == record.name && r.from == record.from) {
            r = record;
            return;
        }
    }
    master << record;
}

} // namespace

SingleChannelCollectRun collectSingleChannel(const TableSet &db, const QString &dbDir,
    const QString &listingDir, const Period &period, Feedback &feedback)
{
    period.requireComplete();
    feedback.setPhase(QStringLiteral("Справочники"));
    feedback.setProgress(0);
    SingleChannelCollectRun run;
    run.listingPath = QDir(listingDir).filePath(listingName);
    Listing listing(run.listingPath);
    const ClinicData clinic = ClinicData::load(db);
    // Only tariff rows whose pos is "+" or which are dental are loaded, taken from all OMS rows
    // valid over the whole period.
    const TariffBook tariffs = TariffBook::load(
        db, period.from, period.to, TariffBook::Key::LocalCode,
        [](const TariffRow &t) { return t.pos == QLatin1String("+") || t.isDental(); },
        TariffBook::Validity::WholePeriod, TariffBook::Rows::AllOms);
    const LicenceBook licences = LicenceBook::load(db, clinic.ogrn);
    const DiagnosisBook diagnoses = DiagnosisBook::load(db);
    const EarlyLinePricer pricer(clinic, tariffs, licences, diagnoses, { .visitPrefix = u'Б' });
    const SupplementBook supplements(db, clinic.ogrn);
    std::optional<MesBook> mes;
    // The MES costs are read only when the trimmed contract is "А"; otherwise every coupon keeps
    // its priced cost.
    if (clinic.contract.trimmed() == QStringLiteral("А"))
        mes = MesBook::load(dbDir);

    feedback.setPhase(QStringLiteral("Считаем талоны"));
    feedback.setProgress(10);
    CouponValuer valuer(clinic, tariffs, pricer, diagnoses, supplements, mes);
    // Each unidentified coupon writes one listing line, with its name, visit date and card, and is
    // counted for the summary.
    valuer.unidentified = [&](SelectionRow &row) {
        listing.writeLine(notIdentifiedLine(
            row.code(SelFam), row.code(SelIm), row.code(SelOt), row.date(SelDZa), row.text(SelNubK)));
        ++run.unidentified;
    };
    const RegisterSelection selection = singleChannelSelection(period);
    const QList<CouponFigures> figures = valuer.walk(*db.cursor(selection.sql, selection.params), feedback);
    // A cancel during the walk or just after it leaves rasch_odn untouched, since the figures are
    // stored only below.
    feedback.throwIfCancelled();

    feedback.setPhase(QStringLiteral("Записываем"));
    feedback.setProgress(80);
    storeFigures(db, period, figures);
    listing.finish();
    run.coupons = int(figures.size());
    feedback.setProgress(100);
    return run;
}

RegisterSelection singleChannelSelection(const Period &period)
{
    return { selectionSql(), selectionParams(period) };
}

SingleChannelSums singleChannelSums(const TableSet &db, const Period &period)
{
    period.requireComplete();
    // Sums every stored run whose period covers the asked one, so a run of a wider period also
    // counts toward a narrower query.
    const std::optional<QSqlRecord> row = db.firstRow(
        QStringLiteral(
            "SELECT SUM(\"Kol_p\"), SUM(\"Sum_st\"), SUM(\"Sum_mod\"), SUM(\"Kol_yet\") FROM \"rasch_odn\""
            " WHERE \"Otp_n\" <= ? AND \"Otp_k\" >= ?"),
        { Stored::date(period.from), Stored::date(period.to) });
    SingleChannelSums sums;
    // With no row returned, the sums keep their default values.
    if (row) {
        sums.visits = row->value(0).toLongLong();
        sums.cost = Stored::toMoney(row->value(1));
        sums.supplement = Stored::toMoney(row->value(2));
        sums.labourUnits = Quantity::fromDouble(row->value(3).toDouble());
    }
    return sums;
}

std::optional<Money> unitTariff(const Money &amount, const SingleChannelSums &sums)
{
    // In 1/10000: the amount over 2N + Y gives roubles; times 100 gives kopecks, cut.
    const qint64 weight = 2 * sums.visits * 10000 + unitsOf(sums.labourUnits);
    // No visits and no labour units give no tariff instead of a division by zero.
    if (weight <= 0)
        return std::nullopt;
    // E.g. an amount of 1000.00 over 10 visits and 30 units: the weight is 200000 + 300000 =
    // 500000, and 10000000 × 100 / 500000 gives 2000 kopecks. That is a unit tariff of 20.00 and a
    // visit tariff of 40.00; the integer division cuts any fraction of a kopeck.
    const qint64 kopecks = amount.units() * 100 / weight;
    // Kopecks are turned back into Money's units, a hundred per kopeck.
    return Money::fromUnits(kopecks * 100);
}

QString singleChannelCollectSummary(const SingleChannelCollectRun &run)
{
    QString text = QStringLiteral("Сформировано записей ") + QString::number(run.coupons);
    // The listing file is named only when some coupon was not identified.
    if (run.unidentified > 0)
        text += QStringLiteral("\nНе были на идентификации: ") + QString::number(run.unidentified)
            + QStringLiteral(", смотрите файл ") + listingName;
    return text;
}

QString badAmountMessage(const QString &text)
{
    return QStringLiteral("Сумма \"") + text
        + QStringLiteral("\" должна состоять из цифр с одной запятой или точкой");
}

QString noVisitsMessage()
{
    return QStringLiteral("Нет посещений и УЕТ за период");
}

QString singleChannelMessage(const SingleChannelSums &sums, const Money &unit)
{
    // The visit tariff shown is twice the unit tariff, and the lines are joined with CR LF.
    return QStringList { QStringLiteral("Количество посещений(местные+иногород.) ")
            + QString::number(sums.visits),
        QStringLiteral("Количество УЕТ(местные+иногород.) ") + quantityText(sums.labourUnits),
        QStringLiteral("Сумма ") + kopecksText(sums.cost),
        QStringLiteral("Рассчитанный тариф посещения ") + kopecksText(unit * 2),
        QStringLiteral("Рассчитанный тариф УЕТы ") + kopecksText(unit) }
        .join(QStringLiteral("\r\n"));
}

QString saveTariffQuestion(const Money &unit)
{
    return QStringLiteral("Сохранить тариф ") + kopecksText(unit) + QStringLiteral(" в справочнике");
}

QString tariffFileErrorMessage()
{
    return QStringLiteral("Ошибка создания таблицы OK_TAR.DBF");
}

bool isAmountText(const QString &text)
{
    // Accepts only digits with at most one comma or point, with no sign or spaces; an empty text
    // passes.
    int separators = 0;
    for (const QChar c : text) {
        if (c == u',' || c == u'.')
            ++separators;
        else if (!(c >= u'0' && c <= u'9'))
            return false;
    }
    return separators <= 1;
}

std::optional<Money> amountOf(const QString &text)
{
    if (!isAmountText(text))
        return std::nullopt;
    QString t = text;
    t.replace(u',', u'.');
    // An empty text or a lone separator reads as zero.
    if (t.isEmpty() || t == QStringLiteral("."))
        return Money();
    // A leading point gets a zero in front, so ",5" reads as 0.5.
    if (t.startsWith(u'.'))
        t.prepend(u'0');
    bool ok = false;
    const Money m = Money::fromString(t, &ok);
    if (!ok)
        return std::nullopt;
    return m;
}

QStringList saveSingleChannelTariff(const QString &dbDir, const QString &startDir, const QString &ogrn,
    const Period &period, const SingleChannelSums &sums, const Money &unit)
{
    period.requireComplete();
    QList<TariffRecord> fresh;
    // Only kinds that occurred get a record: a labour-unit tariff when the units are positive, and
    // a visit tariff at twice the unit when there were visits.
    if (sums.labourUnits > Quantity())
        fresh << TariffRecord { ogrn.trimmed(), unitRecord, period.from, period.to, kopecksText(unit) };
    if (sums.visits > 0)
        fresh << TariffRecord { ogrn.trimmed(), visitRecord, period.from, period.to, kopecksText(unit * 2) };

    // An existing master file is read and merged. Without one, it is made new in the database
    // folder and holds only this run's records.
    QString masterPath = findFileAnyCase(dbDir, tariffFileName);
    QList<TariffRecord> master;
    if (masterPath.isEmpty())
        masterPath = QDir(dbDir).filePath(tariffFileName);
    else
        master = readTariffFile(masterPath);
    for (const TariffRecord &r : fresh)
        upsert(master, r);

    QStringList paths { masterPath };
    std::vector<std::unique_ptr<DbfWriter>> writers;
    writers.push_back(prepareTariffFile(masterPath, master));
    // Each published folder gets a file of this run's records only, not the merged master.
    for (const QString &folder : publishedFolders) {
        const QString dir = QDir(startDir).filePath(folder);
        QString path = findFileAnyCase(dir, tariffFileName);
        if (path.isEmpty())
            path = QDir(dir).filePath(tariffFileName);
        writers.push_back(prepareTariffFile(path, fresh));
        paths << path;
    }
    try {
        // Every file is prepared before any is committed, and the commits run in reverse, so the
        // master is put in place last. A failed commit becomes the tariff-file error.
        for (auto it = writers.rbegin(); it != writers.rend(); ++it)
            (*it)->commit();
    } catch (const Error &) {
        throw Error(tariffFileErrorMessage());
    }
    // The paths come back with the master first, then the published folders in their listed order.
    return paths;
}

QString writeSingleChannelWorkbook(const TableSet &db, const QString &startDir, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("Вывод в EXCEL"));
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("реестру"));
    book.save();
    // Every stored row is listed, not only one period's. Rows are ordered by territory, company
    // and card, and a coupon's runs of different periods are ordered by their start.
    const auto row = db.cursor(QStringLiteral(
        "SELECT s.\"Nub_k\", s.\"Sn_pol\", s.\"Fam\", s.\"Im\", s.\"Ot\", s.\"Dr\", s.\"D_os\", s.\"D_za\","
        " r.\"Sum_st\", r.\"Kol_p\", r.\"Kol_yet\", s.\"Company\""
        " FROM \"rasch_odn\" r JOIN \"stat\" s ON s.\"Iden\" = r.\"Iden_st\""
        " ORDER BY s.\"Terr\", s.\"Company\", s.\"Nub_k\", r.\"Otp_n\""));
    int line = firstWorkbookRow;
    while (row->next()) {
        // Cancel is checked at every 4096th row written.
        if ((line - firstWorkbookRow) % 4096 == 4095)
            feedback.throwIfCancelled();
        const auto text = [&](int c) { return QString::fromUtf8(row->text(c)).trimmed(); };
        book.setCell(line, 1, text(0));
        book.setCell(line, 2, text(1));
        // The name parts are joined with spaces and the result trimmed, so a missing first or last
        // part leaves no stray space.
        book.setCell(line, 3, QStringList { text(2), text(3), text(4) }.join(u' ').trimmed());
        book.setCell(line, 4, row->date(5));
        book.setCell(line, 5, text(6));
        book.setCell(line, 6, row->date(7));
        book.setMoney(line, 7, row->real(8));
        book.setCell(line, 8, row->integer(9));
        book.setQuantity(line, 9, row->real(10));
        book.setCell(line, 10, text(11));
        ++line;
    }
    // Borders go on A6 through column J of the last row written, and only when at least one row
    // was written.
    if (line > firstWorkbookRow)
        book.setBorders(QStringLiteral("A%1:J%2").arg(firstWorkbookRow).arg(line - 1));
    book.save();
    return book.outputPath();
}
