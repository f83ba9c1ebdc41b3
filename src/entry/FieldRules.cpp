/*
 * Field rules of the coupon entry that need no table lookup. Each rule takes the typed text, or
 * dates already parsed, and returns either a normalised string or a FieldCheck whose keepFocus
 * says whether the field refuses the value. The helpers in the unnamed namespaces hold the shared
 * pieces: digit tests, year completion for partly typed dates, capitalisation after a mark, and
 * mask matching for document series and numbers. The rules keep no state between calls, so they
 * can be called in any order. Only readDate writes through a pointer argument, and quantity
 * reports failure by throwing Error instead of returning a FieldCheck.
 */
#include "entry/FieldRules.h"

#include "db/CodedValues.h"
#include "platform/Error.h"
#include "platform/Letters.h"

#include <QStringList>
#include <cstdlib>

namespace FieldRules {

namespace {

// Only the ASCII range counts, so digits of other scripts are not accepted anywhere these rules
// test for digits.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    // An empty text is not all digits, so a caller testing a slice such as a year part also
    // rejects a text too short to hold it.
    return !text.isEmpty();
}

// The year a typed day and month get; an empty text when they are not both typed yet.
QString appendYear(const QString &typed, int year)
{
    // The day must be two digits at positions 0-1 and the month two digits at 3-4; the separator
    // at position 2 is not checked. Example: "05.03" with year 2024 becomes "05.03.2024", while
    // "5.3.2" is returned unchanged because "5." is not two digits.
    if (typed.size() < 5 || !allDigits(QStringView(typed).left(2))
        || !allDigits(QStringView(typed).mid(3, 2)))
        return typed;
    // Anything already typed after position 5, even part of a year, leaves the text as typed;
    // "05.03." has nothing after the dot, so it still gets the year.
    const QString yearPart = typed.mid(6).trimmed();
    if (!yearPart.isEmpty())
        return typed;
    return typed.left(5) + QLatin1Char('.') + QString::number(year);
}

QString upperAfterFirst(QString text, QChar mark)
{
    // Only the first occurrence of the mark is looked at; a mark at the very end has no letter
    // after it and leaves the text as it is.
    const qsizetype at = text.indexOf(mark);
    if (at >= 0 && at + 1 < text.size())
        text[at + 1] = text[at + 1].toUpper();
    return text;
}

QString capitalisedLower(const QString &typed)
{
    // The whole text is trimmed and lower-cased before the first character is raised, so "иВАНОВ "
    // becomes "Иванов".
    QString text = typed.trimmed().toLower();
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString refusalMessage(const FieldCheck &check, const QString &fieldName)
{
    // A rule's own message wins; the generic one quotes check.value, which is the text after the
    // rule normalised it.
    if (!check.message.isEmpty())
        return check.message;
    return QStringLiteral("Поле %1: значение \"%2\" не принято").arg(fieldName, check.value);
}

FieldCheck fitsWidth(const QString &text, int width, const QString &fieldName)
{
    // Trailing blanks are dropped from the count only, not from the returned text: with width 3,
    // "abc  " is accepted as is, while "abcd" is refused.
    qsizetype stored = text.size();
    while (stored > 0 && text.at(stored - 1) == u' ')
        --stored;
    if (stored > width)
        return FieldCheck::refuse(
            text, QStringLiteral("Поле %1: \"%2\" длиннее %3 символов").arg(fieldName, text).arg(width));
    return FieldCheck::accept(text);
}

FieldCheck code(const QString &list, const QString &typed, const QString &fieldName)
{
    // An empty code is accepted so a coded field may be left blank; otherwise the trimmed text
    // must equal one code of the list exactly, case included.
    const QString c = typed.trimmed();
    if (c.isEmpty())
        return FieldCheck::accept(c);
    for (const CodedValue &v : CodedValues::of(list)) {
        if (v.code == c)
            return FieldCheck::accept(c);
    }
    return FieldCheck::refuse(c, QStringLiteral("Поле %1: недопустимый код \"%2\"").arg(fieldName, c));
}

FieldCheck cardNumber(const QString &typed)
{
    const QString card = typed.trimmed();
    // The trimmed text is what the field shows whether or not it is refused; the refusal carries
    // no message, so refusalMessage builds the generic one.
    if (card.startsWith(QLatin1Char('0')))
        return FieldCheck::refuse(card);
    return FieldCheck::accept(card);
}

QString name(const QString &typed)
{
    return Letters::capitaliseFirst(typed.trimmed());
}

QString district(const QString &typed)
{
    // Unlike name, the text is not trimmed, so leading and trailing blanks stay in the field.
    return Letters::capitaliseFirst(typed);
}

FieldCheck sex(const QString &typed)
{
    const QString s = typed.trimmed();
    // Only a blank value keeps the focus; a value that matches none of the spellings below is
    // accepted unchanged.
    if (s.isEmpty())
        return FieldCheck::refuse(s);
    if (s == QStringLiteral("ж") || s == QStringLiteral("2"))
        return FieldCheck::accept(QStringLiteral("Ж"));
    if (s == QStringLiteral("м") || s == QStringLiteral("1") || s == QStringLiteral("M"))
        return FieldCheck::accept(QStringLiteral("М"));
    return FieldCheck::accept(s);
}

FieldCheck townOrVillage(const QString &typed)
{
    // The text is not trimmed, so " 1" is refused.
    if (typed == QStringLiteral("1") || typed == QStringLiteral("2"))
        return FieldCheck::accept(typed);
    return FieldCheck::refuse(typed);
}

FieldCheck purpose(const QString &code)
{
    if (code.isEmpty())
        return FieldCheck::refuse(code, QStringLiteral("Выберите цель посещения"));
    return FieldCheck::accept(code);
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    // A blank text yields a default QDate, which is invalid; the format "d.M.yyyy" also takes a
    // one-digit day and month, so "5.3.2024" parses.
    if (t.isEmpty())
        return {};
    return QDate::fromString(t, QStringLiteral("d.M.yyyy"));
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

FieldCheck readDate(const QString &typed, QDate *date)
{
    *date = parseDate(typed);
    // The date is written even when the text is refused, so the caller's date becomes invalid on a
    // bad text; a blank text is accepted with an empty shown value.
    if (!date->isValid() && !typed.trimmed().isEmpty())
        return FieldCheck::refuse(typed, QStringLiteral("Неверная дата: %1").arg(typed));
    return FieldCheck::accept(dateText(*date));
}

QString completeVisitDate(const QString &typed)
{
    const QString t = typed.trimmed();
    // Ten characters already hold a full dd.MM.yyyy date. A shorter text needs three dot-separated
    // parts with a year of one or two digits. Example: "5.3.24" becomes "5.3.2024" and "5.3.7"
    // becomes "5.3.2007", while "5.3.2024" (8 characters) is left alone because its year has four
    // digits.
    if (t.size() >= 10)
        return typed;
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[2].size() > 2 || !allDigits(parts[2]))
        return typed;
    return parts[0] + QLatin1Char('.') + parts[1] + QStringLiteral(".20")
        + parts[2].rightJustified(2, QLatin1Char('0'));
}

FieldCheck notAfterToday(const QDate &date, const QDate &today)
{
    // An invalid date passes with an empty text, so an unfilled date field is never refused here.
    if (date.isValid() && date > today)
        return FieldCheck::refuse(dateText(date));
    return FieldCheck::accept(dateText(date));
}

QString completeServiceDateTyping(const QString &typed, const QDate &today)
{
    int year = today.year();
    // The month is read from positions 3-4 of the typed text. Example: typing "15.11" on a day of
    // 2019 gives "15.11.2018", while "15.09" gives "15.09.2019"; in any other year the current
    // year is used.
    if (year == 2019 && typed.size() >= 5 && typed.mid(3, 2).toInt() >= 10)
        year = 2018;
    return appendYear(typed, year);
}

QString completePrescriptionDateTyping(const QString &typed, const QDate &today)
{
    return appendYear(typed, today.year());
}

namespace {

FieldCheck dateBetweenVisitAndToday(
    const QDate &date, const QDate &visitDate, const QDate &today, const QString &beforeVisitMessage)
{
    // The after-today test runs first, so a date both after today and before the visit is refused
    // without a message. Only the earlier-than-visit case carries beforeVisitMessage, and an
    // invalid date on either side skips that comparison.
    const FieldCheck notLater = notAfterToday(date, today);
    if (!notLater.accepted())
        return notLater;
    if (date.isValid() && visitDate.isValid() && date < visitDate)
        return FieldCheck::refuse(dateText(date), beforeVisitMessage);
    return FieldCheck::accept(dateText(date));
}

} // namespace

FieldCheck serviceDate(const QDate &date, const QDate &visitDate, const QDate &today)
{
    return dateBetweenVisitAndToday(
        date, visitDate, today, QStringLiteral("Дата оказания услуги раньше даты обращения"));
}

FieldCheck prescriptionDate(const QDate &date, const QDate &visitDate, const QDate &today)
{
    return dateBetweenVisitAndToday(
        date, visitDate, today, QStringLiteral("Дата выписки рецепта раньше даты обращения"));
}

FieldCheck sickLeaveClosed(const QDate &closed, const QDate &opened)
{
    // With either date invalid the closing date is accepted, so an unfilled opening date never
    // blocks the closing one.
    if (closed.isValid() && opened.isValid() && closed < opened)
        return FieldCheck::refuse(
            dateText(closed), QStringLiteral("Дата закрытия больничного раньше даты открытия"));
    return FieldCheck::accept(dateText(closed));
}

bool isNewborn(const QDate &birth, const QDate &visitDate, bool policyEmpty)
{
    // The difference is taken as an absolute value, so a birth date up to 30 days after the visit
    // counts as well. Example: born 01.03.2024, visit 20.03.2024, no policy typed: newborn.
    return policyEmpty && birth.isValid() && visitDate.isValid() && std::abs(birth.daysTo(visitDate)) < 31;
}

namespace {

QString upperAfterFirstBlank(const QString &name, LetterAfterBlank afterBlank)
{
    // With Lower the letter after the blank stays as capitalisedLower left it, that is lower-case.
    return afterBlank == LetterAfterBlank::Upper ? upperAfterFirst(name, QLatin1Char(' ')) : name;
}

} // namespace

QString surnameAtSave(const QString &typed, LetterAfterBlank afterBlank)
{
    // The hyphen is handled first, then the blank: "петрова-водкина анна" becomes "Петрова-Водкина
    // Анна" with Upper and "Петрова-Водкина анна" with Lower.
    return upperAfterFirstBlank(upperAfterFirst(capitalisedLower(typed), QLatin1Char('-')), afterBlank);
}

QString firstNameAtSave(const QString &typed, LetterAfterBlank afterBlank)
{
    return upperAfterFirstBlank(capitalisedLower(typed), afterBlank);
}

FieldCheck documentType(int documentCode, const QString &representativeName, int age)
{
    const QString representative = representativeName.trimmed();
    // A representative named "отсутствует", in any letter case, counts as no representative.
    const bool noRepresentative = representative.isEmpty()
        || representative.compare(QStringLiteral("отсутствует"), Qt::CaseInsensitive) == 0;
    // Only the passport code together with an age under 14 is refused; every other code is
    // accepted with the label text "Документ".
    if (noRepresentative && documentCode == passportOfRussia && age < 14)
        return FieldCheck::refuse(
            QString::number(documentCode), QStringLiteral("У ребенка  до 14 лет не может быть паспорта"));
    return FieldCheck::accept(QString::number(documentCode), QStringLiteral("Документ"));
}

namespace {

bool isCapitalRussian(QChar c)
{
    // This is the capital Cyrillic block А to Я plus Ё, which lies outside that range.
    return (c >= QChar(0x0410) && c <= QChar(0x042F)) || c == QChar(0x0401);
}

bool seriesCharFits(QChar c, QChar mask)
{
    // Mask characters: '9' needs a digit, 'R' one of this set, a blank or '-' needs itself, and
    // the Cyrillic "Б" needs a capital Russian letter. Any other mask character, the optional 'S'
    // included, matches anything.
    static const QString roman = QStringLiteral("1CILVXЛСУХ");
    switch (mask.unicode()) {
    case '9':
        return isAsciiDigit(c);
    case 'R':
        return roman.contains(c);
    case ' ':
        return c == QLatin1Char(' ');
    case '-':
        return c == QLatin1Char('-');
    default:
        return mask == QChar(0x0411) ? isCapitalRussian(c) : true; // "Б"
    }
}

bool numberCharFits(QChar c, QChar mask)
{
    // Only '9' and a blank constrain a number character; the optional '0' and any other mask
    // character accept anything.
    if (mask == QLatin1Char('9'))
        return isAsciiDigit(c);
    if (mask == QLatin1Char(' '))
        return c == QLatin1Char(' ');
    return true;
}

bool fitsMask(const QString &text, const QString &mask, QChar optional, bool (*fits)(QChar, QChar))
{
    // Positions holding the optional mark may be left off the end of the text. Example: the series
    // mask "99SS" needs at least 2 and at most 4 characters, each tested against the mask
    // character at the same position.
    const qsizetype required = mask.size() - mask.count(optional);
    if (text.size() > mask.size() || text.size() < required)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!fits(text[i], mask[i]))
            return false;
    }
    return true;
}

// A series such as "IV-МЮ": R-set characters, a "-", capital Russian letters.
bool fitsRomanDashedSeries(const QString &series)
{
    // Characters before the first '-' must belong to the R set and those after it must be capital
    // Russian letters; the dash itself is not tested.
    const qsizetype dash = series.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return false;
    for (qsizetype i = 0; i < series.size(); ++i) {
        if (i < dash && !seriesCharFits(series[i], QLatin1Char('R')))
            return false;
        if (i > dash && !isCapitalRussian(series[i]))
            return false;
    }
    return true;
}

bool seriesFits(const QString &series, const QString &mask, SeriesMaskReading reading)
{
    // The Entry reading applies no special cases. An empty mask then accepts only an empty series,
    // because fitsMask allows no characters beyond the mask's length.
    if (reading == SeriesMaskReading::Check) {
        if (mask.isEmpty())
            return false;
        if (mask.startsWith(QLatin1Char('R')))
            return fitsRomanDashedSeries(series);
    }
    return fitsMask(series, mask, QLatin1Char('S'), seriesCharFits);
}

} // namespace

