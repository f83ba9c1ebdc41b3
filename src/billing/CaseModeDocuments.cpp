/*
 * Writes the case-mode register and the two-sheet invoice from a CaseModeReport, and provides
 * shared pieces to other registers: period text, register title, coupon row and invoice
 * signatures. writeCaseModeRegister lays coupon rows from row 6 and places writeSummary two rows
 * below the last one. writeCaseModeInvoice selects each sheet in turn and fills the same header
 * before that sheet's own body. RegisterSummaryWriter keeps a current row, and each row method
 * writes one row and moves on, so the order of calls is the order of rows on the sheet.
 */
#include "billing/CaseModeDocuments.h"

#include "platform/Clock.h"
#include "platform/TableSet.h"
#include "platform/Version.h"
#include "reports/Workbook.h"

namespace {

// Dates in titles are wrapped in double quotes.
const QString quote = QStringLiteral("\"");

QString shortDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

double roubles(Money m)
{
    return m.toDouble();
}

XlsxFontSpec boldTimes()
{
    return { QStringLiteral("Times New Roman"), 10, true };
}

void setDate(Workbook &wb, int row, int column, const QDate &date)
{
    if (date.isValid())
        wb.setCell(row, column, date);
}

// The rows run in a fixed order from row. First comes the per-head block, then attached oncology,
// obstetrics with its breakdown, dentistry in labour units with its breakdown, X-ray and two
// emergency rows. The unattached block and the grand total follow. Moving a call moves its row.
void writeSummary(Workbook &wb, int row, const CaseModeReport &report)
{
    const RegisterTotals &t = report.totals;
    const QString visits = QStringLiteral("посещений");
    const QString units = QStringLiteral("УЕТ");
    const QString emergency = QStringLiteral("неотложная медицинская помощь");
    const QString disease = QStringLiteral("в связи с заболеванием");
    const QString prophylactic = QStringLiteral("с профилактическими и иными целями");
    const QString oncology = QStringLiteral("в том числе онкология");
    RegisterSummaryWriter s(wb, row);
    s.perHeadRows(report);
    // Oncology visits and dental oncology share one visits row; the dental labour units are first
    // converted with unitsAsVisits.
    s.amount(oncology, visits,
        { t.oncology.quantity + unitsAsVisits(t.dentalOncology.quantity),
            t.oncology.cost + t.dentalOncology.cost });
    // The obstetrics total is its visits plus its cases; the disease row below shows only the
    // cases part.
    Amount obstetrics = t.obstetricVisits;
    obstetrics += t.obstetricCases;
    s.amount(QStringLiteral("акушерство-гинекология"), visits, obstetrics);
    s.amount(disease, visits, t.obstetricCases);
    // Puts the case count beside the disease row just written, because casesColumn writes on the
    // row before the current one.
    s.casesColumn(t.obstetricCaseCount);
    s.amount(prophylactic, visits, t.obstetricProphylactic);
    s.amount(emergency, visits, t.obstetricEmergency);
    s.amount(QStringLiteral("стоматология"), units, t.dental);
    s.amount(oncology, units, t.dentalOncology);
    s.amount(disease, units, t.dentalDisease());
    s.amount(prophylactic, units, t.dentalProphylactic);
    s.amount(emergency, units, t.dentalEmergency);
    s.amount(QStringLiteral("рентгенология"), visits, t.xray);
    s.amount(emergency, visits, {});
    s.amount(QStringLiteral("неотложная медицинская помощь(прочие специальности)"), visits, t.emergencyOther);

    // Like the attached oncology row, the unattached total counts dental units as visits.
    s.boldCost(QStringLiteral("Неприкрепленному населению, всего"), t.otherCost(),
        t.otherVisits.quantity + unitsAsVisits(t.otherDental.quantity));
    s.amount(oncology, visits,
        { t.otherOncologyVisits.quantity + unitsAsVisits(t.otherOncologyDental.quantity),
            t.otherOncologyVisits.cost + t.otherOncologyDental.cost });
    s.label(QStringLiteral("из них"));
    s.amount(QStringLiteral("стоматология"), units, t.otherDental);
    s.amount(oncology, units, t.otherOncologyDental);
    // The grand total adds the attached total to the unattached cost and carries no quantity.
    s.boldCost(QStringLiteral("ИТОГО"), report.attachedTotal() + t.otherCost());

    // The counts go on the first row after the summary, and the caption goes 13 rows below that.
    const int counts = s.row();
    wb.setCell(counts, 2, QStringLiteral("неприкрепленного населения"));
    wb.setCell(counts, 3, t.otherCoupons);
    wb.setCell(counts, 4, QStringLiteral("Пролеченных всего больных"));
    wb.setCell(counts, 5, int(t.coupons.size()));
    wb.setCell(counts + 13, 5, mainWindowCaption() + QStringLiteral("с учетом обращений"));
    // Wrap and height fitting cover the summary from its first row down to the counts row; column
    // 4 is set back to general alignment.
    wb.setWrap(XlsxRange(row, 1, counts, 5));
    wb.setHorizontal(XlsxRange(row, 4, counts, 4), QStringLiteral("general"));
    wb.fitRowHeights(XlsxRange(row, 1, counts, 5));
}

// The header both sheets of the invoice share.
void writeInvoiceHeader(Workbook &wb, const CaseModeReport &report)
{
    const ClinicData &c = report.clinic;
    wb.setCell(1, 1, invoiceTitle(report.to));
    wb.setCell(3, 2, c.name + QStringLiteral(" (Амбулаторная)"));
    wb.setCell(4, 2, c.address + QStringLiteral(", тел. ") + c.phone);
    wb.setCell(5, 2, c.inn);
    wb.setCell(5, 4, c.kpp);
    wb.setCell(6, 2, QStringLiteral("№") + c.account);
    wb.setCell(7, 2, c.bik);
    // Without payer data, the payer rows keep whatever the template holds.
    if (report.payer) {
        wb.setCell(9, 2, report.payer->name);
        wb.setCell(10, 2, report.payer->address);
        wb.setCell(11, 2, report.payer->inn);
        wb.setCell(11, 4, report.payer->kpp);
    }
    wb.fitRowHeights(XlsxRange(1, 1, 15, 8));
}

void boldSignatureRow(Workbook &wb, int row)
{
    wb.setFont(XlsxRange(row, 1, row, 5), boldTimes());
}

// A row of the invoice: quantity in column 3, cost in columns 5 and 8.
void invoiceRow(Workbook &wb, int row, const QString &label, const QString &unit, const Amount &a)
{
    if (!label.isEmpty())
        wb.setCell(row, 1, label);
    if (!unit.isEmpty())
        wb.setCell(row, 2, unit);
    wb.setQuantity(row, 3, a.quantity.toDouble());
    wb.setMoney(row, 5, roubles(a.cost));
    wb.setMoney(row, 8, roubles(a.cost));
}

void writeAttachedSheet(Workbook &wb, const CaseModeReport &report)
{
    const RegisterTotals &t = report.totals;
    const QString period = periodText(report.from, report.to);
    wb.setCell(16, 1,
        QStringLiteral("Оказанная медицинская помощь с ") + period
            + QStringLiteral("  прикрепленному населению"));
    wb.setCell(17, 1, QStringLiteral("из них"));
    wb.setMoney(17, 8, roubles(report.attachedTotal()));
    wb.setCell(18, 1, QStringLiteral("по подушевому нормативу финансирования"));
    wb.setCell(18, 2, QStringLiteral("рубли"));
    wb.setCell(18, 3, double(report.norm.population));
    wb.setMoney(18, 4, roubles(report.norm.rate));
    wb.setMoney(18, 5, roubles(report.norm.amount()));
    wb.setMoney(18, 8, roubles(report.norm.amount()));
    // Not-billed oncology is the total oncology less the part billed apart. For example, 10 visits
    // for 5000 with 4 billed for 2000 gives 6 visits for 3000.
    const Amount notBilled { t.oncology.quantity - t.oncologyBilled.quantity,
        t.oncology.cost - t.oncologyBilled.cost };
    invoiceRow(wb, 19, QStringLiteral("в том числе онкология"), {}, notBilled);
    wb.setCell(20, 1, QStringLiteral("по тарифам за медицинскую помощь, оказанную прикрепленному населению"));
    wb.setMoney(20, 5, roubles(t.billedApart()));
    wb.setMoney(20, 8, roubles(t.billedApart()));
    // Row 21 adds dental oncology to the oncology billed apart.
    invoiceRow(wb, 21, QStringLiteral("в том числе онкология"), {},
        { t.oncologyBilled.quantity + t.dentalOncology.quantity,
            t.oncologyBilled.cost + t.dentalOncology.cost });
    wb.setBorders(QStringLiteral("A17:H21"));
    wb.fitRowHeights(XlsxRange(16, 1, 21, 8));
    // The empty row above the signatures keeps the merges the sheet always had.
    wb.merge(QStringLiteral("B32:C32"));
    wb.merge(QStringLiteral("D32:E32"));
    boldSignatureRow(wb, 33);
    writeInvoiceSignatures(wb, 33, report.clinic);
}

void writeOtherClinicsSheet(Workbook &wb, const CaseModeReport &report)
{
    const RegisterTotals &t = report.totals;
    const QString period = periodText(report.from, report.to);
    wb.setCell(16, 1,
        QStringLiteral("Оказанная медицинская помощь с ") + period
            + QStringLiteral(" неприкрепленному населению"));
    wb.setMoney(16, 5, roubles(t.otherCost()));
    wb.setMoney(16, 8, roubles(t.otherCost()));
    // Unlike invoiceRow, this leaves columns 1 and 5 empty and puts the cost only in column 8.
    const auto quantityRow = [&wb](int row, const QString &unit, const Amount &a) {
        wb.setCell(row, 2, unit);
        wb.setQuantity(row, 3, a.quantity.toDouble());
        wb.setMoney(row, 8, roubles(a.cost));
    };
    quantityRow(17, QStringLiteral("посещ."), t.otherVisits);
    quantityRow(18, QStringLiteral("УЕТ"), t.otherDental);
    const Money oncology = t.otherOncologyVisits.cost + t.otherOncologyDental.cost;
    wb.setCell(19, 1, QStringLiteral("из них онкология"));
    wb.setMoney(19, 5, roubles(oncology));
    wb.setMoney(19, 8, roubles(oncology));
    quantityRow(20, QStringLiteral("посещ."), t.otherOncologyVisits);
    quantityRow(21, QStringLiteral("УЕТ"), t.otherOncologyDental);

    // Row 22 stays empty, and each clinic then takes three rows: its name, its visits and its
    // labour units. With two clinics, rows 23 to 28 are used and row ends at 29. The borders then
    // run from 17 to 29 and the signatures go on row 31.
    int row = 23;
    for (const OtherClinicTotals &c : t.clinics) {
        wb.setCell(row++, 1, c.name);
        invoiceRow(
            wb, row++, QStringLiteral(" в т.ч. оплата за посещение: "), QStringLiteral("посещ"), c.visits);
        invoiceRow(wb, row++, QStringLiteral(" оплата за УЕТы: "), QStringLiteral("УЕТ"), c.dental);
    }
    wb.setBorders(XlsxRange(17, 1, row, 8));
    wb.fitRowHeights(XlsxRange(16, 1, row, 8));
    const int signatures = row + 2;
    boldSignatureRow(wb, signatures);
    writeInvoiceSignatures(wb, signatures, report.clinic);
}

} // namespace

