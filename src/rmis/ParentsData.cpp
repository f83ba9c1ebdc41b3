/*
 * Fills the family rows of the parents of newborns in three steps. readParents reads the whole
 * personal-data file into a hash by patient key. couponsOf matches those keys against Id_RMIS of
 * stat in one cursor pass. write then updates or adds one family row per matched coupon, all in
 * one transaction. Each FamilyRow points into the parents hash, which fill leaves unchanged until
 * write has finished.
 */
#include "rmis/ParentsData.h"

#include "db/Catalogue.h"
#include "platform/Feedback.h"
#include "platform/RowCursor.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"
#include "platform/XmlRecordReader.h"
#include "rmis/CaseValues.h"

#include <QHash>

namespace ParentsData {

namespace {

struct Parent
{
    QString fam, im, ot, document;
    QDate birth;
};

struct FamilyRow
{
    qint64 iden = 0;
    QString snPol;
    const Parent *parent = nullptr;
};

// The parents the file gives, by the patient's ID_PAC (a later PERS of the
// same patient wins, as writing them one after the other would leave it).
QHash<QString, Parent> readParents(const QString &path, Feedback &feedback)
{
    QHash<QString, Parent> parents;
    XmlRecordReader reader(path, QStringLiteral("PERS"));
    while (const XmlNode *pers = reader.next()) {
        feedback.throwIfCancelled();
        // The file's size is doubled, so reading fills only the first half of the progress.
        feedback.setProgress(reader.bytesRead(), reader.fileSize() * 2);
        // A PERS without a given FAM_P adds nothing, and does not remove a parent stored earlier
        // for the same patient.
        if (!pers->isGiven(u"FAM_P"))
            continue;
        parents.insert(patientKey(*pers),
            Parent { pers->text(u"FAM_P"), pers->text(u"IM_P"), pers->text(u"OT_P"),
                pers->text(u"DOCSER") + u' ' + pers->text(u"DOCNUM"), pers->date(u"DR_P") });
    }
    return parents;
}

// One pass over the RMIS coupons: those of the patients found.
QList<FamilyRow> couponsOf(const TableSet &db, const QHash<QString, Parent> &parents)
{
    QList<FamilyRow> rows;
    // Skips the query entirely when the file gave no parent.
    if (parents.isEmpty())
        return rows;
    const auto stat = db.cursor(
        QStringLiteral("SELECT Iden, Id_RMIS, Sn_pol FROM stat WHERE Id_RMIS IS NOT NULL AND Id_RMIS <> ''"));
    while (stat->next()) {
        // Trimmed before the lookup, so padding in the stored Id_RMIS does not prevent a match.
        const QString key = QString::fromUtf8(stat->text(1)).trimmed();
        const auto parent = parents.constFind(key);
        if (parent != parents.constEnd())
            rows << FamilyRow { stat->integer(0), QString::fromUtf8(stat->text(2)), &*parent };
    }
    return rows;
}

void write(TableSet &db, const QList<FamilyRow> &rows)
{
    const TableLayout &family = Catalogue::table(QStringLiteral("family"));
    RowInserter add(db, family, { "Iden", "Fam", "Im", "Ot", "Dr", "Sn_pol", "sn_dok" });
    WriteTransaction tx(db);
    for (const FamilyRow &row : rows) {
        const Parent &p = *row.parent;
        const QVariantList values { Stored::text(p.fam, 40), Stored::text(p.im, 40), Stored::text(p.ot, 40),
            Stored::date(p.birth), Stored::text(row.snPol, 25), Stored::text(p.document, 25), row.iden };
        // Update first, with Iden bound last to match the WHERE clause. A coupon without a family
        // row affects no row and is inserted instead.
        QSqlQuery updated = db.execCached(
            QStringLiteral("UPDATE family SET Fam = ?, Im = ?, Ot = ?, Dr = ?, Sn_pol = ?, sn_dok = ? "
                           "WHERE Iden = ?"),
            values);
        if (updated.numRowsAffected() == 0)
            add.insertValues({ row.iden, p.fam, p.im, p.ot, p.birth, row.snPol, p.document });
    }
    tx.commit();
}

} // namespace

QString fileFilter()
{
    return QStringLiteral("l*.xml");
}

Result fill(TableSet &db, const QString &path, Feedback &feedback)
{
    const QHash<QString, Parent> parents = readParents(path, feedback);
    const QList<FamilyRow> rows = couponsOf(db, parents);
    feedback.throwIfCancelled();
    write(db, rows);
    feedback.setProgress(100);
    // parents counts distinct patient keys, since a later PERS of the same patient replaces the
    // earlier one; rows counts the matched coupons.
    return { int(parents.size()), int(rows.size()) };
}

QString summary(const Result &result)
{
    return QStringLiteral("Записей родителей: %1").arg(result.rows);
}

} // namespace ParentsData
