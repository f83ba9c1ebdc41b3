/*
 * Fills and rewrites the RMIS codes of staff rows in ffiov from two kinds of employee XML files.
 * load reads the whole employee file first, with cancel and progress per record, translating each
 * SPEC_CODE through sp_new. Then, in one ffiov transaction, it blanks every K_RMIS and sets each
 * code again by SNILS, specialty and category. recode reads old/new code pairs and applies them in
 * file order. Both take ShFiov to K_RMIS snapshots before and after the writes and count the rows
 * that differ.
 */
#include "rmis/StaffCodes.h"

#include "db/ClinicDatabase.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/TableSet.h"
#include "platform/XmlRecordReader.h"
#include "rmis/RmisWorkFolder.h"

#include <QFileInfo>
#include <QHash>

namespace StaffCodes {

namespace {

// dentalSpecialties decides which codings widen their match. dentalRange is the wider set written
// straight into the SQL, so a coding with specialty 064 updates rows whose Spez is any of 063 to
// 067.
const QStringList dentalSpecialties { "063", "064", "065", "066" };
const QString dentalRange = QStringLiteral("'063', '064', '065', '066', '067'");

struct Coding
{
    QString code, snils, specialty, category;
};

// sp_new: the clinic's specialty code (o_kod, trimmed) by the federal code of
// the classifier the file names; the first matching row.
QHash<QString, QString> specialtyCodes(const Config &config, bool byV004)
{
    const DbfTable sp = RmisWorkFolder::openReference(config, QStringLiteral("sp_new"));
    const int own = sp.requireField(u"O_KOD");
    // Files naming V004 translate by N_KOD; all others, including those without REFBOOKS/SPEC,
    // translate by V015_CODE.
    const int federal = sp.requireField(byV004 ? u"N_KOD" : u"V015_CODE");
    QHash<QString, QString> codes;
    sp.forEach([&](const DbfRecord &r) {
        const QString key = r.text(federal).trimmed();
        // The first row wins: a later sp_new row with the same federal code does not replace it.
        if (!codes.contains(key))
            codes.insert(key, r.text(own).trimmed());
        return true;
    });
    return codes;
}

QString clinicCode(const TableSet &db)
{
    return Stored::toText(ClinicDatabase::clinicField(db, QStringLiteral("Mkod")));
}

// ShFiov -> K_RMIS of every staff row.
QHash<QString, QString> currentCodes(const TableSet &db)
{
    QHash<QString, QString> codes;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ShFiov, K_RMIS FROM ffiov"));
    while (q.next())
        codes.insert(Stored::toText(q.value(0)), Stored::toText(q.value(1)));
    return codes;
}

int changedRows(const QHash<QString, QString> &before, const QHash<QString, QString> &after)
{
    int changed = 0;
    // A key absent from before is compared with an empty string, and keys only in before are not
    // counted. Example: before {A:1, B:2} and after {A:1, B:5} give 1.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        changed += before.value(it.key()) != it.value() ? 1 : 0;
    return changed;
}

QList<Coding> readCodings(const Config &config, const QString &path, const QString &mkod, Feedback &feedback)
{
    XmlRecordReader reader(path, QStringLiteral("EMPLOYEES/EMPLOYEE"));
    const XmlNode *refbooks = reader.header().child(u"REFBOOKS");
    const bool byV004 = refbooks && refbooks->text(u"SPEC").trimmed() == u"V004";
    const QHash<QString, QString> specialties = specialtyCodes(config, byV004);
    QList<Coding> codings;
    bool clinicNamed = false;
    while (const XmlNode *employee = reader.next()) {
        feedback.throwIfCancelled();
        feedback.setProgress(reader.bytesRead(), reader.fileSize());
        // MCOD is compared untrimmed with the clinic code as stored.
        if (employee->text(u"MCOD") != mkod)
            continue;
        // This is set before the specialty check. A file whose employees of this clinic all have
        // untranslatable specialties is therefore not an error, and load then just clears every
        // code.
        clinicNamed = true;
        const QString specialty = specialties.value(employee->text(u"SPEC_CODE").trimmed());
        if (specialty.isEmpty())
            continue;
        codings << Coding { employee->text(u"EMP_ID"), employee->text(u"SNILS"), specialty,
            employee->text(u"CATEGORY_CODE") };
    }
    if (!clinicNamed)
        throw Error(QStringLiteral("В файле нет сотрудников ЛПУ %1").arg(mkod));
    return codings;
}

struct Recoding
{
    QString from, to;
};

QList<Recoding> readRecodings(const QString &path, Feedback &feedback)
{
    XmlRecordReader reader(path, QStringLiteral("EMPLOYEES/EMPLOYEE"));
    QList<Recoding> recodings;
    while (const XmlNode *employee = reader.next()) {
        feedback.throwIfCancelled();
        feedback.setProgress(reader.bytesRead(), reader.fileSize());
        const QString from = employee->text(u"EMP_ID_OLD");
        // A blank old code would hand the new one to every uncoded row.
        if (isGiven(from))
            recodings << Recoding { from, employee->text(u"EMP_ID_NEW") };
    }
    return recodings;
}

} // namespace

QString loadCaption()
{
    return QStringLiteral("Загрузить коды из РМИСа");
}

QString loadHint()
{
    return QStringLiteral("Загрузка идет по СНИЛСу врача");
}

QString loadFilter()
{
    return QStringLiteral("e*.xml");
}

QString recodeCaption()
{
    return QStringLiteral("Перекодировать коды ЕРМИС");
}

QString recodeHint()
{
    return QStringLiteral("Перекодирует заполненные коды ЕРМИС");
}

QString recodeFilter()
{
    return QStringLiteral("emp_list_convert*.xml");
}

int load(const Config &config, TableSet &db, const QString &path, Feedback &feedback)
{
    const QString mkod = clinicCode(db);
    const QList<Coding> codings = readCodings(config, path, mkod, feedback);
    const QHash<QString, QString> before = currentCodes(db);
    WriteTransaction tx(db, { QStringLiteral("ffiov") });
    // Blanking every code first leaves staff missing from the file with no code. Reading the file
    // fully beforehand keeps a parse or cancel failure from reaching this point.
    db.exec(QStringLiteral("UPDATE ffiov SET K_RMIS = ?"), { Stored::text(QString()) });
    for (const Coding &c : codings) {
        const bool dental = dentalSpecialties.contains(c.specialty);
        const QString specialty
            = dental ? QStringLiteral("Spez IN (%1)").arg(dentalRange) : QStringLiteral("Spez = ?");
        // Parameters follow the placeholders: the code stored at width 10, then SNILS, then the
        // specialty only when it is not dental, then the category.
        QVariantList params { Stored::text(c.code, 10), c.snils };
        if (!dental)
            params << c.specialty;
        params << c.category;
        db.execCached(
            QStringLiteral("UPDATE ffiov SET K_RMIS = ? WHERE SS = ? AND %1 AND Grypp = ?").arg(specialty),
            params);
    }
    // The after-snapshot is taken inside the transaction, before commit, so it sees the updates
    // just made.
    const int changed = changedRows(before, currentCodes(db));
    tx.commit();
    feedback.setProgress(100);
    return changed;
}

int recode(TableSet &db, const QString &path, Feedback &feedback)
{
    const QString mkod = clinicCode(db);
    // completeBaseName drops only the last extension. For emp_list_convert_123456.xml, the six
    // characters 123456 must equal Mkod; a mismatch returns 0 without reading the file.
    if (QFileInfo(path).completeBaseName().right(6) != mkod)
        return 0;
    const QList<Recoding> recodings = readRecodings(path, feedback);
    const QHash<QString, QString> before = currentCodes(db);
    WriteTransaction tx(db, { QStringLiteral("ffiov") });
    // Pairs run in sequence inside one transaction, so a code changed by one pair can be changed
    // again by a later pair.
    for (const Recoding &r : recodings)
        db.execCached(QStringLiteral("UPDATE ffiov SET K_RMIS = ? WHERE K_RMIS = ?"),
            { Stored::text(r.to, 10), Stored::text(r.from) });
    const int changed = changedRows(before, currentCodes(db));
    tx.commit();
    feedback.setProgress(100);
    return changed;
}

QString summary(int changedRows)
{
    return QStringLiteral("Изменено кодов ЕРМИС: %1").arg(changedRows);
}

} // namespace StaffCodes
