#pragma once

#include <cstdint>

class TableSet;
struct DemoClinicModel;

// Fills the directories of a new clinic database from the demo clinic: the
// clinic row, specialties, staff, users, districts, tariffs with both
// nomenclatures and every price column, case costs, ICD-10 codes with their
// admissibility flags, MES standards, licences, territories, insurers and their
// bank data, holidays, reporting periods and the code lists of entry.
void writeDemoDirectories(TableSet &db, const DemoClinicModel &model, std::uint64_t seed);
