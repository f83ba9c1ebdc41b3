/*
 * Runs the coupon entry field rules one function at a time, with no window. Each typed text goes
 * through a FieldRules function, and the result is compared with the normalized value, the refusal
 * or the message that the entry window would show. Most rules return a FieldCheck whose value
 * holds the normalized text, whose keepFocus marks a refused input and whose message holds the
 * text for the operator. Data-driven cases put one row per variant, so a failure names its case.
 * Date rules receive today as an argument, so they need no Clock state.
 */
#include "entry/FieldRules.h"
#include "platform/Error.h"

#include <QTest>

class TestFieldRules : public QObject
{
    Q_OBJECT

private slots:
    void sex_data();
    void sex();
    void names();
    void namesAtSave_data();
    void namesAtSave();
    void cardNumber();
    void dates();
    void dateTyping_data();
    void dateTyping();
    void serviceAndPrescriptionDates();
    void newborn();
    void documentType_data();
    void documentType();
    void documentMasks_data();
    void documentMasks();
    void parentPolicy_data();
    void parentPolicy();
    void diagnoses();
    void staffCode_data();
    void staffCode();
    void currentServiceCode_data();
    void currentServiceCode();
    void olderServiceCode_data();
    void olderServiceCode();
    void quantityAndLetters();
};

// Cyrillic ж, the digit 2, м, the digit 1 and a Latin M all map to the Cyrillic capitals Ж and М.
// An empty or blank input is refused and leaves the value empty.
void TestFieldRules::sex_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("keepFocus");
    QTest::newRow("ж") << "ж"
                       << "Ж" << false;
    QTest::newRow("2") << "2"
                       << "Ж" << false;
    QTest::newRow("м") << "м"
                       << "М" << false;
    QTest::newRow("1") << "1"
                       << "М" << false;
    // The expected value is the Cyrillic М, not the Latin letter that was typed.
    QTest::newRow("Latin M") << "M"
                             << "М" << false;
    QTest::newRow("Ж kept") << "Ж"
                            << "Ж" << false;
    QTest::newRow("empty") << ""
                           << "" << true;
    // A single blank counts as empty, so the input is trimmed before the check.
    QTest::newRow("blank") << " "
                           << "" << true;
}

void TestFieldRules::sex()
{
    QFETCH(QString, typed);
    const FieldCheck c = FieldRules::sex(typed);
    QTEST(c.value, "value");
    QTEST(c.keepFocus, "keepFocus");
}

void TestFieldRules::names()
{
    // The input is trimmed and its first letter capitalized.
    QCOMPARE(FieldRules::name(QStringLiteral("  иван ")), QStringLiteral("Иван"));
    QCOMPARE(FieldRules::name(QStringLiteral("ёлкин")), QStringLiteral("ёлкин")); // ё is not among the 32
    // Latin text also stays as typed.
    QCOMPARE(FieldRules::name(QStringLiteral("smith")), QStringLiteral("smith"));
    // district does not trim. With a leading blank nothing is capitalized, while a trailing blank
    // is kept and the first letter is still raised.
    QCOMPARE(FieldRules::district(QStringLiteral(" кировский")), QStringLiteral(" кировский"));
    QCOMPARE(FieldRules::district(QStringLiteral("кировский ")), QStringLiteral("Кировский "));
    // 2 is an accepted town or village code, 3 is not.
    QVERIFY(FieldRules::townOrVillage(QStringLiteral("2")).accepted());
    QVERIFY(!FieldRules::townOrVillage(QStringLiteral("3")).accepted());
    // An empty purpose is answered with a prompt message.
    QCOMPARE(FieldRules::purpose(QString()).message, QStringLiteral("Выберите цель посещения"));
}

