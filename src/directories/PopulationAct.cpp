/*
 * Counts and lists the people attached to one clinic in the policy dBASE file. attachedPersons
 * selects the records whose MCOD equals the clinic code, and writeAttachedList writes them into a
 * spreadsheet template, several sheets if needed. makeAttachmentAct scans the whole file once,
 * repairs a badly stored birthday where it can, tallies each attached person by age band and sex
 * in ActGroups, and saves the counts to an act workbook in the folder actFolder picks. Codes and
 * sexes are compared as raw bytes in the file's code page, so records are matched without decoding
 * every field.
 */
#include "directories/PopulationAct.h"

#include "db/ClinicDatabase.h"
#include "db/PolisFile.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/DbfCodec.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Progress is reported, and cancellation checked, once per this many records or persons.
constexpr quint32 kProgressStep = 1000;
// Each sheet's person rows start at this row.
constexpr int kFirstRow = 3;

// Gives encoded bytes, so the text can be compared with rawTrimmed field bytes.
QByteArray trimmedBytes(const DbfTable &table, const QString &text)
{
    return table.codec().encode(text.trimmed());
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// dd.mm.yyyy of ten characters, digits where digits belong.
QDate readDate(const QString &text)
{
    // Any other shape gives an invalid QDate, and the QDate constructor also rejects impossible
    // days such as 31.04.
    if (text.size() != 10 || text[2] != QLatin1Char('.') || text[5] != QLatin1Char('.'))
        return {};
    for (int i : { 0, 1, 3, 4, 6, 7, 8, 9 }) {
        if (!isDigit(text[i]))
            return {};
    }
    return QDate(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
}

// A day or month of two characters with blanks: "  " "01", " 5" and "5 " "05".
void repairPair(QString &text, int at)
{
    const QChar a = text[at], b = text[at + 1];
    if (a == QLatin1Char(' ') && b == QLatin1Char(' '))
        text.replace(at, 2, QStringLiteral("01"));
    else if (a == QLatin1Char(' ') && isDigit(b))
        text[at] = QLatin1Char('0');
    else if (isDigit(a) && b == QLatin1Char(' '))
        text.replace(at, 2, QStringLiteral("0") + a);
}

// yyyymmdd of a BIRTHDAY stored as it should be ("dd.mm.yyyy" of a real day); 0 otherwise.
int plainDay(QByteArrayView raw)
{
    // Fast path on raw bytes. "07.03.1985" gives 19850307, while a non-digit, a wrong separator or
    // an impossible day such as "30.02.1985" gives 0, which sends the caller to repairedBirthDate.
    if (raw.size() != 10 || raw[2] != '.' || raw[5] != '.')
        return 0;
    int digits[10];
    for (int i : { 0, 1, 3, 4, 6, 7, 8, 9 }) {
        if (raw[i] < '0' || raw[i] > '9')
            return 0;
        digits[i] = raw[i] - '0';
    }
    const int day = digits[0] * 10 + digits[1], month = digits[3] * 10 + digits[4];
    const int year = digits[6] * 1000 + digits[7] * 100 + digits[8] * 10 + digits[9];
    return QDate::isValid(year, month, day) ? year * 10000 + month * 100 + day : 0;
}

// The sex field's bytes in the file's code page, read as the act reads them.
class SexBytes
{
public:
    // Upper and lower case М and Ж are encoded once in the table's code page, so each record's SEX
    // bytes are matched without decoding.
    explicit SexBytes(const DbfTable &table)
    {
        for (const char16_t *letter : { u"М", u"м" })
            m_male << table.codec().encode(letter);
        for (const char16_t *letter : { u"Ж", u"ж" })
            m_female << table.codec().encode(letter);
    }
    ActSex operator()(QByteArrayView raw) const
    {
        // Bytes matching neither letter, including an empty field, give Other.
        if (m_male.contains(raw))
            return ActSex::Male;
        return m_female.contains(raw) ? ActSex::Female : ActSex::Other;
    }

private:
    QList<QByteArray> m_male, m_female;
};

// The act's own folder: <program>/Отчеты when files can be made there, else <start>/Отчеты.
QString actFolder(const QString &programDir, const QString &startDir)
{
    // A temporary probe file tests whether files can be written; QTemporaryFile removes it when
    // probe leaves scope. If the program folder cannot be made or written, the start folder is
    // used, and failing to make that one throws.
    const QString programReports = joinPath(programDir, QStringLiteral("Отчеты"));
    if (QDir().mkpath(programReports)) {
        QTemporaryFile probe(joinPath(programReports, QStringLiteral("probe-XXXXXX")));
        if (probe.open())
            return programReports;
    }
    const QString startReports = joinPath(startDir, QStringLiteral("Отчеты"));
    if (!QDir().mkpath(startReports))
        throw Error(
            QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(startReports)));
    return startReports;
}

} // namespace

// The clinic's Mkod, trimmed; attachedPersons and the act match MCOD against it.
QString clinicCode(const TableSet &db)
{
    return Stored::toText(ClinicDatabase::clinicField(db, QStringLiteral("Mkod"))).trimmed();
}

