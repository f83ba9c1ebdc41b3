/*
 * Builds the column lists of the coupon grids over table stat, each column pairing a caption with
 * an SQL expression over the alias s and, for plain fields only, the field an edit writes back.
 * The helpers plain, lookedUp and coded make the three kinds of expression, and couponColumns puts
 * them in grid order. archiveColumns, workPlaceColumn and widestValues all derive from
 * couponColumns, which rebuilds the whole list on every call. widestValues uses the directory
 * table and field that lookedUp records to measure how wide a column marked shownWhole must be.
 */
#include "review/CouponColumns.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "platform/TableSet.h"

namespace {

// Turns text into an SQL string literal by doubling each single quote and wrapping the result in
// quotes, so O'Neil becomes 'O''Neil'. It lets coded() embed codes and texts in a CASE expression.
QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A plain field of the coupon, shown and edited as its stored type.
CouponColumn plain(const QString &caption, const QString &field, bool editable = true)
{
    // The type comes from the catalogue of stat, and a field the catalogue lacks is shown as Text.
    // The field name is kept as the column's field, so edits in the grid write to it.
    const FieldDef *def = Catalogue::table(QStringLiteral("stat")).field(field);
    return { caption, QStringLiteral("s.") + field, field, def ? def->type : FieldType::Text, editable };
}

// A name looked up in a directory table by the coupon's code.
CouponColumn lookedUp(const QString &caption, const QString &table, const QString &nameField,
    const QString &keyField, const QString &couponField)
{
    // A correlated subquery. For "Соц. статус" it gives (SELECT Name FROM socium WHERE Soc = s.Soc
    // LIMIT 1). LIMIT 1 picks one row when the directory repeats a key, and a code with no match
    // shows NULL. The field stays empty and editable keeps its default false, so the column is
    // read-only.
    CouponColumn c { caption,
        QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = s.%4 LIMIT 1)")
            .arg(nameField, table, keyField, couponField),
        {} };
    // Kept so widestValues can measure the directory's longest names.
    c.namesTable = table;
    c.namesField = nameField;
    return c;
}

// Takes the column by value and returns the flagged copy, so it can wrap any column built inline.
CouponColumn shownWhole(CouponColumn c)
{
    c.wholeValues = true;
    return c;
}

// How many of a directory's longest names are measured.
constexpr int namesMeasured = 10;

// The text of a coded field from a fixed list of codes and texts.
CouponColumn coded(const QString &caption, const QString &field, const QList<CodedValue> &values)
{
    // For dispensary this gives CASE s.D_uch WHEN '1' THEN 'состоит' … ELSE '' END. Codes are
    // compared as text literals, and any code not in the list shows an empty text.
    QString expression = QStringLiteral("CASE s.") + field;
    for (const CodedValue &v : values)
        expression += QStringLiteral(" WHEN %1 THEN %2").arg(sqlText(v.code), sqlText(v.text));
    return { caption, expression + QStringLiteral(" ELSE '' END"), {} };
}

// Uses the code list the CodedValues registry keeps under "stat.<field>".
CouponColumn coded(const QString &caption, const QString &field)
{
    return coded(caption, field, CodedValues::of(QStringLiteral("stat.") + field));
}

// Shared by couponColumns and workPlaceColumn, so the search by caption always meets the same
// text.
const QString workPlaceCaption = QStringLiteral("Место работы");

} // namespace

