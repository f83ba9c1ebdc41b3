#pragma once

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

// What a mode of the register changes in the common selection.
struct RegisterSelectionMode
{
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
    // Orders by insurer first instead of by attachment clinic.
    bool insurerFirst = false;
    // Orders the lines of a coupon by the doctor's specialty before the doctor.
    bool specialtyBeforeDoctor = false;
    // Columns after the common ones, from SelFirstOwnColumn on.
    QStringList ownColumns;
};

// The selection of the mode for the period and the insurers (one or more)
// taken together.
RegisterSelection registerSelection(
    const RegisterSelectionMode &mode, const Period &period, const QList<InsurerCode> &insurers);