QList<quint32> attachedPersons(const DbfTable &polis, const QString &mkod)
{
    // The trimmed MCOD bytes of each record must equal the encoded trimmed code; the result is the
    // record numbers that select returns.
    const int field = polis.requireField(u"MCOD");
    const QByteArray code = trimmedBytes(polis, mkod);
    return polis.select([&](const DbfRecord &r) { return r.rawTrimmed(field) == code; });
}

QString attachedCountText(qsizetype count)
{
    return QStringLiteral("%1 человек прикреплено к ЛПУ").arg(count);
}

QString attachedListQuestion()
{
    return QStringLiteral("Вывести список в файл xls?");
}

// A new sheet Лист1, Лист2 and so on starts every personsPerSheet persons, which must be positive
// because it is a divisor. With 1000 per sheet, index 1000 goes to Лист2 at row 3. Column 1 keeps
// a running number across all sheets, so that person is number 1001.
QString writeAttachedList(const QString &startDir, const DbfTable &polis, const QList<quint32> &persons,
    Feedback &feedback, int personsPerSheet)
{
    Workbook book = Workbook::fromTemplate(startDir, QStringLiteral("прикрепление.xls"));
    auto field = [&](const char16_t *name) { return polis.requireField(name); };
    const int family = field(u"FAMILY"), name = field(u"NAME"), father = field(u"FATHER"),
              birthday = field(u"BIRTHDAY"), seria = field(u"SERIA"), number = field(u"NUMBER"),
              city = field(u"CITY"), street = field(u"STREET"), house = field(u"HOUSE"),
              courp = field(u"COURP"), flat = field(u"FLAT"), company = field(u"SHCOMPANY"),
              datePrik = field(u"DATE_PRIK"), sex = field(u"SEX");
    // Pairs of spreadsheet column and field index copied as text; columns 6 and 13 are filled
    // separately below.
    const int textColumns[][2] = { { 2, family }, { 3, name }, { 4, father }, { 5, birthday }, { 7, city },
        { 8, street }, { 9, house }, { 10, courp }, { 11, flat }, { 12, company }, { 14, sex } };
    int row = kFirstRow;
    for (qsizetype i = 0; i < persons.size(); ++i) {
        if (i % personsPerSheet == 0) {
            book.selectOrAddSheet(QStringLiteral("Лист%1").arg(i / personsPerSheet + 1));
            row = kFirstRow;
        }
        const DbfRecord r = polis.record(persons[i]);
        book.setCell(row, 1, qint64(i + 1));
        for (const auto &[column, f] : textColumns)
            book.setCell(row, column, r.text(f));
        const QString policy = r.text(number);
        // A number of 16 characters once trimmed is written after the prefix "енп. " alone; any
        // other number comes after the series and a space.
        book.setCell(row, 6,
            policy.trimmed().size() == 16 ? QStringLiteral("енп. ") + policy
                                          : r.text(seria) + QLatin1Char(' ') + policy);
        // Column 13 stays empty when DATE_PRIK holds no valid date.
        if (const QDate d = r.date(datePrik); d.isValid())
            book.setCell(row, 13, d);
        ++row;
        // The cancel check throws, leaving the workbook unsaved.
        if ((i + 1) % kProgressStep == 0) {
            feedback.setProgress(i + 1, persons.size());
            feedback.throwIfCancelled();
        }
    }
    // Makes the first sheet the active one before saving.
    book.selectSheet(QStringLiteral("Лист1"));
    book.save();
    return book.outputPath();
}

