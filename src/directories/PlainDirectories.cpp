/*
 * Maps each plain directory window to the rows its grid shows. A fixed list of PlainDirectory
 * entries is searched by window class or command word, and openDirectoryRows then builds an
 * EditableRows over either a catalogue table of the clinic database or a dBASE file in the
 * database folder. Helpers in the anonymous namespace build the column lists, including lookup
 * columns whose code-to-name hashes are read from other tables when the columns are made. Registry
 * and insurer sources are built by separate functions, so the registry can be reordered and the
 * insurers filtered by territory. positionInOrder finds a row's place in one of those orders, and
 * a View grid's rows are made read-only last.
 */
#include "directories/PlainDirectories.h"

#include "db/Catalogue.h"
#include "directories/DirectoryLoads.h"
#include "entry/EntryDirectory.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/TableSet.h"

namespace {

using Columns = QList<EditColumn>;

// Visible column of the field; an empty caption is passed to EditColumn::of as it is.
EditColumn col(const QString &field, const QString &caption = {})
{
    return EditColumn::of(field, caption);
}

// Same as col with no caption and the third argument set to true. The grids use it for code fields
// that a lookedUp column shows by name, so the code still travels with the row.
EditColumn hidden(const QString &field)
{
    return EditColumn::of(field, {}, true);
}

// Rows of a catalogue table read through TableRowSource. The optional condition's ? placeholders
// take params in order. orderBy entries may be plain field names or expressions such as
// TableSet::nocase results.
std::unique_ptr<EditableRows> tableRows(const TableSet &db, const QString &table, Columns columns,
    const QStringList &orderBy = {}, const QString &condition = {}, const QVariantList &params = {})
{
    return std::make_unique<EditableRows>(
        std::make_unique<TableRowSource>(db, Catalogue::table(table), condition, params, orderBy),
        std::move(columns));
}

// A dBASE file of the database directory; the fund's tariff files show the clinic's rows only.
std::unique_ptr<EditableRows> fileRows(
    const QString &dbDir, const QString &file, Columns columns, const QString &ogrn = {})
{
    // Only a null ogrn, the default, leaves accept empty and skips filtering; any non-null string,
    // even an empty one, installs the filter.
    DbfRowSource::Accept accept;
    if (!ogrn.isNull()) {
        // The OGRN field is looked up case-blind in each record's field list, and the first match
        // decides. The trimmed value must equal ogrn exactly.
        accept = [ogrn](const QList<FieldDef> &fields, const QVariantList &values) {
            for (int i = 0; i < fields.size(); ++i) {
                if (fields[i].name.compare(QLatin1String("OGRN"), Qt::CaseInsensitive) == 0)
                    return Stored::toText(values[i]).trimmed() == ogrn;
            }
            // A file without any OGRN field accepts no row at all.
            return false;
        };
    }
    // requireFileAnyCase resolves the file name in dbDir regardless of letter case, so F_MES.DBF
    // and neotl.DBF are named as they come.
    return std::make_unique<EditableRows>(
        std::make_unique<DbfRowSource>(requireFileAnyCase(dbDir, file), accept), std::move(columns));
}

// Trimmed, because fileRows compares it against the trimmed OGRN of each tariff row.
QString clinicOgrn(const TableSet &db, const QString &dbDir)
{
    return EntryDirectory(db, dbDir).clinicOgrn().trimmed();
}

// Code-to-name map for a lookedUp column, built by reading two columns of a whole table. Codes are
// trimmed and names are kept as stored. Rows come in row-identity order and QHash::insert
// replaces, so if a code repeats, the later row's name wins.
QHash<QString, QString> namesOf(
    const TableSet &db, const QString &table, const QString &code, const QString &name)
{
    QHash<QString, QString> names;
    // Table and column names pass through quotedName before they are spliced into the SQL text;
    // only rowIdentity goes in as is.
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4")
                              .arg(quotedName(code), quotedName(name), quotedName(table), db.rowIdentity()));
    while (q.next())
        names.insert(Stored::toText(q.value(0)).trimmed(), Stored::toText(q.value(1)));
    return names;
}

