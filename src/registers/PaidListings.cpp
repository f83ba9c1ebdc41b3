/*
 * Writes workbooks listing services of a paid payment kind over a period, in one of three forms:
 * by doctors and nurses, by patients, or by organisations. The first two share PaidBooks, whose
 * directories are loaded once, and a line query from lineSelect whose columns LineColumn indexes.
 * They also start an empty error listing. The form by organisations loads its own tariff and name
 * tables. Every form fills titles and headings in rows 1 to 5 of a template, writes data from row
 * 6, saves, and returns the workbook's output path.
 */
#include "registers/PaidListings.h"

#include "billing/Calendar.h"
#include "billing/ClinicData.h"
#include "billing/Pricing.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/Listing.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QSettings>
#include <QSqlQuery>

bool PaidListingRequest::complete() const
{
    // The payment must be "3", "4" or "5", both dates must be valid, and the listing must be 0, 1
    // or 2.
    const bool paymentKnown
        = payment == QLatin1String("3") || payment == QLatin1String("4") || payment == QLatin1String("5");
    return paymentKnown && from.isValid() && to.isValid() && listing >= 0 && listing <= 2;
}

QString paidMissingConditionsMessage()
{
    return QStringLiteral("Заданы не все условия выбора");
}

// Keeps the non-digit characters, trims them and matches the result exactly against each spelling
// group. The result is 1 to 8 by group position, or 9 otherwise. Examples: "123в" gives 1, "пл.45"
// gives 4, and "12" gives an empty string and so 9.
int cardCategory(const QString &card)
{
    QString letters;
    for (const QChar ch : card) {
        if (ch < u'0' || ch > u'9')
            letters += ch;
    }
    letters = letters.trimmed();
    static const QList<QStringList> categories = {
        { "в", "В" },
        { "О", "о" },
        { "дд", "ДД" },
        { "п", "пл.", "П", "пл" },
        { "по", "ПО" },
        { "с.к.", "с. к.", "ск", "сан", "сан." },
        { "ВК", "вк" },
        { "ТЕЛ.", "тел" },
    };
    for (int i = 0; i < categories.size(); ++i) {
        if (categories[i].contains(letters))
            return i + 1;
    }
    return 9;
}

QString paidEmployerName(const QString &iniPath)
{
    // An absent key gives an empty name.
    const QSettings ini(iniPath, QSettings::IniFormat);
    return ini.value(QStringLiteral("Options/PaidEmployer")).toString().trimmed();
}

