#pragma once

#include <QString>
#include <cstdint>

struct DemoClinicModel;

// The attached population of the demo clinic, as norm_pd.dbf counts it.
struct DemoAttachment
{
    int insurer2778 = 0;
    int others = 0;
};

// The fund's dBASE files that the windows read from the database directory,
// in code page 866: isx_le.dbf (outcomes of treatment), docs.dbf (identity
// documents with their masks), neotl.dbf (emergency tariff), norm_pd.dbf
// (per-head norms by month) and mo_reestr.dbf (medical organisations).
void writeDemoFundFiles(
    const QString &dbDir, const DemoClinicModel &model, const DemoAttachment &attached, std::uint64_t seed);
