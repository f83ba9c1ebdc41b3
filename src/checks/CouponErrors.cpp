/*
 * Finds errors in a selection's coupons and writes them to a spreadsheet. The finder walks the
 * lines that have a doctor, in card rank then service date order. It runs the mother's-data test
 * when a new card rank begins and the date, code and specialty tests on every line. It then adds a
 * warning for each OMS visit line without a doctor. Errors are kept in the order found, and
 * writeCouponErrors puts one per row into a copy of the ошибки.xls template.
 */
#include "checks/CouponErrors.h"

#include "billing/Pricing.h"
#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/CheckText.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

namespace {

using CheckText::date;
using CheckText::isBlank;

// Babies younger than this at the visit need their mother's data when they have no policy.
constexpr qint64 newbornDays = 92;

// Holds the database, selection and directory by reference, so they must outlive the finder. Found
// errors collect in m_errors.
class CouponErrorFinder
{
public:
    // The one-year limit is a fixed 365 days back. Today 10.03.2024 gives 11.03.2023, because the
    // span crosses 29 February.
    CouponErrorFinder(const TableSet &db, const CheckSelection &selection, const CheckDirectory &directory,
        bool nurses, const QDate &today)
        : m_db(db)
        , m_selection(selection)
        , m_directory(directory)
        , m_nurses(nurses)
        , m_today(today)
        , m_yearAgo(today.addDays(-365))
    {
    }

    QList<CouponError> find()
    {
        // Sorts by card rank, then service date. linesInOrder's stable sort keeps coupon and row
        // order among ties.
        const auto byCardAndDate = [&](const CheckLine &a, const CheckLine &b) {
            return std::make_tuple(a.cardOrder, a.rendered) < std::make_tuple(b.cardOrder, b.rendered);
        };
        // Ranks start at 0, so -1 makes the first line open a group.
        int group = -1;
        bool lastServiceTested = false;
        const auto withDoctor = [](const CheckLine &l) { return l.hasDoctor(); };
        for (qsizetype i : m_selection.linesInOrder(withDoctor, byCardAndDate)) {
            const CheckLine &line = m_selection.lines()[i];
            const CheckCoupon &coupon = m_selection.couponOf(line);
            // The coupon test runs only with the coupon of a group's first line, so other coupons
            // sharing that card are not tested for the mother's data.
            if (coupon.cardOrder != group) {
                group = coupon.cardOrder;
                lastServiceTested = false;
                testCoupon(coupon);
            }
            testLine(line, coupon, lastServiceTested);
        }
        // Lines without a doctor never reach the tests above. Here only those whose tariff on the
        // coupon's filling date is a visit payable by OMS are reported.
        const auto visitWithoutDoctor = [&](const CheckLine &l) {
            if (l.hasDoctor())
                return false;
            const CheckTariff *t = m_directory.tariffOn(l.serviceCode, m_selection.couponOf(l).filled);
            return t && t->isVisit() && t->oms == QLatin1String("+");
        };
        for (qsizetype i : m_selection.linesInOrder(visitWithoutDoctor, byCardAndDate)) {
            const CheckLine &line = m_selection.lines()[i];
            add(m_selection.couponOf(line),
                QStringLiteral("у") + line.serviceCode + QStringLiteral(" дата оказания ")
                    + date(line.rendered) + QStringLiteral(" не заполнен код врача"),
                warningSeverity);
        }
        return m_errors;
    }

private:
    // Columns three and four hold the birth and visit dates unless ownColumns is set. Without it,
    // the third and fourth arguments are overwritten.
    void add(const CheckCoupon &coupon, const QString &message, const QString &severity,
        const QVariant &third = QVariant(), const QVariant &fourth = QVariant(), bool ownColumns = false)
    {
        CouponError e { coupon.card, CheckText::fullName(coupon), third, fourth, message,
            m_directory.operatorName(coupon.operatorNumber), severity };
        if (!ownColumns) {
            e.third = coupon.birth;
            e.fourth = coupon.visit;
        }
        m_errors << e;
    }

    void testCoupon(const CheckCoupon &coupon)
    {
        // Only a coupon with a blank policy and a patient under 92 days old at the visit goes on.
        // Born 01.01 with a visit on 01.03 of a non-leap year is 59 days, so it is tested; 92 days
        // or more is not. A missing date also skips the test.
        if (!isBlank(coupon.policy) || !coupon.birth.isValid() || !coupon.visit.isValid()
            || coupon.birth.daysTo(coupon.visit) >= newbornDays)
            return;
        // A family row for the coupon's Iden counts as the mother's data.
        if (m_db.scalar(QStringLiteral("SELECT 1 FROM \"family\" WHERE \"Iden\" = ?"), { coupon.iden })
                .isValid())
            return;
        // An empty severity leaves column 7 blank in the workbook.
        add(coupon, QStringLiteral("Не заполнены данные матери"), QString());
    }

