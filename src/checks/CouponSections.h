#pragma once

#include <QList>
#include <QString>

class CheckDirectory;
class CheckSelection;
class Listing;
class TableSet;
class QDate;

// The sections of the coupon listing ("статалоны.prn" and its twins of the
// other payment kinds). Each writes its header line, when it has one, even
// when it finds nothing, then one line per finding.
namespace CouponSections {

// Coupons whose last service date (D_P_Usl) is not the latest date rendered of their lines.
void listLastServiceDates(Listing &listing, const CheckSelection &selection);

// Which doctors "Дубли услуг" looks at.
enum class DoctorScope { NonDental, All };
// "Дубли услуг": one service of one doctor twice on one day for one patient.
void listServiceDoubles(
    Listing &listing, const CheckSelection &selection, const CheckDirectory &directory, DoctorScope scope);
// "Дубли сестринских услуг": the same for lines without a doctor, by nurse.
void listNurseServiceDoubles(Listing &listing, const CheckSelection &selection);
// One service on one day for one patient by different doctors.
void listServiceOfOtherDoctors(Listing &listing, const CheckSelection &selection);
// First and repeated reception ("B" visit services) on one day.
void listFirstAndRepeatReception(
    Listing &listing, const CheckSelection &selection, const CheckDirectory &directory);
// Repeated visits to one doctor on one day on other coupons.
void listRepeatVisits(Listing &listing, const CheckSelection &selection, const CheckDirectory &directory);
// Coupons whose visit date is the date of none of their services.
void listVisitDatesWithoutService(Listing &listing, const CheckSelection &selection);
// "Больничные листы": the four sick-leave date tests.
void listSickLeaves(Listing &listing, const CheckSelection &selection);
// "на один № карты разные больные" over every coupon filled in the period.
void listCardsOfOtherPatients(Listing &listing, const TableSet &db, const QDate &from, const QDate &to);
// Service lines whose copies of card, visit date and policy all differ from the coupon.
void listLinesOfOtherCoupons(Listing &listing, const CheckSelection &selection);

} // namespace CouponSections
