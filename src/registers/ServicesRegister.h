#pragma once

#include <QDate>
#include <QString>

class TableSet;

// The registers read from the prepared work table temp_rus.
enum class ServicesKind { ByStaff = 0, BySpecialty = 1, ByService = 2, ByServiceWithCards = 3 };
enum class ServicesCategory { Pensioners = 0, Working = 1, Others = 2, All = 3 };

// The output name of a register of services: "персоналнр.xls" ... "услуги по пролечвсе.xls".
QString servicesRegisterName(ServicesKind kind, ServicesCategory category);

struct ServicesRegisterRequest
{
    ServicesKind kind = ServicesKind::ByStaff;
    ServicesCategory category = ServicesCategory::All;
    QDate from;
    QDate to;
    int pageRows = 60000; // a row number past this goes on to the next sheet, from row 6
    // The budget's register: one sheet, no fonts, the sum of Vrem where the
    // OMS register shows labour units, and fewer columns.
    bool budget = false;
};

// Writes the register from template "render" into <startDir>/Отчеты; returns its path.
QString writeServicesRegister(const TableSet &db, const QString &startDir, const ServicesRegisterRequest &request);

// The register of emergency-care visits ("render_neot.xls" in <startDir>/Отчеты); returns its path.
QString writeEmergencyRegister(const TableSet &db, const QString &startDir, const QDate &from, const QDate &to);

// The register of preventive visits ("render_prof.xlsx" in <startDir>/Отчеты); returns its path.
QString writePreventiveRegister(const TableSet &db, const QString &startDir, const QDate &from, const QDate &to);
