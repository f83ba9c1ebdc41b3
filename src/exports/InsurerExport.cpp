#include "exports/InsurerExport.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Period.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QFile>
#include <filesystem>

namespace {

const char *const buildFileName = "veldora-export.sqlite";
const int couponsPerBatch = 500;

QList<TableLayout> makeLayouts()
{
    using Catalogue::layout;
    const QString prices
        = QStringLiteral("Kd M; Kv M; Kdi M; Kvi M; Gd M; Gv M; Gdi M; Gvi M; Rd M; Rv M; Rdi M; "
                         "Rvi M; Sd M; Sv M; Sdi M; Svi M; Hd M; Hv M; Hdi M; Hvi M; Dd M; Dv M; "
                         "Ddi M; Dvi M");
    return {
        layout(QStringLiteral("stat"),
            QStringLiteral(
                "Iden A; Ogrn T15; Nub_k T10; Ss T14; Sn_pol T25; CKatl T3; Ny T2; Fam T40; Im T40; Ot T40; "
                "W T1;"
                "Dr D; C_p T2; Sn_dok T25; Adres T100; Gs T1; Soc T3; Inval T1; Sn_inv T1; D_za D; Vid_o T1;"
                "M_obsl T1; Cel_p T1; Rez_ob T2; D_os T7; Sp1 T10; Sp2 T10; Xar_z T1; Zab_G T1; D_uch T1;"
                "Travma T2; D_ra T7; Data_d_ra D; Db_za D; Db_ot D; Bl T1; Pric_bl T1; BL_ux_p T1; Bl_ux_vz "
                "T2;"
                "Terr T4; Company T4; D_zapol D; D_P_Usl D; Disp_ra T1; Dop T1; K_Mes T11; S_zn T1; Pol I; "
                "Vet I;"
                "Mkod T6; K_SUM T32; dost T6; Id_RMIS T36; St M; St_okf M; Idcase I; St_Mek M; Mes_Ot I; VIB "
                "L;"
                "Code I; NSHET T15; MSE I; DS_ONK I; NPR_MO T6; NPR_DATE D; SL T2; ISX_L T3; Rez_ob_XML T3")),
        layout(QStringLiteral("soput"),
            QStringLiteral("Iden I; Diag T7; Ss T14; Sn_pol T25; Nub_k T10; Xar_z T1; Zab_G T1; D_uch T1; "
                           "D_za D; K_Mes T11")),
        layout(QStringLiteral("recepr"),
            QStringLiteral("Iden I; S_re T5; N_re T10; Sn_pol T25; SS T14; Nub_k T10; D_za D; D_vi D")),
        layout(QStringLiteral("usl_od"),
            QStringLiteral(
                "Iden I; O_s T1; K_vr T10; K_usl_mz T16; K_usl T8; D_okaz D; K_ss T10; Diag T7; Zyb T10;"
                "Kol I; Ss T14; Sn_pol T25; Nub_k T10; D_za D; Urov T1; pr_tr I; St M; St_okf M;"
                "IdRmis T36; YT F; tele I; npl I; Pr_stom I")),
        layout(QStringLiteral("fys"),
            QStringLiteral(
                "Kod_us_mz T16; Kod_usl T8; Da_n D; Da_k D; Nys T254; Kod_sp T3; Rz T1; Typ T3; Klas T3;"
                "Vid T5; Pvid T3; OMS T1; Pos T1; Mkr T5; Vrvr F; Vrss F; ")
                + prices),
        layout(QStringLiteral("registrat"),
            QStringLiteral(
                "SNPOL T25; NubKar T10; Family T30; Pasp T15; Name T15; Father T20; Sex T1; Dr D;"
                "Snils T14; Postind T6; Region T20; District T20; City T30; Street T30; House T4;"
                "Gourp T2; Flat T4; G_S T1; ShKomp T4; ShTerr T4; O_Sl T1; Iden I; c_doc I; c_nasp I;"
                "c_gr T3; c_str I; c_del I; m_work T150; d_na D; d_ko D")),
        layout(QStringLiteral("ffiov"),
            QStringLiteral(
                "Fiovi T20; Grypp T1; Spez T3; Ny T2; Nnd F; Nnp F; Nnf F; Nnk F; Nnv F; Nns F; Npr F;"
                "pr I; K_V14 T15; K_V15 T9; K_RMIS T10; ShFiov T10; SS T14")),
        layout(QStringLiteral("licen"),
            QStringLiteral("OGRN T15; ShSp T3; Urov T1; NameSp T45; Vozr T1; Kateg T1; D_na D; D_k D")),
        layout(QStringLiteral("Family"),
            QStringLiteral("Iden I; Fam T40; Im T40; Ot T40; Dr D; Sn_pol T25; adr T250; sn_dok T25")),
        layout(QStringLiteral("onko_sl"),
            QStringLiteral("IDENT I; DIAG_TIP I; PROT I; DS1_T I; STAD I; ONK_T I; ONK_N I; ONK_M I; MTSTZ I;"
                           "DIAG_CODE I; DIAG_RSLT I; D_PROT D")),
        layout(QStringLiteral("napr"),
            QStringLiteral("IDENT I; NAPR_V S; NAPR_DATE D; NAPR_MO T6; MET_ISSL S; NAPR_USL T15")),
        layout(QStringLiteral("consil"), QStringLiteral("IDENT I; PR_CONS S; DT_CONS D")),
    };
}

const TableLayout &exportLayout(const QString &name)
{
    for (const TableLayout &l : insurerExportLayouts()) {
        if (l.name.compare(name, Qt::CaseInsensitive) == 0)
            return l;
    }
    throw Error(QStringLiteral("Нет таблицы %1 в составе выгрузки").arg(name));
}

// Fields that the exported set keeps empty.
bool staysEmpty(const QString &table, const QString &field)
{
    static const QStringList empty = { QStringLiteral("stat.S_zn"), QStringLiteral("usl_od.Zyb"),
        QStringLiteral("usl_od.YT"), QStringLiteral("ffiov.SS") };
    return empty.contains(table + QLatin1Char('.') + field, Qt::CaseInsensitive);
}

class ExportWriter
{
public:
    ExportWriter(TableSet &out, const InsurerExportRequest &request)
        : m_out(out)
        , m_request(request)
    {
    }