// The two save rules differ only after a hyphen. A surname capitalizes the part after the first
// hyphen, giving А-Б-в, while a first name lowers it, giving А-б-в. Both trim, lower the rest of
// each word, and capitalize the word after a blank, as in Анна Мария.
void TestFieldRules::namesAtSave_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("firstName");
    QTest::newRow("plain") << "  иВАНОВА "
                           << "Иванова"
                           << "Иванова";
    QTest::newRow("hyphen") << "римская-корсакова"
                            << "Римская-Корсакова"
                            << "Римская-корсакова";
    QTest::newRow("blank") << "анна мария"
                           << "Анна Мария"
                           << "Анна Мария";
    QTest::newRow("only first hyphen") << "а-б-в"
                                       << "А-Б-в"
                                       << "А-б-в";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestFieldRules::namesAtSave()
{
    QFETCH(QString, typed);
    QTEST(FieldRules::surnameAtSave(typed), "surname");
    QTEST(FieldRules::firstNameAtSave(typed), "firstName");
}

void TestFieldRules::cardNumber()
{
    // The card number is trimmed, but a leading zero makes the field refuse it.
    QCOMPARE(FieldRules::cardNumber(QStringLiteral(" 123 ")).value, QStringLiteral("123"));
    QVERIFY(FieldRules::cardNumber(QStringLiteral(" 0123")).keepFocus);
}

void TestFieldRules::dates()
{
    // A two-digit year is completed as 20xx, and a four-digit year is left alone.
    QCOMPARE(FieldRules::completeVisitDate(QStringLiteral("05.03.24")), QStringLiteral("05.03.2024"));
    QCOMPARE(FieldRules::completeVisitDate(QStringLiteral("05.03.2024")), QStringLiteral("05.03.2024"));
    QCOMPARE(FieldRules::parseDate(QStringLiteral("05.03.2024")), QDate(2024, 3, 5));
    // Impossible dates and the empty input mask both give an invalid QDate rather than an
    // exception.
    QVERIFY(!FieldRules::parseDate(QStringLiteral("31.02.2024")).isValid());
    QVERIFY(!FieldRules::parseDate(QStringLiteral("  .  .    ")).isValid());
    const QDate today(2024, 3, 10);
    // Today itself passes and tomorrow is refused. An invalid, empty date is accepted, so a blank
    // field is not stopped by this rule.
    QVERIFY(FieldRules::notAfterToday(today, today).accepted());
    QVERIFY(FieldRules::notAfterToday(today.addDays(1), today).keepFocus);
    QVERIFY(FieldRules::notAfterToday(QDate(), today).accepted());
    // The first argument is the closing date. Closing on 1.03 after opening on 2.03 is refused,
    // and closing on the same day passes.
    const FieldCheck closed = FieldRules::sickLeaveClosed(QDate(2024, 3, 1), QDate(2024, 3, 2));
    QVERIFY(closed.keepFocus);
    QCOMPARE(closed.message, QStringLiteral("Дата закрытия больничного раньше даты открытия"));
    QVERIFY(FieldRules::sickLeaveClosed(QDate(2024, 3, 2), QDate(2024, 3, 2)).accepted());
}

// Service and prescription completion differ only in the 2019 November row. The service date goes
// back to 2018, while the prescription stays in the current year. A day alone or a typed year is
// returned unchanged. With today in January 2020, December still completes to 2020.
void TestFieldRules::dateTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("prescription");
    QTest::newRow("2024") << "05.03" << QDate(2024, 3, 10) << "05.03.2024"
                          << "05.03.2024";
    QTest::newRow("2019 November") << "05.11" << QDate(2019, 3, 10) << "05.11.2018"
                                   << "05.11.2019";
    QTest::newRow("2019 September") << "05.09" << QDate(2019, 3, 10) << "05.09.2019"
                                    << "05.09.2019";
    QTest::newRow("2020 December") << "05.12" << QDate(2020, 1, 10) << "05.12.2020"
                                   << "05.12.2020";
    QTest::newRow("day only") << "05" << QDate(2024, 3, 10) << "05"
                              << "05";
    QTest::newRow("year typed") << "05.03.2023" << QDate(2024, 3, 10) << "05.03.2023"
                                << "05.03.2023";
}