QString periodText(const QDate &from, const QDate &to)
{
    return shortDate(from) + QStringLiteral(" по ") + shortDate(to);
}

// A policy of exactly 16 characters gets the prefix "енп"; any other length, empty included, is
// written as stored.
QString registerPolicyText(const QString &policy)
{
    return policy.size() == 16 ? QStringLiteral("енп") + policy : policy;
}

// The title carries today's date, not a date of the period.
void writeRegisterTitle(
    Workbook &wb, const QString &title, const QDate &from, const QDate &to, const ClinicData &clinic)
{
    wb.setCell(1, 1, title + quote + shortDate(Clock::today()) + quote);
    wb.setCell(2, 1, QStringLiteral("                за период с ") + periodText(from, to));
    wb.setCell(3, 2, QStringLiteral("по ЛПУ ") + clinic.shortName);
}

void writeRegisterCouponRow(Workbook &wb, int row, const WorkTable &table, const RegisterCoupon &c)
{
    // c.coupon is an index into table.coupons, so the report's coupons must come from that same
    // table.
    const WorkCoupon &coupon = table.coupons[c.coupon];
    wb.setCell(row, 1, coupon.card);
    wb.setCell(row, 2, registerPolicyText(coupon.policy));
    wb.setCell(row, 3, coupon.fam + QLatin1Char(' ') + coupon.im + QLatin1Char(' ') + coupon.ot);
    setDate(wb, row, 4, coupon.birth);
    wb.setCell(row, 5, coupon.mainDiagnosis);
    wb.setCell(row, 6, coupon.duration);
    wb.setMoney(row, 7, roubles(c.billed));
    setDate(wb, row, 8, coupon.visitDate);
    wb.setCell(row, 9, coupon.age);
    setDate(wb, row, 10, coupon.filled);
    wb.setQuantity(row, 12, c.labourUnits.toDouble());
    wb.setCell(row, 13, coupon.clinicName);
    wb.setMoney(row, 14, roubles(c.fullCost));
    if (c.hasCase)
        wb.setCell(row, 15, QStringLiteral("Есть обращение"));
    if (c.oncology)
        wb.setCell(row, 16, QStringLiteral("онкослучай"));
}

