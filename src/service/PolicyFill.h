#pragma once

#include "platform/Feedback.h"

#include <QString>

class TableSet;

// Every coupon of stat looked up in polis.dbf of the database directory
// through Fio.ntx (FAMILY and NAME), then by FATHER and BIRTHDAY (the birth
// date as dd.mm.yyyy); the first person found gives the coupon its SNILS (Ss),
// GOR (Gs), address (DISTRICT, CITY, STREET, HOUSE, COURP, FLAT trimmed and
// joined by ",") and social group (Soc, by the SOCIUM table of entry). An
// empty value, and an address of empty parts, leaves the coupon's field as it
// is. Coupons change in short batches; returns how many changed.
int fillFromPolicy(const TableSet &clinic, const QString &dbDir, Feedback &feedback = Feedback::none(),
    int batchSize = 10000);

// The set of a folder that holds stat and registrat: each registry record
// whose Family is blank and whose Iden names a coupon takes the patient's
// names, sex, document, birth date and SNILS from the coupon. Returns how many
// records changed.
int fillRegistry(const QString &folder, Feedback &feedback = Feedback::none());