namespace {

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString paymentWord(const QString &payment)
{
    // Any other payment, "5" included, gets the third word. The leading space lets the word follow
    // the title directly.
    if (payment == QLatin1String("3"))
        return QStringLiteral(" платным");
    if (payment == QLatin1String("4"))
        return QStringLiteral(" ДМС");
    return QStringLiteral(" другим");
}

const XlsxFontSpec boldFont { QStringLiteral("Times New Roman"), 10, true };

// Row 1 holds the title, payment word and today's date in quotes; row 2 holds the period; column 2
// of row 3 holds the clinic.
void writeTitles(
    Workbook &book, const QString &title, const PaidListingRequest &request, const QString &clinicName)
{
    book.setCell(1, 1,
        title + paymentWord(request.payment) + QStringLiteral(" от \"") + dateText(Clock::today())
            + QLatin1Char('"'));
    book.setCell(2, 1,
        QStringLiteral("                за период с ") + dateText(request.from) + QStringLiteral(" по ")
            + dateText(request.to));
    book.setCell(3, 2, QStringLiteral("по ЛПУ ") + clinicName);
}

void writeHeadings(Workbook &book, const QStringList &headings)
{
    for (int c = 0; c < headings.size(); ++c) {
        // An empty heading clears the cell so that template text in that column does not remain.
        if (headings[c].isEmpty())
            book.clearCell(5, c + 1);
        else
            book.setCell(5, c + 1, headings[c]);
    }
    book.setFont(QStringLiteral("A3:K5"), boldFont);
}

// Builds the range "A<row>:<last><row>", for example "A7:C7" for row 7 and 'C'.
void setBold(Workbook &book, int row, char last)
{
    book.setBold(QStringLiteral("A") + QString::number(row) + QLatin1Char(':') + QLatin1Char(last)
        + QString::number(row));
}

void startErrorListing()
{
    // Writes ошибки.prn in the current folder with only its dated heading line.
    Listing errors(QDir::current().filePath(QStringLiteral("ошибки.prn")),
        Listing::datedLine(QStringLiteral("Дата формирования")));
    errors.finish();
}

// The directories the listings by doctors and by patients test each line against.
class PaidBooks
{
public:
    PaidBooks(const TableSet &db, const PaidListingRequest &request)
        : m_clinic(ClinicData::load(db))
        , m_holidays(HolidayCalendar::load(db))
    {
        // the paid tariff's rows valid for the whole period, the first of each code
        QSqlQuery t = db.exec(QStringLiteral("SELECT \"Kod_us_mz\", \"Kod_sp\", \"Nys\" FROM \"fyspl\""
                                             " WHERE \"Da_n\" <= ? AND (\"Da_k\" >= ? OR \"Da_k\" IS NULL)"
                                             " ORDER BY \"Kod_us_mz\", \"Da_n\""),
            { Stored::date(request.from), Stored::date(request.to) });
        while (t.next()) {
            const QString code = Stored::toText(t.value(0)).trimmed();
            if (!m_tariffs.contains(code))
                m_tariffs.insert(
                    code, { Stored::toText(t.value(1)).trimmed(), Stored::toText(t.value(2)).trimmed() });
        }
        QSqlQuery l
            = db.exec(QStringLiteral("SELECT \"ShSp\", \"Urov\", \"Urov_b\", \"D_na\", \"D_k\" FROM \"licen\""
                                     " WHERE \"OGRN\" = ?"),
                { m_clinic.ogrn });
        // Only the licences of this clinic's OGRN are kept.
        while (l.next())
            m_licences << Licence { Stored::toText(l.value(0)).trimmed(),
                Stored::toText(l.value(1)).trimmed(), Stored::toText(l.value(2)).trimmed(),
                Stored::toDate(l.value(3)), Stored::toDate(l.value(4)) };
        QSqlQuery n = db.exec(QStringLiteral("SELECT \"Code\", \"M\", \"F\" FROM \"nozolog\""));
        // A "-" in the M or F column bars the diagnosis for that sex; any other value allows it.
        while (n.next())
            m_diagnoses.insert(Stored::toText(n.value(0)).trimmed(),
                { Stored::toText(n.value(1)) != QLatin1String("-"),
                    Stored::toText(n.value(2)) != QLatin1String("-") });
        QSqlQuery w = db.exec(QStringLiteral("SELECT \"Sh\", \"Name_w\" FROM \"m_work\""));
        while (w.next())
            m_workplaces.insert(w.value(0).toLongLong(), Stored::toText(w.value(1)).trimmed());
        QSqlQuery r = db.exec(
            QStringLiteral("SELECT \"Family\", \"Name\", \"Father\", \"Dr\", \"M_Work\" FROM \"registrat\""));
        while (r.next()) {
            const QString key = personKey(Stored::toText(r.value(0)), Stored::toText(r.value(1)),
                Stored::toText(r.value(2)), Stored::toDate(r.value(3)));
            // The first registry row for a person key supplies the place of work.
            if (!m_registered.contains(key))
                m_registered.insert(key, Stored::toText(r.value(4)).trimmed());
        }
    }

    struct Tariff
    {
        QString specialty;
        QString name;
    };

