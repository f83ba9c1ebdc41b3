#pragma once

#include <QDate>
#include <QString>

class Config;
class Feedback;
class TableSet;

// What the register of services and visits is prepared for.
struct ServicesPeriod
{
    QDate from;
    QDate to;
    bool identifiedOnly = false; // "Только по идентифицированным": doctor lines of identified patients only

    bool complete() const { return from.isValid() && to.isValid(); }
};

QString servicesMissingDatesMessage(); // "Заданы не все условия выбора"

// Fills the connection-local work table temp_rus with the OMS service lines
// of the period: doctors' lines priced visit by visit, nurses' lines with
// their labour units, each row marked with the patient's category; then the
// cases. The table is emptied first, so a second preparation replaces the
// first. Writes "Osrend.prn" in the current folder. Nothing stored changes.
// Returns the number of work rows.
qsizetype prepareServices(
    const TableSet &db, const Config &config, const ServicesPeriod &period, Feedback &feedback);
