/*
 * Holds the fixed code lists of visit-record fields, keyed by "table.Field", and looks up either a
 * whole list or the text of one code. The lists are built once, on first use, into a static hash.
 * Fields with the same meaning in different tables share one list, which is inserted under each
 * key.
 */
#include "db/CodedValues.h"

#include <QHash>

namespace CodedValues {

namespace {

using List = QList<CodedValue>;

QHash<QString, List> buildLists()
{
    // Lists used by more than one field are built once here and inserted under each key below; for
    // example xarZ goes under stat.Xar_z and soput.Xar_z.
    const List xarZ
        = { { "1", "острое" }, { "2", "впервые в жизни установленное" }, { "3", "установленное ранее" } };
    const List zabG = { { "+", "впервые в этом году" }, { "-", "не впервые" } };
    const List dUch
        = { { "0", "нет" }, { "1", "состоит" }, { "2", "взят" }, { "3", "снят" }, { "4", "по выздоровл." } };
    const List sex = { { "М", "мужской" }, { "Ж", "женский" } };
    const List townVillage = { { "1", "город" }, { "2", "село" } };
    const List yesNo = { { "1", "да" }, { "0", "нет" } };

    QHash<QString, List> l;
    l.insert("stat.Vid_o",
        { { "1", "ОМС" }, { "2", "бюджет" }, { "3", "платные" }, { "4", "ДМС" }, { "5", "другое" } });
    l.insert("stat.M_obsl", { { "1", "поликлиника" }, { "2", "на дому" }, { "3", "актив на дому" } });
    l.insert("stat.Cel_p",
        { { "1", "Посещение в неотл.форме" }, { "2", "Активное посещение" },
            { "3", "Диспансерное наблюдение" }, { "4", "Медицинский осмотр" },
            { "5", "Комплексное обследование" }, { "6", "Патронаж" }, { "7", "Посещение по др.обстоят." },
            { "8", "Диспансеризация" }, { "9", "По заболеванию" } });
    l.insert("stat.Xar_z", xarZ);
    l.insert("soput.Xar_z", xarZ);
    l.insert("stat.Zab_G", zabG);
    l.insert("soput.Zab_G", zabG);
    l.insert("stat.D_uch", dUch);
    l.insert("soput.D_uch", dUch);
    l.insert("stat.Sn_inv", { { "6", "установлена" }, { "7", "снята" } });
    l.insert("stat.MSE", { { "1", "Напрвлен на МСЭ" } });
    l.insert("stat.Bl", { { "1", "первичный" }, { "2", "продолжение" } });
    l.insert("stat.Pric_bl",
        { { "0", "нет" }, { "1", "заболевание" }, { "2", "по уходу" }, { "3", "карантин" },
            { "4", "прерывание берем." }, { "5", "отпуск по берем.и родам" },
            { "6", "сан.-курортное лечение" } });
    l.insert("stat.BL_ux_p", { { "0", "не указан" }, { "1", "мужской" }, { "2", "женский" } });
    l.insert("stat.W", sex);
    l.insert("registrat.Sex", sex);
    l.insert("stat.Gs", townVillage);
    l.insert("registrat.G_S", townVillage);
    l.insert("stat.Disp_ra", { { "1", "да" }, { "2", "нет" }, { "3", "нет данных" } });
    l.insert("stat.dost",
        { { "4", "известны только месяц и год" }, { "5", "известен только год" },
            { "6", "дата не соответствует календарю" } });
    l.insert("stat.C_p",
        { { "0", "Полис" }, { "1", "Паспорт" }, { "2", "Др.документ" }, { "3", "Новорожденный" },
            { "4", "Паспорт родит." }, { "5", "Нет отчества" } });
    l.insert("stat.SL", { { "ON", "направления по онкологии" } });
    l.insert("usl_od.O_s",
        { { "1", "основной диагноз" }, { "2", "сопутствующий диагноз" }, { "3", "участник ВОВ" } });
    l.insert("usl_od.Urov", { { "3", "Районный" }, { "4", "Городской" }, { "5", "Клинический" } });
    l.insert("usl_od.pr_tr", yesNo);
    l.insert("usl_od.tele", yesNo);
    l.insert("usl_od.Pr_stom", yesNo);
    l.insert("stat.DS_ONK", yesNo);
    l.insert("napr.NAPR_V",
        { { "1", "к онкологу" }, { "2", "на биопсию" }, { "3", "на дообследование" },
            { "4", "для определения тактики лечения" } });
    // Code "0" has an empty text, so textOf returns the same empty string for it as for a code
    // that is not listed.
    l.insert("napr.MET_ISSL",
        { { "0", "" }, { "1", "лабораторная диагностика" }, { "2", "инструментальная диагностика" },
            { "3", "лучевая диагностика, кроме дорогостоящей" },
            { "4", "дорогостоящая лучевая диагностика" } });
    l.insert("onko_sl.DS1_T",
        { { "0", "первичное лечение" }, { "1", "лечение при рецидиве" },
            { "2", "лечение при прогрессировании" }, { "3", "динамическое наблюдение" },
            { "4", "диспансерное наблюдение" } });
    return l;
}

const QHash<QString, List> &lists()
{
    // Built on the first call; a function-local static is initialised only once, even when several
    // threads make the first call at the same time.
    static const QHash<QString, List> all = buildLists();
    return all;
}

} // namespace

// Walks all keys instead of hashing because the match ignores case, so "STAT.vid_o" finds the
// stat.Vid_o list. No two keys differ only in case, so at most one matches. A miss returns a
// reference to a static empty list, which stays valid for the caller.
const QList<CodedValue> &of(const QString &tableField)
{
    static const List none;
    for (auto it = lists().cbegin(); it != lists().cend(); ++it) {
        if (it.key().compare(tableField, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return none;
}

// Only the field name ignores case; codes compare exactly. For example textOf("stat.Vid_o", "2")
// gives "бюджет", while a lowercase "м" for stat.W matches nothing and gives an empty string.
QString textOf(const QString &tableField, const QString &code)
{
    for (const CodedValue &v : of(tableField)) {
        if (v.code == code)
            return v.text;
    }
    return {};
}

} // namespace CodedValues
