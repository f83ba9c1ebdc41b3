#pragma once

#include "demo/DemoPopulation.h"
#include "platform/Feedback.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

struct DemoOptions
{
    int persons = 20000;
    std::uint64_t seed = 1;
    QString templatesDir; // the spreadsheet templates copied into "Шаблоны"
};

struct DemoSummary
{
    QString startDir;
    QString clinicName;
    int doctors = 0, nurses = 0, services = 0, diagnoses = 0;
    DemoPopulation::Counts population;
    QList<DemoPerson> samples; // persons attached to the clinic, one per kind of policy
    QStringList lines() const; // the start directory's note; the command line prints it too
};

// Makes a new start directory with a made-up clinic: veldora.ini with the
// database, reports and scratch folders, the templates in "Шаблоны", a clinic
// database with its directories, the fund's dBASE files and a population of
// options.persons in the insurers' files and polis.dbf with its indexes. The
// clinic is made as of the clock's today (tariff year, ages, dates in files):
// the same options on the same day give the same files. The directory must be new or empty; it is
// built beside it and put in place only when complete. The feedback follows
// its steps; cancelled, it stops leaving no directory.
DemoSummary makeDemoClinic(
    const QString &dir, const DemoOptions &options, Feedback &feedback = Feedback::none());

// The name of the note with the clinic's summary and policies to try, in the start directory.
QString demoNoteName();
