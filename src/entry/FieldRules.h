#pragma once

#include <QDate>
#include <QString>

// What a field's leaving rule decides: the text the field shows afterwards,
// whether the focus stays on it, and the text to show (a message box or the
// field's label; empty when none).
struct FieldCheck
{
    QString value;
    bool keepFocus = false;
    QString message;

    bool accepted() const { return !keepFocus; }
    static FieldCheck accept(const QString &value, const QString &message = {})
    {
        return { value, false, message };
    }
    static FieldCheck refuse(const QString &value, const QString &message = {})
    {
        return { value, true, message };
    }
};

// The rules of the coupon entry fields that need no table: normalisations on
// leaving a field, on typing, and at saving.
namespace FieldRules {

// ---- patient page
// The card number trimmed; one that begins with "0" keeps the focus.
FieldCheck cardNumber(const QString &typed);
// A name field: trimmed, the first of the 32 lower-case letters capitalised.
QString name(const QString &typed);
// "Район": capitalised like a name, not trimmed.
QString district(const QString &typed);
// "ж"/"2" -> "Ж"; "м"/"1"/Latin "M" -> "М"; empty keeps the focus.
FieldCheck sex(const QString &typed);
// "Город-1" / "село-2": only "1" or "2".
FieldCheck townOrVillage(const QString &typed);
// No purpose of the visit chosen: "Выберите цель посещения".
FieldCheck purpose(const QString &code);

// ---- any field
// The message a refusal shows: the rule's own, or one naming the field and the value.
QString refusalMessage(const FieldCheck &check, const QString &fieldName);
// A text of a table column must fit its width (trailing blanks are not stored):
// a longer one is refused, "Поле <name>: \"<text>\" длиннее <width> символов".
FieldCheck fitsWidth(const QString &text, int width, const QString &fieldName);
// A coded choice (list "table.Field" of CodedValues): empty, or one of the list's
// codes; another is refused, "Поле <name>: недопустимый код \"<code>\"".
FieldCheck code(const QString &list, const QString &typed, const QString &fieldName);

// ---- dates (texts as the date fields show them, dd.MM.yyyy)
QDate parseDate(const QString &text); // invalid when blank or not a date
QString dateText(const QDate &date);
// A typed date: accepted (the date shown dd.MM.yyyy) and invalid when blank;
// refused, "Неверная дата: <text>", when it is not a date.
FieldCheck readDate(const QString &typed, QDate *date);
// A visit date typed with a two-digit year (fewer than 10 characters) gets the century "20".
QString completeVisitDate(const QString &typed);
// A date that must not lie after today (the filling date, the sick-leave opening).
FieldCheck notAfterToday(const QDate &date, const QDate &today);
// Year appended once day and month are typed: the current year; in 2019 the
// months 10 to 12 get the previous year (service dates only).
QString completeServiceDateTyping(const QString &typed, const QDate &today);
QString completePrescriptionDateTyping(const QString &typed, const QDate &today);
// A service date after today keeps the focus; one before the visit date too,
// with "Дата оказания услуги раньше даты обращения".
FieldCheck serviceDate(const QDate &date, const QDate &visitDate, const QDate &today);
FieldCheck prescriptionDate(const QDate &date, const QDate &visitDate, const QDate &today);
// A closing date earlier than the opening: "Дата закрытия больничного раньше даты открытия".
FieldCheck sickLeaveClosed(const QDate &closed, const QDate &opened);
// A birth date less than 31 days from the visit date with no policy typed.
bool isNewborn(const QDate &birth, const QDate &visitDate, bool policyEmpty);

// ---- names at saving
// Whether the letter after the first blank of a name is upper-cased too: it
// is at saving; the checks leave it lower-case when they look a patient up.
enum class LetterAfterBlank { Upper, Lower };
// Trimmed; first letter upper-cased, the rest lower-cased; the letters after
// the first "-" and after the first blank upper-cased.
QString surnameAtSave(const QString &typed, LetterAfterBlank afterBlank = LetterAfterBlank::Upper);
// The same with only the letter after the first blank upper-cased.
QString firstNameAtSave(const QString &typed, LetterAfterBlank afterBlank = LetterAfterBlank::Upper);

// ---- non-resident page
// A passport (code 14) of a child under 14 without a representative keeps the
// focus with the label "У ребенка  до 14 лет не может быть паспорта".
FieldCheck documentType(int documentCode, const QString &representativeName, int age);
inline constexpr int passportOfRussia = 14;
// How a series mask is read. The checks read it more strictly than entry: an
// empty series mask fails, and a mask beginning with "R" asks for a "-" in the
// series with letters of the R set before it and capital Russian letters after it.
enum class SeriesMaskReading { Entry, Check };
// The series and the number against the masks of the document type.
bool documentMatchesMasks(const QString &series, const QString &number, const QString &seriesMask,
    const QString &numberMask, SeriesMaskReading reading = SeriesMaskReading::Entry);

// ---- parent page
struct ParentPolicy
{
    FieldCheck check; // "Полис отсутствует" (focus to the series) when both are empty
    QString series;
    QString number;
};
// The series right-aligned in 5 (zeros before a leading digit, blanks
// otherwise), then, when it is 5 long, one more blank before it (right-aligned
// in 6, as the population key holds a series); the number zero-padded to 7
// and, when 7 long, right-aligned in 10.
ParentPolicy parentPolicy(const QString &series, const QString &number);

// ---- diagnoses and MES
// Typing into a diagnosis list: Latin lower-case letters become capitals, a comma a full stop.
QString diagnosisTyped(const QString &typed);
// A code with Y, X, V or W is an external cause: "Это внешняя причина, а не диагноз".
FieldCheck mainDiagnosis(const QString &code);
// "Уровень МЭСа выше уровня ЛПУ " when the standard's level exceeds the clinic's; empty otherwise.
QString mesLevelWarning(const QString &mes, int clinicLevel);

// ---- service dialog
// A doctor or nurse code that is not an integer: "Error at position: " and the
// position of the first wrong character.
FieldCheck staffCode(const QString &typed);
// "Услуга 2015" and "Услуга направления" before the lookup: a code longer than 9
// characters begins with a spelling of A or B, replaced by Latin "A"/"B"
// (other first characters keep the focus); commas become full stops.
FieldCheck currentServiceCode(const QString &typed);
// "Услуга": 8 characters, a spelling of Russian А or Б and seven digits.
FieldCheck olderServiceCode(const QString &typed);
// "Спец. услуги не соответствует спец. врача" when the service's specialty
// differs from the doctor's and the code holds the letter; empty otherwise.
QString specialtyWarning(
    const QString &serviceSpecialty, const QString &doctorSpecialty, const QString &code, QChar letter);
// A quantity must be an integer; Error otherwise (the conversion error).
int quantity(const QString &typed);

// ---- prescriptions
// Russian letters typed in the series and number become the Latin capitals on the same keys.
QString prescriptionLetters(const QString &typed);

} // namespace FieldRules