QString invoiceTitle(const QDate &to, const QString &title)
{
    return title + quote + shortDate(to) + quote;
}

// The chief's name is merged over columns 2 and 3. The accountant's label is merged from
// accountantColumn up to the column before the name, so with 7 and 10 the label spans 7 to 9.
void writeInvoiceSignatures(
    Workbook &wb, int row, const ClinicData &clinic, int accountantColumn, int accountantNameColumn)
{
    wb.setCell(row, 1, QStringLiteral("Руководитель "));
    wb.setCell(row, 2, clinic.chief);
    wb.setCell(row, accountantColumn, QStringLiteral("Главный бухгалтер"));
    wb.setCell(row, accountantNameColumn, clinic.accountant);
    // The chief's name wraps within its two columns rather than run on
    // under the accountant's label.
    const XlsxRange chief(row, 2, row, 3);
    wb.merge(chief);
    wb.merge(XlsxRange(row, accountantColumn, row, accountantNameColumn - 1));
    wb.setWrap(chief);
    wb.fitRowHeights(XlsxRange(row, 1, row, accountantNameColumn));
}

// Labels columns 2 to 4. The row methods keep quantity in column 3 and cost in column 4, except
// price, which writes money in column 3.
void RegisterSummaryWriter::header()
{
    m_wb.setCell(m_row, 2, QStringLiteral("Единица объема"));
    m_wb.setCell(m_row, 3, QStringLiteral("Количество"));
    m_wb.setCell(m_row, 4, QStringLiteral("Стоимость"));
    ++m_row;
}