    void copyDirectories();
    QList<qint64> selectCoupons() const;
    void exportBatch(const QList<qint64> &keys);

private:
    QStringList clinicFields(const QString &table) const;
    QStringList fieldsToCopy(const TableLayout &layout, const QString &keyField) const;
    void copyDirectory(
        const QString &table, const QString &where = QString(), const QVariantList &params = {});
    void copyDependent(const QString &table, const QString &keyField, const QString &where = QString());
    void copyRegistry();

    TableSet &m_out;
    const InsurerExportRequest &m_request;
    qint64 m_nextKey = 1;
};

QStringList ExportWriter::clinicFields(const QString &table) const
{
    QStringList names;
    QSqlQuery q = m_out.exec(QStringLiteral("SELECT name FROM pragma_table_info(?, 'clinic')"), { table });
    while (q.next())
        names << q.value(0).toString();
    if (names.isEmpty())
        throw Error(QStringLiteral("В базе данных клиники нет таблицы %1").arg(table));
    return names;
}

QStringList ExportWriter::fieldsToCopy(const TableLayout &layout, const QString &keyField) const
{
    const QStringList present = clinicFields(layout.name);
    QStringList fields;
    for (const FieldDef &f : layout.fields) {
        if (f.name.compare(keyField, Qt::CaseInsensitive) == 0 || staysEmpty(layout.name, f.name)
            || !present.contains(f.name, Qt::CaseInsensitive))
            continue;
        fields << quotedName(f.name);
    }
    return fields;
}

void ExportWriter::copyDirectory(const QString &table, const QString &where, const QVariantList &params)
{
    const QString fields = fieldsToCopy(exportLayout(table), QString()).join(QStringLiteral(", "));
    m_out.exec(
        QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM clinic.%1 %3 ORDER BY rowid")
            .arg(quotedName(table), fields, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where),
        params);
}

void ExportWriter::copyDirectories()
{
    copyDirectory(QStringLiteral("licen"));
    // Tariffs still open and those that ended within the period.
    copyDirectory(QStringLiteral("fys"),
        QStringLiteral("\"Da_k\" IS NULL OR (\"Da_k\" >= ? AND \"Da_k\" <= ?)"),
        { Stored::date(m_request.from), Stored::date(m_request.to) });
    copyDirectory(QStringLiteral("ffiov"));
}

QList<qint64> ExportWriter::selectCoupons() const
{
    QSqlQuery q = m_out.exec(
        QStringLiteral("SELECT \"Iden\" FROM clinic.\"stat\" WHERE ((\"D_zapol\" >= ? AND \"D_zapol\" <= ?) "
                       "OR \"VIB\" = TRUE) AND \"Vid_o\" = '1' AND \"Company\" = ? AND \"Terr\" = ? "
                       "AND \"Mkod\" <> '' ORDER BY \"D_zapol\", \"Iden\""),
        { Stored::date(m_request.from), Stored::date(m_request.to), m_request.insurer.trimmed(),
            QString::fromLatin1(CodedValues::localTerritory) });
    QList<qint64> keys;
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

void ExportWriter::copyDependent(const QString &table, const QString &keyField, const QString &where)
{
    const TableLayout &layout = exportLayout(table);
    const QStringList fields = fieldsToCopy(layout, keyField);
    QStringList sourceFields;
    for (const QString &f : fields)
        sourceFields << QStringLiteral("s.") + f;
    m_out.exec(QStringLiteral("INSERT INTO main.%1 (%2, %3) SELECT m.\"new\", %4 FROM \"export_keys\" m "
                              "CROSS JOIN clinic.%1 s WHERE s.%2 = m.\"old\"%5 ORDER BY m.\"new\", s.rowid")
                   .arg(quotedName(table), quotedName(keyField), fields.join(QStringLiteral(", ")),
                       sourceFields.join(QStringLiteral(", ")),
                       where.isEmpty() ? QString() : QStringLiteral(" AND ") + where));
}

// The registry records of each coupon's card, found through the card-number
// index, carry the coupon's new number in their field Iden.
void ExportWriter::copyRegistry()
{
    const QStringList fields
        = fieldsToCopy(exportLayout(QStringLiteral("registrat")), QStringLiteral("Iden"));
    QStringList sourceFields;
    for (const QString &f : fields)
        sourceFields << QStringLiteral("r.") + f;
    m_out.exec(QStringLiteral(
        "INSERT INTO main.\"registrat\" (\"Iden\", %1) SELECT m.\"new\", %2 "
        "FROM \"export_keys\" m CROSS JOIN clinic.\"stat\" s CROSS JOIN clinic.\"registrat\" r "
        "WHERE s.\"Iden\" = m.\"old\" AND r.\"NubKar\" = s.\"Nub_k\" COLLATE RU_NOCASE "
        "ORDER BY m.\"new\", r.rowid")
                   .arg(fields.join(QStringLiteral(", ")), sourceFields.join(QStringLiteral(", "))));
}

void ExportWriter::exportBatch(const QList<qint64> &keys)
{
    m_out.exec(QStringLiteral("DELETE FROM \"export_keys\""));
    QSqlQuery mapKey
        = m_out.prepare(QStringLiteral("INSERT INTO \"export_keys\" (\"old\", \"new\") VALUES (?, ?)"));
    for (qint64 old : keys) {
        mapKey.addBindValue(old);
        mapKey.addBindValue(m_nextKey++);
        TableSet::run(mapKey);
    }
    for (const Catalogue::CouponTable &t : Catalogue::couponTables()) {
        const QString table = QString::fromLatin1(t.work);
        // Additional lines of war veterans stay behind.
        const QString filter = table == QLatin1String("usl_od") ? QStringLiteral("s.\"O_s\" <> '3'") : QString();
        copyDependent(table, QString::fromLatin1(t.link), filter);
    }
    copyRegistry();
}

// The exported set is private to this run until it is put in place, so its
// transactions are deferred: an immediate one would also lock the attached
// clinic database for writing.
class BuildTransaction
{
public:
    explicit BuildTransaction(TableSet &set)
        : m_set(set)
    {
        m_set.exec(QStringLiteral("BEGIN"));
    }
    ~BuildTransaction()
    {
        if (m_open)
            m_set.db().exec(QStringLiteral("ROLLBACK"));
    }
    void commit()
    {
        m_set.exec(QStringLiteral("COMMIT"));
        m_open = false;
    }

private:
    TableSet &m_set;
    bool m_open = true;
};

int buildExport(const TableSet &clinic, const QString &folder, const InsurerExportRequest &request)
{
    std::unique_ptr<TableSet> out = TableSet::create(folder, QString::fromLatin1(buildFileName));
    for (const TableLayout &layout : insurerExportLayouts())
        out->createTable(layout, false);
    out->exec(QStringLiteral(
        "CREATE TEMP TABLE \"export_keys\" (\"old\" INTEGER PRIMARY KEY, \"new\" INTEGER NOT NULL)"));
    out->exec(QStringLiteral("ATTACH DATABASE ? AS clinic"), { clinic.path() });
    ExportWriter writer(*out, request);
    QList<qint64> keys;
    {
        BuildTransaction tx(*out);
        writer.copyDirectories();
        tx.commit();
    }
    {
        BuildTransaction tx(*out);
        keys = writer.selectCoupons();
        tx.commit();
    }
    for (qsizetype i = 0; i < keys.size(); i += couponsPerBatch) {
        BuildTransaction tx(*out);
        writer.exportBatch(keys.mid(i, couponsPerBatch));
        tx.commit();
    }
    out->exec(QStringLiteral("DETACH DATABASE clinic"));
    out->syncCounter(QStringLiteral("stat"), QStringLiteral("Iden"));
    return int(keys.size());
}

void putInPlace(const QString &folder)
{
    const QString built = TableSet::filePath(folder, QString::fromLatin1(buildFileName));
    const QString target = TableSet::filePath(folder);
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(built).toStdString()),
        std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec)
        throw Error(QStringLiteral("Не удалось заменить файл %1: %2")
                        .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(ec.message().c_str())));
}

} // namespace