// The order of this list is the grid's column order, and workPlaceColumn returns positions in it.
// "Вид оплаты" appears twice: first as the stored code, then as its text under an empty caption.
// The caption "Пол" also appears twice (W, then BL_ux_p), so any lookup by caption finds W.
QList<CouponColumn> couponColumns()
{
    // These two code lists are fixed here and not read from the CodedValues registry.
    const QList<CodedValue> dispensary
        = { { "1", "состоит" }, { "2", "взят" }, { "3", "снят" }, { "4", "по выздоровл." } };
    const QList<CodedValue> sickLeaveReasons = { { "1", "выдачи" }, { "2", "по уходу" }, { "3", "карантин" },
        { "4", "прерывание берем." }, { "5", "отпуск по берем.и родам" }, { "6", "сан.-курортное лечение" } };
    return {
        plain(QStringLiteral("№ карты"), QStringLiteral("Nub_k")),
        shownWhole(plain(QStringLiteral("Серия № полиса"), QStringLiteral("Sn_pol"))),
        plain(QStringLiteral("Фамилия"), QStringLiteral("Fam")),
        plain(QStringLiteral("Имя"), QStringLiteral("Im")),
        plain(QStringLiteral("Отчество"), QStringLiteral("Ot")),
        plain(QStringLiteral("Пол"), QStringLiteral("W")),
        plain(QStringLiteral("Дата рождения"), QStringLiteral("Dr")),
        lookedUp(QStringLiteral("Соц. статус"), QStringLiteral("socium"), QStringLiteral("Name"),
            QStringLiteral("Soc"), QStringLiteral("Soc")),
        plain(QStringLiteral("Дата обращения"), QStringLiteral("D_za")),
        plain(QStringLiteral("СНИЛС"), QStringLiteral("Ss")),
        plain(QStringLiteral("Категория"), QStringLiteral("CKatl")),
        plain(QStringLiteral("Серия и № документа"), QStringLiteral("Sn_dok")),
        plain(QStringLiteral("Адрес"), QStringLiteral("Adres")),
        plain(QStringLiteral("Город/село"), QStringLiteral("Gs")),
        lookedUp(QStringLiteral("Инвалидность"), QStringLiteral("inval_"), QStringLiteral("Name"),
            QStringLiteral("Sh_inv"), QStringLiteral("Inval")),
        coded(QStringLiteral("Кат.инвал-ти"), QStringLiteral("Sn_inv")),
        lookedUp(QStringLiteral("Специалист"), QStringLiteral("ffiov"), QStringLiteral("Fiovi"),
            QStringLiteral("ShFiov"), QStringLiteral("Sp1")),
        lookedUp(QStringLiteral("Участок"), QStringLiteral("uchas"), QStringLiteral("Name"),
            QStringLiteral("Sh"), QStringLiteral("Ny")),
        plain(QStringLiteral("Вид оплаты"), QStringLiteral("Vid_o")),
        coded(QString(), QStringLiteral("Vid_o")),
        coded(QStringLiteral("Место обслуживания"), QStringLiteral("M_obsl")),
        plain(QStringLiteral("Цель посещения"), QStringLiteral("Cel_p")),
        coded(QStringLiteral("Наименование цели"), QStringLiteral("Cel_p")),
        lookedUp(QStringLiteral("Результат обращения"), QStringLiteral("rez_poseh"), QStringLiteral("Name"),
            QStringLiteral("Sh"), QStringLiteral("Rez_ob")),
        plain(QStringLiteral("МЭС"), QStringLiteral("K_Mes")),
        plain(QStringLiteral("Диагноз"), QStringLiteral("D_os")),
        plain(QStringLiteral("Характер заболевания"), QStringLiteral("Xar_z")),
        plain(QStringLiteral("Впервые в тек.г."), QStringLiteral("Zab_G")),
        coded(QStringLiteral("Диспан.учет"), QStringLiteral("D_uch"), dispensary),
        lookedUp(QStringLiteral("Травма"), QStringLiteral("travma"), QStringLiteral("Name"),
            QStringLiteral("Sh"), QStringLiteral("Travma")),
        plain(QStringLiteral("Ранее зарег.диагн."), QStringLiteral("D_ra")),
        plain(QStringLiteral("Дата ранее зарег.диаг."), QStringLiteral("Data_d_ra")),
        plain(QStringLiteral("Б/Л открыт"), QStringLiteral("Db_ot")),
        plain(QStringLiteral("Б/Л закрыт"), QStringLiteral("Db_za")),
        plain(QStringLiteral("Перв/прод"), QStringLiteral("Bl")),
        coded(QStringLiteral("Причина выдачи"), QStringLiteral("Pric_bl"), sickLeaveReasons),
        plain(QStringLiteral("Пол"), QStringLiteral("BL_ux_p")),
        plain(QStringLiteral("Возраст"), QStringLiteral("Bl_ux_vz")),
        shownWhole(lookedUp(QStringLiteral("Область"), QStringLiteral("Terr"), QStringLiteral("Name"),
            QStringLiteral("Kod"), QStringLiteral("Terr"))),
        shownWhole({ QStringLiteral("Компания"),
            QStringLiteral(
                "(SELECT Name FROM Compan WHERE Kod_ter = s.Terr AND Kod_Kom = s.Company LIMIT 1)"),
            {}, FieldType::Text, false, QStringLiteral("Compan"), QStringLiteral("Name") }),
        plain(QStringLiteral("Дата заполнения"), QStringLiteral("D_zapol")),
        plain(QStringLiteral("Дата оказания последней услуги"), QStringLiteral("D_P_Usl")),
        lookedUp(QStringLiteral("Автор ввода"), QStringLiteral("sp_polz"), QStringLiteral("Polz"),
            QStringLiteral("N_pol"), QStringLiteral("Pol")),
        lookedUp(QStringLiteral("ЛПУ прикр."), QStringLiteral("mo_reestr"), QStringLiteral("NAME_S"),
            QStringLiteral("KOD_MO"), QStringLiteral("Mkod")),
        plain(QStringLiteral("Стоимость"), QStringLiteral("St")),
        plain(QStringLiteral("МЭК"), QStringLiteral("St_Mek")),
        plain(QStringLiteral("dost"), QStringLiteral("dost")),
        plain(QStringLiteral("Id_RMIS"), QStringLiteral("Id_RMIS")),
        plain(QStringLiteral("Idcase"), QStringLiteral("Idcase")),
        plain(QStringLiteral("Месяц отчета"), QStringLiteral("Mes_Ot")),
        { QStringLiteral("Повторное предъявление"), QStringLiteral("CASE WHEN s.VIB THEN 'Да' ELSE '' END"),
            {} },
        lookedUp(workPlaceCaption, QStringLiteral("m_work"), QStringLiteral("Name_w"), QStringLiteral("Sh"),
            QStringLiteral("Vet")),
        plain(QStringLiteral("Направлен на МСЭ(1)"), QStringLiteral("MSE")),
        plain(QStringLiteral("Подозрение на ОНКО(1)"), QStringLiteral("DS_ONK")),
        plain(QStringLiteral("Направившее ЛПУ(по подозрн. ОНКО)"), QStringLiteral("NPR_MO")),
        plain(QStringLiteral("Дата направления(по подозрн. ОНКО)"), QStringLiteral("NPR_DATE")),
    };
}