void RegisterSummaryWriter::label(const QString &text)
{
    m_wb.setCell(m_row++, 1, text);
}

void RegisterSummaryWriter::boldCost(const QString &text, Money cost, std::optional<Quantity> quantity)
{
    m_wb.setCell(m_row, 1, text);
    if (quantity)
        m_wb.setQuantity(m_row, 3, quantity->toDouble());
    m_wb.setMoney(m_row, 4, roubles(cost));
    m_wb.setFont(XlsxRange(m_row, 1, m_row, 5), boldTimes());
    ++m_row;
}

void RegisterSummaryWriter::cost(const QString &text, Money cost)
{
    m_wb.setCell(m_row, 1, text);
    m_wb.setMoney(m_row++, 4, roubles(cost));
}

void RegisterSummaryWriter::quantity(const QString &text, const QString &unit, double quantity)
{
    m_wb.setCell(m_row, 1, text);
    m_wb.setCell(m_row, 2, unit);
    m_wb.setCell(m_row++, 3, quantity);
}

void RegisterSummaryWriter::price(const QString &text, const QString &unit, Money price)
{
    m_wb.setCell(m_row, 1, text);
    m_wb.setCell(m_row, 2, unit);
    m_wb.setMoney(m_row++, 3, roubles(price));
}

void RegisterSummaryWriter::amount(const QString &text, const QString &unit, const Amount &a)
{
    m_wb.setCell(m_row, 1, text);
    m_wb.setCell(m_row, 2, unit);
    m_wb.setQuantity(m_row, 3, a.quantity.toDouble());
    m_wb.setMoney(m_row++, 4, roubles(a.cost));
}