void TestFieldRules::dateTyping()
{
    QFETCH(QString, typed);
    QFETCH(QDate, today);
    QTEST(FieldRules::completeServiceDateTyping(typed, today), "service");
    QTEST(FieldRules::completePrescriptionDateTyping(typed, today), "prescription");
}

void TestFieldRules::serviceAndPrescriptionDates()
{
    const QDate visit(2024, 3, 5), today(2024, 3, 10);
    // The arguments are the date, the visit date and today. A day before the visit is refused with
    // its message, the visit day passes, and a day after today is refused too.
    const FieldCheck before = FieldRules::serviceDate(visit.addDays(-1), visit, today);
    QVERIFY(before.keepFocus);
    QCOMPARE(before.message, QStringLiteral("Дата оказания услуги раньше даты обращения"));
    QVERIFY(FieldRules::serviceDate(visit, visit, today).accepted());
    QVERIFY(FieldRules::serviceDate(today.addDays(1), visit, today).keepFocus);
    // The prescription rule refuses the same case with its own text.
    QCOMPARE(FieldRules::prescriptionDate(visit.addDays(-1), visit, today).message,
        QStringLiteral("Дата выписки рецепта раньше даты обращения"));
}

void TestFieldRules::newborn()
{
    // A patient born 20 days before the visit counts as a newborn, one born 31 days before does
    // not. A false flag or an invalid visit date also gives false.
    const QDate visit(2024, 3, 25);
    QVERIFY(FieldRules::isNewborn(visit.addDays(-20), visit, true));
    QVERIFY(!FieldRules::isNewborn(visit.addDays(-31), visit, true));
    QVERIFY(!FieldRules::isNewborn(visit.addDays(-20), visit, false));
    QVERIFY(!FieldRules::isNewborn(visit.addDays(-20), QDate(), true));
}

// Document code 14 is refused for a child under 14 who has no representative or whose
// representative is given as отсутствует. A mother as representative, age 14, or document code 3
// is accepted. The accepted message is the word Документ.
void TestFieldRules::documentType_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("representative");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("keepFocus");
    QTest::newRow("passport of a child alone") << 14 << "" << 10 << true;
    QTest::newRow("representative absent") << 14 << "отсутствует" << 13 << true;
    QTest::newRow("with a mother") << 14 << "мать" << 10 << false;
    QTest::newRow("fourteen") << 14 << "" << 14 << false;
    QTest::newRow("birth certificate") << 3 << "" << 10 << false;
}

void TestFieldRules::documentType()
{
    QFETCH(int, code);
    QFETCH(QString, representative);
    QFETCH(int, age);
    const FieldCheck c = FieldRules::documentType(code, representative, age);
    QTEST(c.keepFocus, "keepFocus");
    QCOMPARE(c.message,
        c.keepFocus ? QStringLiteral("У ребенка  до 14 лет не может быть паспорта")
                    : QStringLiteral("Документ"));
}

void TestFieldRules::documentMasks_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("seriesMask");
    QTest::addColumn<QString>("numberMask");
    QTest::addColumn<bool>("fits");
    QTest::newRow("passport") << "45 07"
                              << "123456"
                              << "99 99"
                              << "999999" << true;
    QTest::newRow("passport without blank") << "4507"
                                            << "123456"
                                            << "99 99"
                                            << "999999" << false;
    QTest::newRow("letter in number") << "45 07"
                                      << "12345a"
                                      << "99 99"
                                      << "999999" << false;
    QTest::newRow("short number") << "45 07"
                                  << "12345"
                                  << "99 99"
                                  << "999999" << false;
    QTest::newRow("long number") << "45 07"
                                 << "1234567"
                                 << "99 99"
                                 << "999999" << false;
    QTest::newRow("birth certificate") << "IV-АБ"
                                       << "123456"
                                       << "RR-ББ"
                                       << "999999" << true;
    QTest::newRow("Russian roman") << "ХУ-АЁ"
                                   << "123456"
                                   << "RR-ББ"
                                   << "999999" << true;
    QTest::newRow("lower-case letters") << "IV-аб"
                                        << "123456"
                                        << "RR-ББ"
                                        << "999999" << false;
    QTest::newRow("wrong roman") << "QV-АБ"
                                 << "123456"
                                 << "RR-ББ"
                                 << "999999" << false;
    QTest::newRow("optional series") << ""
                                     << "123"
                                     << "SSSS"
                                     << "000999" << true;
    QTest::newRow("optional number digits") << "AB"
                                            << "12"
                                            << "SSSS"
                                            << "000999" << false;
    QTest::newRow("series too long") << "ABCDE"
                                     << "123"
                                     << "SSSS"
                                     << "000999" << false;
}

