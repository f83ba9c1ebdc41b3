#pragma once

#include <QString>
#include <QStringList>

class Config;
class Feedback;
class TableSet;
struct ConversionRun;

// "Преобразовать для добавления в базу поликлиники": the cases of an RMIS
// package of layout 3.x become coupons in the transfer set of the RMIS
// transfer folder (RBDIR + "Из_ЕРМИС"), which the coupon import merges into
// the clinic database.
namespace RmisConversion {

// The transfer folder, made when missing; an Error when it is the database
// directory (its set would stand in place of the clinic's).
QString transferFolder(const Config &config);
// The message the operator reads before picking the package.
QString reminder(const Config &config);
// What precedes the package's intake: the error list with its first line
// only, and the error table and the nine transfer tables made anew, empty,
// so that a run cancelled at the file dialog leaves them so.
void prepare(const Config &config);

struct Result
{
    QStringList statuses; // the passes, in the order run
    int coupons = 0;
    QString caption; // of the conversion's button
};

// Takes in the package and converts it: the case file and its personal data,
// then the oncology case file and its personal data when there is one, then
// the summary. All of it is one transaction on the transfer set: a run that
// stops (a file that does not open, a missing required element, a malformed
// value, a missing reference file, a cancel) leaves the transfer tables
// empty, and the error list keeps the lines written so far.
Result convert(const Config &config, const TableSet &clinic, const QString &packagePath, bool checkNurses,
    Feedback &feedback);

} // namespace RmisConversion

// The case passes: the case file or the oncology case file of the run.
enum class CaseFileKind { Cases, Oncology };
void convertCaseFile(ConversionRun &run, const QString &path, CaseFileKind kind);