// Writes columns 5 and 6 of the last row written without advancing, so it must come straight after
// the row it belongs to.
void RegisterSummaryWriter::casesColumn(int cases)
{
    m_wb.setCell(m_row - 1, 5, QStringLiteral("обращений"));
    m_wb.setCell(m_row - 1, 6, cases);
}

// Writes six rows: the header, the bold attached total, a label, then the norm amount, the
// population and the rate.
void RegisterSummaryWriter::perHeadRows(const CaseModeReport &report)
{
    header();
    boldCost(QStringLiteral("Медицинская помощь прикрепленному населению, всего"), report.attachedTotal());
    label(QStringLiteral("в том числе"));
    cost(QStringLiteral("по подушевому нормативу финансирования"), report.norm.amount());
    quantity(QStringLiteral("численность прикрепленного населения"), QStringLiteral("человек"),
        double(report.norm.population));
    price(QStringLiteral("Подушевой норматив финансирования амбулаторной медицинской помощи"),
        QStringLiteral("рублей"), report.norm.rate);
}

// Takes the first matching insurer row in row-identity order; when there is none it returns
// nullopt, and the invoice keeps the template's payer rows.
std::optional<PayerData> PayerData::load(const TableSet &db, const QString &insurer)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"Name\", \"Adres\", \"INN\", \"Kpp\" FROM \"D_str\""
                                         " WHERE \"Kod_s\" = ? ORDER BY %1 LIMIT 1")
                              .arg(db.rowIdentity()),
        { Stored::text(insurer) });
    if (!q.next())
        return std::nullopt;
    return PayerData { Stored::toText(q.value(0)), Stored::toText(q.value(1)), Stored::toText(q.value(2)),
        Stored::toText(q.value(3)) };
}

// Case-mode documents go under Отчеты, in a folder named by the insurer string.
QString CaseModeReport::outputFolder() const
{
    return QStringLiteral("Отчеты/") + insurer;
}

QString writeCaseModeRegister(const QString &startDir, const CaseModeReport &report)
{
    Workbook wb = Workbook::fromTemplate(startDir, QStringLiteral("Реестр.xls"), report.outputFolder());
    writeRegisterTitle(
        wb, QStringLiteral("РЕЕСТР пролеченных больных от "), report.from, report.to, report.clinic);
    int row = 6;
    for (const RegisterCoupon &c : report.totals.coupons)
        writeRegisterCouponRow(wb, row++, report.table, c);
    // With no coupons, lastCouponRow is 5 and the summary starts at row 7.
    const int lastCouponRow = row - 1;
    writeSummary(wb, lastCouponRow + 2, report);
    wb.save();
    return wb.outputPath();
}

QString writeCaseModeInvoice(const QString &startDir, const CaseModeReport &report)
{
    Workbook wb = Workbook::fromTemplate(startDir, QStringLiteral("Счет-факт.xls"), report.outputFolder());
    wb.selectSheet(QStringLiteral("прикреприленному"));
    writeInvoiceHeader(wb, report);
    writeAttachedSheet(wb, report);
    wb.selectSheet(QStringLiteral("неприкре"));
    writeInvoiceHeader(wb, report);
    writeOtherClinicsSheet(wb, report);
    wb.save();
    return wb.outputPath();
}