// Tries looser readings in turn: as stored, then with blank day or month filled, then with a known
// bad day and month replaced. The text is first padded or cut to ten characters. "29.02.1999"
// fails twice, then becomes "28.02.1999", whereas " 5.13.1990" becomes "05.13.1990", which is
// still invalid, so nullopt.
std::optional<QDate> repairedBirthDate(const QString &birthday)
{
    QString text = birthday.leftJustified(10, QLatin1Char(' '), true);
    if (const QDate d = readDate(text); d.isValid())
        return d;
    // Blank day and month together become 01.01, so "  .  .1990" reads as 01.01.1990.
    if (text.left(5) == QStringLiteral("  .  "))
        text.replace(0, 6, QStringLiteral("01.01."));
    repairPair(text, 0);
    repairPair(text, 3);
    // Blanks that remain anywhere, e.g. in the year, are not repaired.
    if (text.left(5).contains(QLatin1Char(' ')) || text.mid(5).contains(QLatin1Char(' ')))
        return std::nullopt;
    if (const QDate d = readDate(text); d.isValid())
        return d;
    // Each fix rewrites only the first five characters, and the prefixes differ, so at most one
    // applies.
    static const std::pair<const char *, const char *> fixes[]
        = { { "29.02", "28.02" }, { "00.00", "01.01" }, { "31.09", "30.09" } };
    for (const auto &[from, to] : fixes) {
        if (text.startsWith(QLatin1String(from)))
            text.replace(0, 5, QLatin1String(to));
    }
    const QDate d = readDate(text);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

ActSex actSexOf(const QString &sex)
{
    // toUpper makes the test case-blind, but only the single letter counts, so a value with spaces
    // around it gives Other.
    const QString s = sex.toUpper();
    if (s == QStringLiteral("М"))
        return ActSex::Male;
    return s == QStringLiteral("Ж") ? ActSex::Female : ActSex::Other;
}

// Thresholds are the day numbers of the dates 5, 18, 55 and 60 years before the act date, and a
// birthday at or after a threshold means a person younger than that age.
ActGroups::ActGroups(const QDate &on)
    : m_t5(dayNumber(on.addYears(-5)))
    , m_t18(dayNumber(on.addYears(-18)))
    , m_t55(dayNumber(on.addYears(-55)))
    , m_t60(dayNumber(on.addYears(-60)))
{
}

// Slot 0 counts everyone. Under 5 goes to slot 1 if male, else 2; under 18 goes to 3 or 4. An
// adult man goes to 5 if under 60, else 7, and an adult woman to 6 if under 55, else 8. A child of
// Other sex lands in the non-male slot, while an adult of Other sex counts only in slot 0. A man
// of 40 on the act date goes to slot 5.
void ActGroups::count(int b, ActSex sex)
{
    const bool male = sex == ActSex::Male;
    ++m_counts[0];
    if (b >= m_t5)
        ++m_counts[male ? 1 : 2];
    else if (b >= m_t18)
        ++m_counts[male ? 3 : 4];
    else if (male)
        ++m_counts[b >= m_t60 ? 5 : 7];
    else if (sex == ActSex::Female)
        ++m_counts[b >= m_t55 ? 6 : 8];
}

QString actDateText(const QDate &on)
{
    // Genitive month names indexed by month minus one, so day 5 of month 3 reads "по состоянию на
    // 5 марта" followed by the year.
    static const char *months[] = { "января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
        "сентября", "октября", "ноября", "декабря" };
    return QStringLiteral("по состоянию на %1 %2 %3")
        .arg(on.day())
        .arg(QString::fromUtf8(months[on.month() - 1]))
        .arg(on.year());
}

AttachmentAct makeAttachmentAct(const QString &dbDir, const QString &startDir, const QString &mkod,
    const QDate &on, Feedback &feedback, const QString &programDir)
{
    // The date line goes into two cells of the template's first sheet before the scan starts.
    Workbook book = Workbook::fromProgramFolder(QStringLiteral("числ_прикрепл_по_мо.xls"));
    book.selectSheet(1);
    book.setCell(3, 1, actDateText(on));
    book.setCell(5, 1, actDateText(on));

    // Cp866 is given explicitly, and the codec-based SexBytes and trimmedBytes encode in that code
    // page.
    const DbfTable polis(joinPath(dbDir, PolisLayout::fileName()), CodePage::Cp866);
    const int mcod = polis.requireField(u"MCOD"), birthday = polis.requireField(u"BIRTHDAY"),
              sex = polis.requireField(u"SEX"), seria = polis.requireField(u"SERIA"),
              number = polis.requireField(u"NUMBER");
    const QByteArray code = trimmedBytes(polis, mkod);
    const quint32 total = polis.recordCount();
    ActGroups groups(on);
    const SexBytes sexOf(polis);
    polis.forEach([&](const DbfRecord &r) {
        // Progress is tied to the record number, not to the count of attached persons, so it moves
        // even through other clinics' records.
        if (r.recno() % kProgressStep == 0) {
            feedback.setPhase(QString::number(r.recno()));
            feedback.setProgress(r.recno(), total);
            feedback.throwIfCancelled();
        }
        // Records of other clinics are skipped by comparing the raw trimmed MCOD bytes.
        if (r.rawTrimmed(mcod) != code)
            return true;
        // A birthday that neither plainDay nor repairedBirthDate can read stops the whole act with
        // an Error naming the stored value and the policy series and number.
        int born = plainDay(r.raw(birthday));
        if (born == 0) {
            const QString stored = r.text(birthday);
            const std::optional<QDate> repaired = repairedBirthDate(stored);
            if (!repaired)
                throw Error(QStringLiteral("Ошибка в годе рождения %1 у %2 %3")
                                .arg(stored, r.text(seria), r.text(number)));
            born = ActGroups::dayNumber(*repaired);
        }
        groups.count(born, sexOf(r.rawTrimmed(sex)));
        return true;
    });

    // Slot i of the counts goes to row 11, column i+1.
    for (int i = 0; i < int(groups.counts().size()); ++i)
        book.setCell(11, i + 1, groups.counts()[size_t(i)]);
    // The folder is chosen only after counting, so a cancelled or failed scan creates no folder.
    const QString folder = actFolder(programDir, startDir);
    AttachmentAct act;
    act.counts = groups.counts();
    // The name combines the trimmed code and the act date, so a second act for the same code and
    // date gets the same path.
    act.path = joinPath(folder,
        QStringLiteral("akt_%1_%2.xlsx").arg(mkod.trimmed(), on.toString(QStringLiteral("dd.MM.yyyy"))));
    book.saveAs(act.path);
    act.message = QStringLiteral("Акт успешно сформирован и сохранены в папку\n")
        + QDir::toNativeSeparators(folder) + QDir::separator();
    return act;
}
