/*
 * Gives each of the five OMS checks its button caption, listing file name and after-run caption,
 * and runs one check. runOmsCheck checks the period first for checks that need it, builds the
 * listing path from the request's directory and the check's file name, then hands off to that
 * check's writer. Coupons alone loads the directory and the OMS selection once and shares them
 * between its listing and the error search, which also writes a workbook to the start directory.
 * The outcome returns the button caption, the listing path and, for Coupons only, the workbook
 * path.
 */
#include "checks/OmsCheck.h"

#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/CouponErrors.h"
#include "checks/CouponSections.h"
#include "db/CodedValues.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/Listing.h"

// Both runOmsCheck and TFPrOsh::run use this to decide whether an incomplete period stops the run.
bool needsPeriod(OmsCheck check)
{
    return check == OmsCheck::Coupons || check == OmsCheck::PolicySeries;
}

QString checkButtonCaption(OmsCheck check)
{
    // Every enumerator has a case, so the empty result after the switch is reached only for a
    // value outside the enum.
    switch (check) {
    case OmsCheck::Coupons:
        return QStringLiteral("Проверить");
    case OmsCheck::PolicySeries:
        return QStringLiteral("Соответствие серии полиса страховой компании");
    case OmsCheck::ArchiveDoubles:
        return QStringLiteral("Поиск в архиве дублей статталонов");
    case OmsCheck::NonResidents:
        return QStringLiteral("Проверка данных по иногородним");
    case OmsCheck::Veterans:
        return QStringLiteral("Проверка данных по участникам ВОВ");
    }
    return {};
}

QString listingFileName(OmsCheck check)
{
    switch (check) {
    case OmsCheck::Coupons:
        return QStringLiteral("статалоны.prn");
    case OmsCheck::PolicySeries:
        return QStringLiteral("полис.prn");
    case OmsCheck::ArchiveDoubles:
        return QStringLiteral("архив.prn");
    case OmsCheck::NonResidents:
        return QStringLiteral("регистр.prn");
    case OmsCheck::Veterans:
        return QStringLiteral("уч_ВОВ.prn");
    }
    // An out-of-range check gives an empty file name, so the listing path is just the directory
    // joined with nothing.
    return {};
}

QString finishedCaption(OmsCheck check)
{
    // Only Coupons leaves out the file name; for PolicySeries the caption ends in "результат в
    // файле полис.prn".
    if (check == OmsCheck::Coupons)
        return QStringLiteral("Проверка закончена");
    return QStringLiteral("Проверка закончена, результат в файле ") + listingFileName(check);
}

void writeCouponListing(const QString &path, const TableSet &db, const CheckSelection &selection,
    const CheckDirectory &directory, const QDate &from, const QDate &to)
{
    using namespace CouponSections;
    // The sections go into one listing in this fixed order. finish() comes after the closing line.
    Listing listing(path);
    listLastServiceDates(listing, selection);
    listServiceDoubles(listing, selection, directory, DoctorScope::NonDental);
    listNurseServiceDoubles(listing, selection);
    listServiceOfOtherDoctors(listing, selection);
    listFirstAndRepeatReception(listing, selection, directory);
    listRepeatVisits(listing, selection, directory);
    listVisitDatesWithoutService(listing, selection);
    listSickLeaves(listing, selection);
    // This is the only section that reads the database and the period itself instead of the
    // prepared selection.
    listCardsOfOtherPatients(listing, db, from, to);
    listLinesOfOtherCoupons(listing, selection);
    // The closing line points to the workbook that runOmsCheck writes after this listing.
    listing.writeLine(u"другие ошибки в файле ошибки.xlsx");
    listing.finish();
}

OmsCheckOutcome runOmsCheck(const TableSet &db, const Config &config, const OmsCheckRequest &request)
{
    // The period is checked before any file is written, so a failing check leaves no new listing.
    if (needsPeriod(request.check))
        request.period().requireComplete();
    OmsCheckOutcome outcome;
    outcome.listingPath = joinPath(request.listingDir, listingFileName(request.check));
    // This refers to the outcome's own field, which stays alive until the return.
    const QString &path = outcome.listingPath;
    switch (request.check) {
    case OmsCheck::Coupons: {
        // The directory and the OMS-only selection are loaded once and used by both the listing
        // and findCouponErrors.
        const CheckDirectory directory = CheckDirectory::load(db);
        const CheckSelection selection
            = CheckSelection::load(db, request.from, request.to, { QLatin1String(CodedValues::paymentOms) });
        writeCouponListing(path, db, selection, directory, request.from, request.to);
        // The date is read once, so the error search and the workbook use the same day.
        const QDate today = Clock::today();
        // The workbook goes to the start directory from Config, not to request.listingDir.
        outcome.workbookPath = writeCouponErrors(
            config.startDir(), findCouponErrors(db, selection, directory, request.nurses, today), today);
        break;
    }
    case OmsCheck::PolicySeries:
        writePolicySeriesListing(path, db, request.from, request.to);
        break;
    case OmsCheck::ArchiveDoubles:
        writeArchiveDoublesListing(path, db);
        break;
    case OmsCheck::NonResidents:
        // NonResidents is the only check that is given the database directory.
        writeNonResidentListing(path, db, config.dbDir(), request.from, request.to);
        break;
    case OmsCheck::Veterans:
        writeVeteranListing(path, db, request.from, request.to);
        break;
    }
    // The caption is set after the switch, so every check, Coupons included, gets it.
    outcome.caption = finishedCaption(request.check);
    return outcome;
}