void TestFieldRules::documentMasks()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, seriesMask);
    QFETCH(QString, numberMask);
    QTEST(FieldRules::documentMatchesMasks(series, number, seriesMask, numberMask), "fits");
}

// The series is padded to six characters. Letters are padded with leading blanks, as in АБ, while
// a digit series gets a blank and five zero-padded digits, so 12 becomes 00012 after the blank.
// The number is padded to ten characters: three blanks and seven zero-padded digits, so 55 becomes
// 0000055 after the blanks. Values already longer than the width stay as they are.
void TestFieldRules::parentPolicy_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("paddedSeries");
    QTest::addColumn<QString>("paddedNumber");
    QTest::newRow("letters") << "АБ"
                             << "123"
                             << "    АБ"
                             << "   0000123";
    QTest::newRow("digits") << "12"
                            << "1234567"
                            << " 00012"
                            << "   1234567";
    QTest::newRow("five characters") << "АБ123"
                                     << "0000123"
                                     << " АБ123"
                                     << "   0000123";
    QTest::newRow("no series") << ""
                               << "55"
                               << "      "
                               << "   0000055";
    QTest::newRow("long") << "123456"
                          << "12345678"
                          << "123456"
                          << "12345678";
}

void TestFieldRules::parentPolicy()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    const FieldRules::ParentPolicy p = FieldRules::parentPolicy(series, number);
    QVERIFY(p.check.accepted());
    QTEST(p.series, "paddedSeries");
    QTEST(p.number, "paddedNumber");
    // A blank series with no number is refused as a missing policy. This check does not depend on
    // the row and is repeated in each one.
    const FieldRules::ParentPolicy none = FieldRules::parentPolicy(QStringLiteral(" "), QString());
    QVERIFY(none.check.keepFocus);
    QCOMPARE(none.check.message, QStringLiteral("Полис отсутствует"));
}

void TestFieldRules::diagnoses()
{
    // The diagnosis is upper-cased and its comma becomes a dot.
    QCOMPARE(FieldRules::diagnosisTyped(QStringLiteral("j06,9")), QStringLiteral("J06.9"));
    // W19 is refused as a main diagnosis, with the external cause message.
    const FieldCheck w19 = FieldRules::mainDiagnosis(QStringLiteral("W19"));
    QVERIFY(w19.keepFocus);
    QCOMPARE(w19.message, QStringLiteral("Это внешняя причина, а не диагноз"));
    QVERIFY(FieldRules::mainDiagnosis(QStringLiteral("J06.9")).accepted());
    // A MES code beginning with 5 warns at clinic level 4, and one beginning with 4 does not. The
    // expected text ends with a blank.
    QCOMPARE(FieldRules::mesLevelWarning(QStringLiteral("51202701001"), 4),
        QStringLiteral("Уровень МЭСа выше уровня ЛПУ "));
    QVERIFY(FieldRules::mesLevelWarning(QStringLiteral("41202701001"), 4).isEmpty());
    // Only the first call warns: a B service while the two specialties differ. The A service and
    // the call with equal specialties give an empty warning.
    QCOMPARE(FieldRules::specialtyWarning(QStringLiteral("064"), QStringLiteral("027"),
                 QStringLiteral("B01.064.001"), QLatin1Char('B')),
        QStringLiteral("Спец. услуги не соответствует спец. врача"));
    QVERIFY(FieldRules::specialtyWarning(
        QStringLiteral("064"), QStringLiteral("027"), QStringLiteral("A04.16.001"), QLatin1Char('B'))
                .isEmpty());
    QVERIFY(FieldRules::specialtyWarning(
        QStringLiteral("027"), QStringLiteral("027"), QStringLiteral("B01.047.001"), QLatin1Char('B'))
                .isEmpty());
}

