#pragma once

#include <QString>

struct DemoPerson;

// Codes the regional system's files and the clinic's reference files of the
// XML work folder share: what the packages write, the reference files translate.
namespace DemoRmisCodes {

// A federal result of the appeal (V009) with the outcome (V012) it comes with,
// and the clinic's result (stat.Rez_ob) isx_rz.dbf gives for them.
struct Result
{
    int result;
    int outcome;
    const char *clinicResult;
};
extern const Result results[];
extern const int resultCount;

// A federal purpose of a visit (P_CEL) and the clinic's purpose (stat.Cel_p).
struct Purpose
{
    const char *federal;
    const char *clinic;
};
extern const Purpose purposes[];
extern const int purposeCount;

// The OKATO code of a territory (Terr), empty for one the demo does not know.
QString okatoOf(const QString &territory);

// The address code of a person (KLADRG): the street code of 17 characters
// where kladr.dbf and street.dbf know the settlement and street, else empty.
QString kladrCodeOf(const DemoPerson &person);

} // namespace DemoRmisCodes