// Document short names keyed by the decimal text of their code, e.g. code 14 becomes key "14".
// Without docs.dbf in the folder, the map stays empty and the Документ column shows no names
// instead of failing.
QHash<QString, QString> documentNames(const TableSet &db, const QString &dbDir)
{
    QHash<QString, QString> names;
    if (findFileAnyCase(dbDir, QStringLiteral("docs.dbf")).isEmpty())
        return names;
    for (const DocumentType &t : EntryDirectory(db, dbDir).documentTypes())
        names.insert(QString::number(t.code), t.shortName);
    return names;
}

// Each code field (Region, C_DOC, C_NASP, C_GR, C_STR, C_DEL) gets a lookedUp column that shows
// its name. The C_ codes are listed again as hidden columns at the end. Every lookup table is read
// afresh on each call.
Columns registryColumns(const TableSet &db, const QString &dbDir)
{
    return {
        col(QStringLiteral("SNPOL"), QStringLiteral("Серия и № полиса")),
        col(QStringLiteral("NubKar"), QStringLiteral("№ карты")),
        col(QStringLiteral("Pasp"), QStringLiteral("Паспорт")),
        col(QStringLiteral("Family"), QStringLiteral("Фамилия")),
        col(QStringLiteral("Name"), QStringLiteral("Имя")),
        col(QStringLiteral("Father"), QStringLiteral("Отчество")),
        col(QStringLiteral("Sex"), QStringLiteral("Пол")),
        col(QStringLiteral("Dr"), QStringLiteral("Дата рождения")),
        col(QStringLiteral("Snils"), QStringLiteral("СНИЛС")),
        col(QStringLiteral("Postind"), QStringLiteral("Почтовый индекс")),
        col(QStringLiteral("Region"), QStringLiteral("Область проживания")),
        EditColumn::lookedUp(QStringLiteral("Область проживания"), QStringLiteral("Region"),
            namesOf(db, QStringLiteral("Terr"), QStringLiteral("Kod"), QStringLiteral("Name"))),
        col(QStringLiteral("District"), QStringLiteral("Район")),
        col(QStringLiteral("City"), QStringLiteral("н.пункт")),
        col(QStringLiteral("Street"), QStringLiteral("Улица")),
        col(QStringLiteral("House"), QStringLiteral("Дом")),
        col(QStringLiteral("Gourp"), QStringLiteral("Корпус")),
        col(QStringLiteral("Flat"), QStringLiteral("Квартира")),
        col(QStringLiteral("G_S"), QStringLiteral("Город-1/Село-2")),
        col(QStringLiteral("ShKomp"), QStringLiteral("Код компании")),
        col(QStringLiteral("ShTerr"), QStringLiteral("Код территории")),
        col(QStringLiteral("O_Sl"), QStringLiteral("Особый случай")),
        EditColumn::lookedUp(QStringLiteral("Документ"), QStringLiteral("C_DOC"), documentNames(db, dbDir)),
        EditColumn::lookedUp(QStringLiteral("Нас.пункт"), QStringLiteral("C_NASP"),
            namesOf(db, QStringLiteral("nas_punkt"), QStringLiteral("CODE"), QStringLiteral("NAME"))),
        EditColumn::lookedUp(QStringLiteral("Гражданство"), QStringLiteral("C_GR"),
            namesOf(db, QStringLiteral("OKSM"), QStringLiteral("KOD"), QStringLiteral("NAME11"))),
        EditColumn::lookedUp(QStringLiteral("Код улицы"), QStringLiteral("C_STR"),
            namesOf(db, QStringLiteral("tip_street"), QStringLiteral("CODE"), QStringLiteral("NAIM"))),
        EditColumn::lookedUp(QStringLiteral("Представитель"), QStringLiteral("C_DEL"),
            namesOf(db, QStringLiteral("tip_delegat"), QStringLiteral("CODE"), QStringLiteral("NAIM"))),
        col(QStringLiteral("M_Work"), QStringLiteral("Место работы")),
        col(QStringLiteral("d_na"), QStringLiteral("Дата начала полиса")),
        col(QStringLiteral("d_ko"), QStringLiteral("Дата окончания полиса")),
        hidden(QStringLiteral("C_DOC")),
        hidden(QStringLiteral("C_NASP")),
        hidden(QStringLiteral("C_GR")),
        hidden(QStringLiteral("C_STR")),
        hidden(QStringLiteral("C_DEL")),
    };
}

