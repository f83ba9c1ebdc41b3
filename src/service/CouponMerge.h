#pragma once

#include "platform/Feedback.h"

#include <QString>
#include <QStringList>

class Config;
class TableSet;

// Coupons entered elsewhere (another workstation's database, the regional
// transfer set, a health centre's two dBASE files) merged into the clinic
// database from the exchange folder RBDIR + "Добавление". Every merged coupon
// gets a new key of the local stat, carried into its dependent rows. Which
// source coupons a set gave, and under which keys, is kept in merge_log under
// a digest of the set's bytes: a merge stopped half-way and run again adds
// only the coupons still missing, and the same set merged again adds nothing.

struct MergeRun
{
    int coupons = 0; // coupons added by this run
    int skipped = 0; // coupons of the set merged by an earlier run
    QString label;   // "Добавление прошло успешно"
};

QString mergeFolder(const Config &config);
QString mergeDoneText(); // "Добавление прошло успешно"

// A digest of the files' bytes, in the order given (hex SHA-256).
QString filesDigest(const QStringList &paths);

// The main merge of the set in the exchange folder. Before anything is
// written the nine tables must be present and each table's key unique on the
// source (registrat excepted: a transfer set holds one row per coupon, and the
// row of the patient's latest coupon stands for the patient). Coupons go in
// key order in batches of whole coupons (sized to hold the write lock about
// half a second, at most batchSize), each batch one short transaction with
// its merge_log rows. The set is not written to until every coupon is in; then
// its nine tables are dropped, and its file removed when nothing else is left.
// A cancel stops before the next batch with "Прервано".
MergeRun mergeCoupons(
    TableSet &clinic, const Config &config, Feedback &feedback = Feedback::none(), int batchSize = 10000);

// The merge of a health centre's "stat.dbf" and "usl_od.dbf" (fields by name,
// XAR_Z_G into Zab_G, D_STAT into D_zapol, lines by IDEN with pr_tr 0) in one
// transaction with its merge_log rows; both files are deleted after the commit.
// A repeated IDEN in stat.dbf is refused before anything is written.
MergeRun mergeHealthCentre(TableSet &clinic, const Config &config, Feedback &feedback = Feedback::none());
