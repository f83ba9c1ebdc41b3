/*
 * Fills the non-resident register and invoice workbooks from templates opened into the
 * non-resident folder. The case mode works from a work table and its totals; the older modes work
 * from per-coupon totals. summariseNonResidentCases walks the work table once, grouping
 * consecutive rows by coupon and putting each row's cost under visits or dental work, with
 * oncology counted alongside. The writers share helpers for captions, the columns every coupon row
 * fills, the invoice's supplier block and the signatures. Cells set after a save reach the file
 * only through a later save, so each writer saves last.
 */
#include "billing/NonResidentDocuments.h"

#include "billing/CaseModeDocuments.h"
#include "billing/NonResidentRegister.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

namespace {

const QString registerTemplate = QStringLiteral("Реестрин.xls");
const QString invoiceTemplate = QStringLiteral("Счет-фактин.xls");

void setDate(Workbook &wb, int row, int column, const QDate &date)
{
    // An invalid date leaves the template's cell as it is.
    if (date.isValid())
        wb.setCell(row, column, date);
}

// The captions of the register's columns, by column number from 1.
void writeCaptions(Workbook &wb, const QStringList &captions)
{
    // Captions are indexed from 0 for columns from 1. An empty caption, such as the ninth, keeps
    // the template's text in that column.
    for (int column = 1; column <= captions.size(); ++column) {
        if (!captions[column - 1].isEmpty())
            wb.setCell(5, column, captions[column - 1]);
    }
}

// The columns both modes fill alike: card, policy, name, birth, diagnosis,
// working days, cost, visit date, document, address, territory.
void writeCouponColumns(Workbook &wb, int row, const WorkCoupon &c, Money cost)
{
    // Column 9 is skipped here: the older register writes 0 there and the case register leaves it
    // empty.
    wb.setCell(row, 1, c.card);
    wb.setCell(row, 2, registerPolicyText(c.policy));
    // The parts are joined with single spaces even when a part is empty.
    wb.setCell(row, 3, c.fam + QLatin1Char(' ') + c.im + QLatin1Char(' ') + c.ot);
    setDate(wb, row, 4, c.birth);
    wb.setCell(row, 5, c.mainDiagnosis);
    wb.setCell(row, 6, c.duration);
    wb.setMoney(row, 7, cost.toDouble());
    setDate(wb, row, 8, c.visitDate);
    wb.setCell(row, 10, c.document);
    wb.setCell(row, 11, c.address);
    wb.setCell(row, 12, c.territory);
}

// The supplier's block of the invoice and its row 16.
void writeInvoiceHeader(Workbook &wb, const NonResidentDocuments &d, Money total)
{
    const ClinicData &c = d.clinic;
    wb.setCell(1, 1, invoiceTitle(d.to));
    wb.setCell(3, 2, c.shortName + QStringLiteral(" (Амбулаторная помощь -иногородние)"));
    wb.setCell(4, 2, c.address);
    wb.setCell(5, 2, c.inn);
    wb.setCell(5, 4, c.kpp);
    wb.setCell(6, 2, QStringLiteral("№ ") + c.account);
    wb.setCell(7, 2, QStringLiteral("_") + c.bik);
    // Row heights are fitted after the long supplier texts are in place.
    wb.fitRowHeights(XlsxRange(1, 1, 15, 8));
    wb.setCell(16, 1, QStringLiteral("Оказанная медицинская помощь с ") + periodText(d.from, d.to));
    // The total goes into both column 5 and column 8 of row 16.
    wb.setMoney(16, 5, total.toDouble());
    wb.setMoney(16, 8, total.toDouble());
}

// Rows 17 and 18: the visits and the labour units with their cost.
void writeInvoiceAmounts(Workbook &wb, const Amount &visits, const Amount &units)
{
    // Each line writes its label, unit, quantity in column 3 and cost in column 5.
    const auto line = [&wb](int row, const QString &label, const QString &unit, const Amount &a) {
        wb.setCell(row, 1, label);
        wb.setCell(row, 2, unit);
        wb.setQuantity(row, 3, a.quantity.toDouble());
        wb.setMoney(row, 5, a.cost.toDouble());
    };
    line(17, QStringLiteral(" в т.ч. оплата за посещение: "), QStringLiteral("посещ"), visits);
    line(18, QStringLiteral(" оплата за УЕТы: "), QStringLiteral("УЕТ"), units);
}

void writeSignatures(Workbook &wb, int row, const ClinicData &clinic)
{
    wb.setCell(row, 2, QStringLiteral("Главный врач ") + clinic.chief);
    wb.setCell(row, 6, QStringLiteral("Главный бухгалтер ") + clinic.accountant);
    // Each name wraps within the columns up to the next one rather than run off the page.
    for (const XlsxRange &names : { XlsxRange(row, 2, row, 5), XlsxRange(row, 6, row, 8) }) {
        // The cells are merged before wrapping, so the name wraps across the merged width.
        wb.merge(names);
        wb.setWrap(names);
    }
    // Heights are refitted after wrapping, so the wrapped names are shown in full.
    wb.fitRowHeights(XlsxRange(row, 1, row, 8));
}

Workbook openDocument(const QString &startDir, const QString &templateName)
{
    // Every document is opened from its template into nonResidentDocumentsFolder under startDir.
    return Workbook::fromTemplate(startDir, templateName, nonResidentDocumentsFolder());
}

} // namespace