    const ClinicData &clinic() const { return m_clinic; }
    // The pointer refers into the hash and holds as long as the PaidBooks does; it is null for an
    // unknown code.
    const Tariff *tariff(const QString &code) const
    {
        const auto it = m_tariffs.constFind(code.trimmed());
        return it == m_tariffs.constEnd() ? nullptr : &it.value();
    }
    // A licence of the clinic for the specialty at the level (OMS or budget) on the date.
    bool licensed(const QString &specialty, const QString &level, const QDate &date) const
    {
        for (const Licence &l : m_licences) {
            // The level may match either licence level. A licence with either date missing never
            // matches, and both ends of the range are inclusive.
            if (l.specialty == specialty && (l.budgetLevel == level || l.level == level) && l.from.isValid()
                && l.to.isValid() && l.from <= date && l.to >= date)
                return true;
        }
        return false;
    }
    // The diagnosis is in the directory and allowed for the sex.
    bool diagnosisAllowed(const QString &code, const QString &sex) const
    {
        const auto it = m_diagnoses.constFind(code.trimmed());
        // A code not in the directory is refused. A sex other than "М" or "Ж" is allowed any
        // listed code.
        if (it == m_diagnoses.constEnd())
            return false;
        if (sex == QStringLiteral("М"))
            return it->men;
        if (sex == QStringLiteral("Ж"))
            return it->women;
        return true;
    }
    // The place of work by its number, else as the patient register gives it.
    QString workplace(
        qint64 vet, const QString &fam, const QString &im, const QString &ot, const QDate &birth) const
    {
        const auto it = m_workplaces.constFind(vet);
        if (it != m_workplaces.constEnd())
            return it.value();
        // Empty when neither the number nor the person is known.
        return m_registered.value(personKey(fam, im, ot, birth));
    }
    int GetKD(const QDate &first, const QDate &last) const { return ::GetKD(first, last, m_holidays); }

private:
    // Names are trimmed and upper-cased before the ISO birth date is appended, so "ab " and "AB"
    // give the same key.
    static QString personKey(const QString &fam, const QString &im, const QString &ot, const QDate &birth)
    {
        return fam.trimmed().toUpper() + QLatin1Char('|') + im.trimmed().toUpper() + QLatin1Char('|')
            + ot.trimmed().toUpper() + QLatin1Char('|') + birth.toString(Qt::ISODate);
    }

    struct Licence
    {
        QString specialty, level, budgetLevel;
        QDate from, to;
    };
    struct Sexes
    {
        bool men = true;
        bool women = true;
    };

    ClinicData m_clinic;
    HolidayCalendar m_holidays;
    QHash<QString, Tariff> m_tariffs;
    QList<Licence> m_licences;
    QHash<QString, Sexes> m_diagnoses;
    QHash<qint64, QString> m_workplaces;
    QHash<QString, QString> m_registered;
};

// The columns of the line queries of the listings by doctors and by patients.
enum LineColumn {
    LDr,
    LW,
    LCode,
    LDOs,
    LKol,
    LDiag,
    LDZa,
    LDPUsl,
    LNubK,
    LStaff,
    LDOkaz,
    LSnPol,
    LFam,
    LIm,
    LOt,
    LDZapol,
    LUrov,
    LStaffSpez,
    LKMes,
    LVet,
    LStaffName,
    LNurse,
    LNurseName
};

// %1 is the staff column. With "JOIN", lines without a staff row or with an empty staff code drop
// out. With "LEFT JOIN" they stay, with empty staff names. The three parameters are the inclusive
// bounds on D_zapol and the payment kind.
QString lineSelect(const QString &staffColumn, const QString &join, const QString &order)
{
    return QStringLiteral(
        "SELECT P.\"Dr\", P.\"W\", U.\"K_usl_mz\", P.\"D_os\", U.\"Kol\", U.\"Diag\", P.\"D_za\", "
        "P.\"D_P_Usl\","
        " P.\"Nub_k\", U.\"%1\", U.\"D_okaz\", P.\"Sn_pol\", P.\"Fam\", P.\"Im\", P.\"Ot\", P.\"D_zapol\", "
        "U.\"Urov\","
        " F.\"Spez\", P.\"K_Mes\", P.\"Vet\", F.\"Fiovi\", U.\"K_SS\", FS.\"Fiovi\""
        " FROM \"stat\" P JOIN \"usl_od\" U ON P.\"Iden\" = U.\"Iden\""
        " %2 \"ffiov\" F ON F.\"ShFiov\" = U.\"%1\""
        " LEFT JOIN \"ffiov\" FS ON FS.\"ShFiov\" = U.\"K_SS\""
        " WHERE P.\"D_zapol\" >= ? AND P.\"D_zapol\" <= ? AND P.\"W\" <> '' AND P.\"Vid_o\" = ?"
        " AND U.\"Diag\" <> '' AND P.\"D_os\" <> ''%3 ORDER BY %4")
        .arg(staffColumn, join,
            join == QLatin1String("JOIN") ? QStringLiteral(" AND U.\"%1\" <> ''").arg(staffColumn)
                                          : QString(),
            order);
}

QString text(RowCursor &c, int column)
{
    return QString::fromUtf8(c.text(column));
}

// Whether a doctor's line is listed: a paid tariff row of its code, a
// licence on the day rendered and a diagnosis allowed for the sex.
bool doctorLineListed(const PaidBooks &books, RowCursor &c)
{
    const QString code = text(c, LCode).trimmed();
    const PaidBooks::Tariff *t = books.tariff(code);
    if (!t)
        return false;
    // For codes starting with "B", the specialty comes from the tariff row; for any other code,
    // from the doctor.
    const QString specialty = code.startsWith(u'B') ? t->specialty : text(c, LStaffSpez).trimmed();
    if (!books.licensed(specialty, levelLetter(text(c, LUrov).trimmed()), c.date(LDOkaz)))
        return false;
    return books.diagnosisAllowed(text(c, LDiag), text(c, LW));
}

QString patientName(RowCursor &c)
{
    return text(c, LFam).trimmed() + QLatin1Char(' ') + text(c, LIm).trimmed() + QLatin1Char(' ')
        + text(c, LOt).trimmed();
}

QString workplaceOf(const PaidBooks &books, RowCursor &c)
{
    return books.workplace(c.integer(LVet), text(c, LFam), text(c, LIm), text(c, LOt), c.date(LDr));
}

// The listing by doctors and nurses: "Счет" line by line, "продолжение" a row per staff member.
class DoctorListing
{
public:
    DoctorListing(Workbook &book, const PaidBooks &books, Feedback &feedback)
        : m_book(book)
        , m_books(books)
        , m_feedback(feedback)
    {
    }

