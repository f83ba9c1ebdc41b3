/*
 * Writes sections of a coupon check listing from the coupons and service lines of a
 * CheckSelection, one public function per section. Most sections get a filtered, sorted index list
 * of lines from linesInOrder. forEachGroup then cuts that list into runs of equal keys, and the
 * section writes one line for each run that qualifies, built from groupHead, listOf and
 * visitsAndDiagnoses. forEachCoupon feeds whole coupons through the same path. listSickLeaves
 * walks the coupons directly, and listCardsOfOtherPatients reads stat itself over a fill-date
 * period.
 */
#include "checks/CouponSections.h"

#include "billing/Pricing.h"
#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/CheckText.h"
#include "platform/Listing.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "platform/TextPool.h"

#include <functional>
#include <numeric>
#include <tuple>

namespace CouponSections {

namespace {

using CheckText::date;
using Group = QList<const CheckLine *>;

// Walks lines in the order given, one run of lines with equal keys at a time.
template<typename Key>
void forEachGroup(const CheckSelection &selection, const QList<qsizetype> &order, Key key,
    const std::function<void(const Group &)> &visit)
{
    // Holds pointers into selection.lines(), so the selection must outlive each visit call. The
    // group is never passed to the visitor while it is empty.
    Group group;
    for (qsizetype i : order) {
        const CheckLine &line = selection.lines()[i];
        // Each line is compared with the first line of its run, so a run is only as long as the
        // order keeps equal keys side by side. Keys A, B, A give three groups, which is why
        // callers sort by a key that begins with the grouping key or, as forEachCoupon does, rely
        // on the stored order.
        if (!group.isEmpty() && key(*group.first()) != key(line)) {
            visit(group);
            group.clear();
        }
        group << &line;
    }
    if (!group.isEmpty())
        visit(group);
}

// The values of the lines, each followed by the separator.
template<typename Value> QString listOf(const Group &lines, Value value, QStringView separator = u", ")
{
    // The value may be a lambda or a member pointer, since it goes through std::invoke. The
    // separator follows every value, the last included: "A" and "B" give "A, B, ", and no lines
    // give an empty string.
    QString list;
    for (const CheckLine *l : lines) {
        list += std::invoke(value, *l);
        list += separator;
    }
    return list;
}

// " даты обр " visit dates " диагнозы " main diagnoses, over the lines.
QString visitsAndDiagnoses(const CheckSelection &selection, const Group &lines)
{
    // Both lists follow the lines' order, so the n-th date and the n-th diagnosis belong to the
    // same line's coupon. A coupon with several lines in the group appears once per line.
    return QStringLiteral(" даты обр ")
        + listOf(lines, [&](const CheckLine &l) { return date(selection.couponOf(l).visit); })
        + QStringLiteral(" диагнозы ")
        + listOf(lines, [&](const CheckLine &l) { return selection.couponOf(l).mainDiagnosis; });
}

// The patient and card of the group's first line, its visits and diagnoses.
QString groupHead(const CheckSelection &selection, const Group &group, const Group &listed)
{
    // The head names only the coupon of the group's first line. The visits and diagnoses come from
    // `listed`, which callers pass either as the whole group or as its counted lines.
    const CheckCoupon &coupon = selection.couponOf(*group.first());
    return CheckText::patient(coupon) + QStringLiteral(" № карты ") + coupon.card
        + visitsAndDiagnoses(selection, listed);
}

// The lines of a group that count: those that differ from its first line.
Group countedLines(
    const Group &group, const std::function<bool(const CheckLine &, const CheckLine &)> &differs)
{
    // The first line never differs from itself, so it is never counted. Under the test, lines X,
    // Y, Z give Y and Z, while X, X, Y give Y alone.
    Group counted;
    for (const CheckLine *l : group) {
        if (differs(*l, *group.first()))
            counted << l;
    }
    return counted;
}

// Calls the visitor with the lines of each coupon that has lines, in Iden order.
void forEachCoupon(const CheckSelection &selection, const std::function<void(const Group &)> &visit)
{
    // The identity order 0, 1, 2, ... keeps the stored order of lines, so a coupon forms one group
    // only where its lines are stored next to each other.
    QList<qsizetype> order(selection.lines().size());
    std::iota(order.begin(), order.end(), 0);
    forEachGroup(
        selection, order, [](const CheckLine &l) { return l.coupon; }, visit);
}

} // namespace

void listLastServiceDates(Listing &listing, const CheckSelection &selection)
{
    forEachCoupon(selection, [&](const Group &lines) {
        const CheckCoupon &coupon = selection.couponOf(*lines.first());
        // Seeded from the first line, so the maximum is taken over the rendered dates of this
        // coupon's lines only. Coupons without lines never reach here.
        QDate latest = lines.first()->rendered;
        for (const CheckLine *l : lines)
            latest = std::max(latest, l->rendered);
        // Lines rendered 03.02 and 05.02 give 05.02, so a coupon holding 04.02 as its last service
        // is listed with both dates.
        if (coupon.lastService != latest)
            listing.writeLine(coupon.card + QLatin1Char(' ') + CheckText::fullName(coupon) + QLatin1Char(' ')
                + date(coupon.lastService) + QLatin1Char(' ') + date(latest)
                + QStringLiteral(" Дата оказания последней услуги не равна дате последней услуги"));
    });
}

void listServiceDoubles(
    Listing &listing, const CheckSelection &selection, const CheckDirectory &directory, DoctorScope scope)
{
    listing.writeLine(u"      Дубли услуг");
    // Lines without a doctor never count. Under NonDental a line counts only when the directory
    // knows its doctor and that doctor's specialty is not dental, so a doctor code missing from
    // the directory drops the line.
    const auto taken = [&](const CheckLine &l) {
        if (!l.hasDoctor())
            return false;
        if (scope == DoctorScope::All)
            return true;
        const CheckStaff *doctor = directory.staff(l.doctor);
        return doctor && !isDentalSpecialty(doctor->specialty);
    };
    // Sorting and grouping share this key, so a run holds lines of one patient, service, doctor
    // and rendered date. Each run of two or more yields a single listing line, with the visits and
    // diagnoses of every line in the run.
    const auto key = [&](const CheckLine &l) {
        return std::make_tuple(l.patientOrder, l.serviceOrder, l.doctorOrder, l.rendered);
    };
    const auto order = selection.linesInOrder(
        taken, [&](const CheckLine &a, const CheckLine &b) { return key(a) < key(b); });
    forEachGroup(selection, order, key, [&](const Group &group) {
        if (group.size() < 2)
            return;
        const CheckLine &first = *group.first();
        listing.writeLine(groupHead(selection, group, group) + QStringLiteral(" услуга ") + first.serviceCode
            + QLatin1Char(' ') + first.doctor + QLatin1Char(' ') + date(first.rendered));
    });
}

void listNurseServiceDoubles(Listing &listing, const CheckSelection &selection)
{
    listing.writeLine(u"      Дубли сестринских услуг");
    // Works like listServiceDoubles but over lines without a doctor, grouped by nurse instead of
    // doctor, with no directory test.
    const auto key = [&](const CheckLine &l) {
        return std::make_tuple(l.patientOrder, l.serviceOrder, l.nurseOrder, l.rendered);
    };
    const auto order = selection.linesInOrder([](const CheckLine &l) { return !l.hasDoctor(); },
        [&](const CheckLine &a, const CheckLine &b) { return key(a) < key(b); });
    forEachGroup(selection, order, key, [&](const Group &group) {
        if (group.size() < 2)
            return;
        const CheckLine &first = *group.first();
        listing.writeLine(groupHead(selection, group, group) + QStringLiteral(" услуга ") + first.serviceCode
            + QLatin1Char(' ') + first.nurse + QLatin1Char(' ') + date(first.rendered));
    });
}

void listServiceOfOtherDoctors(Listing &listing, const CheckSelection &selection)
{
    listing.writeLine(u"      Дубли услуг одна и та же услуга в один день у разных врачей");
    // The grouping key leaves the doctor out, so one run gathers the lines of one patient, service
    // and day. The sort adds doctorOrder so that lines of one doctor sit together inside the run.
    const auto key
        = [&](const CheckLine &l) { return std::make_tuple(l.patientOrder, l.serviceOrder, l.rendered); };
    const auto withDoctor = [](const CheckLine &l) { return l.hasDoctor(); };
    const auto order = selection.linesInOrder(withDoctor, [&](const CheckLine &a, const CheckLine &b) {
        return std::tuple_cat(key(a), std::tie(a.doctorOrder))
            < std::tuple_cat(key(b), std::tie(b.doctorOrder));
    });
    forEachGroup(selection, order, key, [&](const Group &group) {
        // Doctors are compared trimmed, so codes that differ only by spaces count as one doctor. A
        // run is listed only when at least two lines differ from its first: doctors X, Y, Z or X,
        // Y, Y are listed, X, X, Y is not.
        const Group counted = countedLines(group, [](const CheckLine &l, const CheckLine &first) {
            return l.doctor.trimmed() != first.doctor.trimmed();
        });
        if (counted.size() < 2)
            return;
        const CheckLine &first = *group.first();
        listing.writeLine(groupHead(selection, group, counted) + QStringLiteral(" услуга ")
            + first.serviceCode + QStringLiteral(" врачи ") + listOf(counted, &CheckLine::doctor, u" , ")
            + QLatin1Char(' ') + date(first.rendered));
    });
}

void listFirstAndRepeatReception(
    Listing &listing, const CheckSelection &selection, const CheckDirectory &directory)
{
    listing.writeLine(u"      Первичный и повторный прием в один день");
    const auto taken = [&](const CheckLine &l) {
        // Only lines with a doctor whose service code starts with "B" take part, and only when the
        // tariff found at the coupon's fill date is a visit. A code with no tariff on that date
        // drops the line.
        if (!l.hasDoctor() || !l.serviceCode.startsWith(QLatin1Char('B')))
            return false;
        const CheckTariff *tariff = directory.tariffOn(l.serviceCode, selection.couponOf(l).filled);
        return tariff && tariff->isVisit();
    };
    const auto order = selection.linesInOrder(taken, [&](const CheckLine &a, const CheckLine &b) {
        return std::make_tuple(a.patientOrder, a.rendered, a.serviceOrder)
            < std::make_tuple(b.patientOrder, b.rendered, b.serviceOrder);
    });
    const auto key = [&](const CheckLine &l) {
        // The run key is the patient, the day and the first ten characters of the trimmed service
        // code. Two codes that share those ten characters therefore count as one service here.
        return std::make_tuple(l.patientOrder, l.rendered, QStringView(l.serviceCode).trimmed().left(10));
    };
    forEachGroup(selection, order, key, [&](const Group &group) {
        if (group.size() < 2)
            return;
        const CheckCoupon &coupon = selection.couponOf(*group.first());
        // Cards are listed for every line, since the lines of one run can come from different
        // coupons of the patient.
        const auto card
            = [&](const CheckLine &l) { return QStringLiteral("№") + selection.couponOf(l).card; };
        listing.writeLine(CheckText::patient(coupon) + QStringLiteral(" № карты ")
            + listOf(group, card, u" , ") + visitsAndDiagnoses(selection, group) + QStringLiteral(" услуги ")
            + listOf(group, &CheckLine::serviceCode, u" , ") + QLatin1Char(' ')
            + date(group.first()->rendered));
    });
}

void listRepeatVisits(Listing &listing, const CheckSelection &selection, const CheckDirectory &directory)
{
    listing.writeLine(u"      повторные посещения в один день к одному специалисту");
    const auto taken = [&](const CheckLine &l) {
        if (!l.hasDoctor())
            return false;
        // Unlike listFirstAndRepeatReception, the tariff is looked up at the line's rendered date,
        // and the code may have any prefix.
        const CheckTariff *tariff = directory.tariffOn(l.serviceCode, l.rendered);
        return tariff && tariff->isVisit();
    };
    const auto key
        = [&](const CheckLine &l) { return std::make_tuple(l.patientOrder, l.doctorOrder, l.rendered); };
    const auto order = selection.linesInOrder(
        taken, [&](const CheckLine &a, const CheckLine &b) { return key(a) < key(b); });
    forEachGroup(selection, order, key, [&](const Group &group) {
        // Lines on the first line's coupon never count, so a run is listed only with at least two
        // lines on other coupons. Lines from coupons 1, 2, 3 qualify; lines from coupons 1, 1, 2
        // do not.
        const Group counted = countedLines(
            group, [](const CheckLine &l, const CheckLine &first) { return l.coupon != first.coupon; });
        if (counted.size() < 2)
            return;
        const CheckLine &first = *group.first();
        listing.writeLine(groupHead(selection, group, counted) + QStringLiteral(" услуги ")
            + listOf(counted, &CheckLine::serviceCode) + QLatin1Char(' ') + first.doctor + QLatin1Char(' ')
            + QStringLiteral(" дата оказ.") + date(first.rendered));
    });
}

void listVisitDatesWithoutService(Listing &listing, const CheckSelection &selection)
{
    forEachCoupon(selection, [&](const Group &lines) {
        const CheckCoupon &coupon = selection.couponOf(*lines.first());
        // Returning from the visitor ends only this coupon. A single line rendered on the visit
        // date keeps the coupon out of the listing.
        for (const CheckLine *l : lines) {
            if (l->rendered == coupon.visit)
                return;
        }
        listing.writeLine(CheckText::patient(coupon) + QStringLiteral(" № карты ") + coupon.card
            + QStringLiteral(" дата обращения не совпадает с датой ни одной услуги талона"));
    });
}

void listSickLeaves(Listing &listing, const CheckSelection &selection)
{
    listing.writeLine(u"      Больничные листы");
    // Only coupons with a non-blank sick leave field are tested. Pointers into selection.coupons()
    // are kept, so the selection must stay unchanged during the loop.
    QList<const CheckCoupon *> coupons;
    for (const CheckCoupon &c : selection.coupons()) {
        if (!CheckText::isBlank(c.sickLeave))
            coupons << &c;
    }
    // The sort is stable, so coupons with equal cardOrder keep their stored order.
    std::stable_sort(coupons.begin(), coupons.end(),
        [](const CheckCoupon *a, const CheckCoupon *b) { return a->cardOrder < b->cardOrder; });
    // An absent date counts as the earliest of all.
    static const QDate earliestOpening(2007, 1, 1);
    for (const CheckCoupon *c : std::as_const(coupons)) {
        const QString head = CheckText::patient(*c) + QStringLiteral(" № карты ") + c->card
            + QStringLiteral(" дата обр ") + date(c->visit);
        // An invalid QDate compares below every valid date, so a coupon with no opening date gets
        // both this line and the next.
        if (c->sickLeaveOpened < earliestOpening)
            listing.writeLine(head + QStringLiteral(" дата открытия раньше 01.01.2007"));
        if (!c->sickLeaveOpened.isValid())
            listing.writeLine(head + QStringLiteral(" нет даты открытия"));
        if (!c->sickLeaveClosed.isValid())
            listing.writeLine(head + QStringLiteral(" нет даты закрытия"));
        // Also true when the closing date is missing and the opening date is present, since the
        // missing date compares lowest. With both dates missing neither is less, and nothing is
        // written here.
        if (c->sickLeaveClosed < c->sickLeaveOpened)
            listing.writeLine(head + QStringLiteral(" дата открытия > даты закрытия"));
    }
}

void listCardsOfOtherPatients(Listing &listing, const TableSet &db, const QDate &from, const QDate &to)
{
    listing.writeLine(u"      на один № карты разные больные");
    // Holds one coupon of stat as read by the query. samePerson compares surname, name, patronymic
    // and birth date exactly, so a difference in case or spacing counts as another person.
    struct Patient
    {
        qint64 iden = 0;
        QString card, fam, im, ot;
        QDate birth, visit;
        QString text() const
        {
            return fam + QLatin1Char(' ') + im + QLatin1Char(' ') + ot + QLatin1Char(' ') + date(birth)
                + QStringLiteral(" дата обр ") + date(visit);
        }
        bool samePerson(const Patient &o) const
        {
            return std::tie(fam, im, ot, birth) == std::tie(o.fam, o.im, o.ot, o.birth);
        }
    };
    // Reads every coupon filled from `from` to `to`, both ends included, not only the selection's
    // coupons.
    const std::unique_ptr<RowCursor> q
        = db.cursor(QStringLiteral("SELECT \"Iden\", \"Nub_k\", \"Fam\", \"Im\", \"Ot\", \"Dr\", \"D_za\""
                                   " FROM \"stat\" WHERE \"D_zapol\" >= ? AND \"D_zapol\" <= ?"),
            { Stored::date(from), Stored::date(to) });
    Utf8TextPool pool;
    QList<Patient> coupons;
    while (q->next())
        coupons.append(Patient { q->integer(0), pool(q->text(1)), pool(q->text(2)), pool(q->text(3)),
            pool(q->text(4)), q->date(5), q->date(6) });
    // Sorting by card and then Iden puts each card's coupons together, lowest Iden first, and that
    // first coupon becomes the reference for its card.
    std::sort(coupons.begin(), coupons.end(), [](const Patient &a, const Patient &b) {
        return std::tie(a.card, a.iden) < std::tie(b.card, b.iden);
    });
    // Each coupon is compared with the first coupon of its card, not with its predecessor. For
    // coupons A, B, B of one card, both B coupons are written, each paired with A.
    const Patient *first = nullptr;
    for (const Patient &p : std::as_const(coupons)) {
        if (!first || p.card != first->card)
            first = &p;
        else if (!p.samePerson(*first))
            listing.writeLine(QStringLiteral("по карте ") + p.card + QLatin1Char(' ') + first->text()
                + QLatin1Char(' ') + p.text());
    }
}

void listLinesOfOtherCoupons(Listing &listing, const CheckSelection &selection)
{
    listing.writeLine(u"    соответствие файла услуг файлу статталонов");
    // A line is taken only when it has a doctor and all three of its copies differ from its
    // coupon. A single matching copy, such as the card, leaves it out.
    const auto taken = [&](const CheckLine &l) {
        const CheckCoupon &c = selection.couponOf(l);
        return l.hasDoctor() && l.copiedCard != c.card && l.copiedVisit != c.visit
            && l.copiedPolicy != c.policy;
    };
    const auto key = [&](const CheckLine &l) {
        return std::make_tuple(l.patientOrder, l.serviceOrder, l.doctorOrder, l.rendered);
    };
    // Lines are written one by one in key order, with no grouping.
    for (qsizetype i : selection.linesInOrder(
             taken, [&](const CheckLine &a, const CheckLine &b) { return key(a) < key(b); })) {
        const CheckLine &l = selection.lines()[i];
        const CheckCoupon &c = selection.couponOf(l);
        listing.writeLine(CheckText::patient(c) + QStringLiteral(" № карты в статталоне ") + c.card
            + QStringLiteral(" дата обр ") + date(c.visit) + QStringLiteral(" № карты услуги ") + l.copiedCard
            + QStringLiteral(" дата обр услуги ") + date(l.copiedVisit) + QStringLiteral(" услуга ")
            + l.serviceCode + QStringLiteral("  ") + date(l.rendered));
    }
}

} // namespace CouponSections