NonResidentCaseTotals summariseNonResidentCases(const WorkTable &table)
{
    NonResidentCaseTotals t;
    // Starting at -1 makes the first row open a coupon. A new entry opens whenever the coupon
    // index changes, so a coupon's rows must be consecutive or it appears twice.
    qsizetype coupon = -1;
    for (const WorkRow &row : table.rows) {
        if (row.coupon != coupon) {
            coupon = row.coupon;
            t.coupons << NonResidentCaseCoupon { coupon, {} };
        }
        const bool oncology = table.couponOf(row).isOncology();
        Money cost;
        // Dental work needs both labour units and a cost above zero. For example, 2.5 units
        // costing 300 goes to dental, while units with a zero cost fall through to visits.
        if (row.labourUnits > Quantity() && row.cost > Money()) {
            cost = row.cost;
            t.dental.add(row.labourUnits, cost);
            if (oncology)
                t.oncologyDental.add(row.labourUnits, cost);
        } else {
            // Every row carrying a case number adds the case's cost with its count; any other row
            // adds its own cost.
            cost = row.caseNumber > 0 ? row.caseCost : row.cost;
            t.visits.add(row.count, cost);
            if (oncology)
                t.oncologyVisits.add(row.count, cost);
        }
        // The coupon gets the same cost the totals got, so the coupons' costs add up to t.cost().
        t.coupons.last().cost += cost;
    }
    return t;
}

QString writeNonResidentCaseRegister(const QString &startDir, const NonResidentDocuments &d,
    const WorkTable &table, const NonResidentCaseTotals &t)
{
    Workbook wb = openDocument(startDir, registerTemplate);
    writeRegisterTitle(wb, QStringLiteral("РЕЕСТР пролеченных больных от "), d.from, d.to, d.clinic);
    writeCaptions(wb,
        { QStringLiteral("№ карты"), QStringLiteral("Полис"), QStringLiteral("Фамилия, имя, отчество"),
            QStringLiteral("Дата рождения"), QStringLiteral("Диагноз"), QStringLiteral("Срок лечения"),
            QStringLiteral("Сумма"), QStringLiteral("Дата обращения"), {}, QStringLiteral("Документ"),
            QStringLiteral("Адрес"), QStringLiteral("Терр."), {}, QStringLiteral("Дата заполнения"), {}, {},
            QStringLiteral("Пол"), QStringLiteral("Возраст") });
    // The first save comes after the title and captions; the rows and totals reach the file only
    // through the save at the end.
    wb.save();
    int row = 6;
    for (const NonResidentCaseCoupon &c : t.coupons) {
        // c.coupon is an index into table.coupons, taken from the work rows.
        const WorkCoupon &coupon = table.coupons[c.coupon];
        writeCouponColumns(wb, row, coupon, c.cost);
        setDate(wb, row, 14, coupon.filled);
        wb.setCell(row, 17, coupon.sex);
        wb.setCell(row, 18, coupon.age);
        ++row;
    }
    // One blank row separates the coupons from the total. With three coupons in rows 6 to 8, row
    // ends at 9 and the total is written at row 10.
    const int total = row + 1;
    wb.setCell(total, 1, QStringLiteral("Итого по реестру посещений"));
    // Dental labour units are converted by unitsAsVisits and added to the visit count.
    wb.setQuantity(total, 3, (t.visits.quantity + unitsAsVisits(t.dental.quantity)).toDouble());
    wb.setCell(total, 4, QStringLiteral("На сумму"));
    wb.setMoney(total, 5, t.cost().toDouble());
    const int oncology = total + 1;
    wb.setCell(oncology, 1, QStringLiteral("в том числе онкология"));
    wb.setCell(oncology, 2, QStringLiteral("посещений"));
    wb.setQuantity(
        oncology, 3, (t.oncologyVisits.quantity + unitsAsVisits(t.oncologyDental.quantity)).toDouble());
    // The oncology cost goes into column 4, one column left of the total row's cost.
    wb.setMoney(oncology, 4, t.oncologyCost().toDouble());
    wb.setCell(oncology + 2, 1, QStringLiteral("из них"));
    const int dentist = oncology + 3;
    wb.setCell(dentist, 1, QStringLiteral("посещений к стоматологу"));
    wb.setCell(dentist, 4, QStringLiteral("На сумму"));
    wb.setMoney(dentist, 5, t.dental.cost.toDouble());
    wb.setCell(dentist, 6, QStringLiteral("УЕТ"));
    wb.setQuantity(dentist, 7, t.dental.quantity.toDouble());
    // The caption goes ten rows below the oncology row.
    wb.setCell(oncology + 10, 5, mainWindowCaption() + QStringLiteral(" (с учетом обращений)"));
    wb.save();
    return wb.outputPath();
}