// The error position counts from 1 and points at the first character that cannot continue a
// number. For a lone minus sign it points past the end, at 2. An empty code is accepted.
void TestFieldRules::staffCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("number") << "101"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("12a") << "12a"
                         << "Error at position: 3";
    QTest::newRow("letter first") << "a1"
                                  << "Error at position: 1";
    QTest::newRow("sign alone") << "-"
                                << "Error at position: 2";
}

void TestFieldRules::staffCode()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const FieldCheck c = FieldRules::staffCode(typed);
    // keepFocus holds exactly in the rows that expect a message.
    QCOMPARE(c.keepFocus, !message.isEmpty());
    QCOMPARE(c.message, message);
}

// A Latin a or A, and the Cyrillic ф or А typed on the same key, all become Latin A, while и
// becomes B. Commas turn into dots. A short code is returned as typed apart from the commas, even
// with the x, while a full-length code with another first letter is refused.
void TestFieldRules::currentServiceCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("Latin lower a") << "a04.16.001"
                                   << "A04.16.001";
    QTest::newRow("Latin A") << "A04.16.001"
                             << "A04.16.001";
    QTest::newRow("ф") << "ф04.16.001"
                       << "A04.16.001";
    QTest::newRow("Russian А") << "А04.16.001"
                               << "A04.16.001";
    QTest::newRow("и") << "и01.003.001"
                       << "B01.003.001";
    QTest::newRow("commas") << "A04,16,001"
                            << "A04.16.001";
    QTest::newRow("short code as typed") << "x01,1"
                                         << "x01.1";
    QTest::newRow("other first letter") << "x04.16.001"
                                        << "";
}

void TestFieldRules::currentServiceCode()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    const FieldCheck c = FieldRules::currentServiceCode(typed);
    // The value is compared only for accepted codes. A refused row expects keepFocus.
    QCOMPARE(c.keepFocus, code.isEmpty());
    if (!code.isEmpty())
        QCOMPARE(c.value, code);
}

// The code is one letter and seven digits. f, a and Cyrillic а give А, while the comma and б,
// which share a key, give Б. Seven characters, a letter among the digits, Q, or an empty input are
// refused.
void TestFieldRules::olderServiceCode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("f") << "f1234567"
                       << "А1234567";
    QTest::newRow("Latin a") << "a1234567"
                             << "А1234567";
    QTest::newRow("comma") << ",1234567"
                           << "Б1234567";
    QTest::newRow("б") << "б1234567"
                       << "Б1234567";
    QTest::newRow("seven characters") << "А123456"
                                      << "";
    QTest::newRow("letter among digits") << "А123456x"
                                         << "";
    QTest::newRow("other letter") << "Q1234567"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFieldRules::olderServiceCode()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    const FieldCheck c = FieldRules::olderServiceCode(typed);
    QCOMPARE(c.keepFocus, code.isEmpty());
    if (!code.isEmpty())
        QCOMPARE(c.value, code);
}

void TestFieldRules::quantityAndLetters()
{
    // The quantity is trimmed and read as a whole number, and a decimal comma throws Error.
    QCOMPARE(FieldRules::quantity(QStringLiteral(" 3")), 3);
    QVERIFY_THROWS_EXCEPTION(Error, FieldRules::quantity(QStringLiteral("2,5")));
    // Cyrillic letters become the Latin letters on the same keys, й to Q, ц to W, у to E and ь to
    // M, while х, the hyphen and the digit stay.
    QCOMPARE(FieldRules::prescriptionLetters(QStringLiteral("йцу-ьх7")), QStringLiteral("QWE-Mх7"));
}

QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