    // Control breaks over lines sorted by staff and then service code. more tells whether the
    // cursor holds a row, which ends all three loops at the end of the data. Each staff member
    // gets a title, the listed lines and per-service totals on "Счет", then one summary row with
    // nine category counts on "продолжение". Both row counters persist between calls, so the
    // nurses' section follows the doctors'.
    void pass(const TableSet &db, const PaidListingRequest &request, bool doctors)
    {
        const QString staff = doctors ? QStringLiteral("K_vr") : QStringLiteral("K_SS");
        auto cursor = db.cursor(
            lineSelect(staff, QStringLiteral("JOIN"), QStringLiteral("U.\"%1\", U.\"K_usl_mz\"").arg(staff)),
            { Stored::date(request.from), Stored::date(request.to), request.payment });
        RowCursor &c = *cursor;
        bool more = c.next();
        int grand = 0;
        while (more) {
            m_feedback.throwIfCancelled();
            // Staff codes are compared trimmed, while the title keeps the stored text.
            const QString code = text(c, LStaff).trimmed();
            const QString title = text(c, LStaff) + QLatin1Char(' ') + text(c, LStaffName).trimmed();
            m_book.selectSheet(QStringLiteral("Счет"));
            m_book.setCell(m_detailRow++, 1, title);
            int staffCount = 0;
            int categories[9] = {};
            while (more && text(c, LStaff).trimmed() == code) {
                const QString service = text(c, LCode);
                int serviceCount = 0;
                while (more && text(c, LStaff).trimmed() == code && text(c, LCode) == service) {
                    if (doctorLineListed(m_books, c)) {
                        writeLine(c);
                        ++serviceCount;
                        // cardCategory returns 1 to 9, so subtracting 1 indexes the nine counters.
                        ++categories[cardCategory(text(c, LNubK)) - 1];
                    }
                    more = c.next();
                }
                // A service total is written even when none of its lines was listed, giving 0.
                m_book.setCell(m_detailRow++, 2,
                    QStringLiteral("итого по услуге ") + service.trimmed() + QLatin1Char(' ')
                        + QString::number(serviceCount));
                staffCount += serviceCount;
            }
            grand += staffCount;
            m_book.setCell(m_detailRow, 2,
                (doctors ? QStringLiteral("итого по врачу ") : QStringLiteral("итого по м/сестре "))
                    + QString::number(staffCount));
            setBold(m_book, m_detailRow++, 'C');
            m_book.selectSheet(QStringLiteral("продолжение"));
            m_book.setCell(m_summaryRow, 1, title);
            m_book.setCell(m_summaryRow, 2, staffCount);
            // The category counts fill columns 3 to 11, matching the nine category headings.
            for (int i = 0; i < 9; ++i)
                m_book.setCell(m_summaryRow, 3 + i, categories[i]);
            setBold(m_book, m_summaryRow++, 'K');
        }
        const QString total = doctors ? QStringLiteral("Итого по реестру услуг врача")
                                      : QStringLiteral("Итого по реестру услуг м/сестры");
        m_book.selectSheet(QStringLiteral("Счет"));
        // Leaves two empty rows before the grand total.
        m_detailRow += 2;
        m_book.setCell(m_detailRow, 1, total);
        m_book.setCell(m_detailRow, 3, grand);
        m_book.setFont(QStringLiteral("A%1:C%1").arg(m_detailRow),
            XlsxFontSpec { QStringLiteral("Times New Roman"), 12, true });
        ++m_detailRow;
        m_book.selectSheet(QStringLiteral("продолжение"));
        m_book.setCell(m_summaryRow, 1, total + QLatin1Char(' '));
        m_book.setCell(m_summaryRow, 2, grand);
        setBold(m_book, m_summaryRow++, 'C');
    }

private:
    void writeLine(RowCursor &c)
    {
        const int row = m_detailRow++;
        const QString code = text(c, LCode).trimmed();
        // The tariff lookup cannot miss here, because doctorLineListed already found the same
        // code.
        m_book.setCell(row, 2, code + QLatin1Char(' ') + m_books.tariff(code)->name);
        m_book.setCell(row, 3,
            patientName(c) + QStringLiteral(" № ") + text(c, LNubK) + QStringLiteral(" полис ")
                + text(c, LSnPol).trimmed());
        m_book.setCell(row, 4, c.date(LDOkaz));
        m_book.setCell(row, 5, text(c, LDOs).left(7));
        m_book.setCell(row, 6, m_books.GetKD(c.date(LDZa), c.date(LDPUsl)));
        m_book.setCell(row, 8, c.date(LDZa));
        m_book.setCell(row, 10, int(Vozr(c.date(LDr), c.date(LDZa))));
        m_book.setCell(row, 11, c.date(LDZapol));
        m_book.setCell(row, 12, text(c, LKMes).trimmed());
        m_book.setCell(row, 13, workplaceOf(m_books, c));
    }