QString writeNonResidentCaseInvoice(
    const QString &startDir, const NonResidentDocuments &d, const NonResidentCaseTotals &t)
{
    Workbook wb = openDocument(startDir, invoiceTemplate);
    // The supplier block carries the whole cost, visits plus dental work.
    writeInvoiceHeader(wb, d, t.cost());
    wb.save();
    writeInvoiceAmounts(wb, t.visits, t.dental);
    wb.setCell(19, 1, QStringLiteral("из них онкология"));
    wb.setMoney(19, 5, t.oncologyCost().toDouble());
    wb.setMoney(19, 8, t.oncologyCost().toDouble());
    // The oncology rows put their unit in column 2, quantity in column 3 and cost in column 8,
    // with no label in column 1.
    const auto oncology = [&wb](int row, const QString &unit, const Amount &a) {
        wb.setCell(row, 2, unit);
        wb.setQuantity(row, 3, a.quantity.toDouble());
        wb.setMoney(row, 8, a.cost.toDouble());
    };
    oncology(20, QStringLiteral("посещ."), t.oncologyVisits);
    oncology(21, QStringLiteral("УЕТ"), t.oncologyDental);
    // Borders and height fitting cover rows 16 to 21, from the total row down to the oncology
    // dental row.
    wb.setBorders(QStringLiteral("A16:H21"));
    wb.fitRowHeights(XlsxRange(16, 1, 21, 8));
    // One blank row is left between the table and the signatures.
    writeSignatures(wb, 23, d.clinic);
    // Saved at the end too, so that the cells after the first save are in the file.
    wb.save();
    return wb.outputPath();
}

QString writeNonResidentOlderRegister(
    const QString &startDir, const NonResidentDocuments &d, const NonResidentOlderTotals &t)
{
    Workbook wb = openDocument(startDir, registerTemplate);
    writeRegisterTitle(wb, QStringLiteral("РЕЕСТР пролеченных больных от "), d.from, d.to, d.clinic);
    writeCaptions(wb,
        { QStringLiteral("№ карты"), QStringLiteral("Полис"), QStringLiteral("Фамилия, имя, отчество"),
            QStringLiteral("Дата рождения"), QStringLiteral("Диагноз"), QStringLiteral("Срок лечения"),
            QStringLiteral("Сумма"), QStringLiteral("Дата обращения"), {}, QStringLiteral("Документ"),
            QStringLiteral("Адрес"), QStringLiteral("Терр."), QStringLiteral("Страховая компания"),
            QStringLiteral("Кат."), QStringLiteral("Дата заполнения"), QStringLiteral("Пол"),
            QStringLiteral("Возраст"), {}, QStringLiteral("УЕТ") });
    int row = 6;
    for (const NonResidentOlderCoupon &c : t.coupons) {
        writeCouponColumns(wb, row, c.coupon, c.cost);
        // Column 9 is written as 0 on every coupon row.
        wb.setCell(row, 9, 0);
        wb.setCell(row, 13, c.insurerName);
        wb.setCell(row, 14, c.category);
        setDate(wb, row, 15, c.coupon.filled);
        wb.setCell(row, 16, c.coupon.sex);
        wb.setCell(row, 17, c.coupon.age);
        // Column 19 holds the coupon's own labour units.
        wb.setQuantity(row, 19, c.labourUnits.toDouble());
        ++row;
    }
    // One blank row is left before the four total rows.
    const int first = row + 1;
    const auto total = [&wb](int r, const QString &label, const Amount &a) {
        wb.setCell(r, 1, label);
        wb.setQuantity(r, 3, a.quantity.toDouble());
        wb.setCell(r, 4, QStringLiteral("На сумму"));
        wb.setMoney(r, 5, a.cost.toDouble());
    };
    total(first, QStringLiteral("Итого по реестру посещений"), t.visits);
    total(first + 1, QStringLiteral("из них детей"), t.children);
    total(first + 2, QStringLiteral("в т.ч. детей до 3-х лет"), t.infants);
    total(first + 3, QStringLiteral("посещений к стоматологу"), t.dentist);
    wb.setCell(first + 3, 6, QStringLiteral("УЕТ"));
    wb.setQuantity(first + 3, 7, t.labourUnits.toDouble());
    wb.save();
    return wb.outputPath();
}

QString writeNonResidentOlderInvoice(
    const QString &startDir, const NonResidentDocuments &d, const NonResidentOlderTotals &t)
{
    Workbook wb = openDocument(startDir, invoiceTemplate);
    // The header total is the whole visits cost, which includes the dental work.
    writeInvoiceHeader(wb, d, t.visits.cost);
    // The visits line shows the visits cost less the dental work, and the units line shows the
    // dental work. For example, 1000 with 200 of dental work gives 800 and 200.
    writeInvoiceAmounts(
        wb, { t.visits.quantity, t.visits.cost - t.dentalWorkCost }, { t.labourUnits, t.dentalWorkCost });
    wb.setBorders(QStringLiteral("A16:H18"));
    wb.fitRowHeights(XlsxRange(16, 1, 18, 8));
    // The older invoice has only rows 16 to 18, so its signatures go at row 20.
    writeSignatures(wb, 20, d.clinic);
    wb.save();
    return wb.outputPath();
}