// fields and captions are parallel lists matched by index, so they must keep the same length;
// captions[i] is read for every field. An empty caption turns the field into a hidden column, as
// for DopAs and Tele.
Columns clinicColumns()
{
    const QStringList fields = { "OGRN", "Name", "Name_kr", "GL_Bux", "GL_Vr", "INN", "Kpp", "NDog", "Adres",
        "Tel", "BIK", "Rach_Sh", "Korr_Sh", "Urov", "GS", "DopAs", "Bank", "Mkod", "Pr_fin", "pr_tr", "rent",
        "Tele", "neop" };
    const QStringList captions = { "Код ОГРН", "Наименование ЛПУ", "Краткое наименование ЛПУ",
        "Главный бухгалтер", "Главный врач", "ИНН ЛПУ", "КПП", "Признак м/а", "Адрес ЛПУ", "Телефон", "БИК",
        "Рассчетный счет", "Корр. счет", "Уровень поликлиники", "ЦРБ-1 ЦРБ(село)-2 Госпиталь 3", "", "Банк",
        "Код ЛПУ для прикреп.", "Оплата подуш.-1, нет-0", "Признак круглосуточного приема",
        "Признак КТ и МРТ", "", "Неотл.помощь (0-можно оказывать, 1-нет" };
    Columns columns;
    for (int i = 0; i < fields.size(); ++i)
        columns << (captions[i].isEmpty() ? hidden(fields[i]) : col(fields[i], captions[i]));
    return columns;
}

} // namespace

// Built once on the first call and returned by reference, so plainDirectory can return references
// into it. Each entry gives window class, caption, command word, grid kind and an optional label.
const QList<PlainDirectory> &plainDirectories()
{
    static const QList<PlainDirectory> list = {
        { "TFSpSpez", "Справочник специальностей", "specialties", GridKind::View, {} },
        { "TFStrCom", "Справочник страховых компаний", "territories", GridKind::Edit, {} },
        { "TFUch", "Справочник участков", "districts", GridKind::EditAndBar, {} },
        { "TFDLpu", "Данные по ЛПУ", "clinic", GridKind::EditAndBar, {} },
        { "TFDStrax", "Данные страховщиков", "insurer-data", GridKind::EditAndBar, {} },
        { "TFParernt", "Родителей", "parents", GridKind::Edit, {} },
        { "TFM_work", "Справочник мест работы для платных", "workplaces", GridKind::EditAndBar, {} },
        { "TFPeriod", "Справочник отчетных периодов", "periods", GridKind::View, {} },
        { "TFSp_okf", "Справочник тарифов для одноканального финанасирования", "single-channel",
            GridKind::View, {} },
        { "TFSp_pere", "Справочник тарифов на оплату переподготовки", "retraining", GridKind::View, {} },
        { "TFNPD_Fin", "Справочник нормативов подушевого финансирования", "capitation", GridKind::View,
            "Ежемесячно высылают экономисты фонда" },
        { "TSp_MES_Mod", "Справочник стоимости МЭСов за счет средств модернизации", "mes-costs",
            GridKind::Edit, {} },
        { "TFTar_NE", "Стоимость неотложной помощи в услуовиях приемного покоя (травмпункта)", "emergency",
            GridKind::View, {} },
        { "TFSpPolz", "Справочник пользователей (тех, кто вводит статталоны)", "users", GridKind::Edit,
            "Позволит идентифицировать автора ввода статталона" },
        { "TFSpPraz", "Справочник праздников", "holidays", GridKind::Edit, {} },
        { "TFRegSt", "Просмотр регистратуры", "registry", GridKind::EditAndBar, {} },
        { "TFSpNerP", "Участники ВОВ", "veterans", GridKind::Edit, {} },
        { "TFSpRabot", "Работающие граждане", "workers", GridKind::Edit, {} },
        { "TFSpVr", "Справочник врачей и медицинских сестер", "staff", GridKind::EditAndBar, {} },
        { "TFSpMES", "Справочник МЭСов", "mes", GridKind::Edit, {} },
        { "TFNoz", "Справочник нозологий по МКБ 10", "icd", GridKind::Edit, {} },
        { "TFLPU", "Справочник ЛПУ", "clinics", GridKind::Edit, {} },
        { "TFSpLic", "Справочник лицензий", "licences", GridKind::Edit, {} },
        { "TFSp_st_obr", "Справочник стоимости обращений", "case-costs", GridKind::View, {} },
        { "TFSpTarFed", "Справочник тарифов за счет средств модернизации", "modernisation", GridKind::View,
            {} },
    };
    return list;
}