    Workbook &m_book;
    const PaidBooks &m_books;
    Feedback &m_feedback;
    // Data starts under the headings in row 5.
    int m_detailRow = 6;
    int m_summaryRow = 6;
};

QString writeByDoctors(const TableSet &db, const QString &startDir, const PaidListingRequest &request,
    const PaidBooks &books, Feedback &feedback)
{
    // The summary sheet is selected or added and filled first, then "Счет" is filled. Each
    // headings list spans 14 columns so that unused template headings are cleared. The book is
    // saved after the headings and again at the end, with "Счет" selected.
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("render.xls"), QStringLiteral("Все"));
    const QString title = QStringLiteral("РЕЕСТР оказанных услуг по");
    book.selectOrAddSheet(QStringLiteral("продолжение"));
    writeTitles(book, title, request, books.clinic().shortName);
    writeHeadings(book,
        { "Врач/м.сестра", "Количество", "Водительское", "Оружие", "ДД", "Платные", "Профосмотр",
            "Сан книжка", "Военкомат", request.employerName, "", "", "", "" });
    book.selectSheet(QStringLiteral("Счет"));
    writeTitles(book, title, request, books.clinic().shortName);
    writeHeadings(book,
        { "Врач/м.сестра", "Услуги", "Пациент", "Дата оказания", "Диагноз", "Сроки", "", "Дата обращения", "",
            "Возраст", "Дата ввода", "МЭС", "место работы", "" });
    book.setColumnWidth(11, 11); // a date fits its column when printed
    book.save();
    DoctorListing listing(book, books, feedback);
    listing.pass(db, request, true);
    feedback.setProgress(50);
    listing.pass(db, request, false);
    book.selectSheet(QStringLiteral("Счет"));
    book.save();
    return book.outputPath();
}

