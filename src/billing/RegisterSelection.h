#pragma once

#include "db/CodedValues.h"
#include "db/InsurerCode.h"
#include "platform/Period.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The selection of a local register: the service lines of the local
// territory's OMS coupons of some insurers, filled in the period or marked
// for billing again, with their coupon and doctors, in the columns of
// RegisterSelectionColumn. Coupons whose first doctor is unknown, lines
// without a doctor or a diagnosis, nurse lines and coupons without sex or
// main diagnosis stay out.
struct RegisterSelection
{
    QString sql;
    QVariantList params;
};

// What a selection is ordered by before the card.
// ByCard: by the card alone; BySection: by the patient's section (Ny) first.
enum class SelectionOrder { ByClinic, ByInsurer, ByTerritory, ByCard, BySection };

// What a mode of the register changes in the common selection.
struct RegisterSelectionMode
{
    // The coupons of the other territories instead of the local one; the
    // insurers are then not asked for (every one is taken).
    bool nonResidents = false;
    // Coupons of every territory (the budget's); nonResidents is then not asked.
    bool anyTerritory = false;
    // The payment kind Vid_o of the coupons: OMS "1", budget "2".
    QString paymentKind = QString::fromLatin1(CodedValues::paymentOms);
    // Only coupons with a result of identification (K_SUM not empty).
    bool identifiedOnly = false;
    // SelSnDok, SelAdres, SelTerr and SelKSum are the coupon's; otherwise empty.
    bool personalData = false;
    // Coupons whose first doctor is unknown stay in too.
    bool anyFirstDoctor = false;
    // SelSl is the coupon's SL; otherwise empty.
    bool oncologyMark = false;
    // Joins the clinics of the region: SelNameS is the attachment clinic's
    // name and coupons without a known attachment clinic stay out; otherwise
    // SelNameS is empty and the attachment is not needed.
    bool attachmentClinic = false;
    // Lines whose doctor is unknown stay in, without a specialty.
    bool linesOfUnknownDoctors = false;
    // A coupon marked for billing again enters only with a MEK amount.
    bool billingAgainNeedsMek = true;
    // A coupon marked for billing again enters outside the period at all.
    bool billingAgainEnters = true;
    // Lines of kind "3" (a nurse's, or a war veteran's additional ones) stay out.
    bool additionalLinesOut = true;
    // SelKUslMz holds the line's local code K_usl instead of its federal code.
    bool localServiceCode = false;
    SelectionOrder order = SelectionOrder::ByClinic;
    // Orders the lines of a coupon by the doctor's specialty before the doctor.
    bool specialtyBeforeDoctor = false;
    // Columns after the common ones, from SelFirstOwnColumn on.
    QStringList ownColumns;
};

// The selection of the mode for the period and the insurers (one or more)
// taken together; no insurer at all for the coupons of other territories.
RegisterSelection registerSelection(
    const RegisterSelectionMode &mode, const Period &period, const QList<InsurerCode> &insurers);