bool documentMatchesMasks(const QString &series, const QString &number, const QString &seriesMask,
    const QString &numberMask, SeriesMaskReading reading)
{
    // Both the values and the masks are trimmed first, so blanks around the typed values or the
    // stored masks do not count toward the lengths.
    return seriesFits(series.trimmed(), seriesMask.trimmed(), reading)
        && fitsMask(number.trimmed(), numberMask.trimmed(), QLatin1Char('0'), numberCharFits);
}

ParentPolicy parentPolicy(const QString &series, const QString &number)
{
    const QString s = series.trimmed();
    const QString n = number.trimmed();
    if (s.isEmpty() && n.isEmpty())
        return { FieldCheck::refuse(QString(), QStringLiteral("Полис отсутствует")), series, number };
    // Example: series "12" is padded with zeros to "00012" and then becomes " 00012"; series "АБ"
    // is padded with blanks to "   АБ" and also gains a blank. A series longer than 5 is not cut
    // and gets no extra blank.
    const QChar pad = !s.isEmpty() && isAsciiDigit(s.front()) ? QLatin1Char('0') : QLatin1Char(' ');
    QString paddedSeries = s.rightJustified(5, pad);
    if (paddedSeries.size() == 5)
        paddedSeries.prepend(QLatin1Char(' '));
    // Number "123" becomes "0000123" and then "   0000123"; a number of 8 or more characters stays
    // as trimmed. The check's value is the padded number.
    QString paddedNumber = n.rightJustified(7, QLatin1Char('0'));
    if (paddedNumber.size() == 7)
        paddedNumber = paddedNumber.rightJustified(10, QLatin1Char(' '));
    return { FieldCheck::accept(paddedNumber), paddedSeries, paddedNumber };
}

