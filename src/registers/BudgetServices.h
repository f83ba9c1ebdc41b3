#pragma once

#include "registers/ServicesPreparation.h"
#include "registers/ServicesRegister.h"

#include <memory>

// The budget register of services and visits: the lines of payment kind "2"
// prepared into a work table temp_rus of its own layout, then written as
// the registers of services are.
class PreparedBudgetServices
{
public:
    struct Rows;

    PreparedBudgetServices();
    explicit PreparedBudgetServices(std::shared_ptr<const Rows> rows);

    qsizetype rows() const;
    // Makes the connection-local work table temp_rus anew and writes the rows into it.
    void store(const TableSet &db) const;

private:
    std::shared_ptr<const Rows> m_rows;
};

// Gathers the budget work rows of the period: doctors' lines priced visit by
// visit from the budget columns of the tariff, nurses' lines at no cost.
// Nothing stored changes.
PreparedBudgetServices collectBudgetServices(
    const TableSet &db, const ServicesPeriod &period, Feedback &feedback);

// Writes a budget register from the stored work table, under the name the
// OMS register of that kind and category has in <startDir>/Отчеты; returns its path.
QString writeBudgetServicesRegister(
    const TableSet &db, const QString &startDir, const ServicesRegisterRequest &request);
