#pragma once

#include "platform/Feedback.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <array>
#include <optional>

class DbfTable;
class TableSet;

// The attached population of the clinic and the act signed with the insurers.

// The clinic's code: D_LPU.Mkod, trimmed.
QString clinicCode(const TableSet &db);
// The records of polis.dbf whose MCOD is the clinic's code (D_LPU.Mkod), in file order.
QList<quint32> attachedPersons(const DbfTable &polis, const QString &mkod);
// count + " человек прикреплено к ЛПУ"
QString attachedCountText(qsizetype count);
// "Вывести список в файл xls?"
QString attachedListQuestion();

// Writes the list into <start>/Отчеты/прикрепление.xlsx from the template
// "прикрепление": sheet "Лист1" from row 3, the next sheet ("Лист2", ...) after
// each personsPerSheet persons, the running number going on. Returns the path.
QString writeAttachedList(const QString &startDir, const DbfTable &polis, const QList<quint32> &persons,
    Feedback &feedback = Feedback::none(), int personsPerSheet = 63500);

// BIRTHDAY of polis.dbf made readable as the act repairs it: "  .  " in
// positions 1-5 becomes "01.01.", blank positions 1-2 (or 4-5) "01", a day or
// month of one digit beside a blank gets a leading zero; then "29.02" that
// does not read becomes "28.02", "00.00" "01.01", "31.09" "30.09". Empty when
// a blank stays in the year or the date still does not read.
std::optional<QDate> repairedBirthDate(const QString &birthday);

// The nine counts of the act, in the order of row 11: total, boys 0-4,
// girls 0-4, boys 5-17, girls 5-17, men 18-59, women 18-54, men 60 and over,
// women 55 and over.
using ActCounts = std::array<qint64, 9>;

// The sex as the act reads it, in upper case: "М" a man or boy, "Ж" a woman
// or girl, anything else a girl under 18 and no adult.
enum class ActSex { Male, Female, Other };
ActSex actSexOf(const QString &sex);

// Counts attached persons into the act's groups on the date of the act.
class ActGroups
{
public:
    explicit ActGroups(const QDate &on);
    void count(const QDate &born, ActSex sex) { count(dayNumber(born), sex); }
    void count(int bornDay, ActSex sex); // bornDay: yyyymmdd
    const ActCounts &counts() const { return m_counts; }
    static int dayNumber(const QDate &d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

private:
    int m_t5, m_t18, m_t55, m_t60; // the date less n years, yyyymmdd
    ActCounts m_counts {};
};

// "по состоянию на 5 марта 2024"
QString actDateText(const QDate &on);

struct AttachmentAct
{
    ActCounts counts {};
    QString path; // the workbook written
    QString message; // "Акт успешно сформирован и сохранены в папку" + line break + folder
};

// The act on the date: the template "числ_прикрепл_по_мо" from the program's
// templates, the date text in (3,1) and (5,1), the nine counts in row 11 of
// the persons attached to mkod, saved as <program>/Отчеты/akt_<mkod>_<dd.mm.yyyy>.xlsx,
// or in the start directory's "Отчеты" when the program's folder takes no
// files. A BIRTHDAY that cannot be read stops the act with "Ошибка в годе
// рождения " + BIRTHDAY + " у " + SERIA + " " + NUMBER. The feedback follows
// every 1,000 records and may cancel.
AttachmentAct makeAttachmentAct(const QString &dbDir, const QString &startDir, const QString &mkod,
    const QDate &on, Feedback &feedback = Feedback::none(),
    const QString &programDir = QCoreApplication::applicationDirPath());
