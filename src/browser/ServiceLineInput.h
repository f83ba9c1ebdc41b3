#pragma once

#include "entry/ScratchTables.h"

#include <QString>

class ServiceEntry;

// A service line given as the operator types it into the service dialog.
struct ServiceLineInput
{
    QString date; // dd.mm.yyyy, or day and month
    QString doctor, nurse, currentCode, olderCode;
    QString quantity = QStringLiteral("1");
    QString level; // "3", "4", "5"; the clinic's level when empty
    bool roundTheClock = false;
    bool dental = false;
};

// Runs the dialog's rules over the typed line in the dialog's order; a field
// a rule refuses is an Error with the rule's message.
EnteredService enterServiceLine(ServiceEntry rules, const ServiceLineInput &typed);

// The clinic level the service dialog presets ("3", "4", "5"; empty when none).
QString levelPreset(int clinicLevel);