    void testLine(const CheckLine &line, const CheckCoupon &c, bool &lastServiceTested)
    {
        // The coupon-level tests in this method run for every line, so a coupon with three doctor
        // lines gets each such message three times.
        if (c.card.startsWith(QLatin1Char('0')))
            add(c, QStringLiteral("№ карты начинается с 0"), errorSeverity);
        // Levels compare as text, so an empty level falls below "3" and is reported.
        if (line.level < QLatin1String("3"))
            add(c,
                QStringLiteral("У услуги ") + line.serviceCode + QStringLiteral(" уровень ниже допустимого"),
                errorSeverity, line.level, QVariant(), true);
        // When clinicLevel() is empty, every non-empty line level counts as above it.
        if (line.level > m_directory.clinicLevel())
            add(c,
                QStringLiteral("У услуги ") + line.serviceCode + QStringLiteral(" уровень выше уровня ЛПУ"),
                errorSeverity, line.level, QVariant(), true);
        // QDate::dayOfWeek gives 0 for an invalid date, so a missing service date is never taken
        // for a Sunday.
        if (line.rendered.dayOfWeek() == Qt::Sunday)
            add(c, QStringLiteral("Дата оказания приходится на воскресенье"), warningSeverity, line.rendered,
                QVariant(), true);
        if (c.birth > c.visit)
            add(c, QStringLiteral("Дата обращения раньше даты рождения"), errorSeverity);
        if (c.lastService < c.visit)
            add(c, QStringLiteral("Дата обращения позже даты последней услуги"), errorSeverity);
        if (line.rendered > m_today)
            add(c, QStringLiteral("Дата оказания услуги позже текущей даты"), warningSeverity);
        if (line.rendered < m_yearAgo)
            add(c, QStringLiteral("Дата оказания услуги раньше ") + date(m_yearAgo), warningSeverity);
        if (c.visit < m_yearAgo)
            add(c, QStringLiteral("Дата обращения раньше ") + date(m_yearAgo), warningSeverity);
        if (line.rendered < c.visit)
            add(c, QStringLiteral("Дата оказания услуги раньше даты обращения"), errorSeverity);
        // This message appears at most once per card group, because find() resets the flag only
        // when a new group begins.
        if (!lastServiceTested && c.lastService > c.filled) {
            lastServiceTested = true;
            add(c, QStringLiteral("Дата заполнения раньше даты последней услуги"), warningSeverity);
        }
        testCodes(line, c);
        testSpecialties(line, c);
    }

    void testCodes(const CheckLine &line, const CheckCoupon &c)
    {
        if (isBlank(c.sex))
            add(c, QStringLiteral("Не заполнен пол"), errorSeverity);
        if (isBlank(c.mainDiagnosis))
            add(c, QStringLiteral("Не заполнен основной диагноз"), errorSeverity);
        if (!m_directory.diagnosisExists(c.mainDiagnosis))
            add(c, QStringLiteral("Проверьте основной диагноз"), errorSeverity);
        // The line's diagnosis is tested only for O_S "2" and "1"; other kinds are not tested.
        if (!m_directory.diagnosisExists(line.diagnosis) && line.kind == QLatin1String("2"))
            add(c, QStringLiteral("Проверьте сопутстующий диагноз в услугах"), errorSeverity);
        if (!m_directory.diagnosisExists(line.diagnosis) && line.kind == QLatin1String("1"))
            add(c, QStringLiteral("Проверьте основной диагноз в услугах"), errorSeverity);
        // A non-empty code missing from fys and an empty code get different messages, and the two
        // tests exclude each other.
        if (!line.serviceCode.isEmpty() && !m_directory.tariff(line.serviceCode))
            add(c, QStringLiteral("Код услуги не найден в справочнике") + line.serviceCode, errorSeverity);
        if (line.serviceCode.isEmpty())
            add(c, QStringLiteral("Код услуги не заполнен"), errorSeverity);
    }