QString writeByPatients(const TableSet &db, const QString &startDir, const PaidListingRequest &request,
    const PaidBooks &books, Feedback &feedback)
{
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("Реестр.xls"), QStringLiteral("Все"));
    // The query uses LEFT JOIN on the doctor, so lines with no doctor come with an empty staff
    // code and are treated as a nurse's. Sorting by card, visit date and main diagnosis keeps each
    // coupon's lines adjacent. A coupon gets one header row, and then one row per listed line.
    book.selectSheet(1);
    writeTitles(book, QStringLiteral("РЕЕСТР пролеченных больных по"), request, books.clinic().shortName);
    book.save();
    // every line, a nurse's too: the doctor is joined where there is one
    auto cursor
        = db.cursor(lineSelect(QStringLiteral("K_vr"), QStringLiteral("LEFT JOIN"),
                        QStringLiteral("P.\"Nub_k\", P.\"D_za\", P.\"D_os\", U.\"K_vr\", U.\"D_okaz\","
                                       " U.\"K_usl_mz\"")),
            { Stored::date(request.from), Stored::date(request.to), request.payment });
    RowCursor &c = *cursor;
    int row = 6;
    // visits counts every listed line. children, infants and dental count doctors' lines only.
    // patients grows when a listed coupon's card differs from that of the previous listed coupon,
    // so several coupons of one card in a row count once.
    int visits = 0, children = 0, infants = 0, dental = 0, patients = 0;
    QString lastCard;
    bool anyCoupon = false;
    bool more = c.next();
    while (more) {
        feedback.throwIfCancelled();
        const QString coupon = text(c, LNubK) + QLatin1Char('|') + c.date(LDZa).toString(Qt::ISODate)
            + QLatin1Char('|') + text(c, LDOs).left(7);
        // Admission of the whole coupon rests on its main diagnosis and sex.
        const bool listed = books.diagnosisAllowed(text(c, LDOs), text(c, LW));
        const int age = Vozr(c.date(LDr), c.date(LDZa));
        if (listed) {
            const QString card = text(c, LNubK);
            if (!anyCoupon || card != lastCard)
                ++patients;
            anyCoupon = true;
            lastCard = card;
            const QString policy = text(c, LSnPol).trimmed();
            book.setCell(row, 1, card);
            // A 16-character policy gets the "енп. " prefix.
            book.setCell(row, 2, policy.size() == 16 ? QStringLiteral("енп. ") + policy : policy);
            book.setCell(row, 3, patientName(c));
            book.setCell(row, 4, c.date(LDr));
            book.setCell(row, 5, text(c, LDOs));
            book.setCell(row, 6, books.GetKD(c.date(LDZa), c.date(LDPUsl)));
            book.setCell(row, 8, c.date(LDZa));
            book.setCell(row, 9, age);
            book.setCell(row, 10, c.date(LDZapol));
            book.setCell(row, 11, text(c, LKMes).trimmed());
            book.setCell(row, 12, workplaceOf(books, c));
            ++row;
        }
        // Consumes every line of the coupon, listed or not, so the outer loop resumes at the next
        // coupon.
        while (more
            && text(c, LNubK) + QLatin1Char('|') + c.date(LDZa).toString(Qt::ISODate) + QLatin1Char('|')
                    + text(c, LDOs).left(7)
                == coupon) {
            if (listed) {
                const bool nurse = text(c, LStaff).trimmed().isEmpty();
                if (nurse || doctorLineListed(books, c)) {
                    const QString code = text(c, LCode).trimmed();
                    book.setCell(row, 2, code);
                    book.setCell(row, 3,
                        nurse ? text(c, LNurse).trimmed() + QLatin1Char(' ') + text(c, LNurseName).trimmed()
                                + QStringLiteral(" м/с")
                              : text(c, LStaff).trimmed() + QLatin1Char(' ') + text(c, LStaffName).trimmed());
                    book.setCell(row, 4, c.date(LDOkaz));
                    ++row;
                    ++visits;
                    if (!nurse) {
                        // Each comparison adds 1 when true.
                        children += age < 18;
                        infants += age < 4;
                        const PaidBooks::Tariff *t = books.tariff(code);
                        // Specialty codes are compared as strings, inclusive: "065" counts, while
                        // "068" and "062" do not.
                        dental += t && t->specialty >= QLatin1String("063")
                            && t->specialty <= QLatin1String("067");
                    }
                }
            }
            more = c.next();
        }
    }
    row += 2;
    book.setCell(row, 1, QStringLiteral("Итого по реестру посещений"));
    book.setCell(row, 3, visits);
    book.setCell(row + 1, 1, QStringLiteral("из них детей"));
    book.setCell(row + 1, 3, children);
    book.setCell(row + 2, 1, QStringLiteral("в т.ч. детей до 3-х лет"));
    book.setCell(row + 2, 3, infants);
    book.setCell(row + 3, 1, QStringLiteral("посещений к стоматологу"));
    book.setCell(row + 3, 3, dental);
    row += 5;
    book.setCell(row, 4, QStringLiteral("Пролеченных больных"));
    book.setCell(row, 5, patients);
    book.setCell(row + 2, 5, mainWindowCaption());
    book.save();
    return book.outputPath();
}