// Compares the name case-blind with each entry's window class and word, and the extra word
// "insurers" also selects TFStrCom. The first match in list order wins. So "Holidays" returns the
// TFSpPraz entry, while an unknown name throws an Error listing every command word in list order.
const PlainDirectory &plainDirectory(const QString &name)
{
    for (const PlainDirectory &d : plainDirectories()) {
        if (d.window.compare(name, Qt::CaseInsensitive) == 0 || d.word.compare(name, Qt::CaseInsensitive) == 0
            || (name.compare(QLatin1String("insurers"), Qt::CaseInsensitive) == 0 && d.window == "TFStrCom"))
            return d;
    }
    QStringList words;
    for (const PlainDirectory &d : plainDirectories())
        words << d.word;
    throw Error(
        QStringLiteral("Нет справочника %1; справочники: %2").arg(name, words.join(QStringLiteral(", "))));
}

QStringList registryOrderFields(RegistryOrder order)
{
    // The names and the card are ordered by their case-blind indexes.
    switch (order) {
    case RegistryOrder::ByName:
        return { TableSet::nocase(QStringLiteral("Family")), TableSet::nocase(QStringLiteral("Name")),
            TableSet::nocase(QStringLiteral("Father")) };
    case RegistryOrder::ByCard:
        return { TableSet::nocase(QStringLiteral("NubKar")) };
    case RegistryOrder::ByPolicy:
        break;
    }
    // The policy order sorts SNPOL and NubKar as stored, not through nocase, and the card number
    // breaks ties between equal policies. ByPolicy reaches this line through the break.
    return { QStringLiteral("SNPOL"), QStringLiteral("NubKar") };
}

// Unfiltered registrat rows in the chosen order; the registry window in openDirectoryRows opens
// with ByPolicy.
std::unique_ptr<TableRowSource> registrySource(const TableSet &db, RegistryOrder order)
{
    return std::make_unique<TableRowSource>(db, Catalogue::table(QStringLiteral("registrat")), QString(),
        QVariantList(), registryOrderFields(order));
}

// A temporary source in the given order answers positionOf, and a row it cannot find gives -1.
int positionInOrder(const TableSet &db, const QString &table, const QStringList &orderBy, const QVariant &id)
{
    return TableRowSource(db, Catalogue::table(table), QString(), QVariantList(), orderBy)
        .positionOf(id)
        .value_or(-1);
}

// The condition binds territory to Kod_ter. Because every row then shares Kod_ter, the order is
// effectively by Kod_Kom.
std::unique_ptr<TableRowSource> insurerSource(const TableSet &db, const QString &territory)
{
    return std::make_unique<TableRowSource>(db, Catalogue::table(QStringLiteral("Compan")),
        QStringLiteral("Kod_ter = ?"), QVariantList { territory },
        QStringList { QStringLiteral("Kod_ter"), QStringLiteral("Kod_Kom") });
}