    void testSpecialties(const CheckLine &line, const CheckCoupon &c)
    {
        const CheckStaff *doctor = m_directory.staff(line.doctor);
        // An unknown doctor code yields an empty specialty, which still takes part in the
        // comparisons below.
        const QString doctorSpecialty = doctor ? doctor->specialty : QString();
        if (!doctor)
            add(c, QStringLiteral("Введенный шифр врача не найден в справочнике сотрудников"), errorSeverity);
        else if (doctor->isNurse())
            add(c, QStringLiteral("Введен код м/сестры "), errorSeverity);
        const CheckTariff *service
            = line.serviceCode.isEmpty() ? nullptr : m_directory.tariff(line.serviceCode);
        const QString serviceSpecialty = service ? service->specialty : QString();
        if (serviceSpecialty == obstetricsSpecialty && c.sex == QStringLiteral("М"))
            add(c, QStringLiteral("Мужчине оказана услуга врача ") + doctorSpecialty, errorSeverity);
        const QString serviceText
            = QStringLiteral("спец.услуги ") + line.serviceCode + QLatin1Char(' ') + serviceSpecialty;
        // Equal specialties, or a dental specialty on either side, pass. A mismatch is an error
        // for a visit service and a warning otherwise. An unknown doctor with an unknown service
        // gives two empty specialties and no message.
        if (doctorSpecialty != serviceSpecialty && !isDentalSpecialty(doctorSpecialty)
            && !isDentalSpecialty(serviceSpecialty))
            add(c,
                serviceText + QStringLiteral(" Не соотв.спец.врача ") + line.doctor + QLatin1Char(' ')
                    + doctorSpecialty,
                isVisitService(line, c) ? errorSeverity : warningSeverity);
        // The nurse test runs only when the caller asks for it.
        if (!m_nurses)
            return;
        const CheckStaff *nurse = m_directory.staff(line.nurse);
        const QString nurseSpecialty = nurse ? nurse->specialty : QString();
        // A missing or unknown nurse code counts as an empty specialty, so it is reported unless
        // the service's specialty is empty too. This message is always a warning.
        if (nurseSpecialty != serviceSpecialty)
            add(c,
                serviceText + QStringLiteral(" Не соотв.спец.м/сестры ") + line.nurse + QLatin1Char(' ')
                    + nurseSpecialty,
                warningSeverity);
    }

    // A "B" service whose tariff on the filling date is a visit.
    bool isVisitService(const CheckLine &line, const CheckCoupon &c) const
    {
        // The code is trimmed before its first letter is tested, as tariffOn trims it too.
        if (!line.serviceCode.trimmed().startsWith(QLatin1Char('B')))
            return false;
        const CheckTariff *tariff = m_directory.tariffOn(line.serviceCode, c.filled);
        return tariff && tariff->isVisit();
    }

    const TableSet &m_db;
    const CheckSelection &m_selection;
    const CheckDirectory &m_directory;
    bool m_nurses;
    QDate m_today;
    QDate m_yearAgo;
    QList<CouponError> m_errors;
};

void setCellValue(Workbook &wb, int row, int column, const QVariant &value)
{
    // A valid date goes in as a date. An invalid date or an empty QVariant leaves the cell
    // untouched, and anything else goes in as text.
    if (value.typeId() == QMetaType::QDate) {
        if (value.toDate().isValid())
            wb.setCell(row, column, value.toDate());
    } else if (value.isValid()) {
        wb.setCell(row, column, value.toString());
    }
}

} // namespace

QList<CouponError> findCouponErrors(const TableSet &db, const CheckSelection &selection,
    const CheckDirectory &directory, bool nurses, const QDate &today)
{
    return CouponErrorFinder(db, selection, directory, nurses, today).find();
}

QString writeCouponErrors(const QString &startDir, const QList<CouponError> &errors, const QDate &today)
{
    Workbook wb = Workbook::fromTemplate(startDir, QStringLiteral("ошибки.xls"));
    // Row 3 carries the date of the listing; errors start at row 5, one per row, in columns 1 to
    // 7.
    wb.setCell(3, 1, QStringLiteral("Дата формирования ") + date(today));
    int row = 5;
    for (const CouponError &e : errors) {
        wb.setCell(row, 1, e.card);
        wb.setCell(row, 2, e.name);
        setCellValue(wb, row, 3, e.third);
        setCellValue(wb, row, 4, e.fourth);
        wb.setCell(row, 5, e.message);
        wb.setCell(row, 6, e.operatorName);
        if (!e.severity.isEmpty())
            wb.setCell(row, 7, e.severity);
        ++row;
    }
    // With no errors, row - 1 would be 4, above the first data row, so fitting is skipped.
    if (!errors.isEmpty())
        wb.fitRowHeights(XlsxRange(5, 1, row - 1, 7));
    wb.save();
    // Returns the path the saved workbook was written to.
    return wb.outputPath();
}