QString diagnosisTyped(const QString &typed)
{
    QString out = typed;
    for (QChar &c : out) {
        // Only ASCII lower-case letters are raised; Cyrillic letters stay as typed.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = c.toUpper();
        else if (c == QLatin1Char(','))
            c = QLatin1Char('.');
    }
    return out;
}

FieldCheck mainDiagnosis(const QString &code)
{
    static const QString externalCauses = QStringLiteral("YXVW");
    // Every character is tested, not just the first, and case is ignored: "y12" and "A0V" are both
    // refused.
    for (QChar c : code) {
        if (externalCauses.contains(c.toUpper()))
            return FieldCheck::refuse(code, QStringLiteral("Это внешняя причина, а не диагноз"));
    }
    return FieldCheck::accept(code);
}

QString mesLevelWarning(const QString &mes, int clinicLevel)
{
    // The standard's first character is compared with the digit of the clinic level. Example: MES
    // "4.1" at level 3 warns because '4' > '3'. At level 0 the comparison is with '0', so a MES
    // starting with any higher digit warns.
    if (!mes.isEmpty() && mes.front() > QChar(QLatin1Char('0' + clinicLevel)))
        return QStringLiteral("Уровень МЭСа выше уровня ЛПУ ");
    return {};
}

FieldCheck staffCode(const QString &typed)
{
    // An empty code is accepted. Otherwise the text must be optional leading blanks, one optional
    // sign, then at least one digit, with nothing after it.
    if (typed.isEmpty())
        return FieldCheck::accept(typed);
    qsizetype i = 0;
    while (i < typed.size() && typed[i] == QLatin1Char(' '))
        ++i;
    if (i < typed.size() && (typed[i] == QLatin1Char('-') || typed[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < typed.size() && isAsciiDigit(typed[i]))
        ++i;
    if (i == typed.size() && i > digitsFrom)
        return FieldCheck::accept(typed);
    // The position is one-based: "12a" is refused at 3, and "-" alone at 2 because no digit
    // follows the sign.
    return FieldCheck::refuse(typed, QStringLiteral("Error at position: %1").arg(i + 1));
}

FieldCheck currentServiceCode(const QString &typed)
{
    static const QString spellingsOfA = QStringLiteral("aAаАфФ");
    static const QString spellingsOfB = QStringLiteral("bBбБиИ");
    QString code = typed.trimmed();
    // Codes of 9 characters or fewer skip the first-letter mapping and only get their commas
    // replaced. A longer code must start with a Latin or Cyrillic A or B, or with the Cyrillic
    // letter on the same key.
    if (code.size() > 9) {
        if (spellingsOfA.contains(code.front()))
            code[0] = QLatin1Char('A');
        else if (spellingsOfB.contains(code.front()))
            code[0] = QLatin1Char('B');
        else
            return FieldCheck::refuse(code);
    }
    code.replace(QLatin1Char(','), QLatin1Char('.'));
    return FieldCheck::accept(code);
}

FieldCheck olderServiceCode(const QString &typed)
{
    static const QString spellingsOfA = QStringLiteral("aAfFаА");
    static const QString spellingsOfB = QStringLiteral(",<бБ");
    QString code = typed.trimmed();
    // Length and digits are tested before the first letter is mapped. Example: "a1234567" becomes
    // Cyrillic "А1234567", and "x1234567" passes this test but is refused below.
    if (code.size() != 8 || !allDigits(QStringView(code).mid(1)))
        return FieldCheck::refuse(code);
    if (spellingsOfA.contains(code.front()))
        code[0] = QChar(0x0410); // А
    else if (spellingsOfB.contains(code.front()))
        code[0] = QChar(0x0411); // Б
    else
        return FieldCheck::refuse(code);
    return FieldCheck::accept(code);
}

QString specialtyWarning(
    const QString &serviceSpecialty, const QString &doctorSpecialty, const QString &code, QChar letter)
{
    // Both specialties are trimmed before comparing, and a mismatch only warns when the code
    // contains the given letter.
    if (code.contains(letter) && serviceSpecialty.trimmed() != doctorSpecialty.trimmed())
        return QStringLiteral("Спец. услуги не соответствует спец. врача");
    return {};
}

int quantity(const QString &typed)
{
    bool ok = false;
    // The trimmed text must convert in full, so "2 " passes, while "2x" or an empty text throws.
    const int value = typed.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' не является целым числом (количество услуг)").arg(typed));
    return value;
}

QString prescriptionLetters(const QString &typed)
{
    return Letters::latinOnSameKeys(typed);
}

} // namespace FieldRules