// Builds a three-level table: place of work, specialty with its number and total, and service
// codes with line counts, followed by organisation totals and a grand total. QMap keeps the keys
// sorted, so workplace 0, shown as "not stated", comes first, and codes appear in string order.
QString writeByOrganisations(
    const TableSet &db, const QString &startDir, const PaidListingRequest &request, Feedback &feedback)
{
    const ClinicData clinic = ClinicData::load(db);
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("render.xls"), QStringLiteral("Все"));
    book.selectSheet(QStringLiteral("Счет"));
    writeTitles(book, QStringLiteral("РЕЕСТР оказанных услуг по"), request, clinic.shortName);
    writeHeadings(
        book, { "№ п/п", "Наименование услуги", "Количество", "", "", "", "", "", "", "", "", "", "", "" });
    book.save();

    // each code's tariff rows by their start, and the first specialty row of each code
    struct Row
    {
        QDate from, to;
        QString specialty;
    };
    // Keyed by the untrimmed service code and sorted by start date.
    QHash<QString, QList<Row>> tariffs;
    QSqlQuery t = db.exec(QStringLiteral("SELECT \"Kod_usl\", \"Da_n\", \"Da_k\", \"Kod_sp\" FROM \"fys\""
                                         " WHERE \"Kod_sp\" <> '' ORDER BY \"Kod_usl\", \"Da_n\""));
    while (t.next())
        tariffs[Stored::toText(t.value(0))].append(
            { Stored::toDate(t.value(1)), Stored::toDate(t.value(2)), Stored::toText(t.value(3)) });
    // For each specialty code, the name of the first row by K_V14 is kept.
    QHash<QString, QString> specialties;
    QSqlQuery s = db.exec(
        QStringLiteral("SELECT \"Sh_st\", \"Name_st\" FROM \"spez\" ORDER BY \"Sh_st\", \"K_V14\""));
    while (s.next()) {
        const QString code = Stored::toText(s.value(0));
        if (!specialties.contains(code))
            specialties.insert(code, Stored::toText(s.value(1)));
    }
    QHash<qint64, QString> workplaces;
    QSqlQuery w = db.exec(QStringLiteral("SELECT \"Sh\", \"Name_w\" FROM \"m_work\""));
    while (w.next())
        workplaces.insert(w.value(0).toLongLong(), Stored::toText(w.value(1)).trimmed());

    // place of work -> (specialty, its name) -> code -> lines
    QMap<qint64, QMap<std::pair<QString, QString>, QMap<QString, int>>> counts;
    auto lines = db.cursor(
        QStringLiteral("SELECT S.\"Vet\", U.\"K_usl\", U.\"D_okaz\", U.\"K_usl_mz\" FROM \"usl_od\" U"
                       " JOIN \"stat\" S ON S.\"Iden\" = U.\"Iden\""
                       " WHERE S.\"D_zapol\" >= ? AND S.\"D_zapol\" <= ? AND S.\"W\" <> ''"
                       " AND S.\"Vid_o\" = ? AND U.\"Diag\" <> '' AND S.\"D_os\" <> ''"),
        { Stored::date(request.from), Stored::date(request.to), request.payment });
    RowCursor &c = *lines;
    while (c.next()) {
        // Lines whose K_usl has no tariff rows are not counted.
        const auto rows = tariffs.constFind(text(c, 1));
        if (rows == tariffs.constEnd())
            continue;
        const QDate rendered = c.date(2);
        // The first tariff row, by start date, whose range holds the rendered date wins; a missing
        // end date leaves it open. The search stops there even when that specialty has no name,
        // and then the line is not counted.
        for (const Row &r : *rows) {
            if (rendered.isValid() && r.from.isValid() && rendered >= r.from
                && (!r.to.isValid() || rendered <= r.to)) {
                const auto name = specialties.constFind(r.specialty);
                if (name != specialties.constEnd())
                    ++counts[c.integer(0)][{ r.specialty, name.value() }][text(c, 3)];
                break; // the earliest valid row only
            }
        }
    }
    feedback.throwIfCancelled();

    const auto boldRow = [&book](int row) { setBold(book, row, 'C'); };
    int row = 6;
    int grand = 0;
    for (auto place = counts.cbegin(); place != counts.cend(); ++place) {
        book.setCell(row, 1,
            place.key() == 0 ? QStringLiteral("не указано место работы") : workplaces.value(place.key()));
        boldRow(row++);
        int placeTotal = 0;
        int number = 0;
        for (auto sp = place->cbegin(); sp != place->cend(); ++sp) {
            const int spRow = row++;
            book.setCell(spRow, 1, ++number);
            book.setCell(spRow, 2, sp.key().second);
            boldRow(spRow);
            int spTotal = 0;
            for (auto code = sp->cbegin(); code != sp->cend(); ++code) {
                book.setCell(row, 2, code.key().trimmed());
                book.setCell(row++, 3, code.value());
                spTotal += code.value();
            }
            book.setCell(spRow, 3, spTotal);
            placeTotal += spTotal;
        }
        book.setCell(row, 2, QStringLiteral("итого по организации ") + QString::number(placeTotal));
        boldRow(row++);
        grand += placeTotal;
    }
    book.setCell(row, 2, QStringLiteral("итого ") + QString::number(grand));
    boldRow(row);
    book.setCell(row + 7, 5, mainWindowCaption());
    book.save();
    return book.outputPath();
}

} // namespace