// Scans a freshly built list and returns -1 if the caption is absent.
int workPlaceColumn()
{
    const QList<CouponColumn> columns = couponColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].caption == workPlaceCaption)
            return i;
    }
    return -1;
}

// Columns not marked wholeValues give no texts.
QStringList widestValues(const TableSet &db, const CouponColumn &column)
{
    QStringList values;
    if (!column.wholeValues)
        return values;
    // This branch covers a shown-whole column without a directory. A Text field of width 20 gives
    // one string of 20 zeros. Any other type gives nothing.
    if (column.namesTable.isEmpty()) {
        const FieldDef *def = Catalogue::table(QStringLiteral("stat")).field(column.field);
        if (def && def->type == FieldType::Text)
            values << QString(def->width, QLatin1Char('0'));
        return values;
    }
    // The first arg fills both %1 places and %2, and the second fills %3. For Область this yields
    // SELECT Name FROM Terr GROUP BY Name ORDER BY length(Name) DESC LIMIT 10. GROUP BY drops
    // repeated names, so the result holds at most ten distinct names.
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 ORDER BY length(%1) DESC LIMIT %3")
                              .arg(column.namesField, column.namesTable)
                              .arg(namesMeasured));
    while (q.next())
        values << Stored::toText(q.value(0));
    return values;
}

// Columns come out in the order of the captions listed here, not in the order of couponColumns.
// Each caption copies its first match, so "Пол" takes W. A caption with no match is skipped
// without error.
QList<CouponColumn> archiveColumns()
{
    QList<CouponColumn> columns;
    for (const QString &caption : { QStringLiteral("№ карты"), QStringLiteral("Серия № полиса"),
             QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество"),
             QStringLiteral("Пол"), QStringLiteral("Дата рождения"), QStringLiteral("Дата обращения"),
             QStringLiteral("Вид оплаты"), QStringLiteral("Цель посещения"), QStringLiteral("Диагноз"),
             QStringLiteral("Специалист"), QStringLiteral("Область"), QStringLiteral("Компания"),
             QStringLiteral("Дата заполнения"), QStringLiteral("Дата оказания последней услуги"),
             QStringLiteral("Стоимость"), QStringLiteral("МЭК") }) {
        // Rebuilds couponColumns for each of the 18 captions.
        for (CouponColumn c : couponColumns()) {
            if (c.caption == caption) {
                // Archive columns are read-only, even those that are editable in the coupon grid.
                c.editable = false;
                columns << c;
                break;
            }
        }
    }
    return columns;
}