const QList<TableLayout> &insurerExportLayouts()
{
    static const QList<TableLayout> layouts = makeLayouts();
    return layouts;
}

QString insurerExportFolder(const Config &config, const QString &insurer)
{
    return joinPath(joinPath(config.reportsDir(), QStringLiteral("Отчеты")), insurer.trimmed());
}

bool insurerExportCanStart(const InsurerExportRequest &request)
{
    return Period { request.from, request.to }.isComplete() && request.insurer > QLatin1String("13");
}

InsurerExportOutcome exportInsurerData(
    const TableSet &clinic, const Config &config, const InsurerExportRequest &request)
{
    InsurerExportOutcome outcome;
    if (!insurerExportCanStart(request)) {
        outcome.message = missingConditionsMessage();
        return outcome;
    }
    outcome.ran = true;
    outcome.folder = insurerExportFolder(config, request.insurer);
    if (!QDir(outcome.folder).exists()) {
        if (!QDir().mkpath(outcome.folder))
            throw Error(
                QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(outcome.folder)));
        outcome.folderCreated = true;
    }
    const QString built = TableSet::filePath(outcome.folder, QString::fromLatin1(buildFileName));
    QFile::remove(built); // left by a run that failed
    try {
        outcome.coupons = buildExport(clinic, outcome.folder, request);
        putInPlace(outcome.folder);
    } catch (...) {
        QFile::remove(built);
        throw;
    }
    const QString dateFormat = QStringLiteral("dd.MM.yyyy");
    outcome.done = QStringLiteral("Выгрузка данных за период с ") + request.from.toString(dateFormat)
        + QStringLiteral("по ") + request.to.toString(dateFormat) + QStringLiteral(" по компании ")
        + request.insurer + QStringLiteral("завершена");
    return outcome;
}