// The same query and parameters as the staff passes of the listing by doctors.
RegisterSelection paidStaffLineSelection(const PaidListingRequest &request, bool doctors)
{
    const QString staff = doctors ? QStringLiteral("K_vr") : QStringLiteral("K_SS");
    return { lineSelect(staff, QStringLiteral("JOIN"), QStringLiteral("U.\"%1\", U.\"K_usl_mz\"").arg(staff)),
        { Stored::date(request.from), Stored::date(request.to), request.payment } };
}

QString writePaidListing(
    const TableSet &db, const QString &startDir, const PaidListingRequest &request, Feedback &feedback)
{
    // An incomplete request is refused before anything is loaded or written.
    if (!request.complete())
        throw Error(paidMissingConditionsMessage());
    feedback.throwIfCancelled();
    switch (PaidListingKind(request.listing)) {
    case PaidListingKind::ByDoctors: {
        startErrorListing();
        const PaidBooks books(db, request);
        return writeByDoctors(db, startDir, request, books, feedback);
    }
    case PaidListingKind::ByPatients: {
        startErrorListing();
        const PaidBooks books(db, request);
        return writeByPatients(db, startDir, request, books, feedback);
    }
    // This kind leaves the switch and is written after it without PaidBooks or an error listing.
    case PaidListingKind::ByOrganisations:
        break;
    }
    return writeByOrganisations(db, startDir, request, feedback);
}