// Kod_ter is not a column of this grid, so setNewRowValues supplies it for added rows; they then
// carry the same territory that insurerSource filters on.
std::unique_ptr<EditableRows> insurerRows(const TableSet &db, const QString &territory)
{
    auto rows = std::make_unique<EditableRows>(insurerSource(db, territory),
        QList<EditColumn> { col(QStringLiteral("Kod_Kom"), QStringLiteral("Код компании")),
            col(QStringLiteral("Name"), QStringLiteral("Наименование")) });
    rows->setNewRowValues({ { QStringLiteral("Kod_ter"), territory } });
    return rows;
}

// Goes through plainDirectory first, so a command word or alias works and an unknown name throws
// before anything opens. It then dispatches on the canonical class name in d.window.
std::unique_ptr<EditableRows> openDirectoryRows(TableSet &db, const QString &dbDir, const QString &window)
{
    const PlainDirectory &d = plainDirectory(window);
    std::unique_ptr<EditableRows> rows;
    const QString w = d.window;
    if (w == "TFSpSpez") {
        // Specialties are sorted case-blind by their quoted Name_st.
        rows = tableRows(db, "spez",
            { col("Sh_st", "Код спец-ти"), col("Name_st", "Наименование спец-сти"),
                col("K_V14", "Шифр по V14"), col("Name_new", "Наименование"), col("K_V15", "Шифр по V15"),
                col("Vr_sp", "Врачебная специальность"), col("Name_mz", "Наименование по муниц.заказу"),
                col("K_V21", "Шифр по V21") },
            { TableSet::nocase(quotedName("Name_st")) });
    } else if (w == "TFStrCom") {
        // Territories only; the insurers of the chosen territory are the second grid, built by
        // insurerRows.
        rows
            = tableRows(db, "Terr", { col("Kod", "Код территории"), col("Name", "Наименование") }, { "Kod" });
    } else if (w == "TFUch") {
        rows = tableRows(
            db, "uchas", { col("Sh", "Код участка"), col("Name", "Наименование участка") }, { "Sh" });
    } else if (w == "TFDLpu") {
        // No orderBy is given, so the order of the clinic data rows is whatever TableRowSource
        // uses for an empty list.
        rows = tableRows(db, "D_LPU", clinicColumns());
    } else if (w == "TFDStrax") {
        rows = tableRows(db, "D_str",
            { col("Kod_s", "Код"), col("Name", "Наименование"), col("BIK", "БИК"), col("INN", "ИНН"),
                col("Kpp", "КПП"), col("Adres", "Адрес"), col("Rach_Sh", "Рассч.счет"),
                col("Korr_Sh", "Корр.счет") },
            { "Kod_s" });
    } else if (w == "TFParernt") {
        // Iden is hidden but still sorts the parents.
        rows = tableRows(db, "family",
            { col("Fam", "Фамилия родителя"), col("Im", "Имя"), col("Ot", "Отчество"),
                col("Dr", "Дата рождения"), col("Sn_pol", "Серия и № полиса"), col("adr", "Адрес"),
                col("sn_dok", "Серия и № документа"), hidden("Iden") },
            { "Iden" });
    } else if (w == "TFM_work") {
        // Creating the table is why db is taken non-const here. The table comes from the catalogue
        // definition of m_work.
        if (!db.tableExists(QStringLiteral("m_work")))
            db.createTable(Catalogue::table(QStringLiteral("m_work")));
        rows = tableRows(db, "m_work", { col("Name_w", "Название"), hidden("Sh"), hidden("Pr") }, { "Sh" });
    } else if (w == "TFPeriod") {
        rows = tableRows(db, "period_ot",
            { col("N_Mes", "Отчетный месяц"), col("D_n", "Дата начала"), col("D_k", "Дата окончания"),
                hidden("Mes") },
            { "Mes" });
    } else if (w == "TFSp_okf") {
        // Tariff rows of other clinics are dropped by passing this clinic's OGRN, which is read
        // from the entry directory each time the window opens.
        rows = fileRows(dbDir, "ok_tar.dbf",
            { col("NAME", "ПОС/УЕТ"), col("D_N", "дата начала"), col("D_K", "Дата окончания"),
                col("TAR", "Тариф"), hidden("OGRN") },
            clinicOgrn(db, dbDir));
    } else if (w == "TFSp_pere") {
        rows = fileRows(dbDir, "p_tarif.dbf",
            { col("D_N", "дата начала"), col("D_K", "Дата окончания"), col("TAR", "Тариф"), hidden("PR"),
                hidden("OGRN") },
            clinicOgrn(db, dbDir));
    } else if (w == "TFNPD_Fin") {
        // The two CHIS_ columns have no caption.
        rows = fileRows(dbDir, "norm_pd.dbf",
            { col("D_N", "Дата начала"), col("CHIS_2778"), col("CHIS_2779"), col("TAR", "Норматив"),
                hidden("OGRN") },
            clinicOgrn(db, dbDir));
    } else if (w == "TSp_MES_Mod") {
        // F_MES.DBF and neotl.DBF are opened without an OGRN, so all of their rows show.
        rows = fileRows(dbDir, "F_MES.DBF",
            { col("KOD_MES", "Код МЭС"), col("STOIM", "Стоимость"), col("D_NA", "Дата начала"),
                col("D_KO", "Дата окончания") });
    } else if (w == "TFTar_NE") {
        rows = fileRows(dbDir, "neotl.DBF",
            { col("D_NA", "Дата начала"), col("D_END", "Дата окончания"), col("TARIF", "Тариф") });
    } else if (w == "TFSpPolz") {
        rows = tableRows(db, "sp_polz", { col("Polz", "Пользователь"), hidden("N_pol") }, { "N_pol" });
    } else if (w == "TFSpPraz") {
        rows = tableRows(db, "Prazd", { col("DaPrazd", "Праздничные дни") }, { "DaPrazd" });
    } else if (w == "TFRegSt") {
        // The registry opens in policy order, through the same source that the registry search
        // reorders.
        rows = std::make_unique<EditableRows>(
            registrySource(db, RegistryOrder::ByPolicy), registryColumns(db, dbDir));
    } else if (w == "TFSpNerP") {
        rows = tableRows(db, "Nerpen",
            { col("FAm", "Фамилия"), col("Im", "Имя"), col("Ot", "Отчество"), col("Dr", "Дата рождения"),
                col("Sex", "Пол"), col("SS", "СНИЛС"), col("S_pol", "Серия"), col("N_pol", "№ полиса"),
                col("D_obnov", "Дата смерти") },
            { "FAm", "Im", "Ot", "Dr" });
    } else if (w == "TFSpRabot") {
        // Ordered by the byName order from workerOrders; these columns have no captions.
        rows = tableRows(db, "rabot",
            { col("S_pol"), col("N_pol"), col("Ss"), col("Fam"), col("Im"), col("Ot"), col("Sex"), col("Dr"),
                col("D_obnov"), col("S_inn"), col("S_kpp") },
            workerOrders().byName);
    } else if (w == "TFSpVr") {
        // Specialty and district show as names looked up in spez by Kod_vr and in uchas by Sh.
        // Their codes Spez and Ny stay as hidden columns.
        rows = tableRows(db, "ffiov",
            { col("ShFiov", "Код врача/сестры"), col("Fiovi", "Фамилия"), col("Grypp", "Врач-1/Сестра-2"),
                EditColumn::lookedUp("Специальность", "Spez", namesOf(db, "spez", "Kod_vr", "Name_st")),
                col("SS", "СНИЛС"), col("pr", "Участ.-1, фельдшер.-2, фельдшер на ФАП -3"),
                EditColumn::lookedUp("Участок", "Ny", namesOf(db, "uchas", "Sh", "Name")),
                col("Nnp", "В поликлинике"), col("Nnd", "На дому"), col("Nnf", "Профосмотры"),
                col("Nnk", "Консультации"), col("Nnv", "Факт. время"), col("Nns", "По графику на ставку"),
                col("K_V14", "Специальность по V14"), col("K_V15", "Специальность по V15"),
                col("K_RMIS", "Код по ЕРМИС"), hidden("Spez"), hidden("Ny") },
            { "Fiovi" });
    } else if (w == "TFSpMES") {
        rows = tableRows(db, "amb_mes",
            { col("Mkb", "Код МКБ"), col("Mes", "Код МЭС"), col("Sroki", "Сроки лечения"),
                col("Kol_pos", "Число посещений"), col("All_kol_p", "Общее число посещений"),
                col("D_beg", "Дата начала МЭСа"), col("D_end", "Дата окончания МЭСа"), hidden("Id") },
            { "Mkb" });
    } else if (w == "TFNoz") {
        rows = tableRows(db, "nozolog",
            { col("Code", "Код МКБ"), col("Name", "Наименование"), col("Oms", "ОМС"),
                col("Oms_vz", "ОМС взрос."), col("Oms_d", "ОМС дети"), col("M", "Мужчины"),
                col("F", "Женщины"), col("Bud", "Бюджет"), col("B_vz", "Бюджет взрос."),
                col("B_d", "Бюджет дети"), col("D_0", "Дети до 1 г.") },
            { "Code" });
    } else if (w == "TFLPU") {
        rows = tableRows(db, "mo_reestr",
            { col("KOD_MO", "Код ЛПУ"), col("NAME_F", "Наименование"), col("NAME_S", "Наименование"),
                col("INN", "ИНН"), col("OGRN", "ОГРН"), col("KPP", "КПП"), col("ADRESS", "Адрес"),
                col("F_RUK", "F_RUK"), col("N_RUK", "Имя рук."), col("O_RUK", "Отчество рук."),
                hidden("IND_P"), hidden("PRAV_PR"), hidden("VED_PR"), hidden("POD_PR") },
            { "KOD_MO" });
    } else if (w == "TFSpLic") {
        rows = tableRows(db, "licen",
            { col("OGRN", "Код ОГРН"), col("NameSp", "Специальность"), col("ShSp", "Шифр специальности"),
                col("Urov", "Уровень"), col("Vozr", "Возраст"), col("Kateg", "Категория"),
                col("D_na", "Дата начала"), col("D_k", "Дата окончания"), col("Mz", "Муницип.заказ"),
                col("Voz_b", "Возраст бюджет"), col("Urov_b", "Уровень бюджет") },
            { "OGRN", "ShSp", "Urov", "D_na", "Mz" });
    } else if (w == "TFSp_st_obr") {
        // One uncaptioned column per field of the sp_obr catalogue definition, in its order.
        Columns columns;
        for (const FieldDef &f : Catalogue::table("sp_obr").fields)
            columns << col(f.name);
        rows = tableRows(db, "sp_obr", columns, { "Kod_sp", "Da_n" });
    } else if (w == "TFSpTarFed") {
        // Here the specialty name is looked up in spez by Sh_st, whereas the staff grid looks it
        // up by Kod_vr.
        rows = tableRows(db, "f_tar",
            { EditColumn::lookedUp("Наименование", "Sh_spez", namesOf(db, "spez", "Sh_st", "Name_st")),
                col("St_d", "Стоимость дет."), col("St_v", "Стоимость взр."), col("Da_n", "Дата начала"),
                col("Da_k", "Дата окончания"), hidden("Sh_spez"), hidden("OGRN") },
            { "OGRN", "Sh_spez", "Da_n" });
    }
    // Applied after the rows exist, for every window: only View grids are locked, and Edit and
    // EditAndBar both stay editable.
    rows->setReadOnly(d.grid == GridKind::View);
    return rows;
}
