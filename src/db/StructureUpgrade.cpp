/*
 * Brings the clinic database to the current structure as a fixed sequence of steps run by one
 * Upgrade object. There are three kinds of step: field additions guarded by a field count, two
 * rebuilds that copy rows into a new table and rename it over the old one, and creation of tables
 * that are absent. Each step first tests whether it is still needed and checks the table's columns
 * against the catalogue layout. It then shows its titles (and a confirmation when it has a
 * message), does its work in one write transaction and counts itself. Errors are rethrown with the
 * table's name in front.
 */
#include "db/StructureUpgrade.h"

#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"

#include <memory>

namespace {

// Second caption line, used by the steps on tables whose size sets how long they take.
const QString secondTitle = QStringLiteral("Время зависит от размера файла");

// For example, messageFor("spez.db") yields the waiting text with spez.db in place of %1; the same
// text serves as the confirmation shown before the step.
QString messageFor(const QString &file)
{
    return QStringLiteral("Идет изменение структуры базы: файл %1. Немного подождите!").arg(file);
}

// One run of the upgrade: keeps the connection while the configured folder stays the same.
class Upgrade
{
public:
    // The configuration is kept as a function and called again by every set(), so a change of
    // folder or server between steps is seen by the next step.
    Upgrade(const std::function<Config()> &configuration, UpgradeObserver &observer)
        : m_configuration(configuration)
        , m_observer(observer)
    {
    }

    int run();

private:
    TableSet &set();
    int fieldCount(const QString &table);
    void announce(const QString &title, const QString &second, const QString &message);
    void addFields(const QString &table, int threshold, const QStringList &fields, const QString &title,
        const QString &second, const QString &message);
    void rebuildDoctorsIfNeeded();
    void rebuildServiceLines(const QString &table, const QString &message);
    void createMissingTables();
    [[noreturn]] void unknownLayout(const QString &table, const QString &what);
    void requireLeadingFields(const QString &table, const QStringList &expected);

    // Called on every set() call; its dbDir and databaseServer decide whether the open TableSet is
    // still the right one.
    std::function<Config()> m_configuration;
    UpgradeObserver &m_observer;
    // Owned; replacing it in set() destroys the previously opened TableSet.
    std::unique_ptr<TableSet> m_set;
    QString m_place; // the folder and the server m_set was opened for
    // Incremented once by each step that ran to its commit; run() returns it.
    int m_steps = 0;
};

TableSet &Upgrade::set()
{
    // The folder and the server are joined with a newline so that the pair is compared as one
    // string against m_place.
    const Config config = m_configuration();
    const QString place = config.dbDir() + QLatin1Char('\n') + config.databaseServer();
    // Reopens on the first call and whenever the folder or the server differs from what m_set was
    // opened for; otherwise the same connection is reused.
    if (!m_set || m_place != place) {
        m_set = ClinicDatabase::open(config);
        m_place = place;
    }
    return *m_set;
}

int Upgrade::fieldCount(const QString &table)
{
    return set().fieldCount(table);
}

void Upgrade::announce(const QString &title, const QString &second, const QString &message)
{
    // The confirmation is asked only for a non-empty message; the D_LPU steps for izm, Tele and
    // neop pass an empty one and only change the titles.
    m_observer.showTitles(title, second);
    if (!message.isEmpty())
        m_observer.confirm(message);
}

void Upgrade::unknownLayout(const QString &table, const QString &what)
{
    // Every layout check ends here, so a step that finds an unexpected table changes nothing and
    // the whole run stops.
    throw Error(QStringLiteral("Таблица %1: неизвестная структура (%2), изменение структуры не выполнено")
                    .arg(table, what));
}

// The table's fields must be the first fields of its current layout, in order.
void Upgrade::requireLeadingFields(const QString &table, const QStringList &expected)
{
    // The count must match exactly, not just the prefix: an expected list of 11 against a table of
    // 12 fails with "12 полей, ожидалось 11". Names are then compared position by position,
    // ignoring case.
    const QStringList actual = set().columnNames(table);
    if (actual.size() != expected.size())
        unknownLayout(
            table, QStringLiteral("%1 полей, ожидалось %2").arg(actual.size()).arg(expected.size()));
    for (int i = 0; i < actual.size(); ++i) {
        if (actual[i].compare(expected[i], Qt::CaseInsensitive) != 0)
            unknownLayout(table, QStringLiteral("поле %1 на месте %2").arg(actual[i], expected[i]));
    }
}

QStringList leadingFieldNames(const TableLayout &layout, int count)
{
    QStringList names;
    // Takes the first count field names of the catalogue layout, clipped to the layout's size, so
    // a count past the end yields just all its fields.
    for (int i = 0; i < count && i < layout.fields.size(); ++i)
        names << layout.fields[i].name;
    return names;
}

void Upgrade::addFields(const QString &table, int threshold, const QStringList &fields, const QString &title,
    const QString &second, const QString &message)
{
    // The threshold is the field count at or above which the step counts as already done and
    // returns without touching the table.
    const int count = fieldCount(table);
    if (count >= threshold)
        return;
    const TableLayout &layout = Catalogue::table(table);
    // The table must hold exactly the fields that precede the first new one in the catalogue. For
    // instance, if K_V21 sits at index 11 there, spez must have 11 fields, and any other count
    // below 12 is an unknown layout.
    const int first = layout.fieldIndex(fields.first());
    if (count != first)
        unknownLayout(table, QStringLiteral("%1 полей").arg(count));
    requireLeadingFields(table, leadingFieldNames(layout, count));
    announce(title, second, message);
    try {
        // All listed columns are added inside one transaction, and commit is reached only after
        // every addColumn returned.
        WriteTransaction tx(set());
        for (const QString &name : fields)
            set().addColumn(table, *layout.field(name));
        tx.commit();
    } catch (const Error &e) {
        throw Error(QStringLiteral("Таблица %1: %2").arg(table, e.text()));
    }
    ++m_steps;
}

void Upgrade::rebuildDoctorsIfNeeded()
{
    // izm in D_LPU marks the doctors' table as rebuilt; a null or zero value means the rebuild is
    // still due.
    const QVariant izm = ClinicDatabase::clinicField(set(), QStringLiteral("izm"));
    if (!izm.isNull() && izm.toInt() != 0)
        return;
    const TableLayout &ffiov = Catalogue::table(QStringLiteral("ffiov"));
    // The doctors' table must already hold every catalogue field in order, which is why run() adds
    // SS before calling this.
    requireLeadingFields(ffiov.name, leadingFieldNames(ffiov, ffiov.fields.size()));
    announce(QStringLiteral("Изменение структуры базы: файл врачей"), secondTitle,
        messageFor(QStringLiteral("ffiov.db")));
    try {
        WriteTransaction tx(set());
        // The copy is created without indexes; the indexes are made only after the rename, under
        // the table's final name.
        const TableLayout copy = ffiov.renamed(QStringLiteral("ffiovn"));
        set().createTable(TableLayout { copy.name, copy.fields, {} }, false);
        QStringList cols;
        for (const FieldDef &f : ffiov.fields)
            cols << quotedName(f.name);
        set().exec(QStringLiteral("INSERT INTO \"ffiovn\" (%1) SELECT %1 FROM \"ffiov\" ORDER BY %2")
                       .arg(cols.join(QStringLiteral(", ")), set().rowIdentity()));
        set().dropTable(ffiov.name);
        set().renameTable(copy.name, ffiov.name);
        set().createIndexes(ffiov, true);
        // The marker is written in the same transaction as the rebuild: into a new row when D_LPU
        // is empty, otherwise into its first row by row identity, so a committed rebuild never
        // runs again.
        if (set().scalar(QStringLiteral("SELECT count(*) FROM \"D_LPU\"")).toInt() == 0)
            set().exec(QStringLiteral("INSERT INTO \"D_LPU\" (\"izm\") VALUES (1)"));
        else
            set().exec(
                QStringLiteral("UPDATE \"D_LPU\" SET \"izm\" = 1 WHERE %1 = (SELECT min(%1) FROM \"D_LPU\")")
                    .arg(set().rowIdentity()));
        tx.commit();
    } catch (const Error &e) {
        throw Error(QStringLiteral("Таблица ffiov: %1").arg(e.text()));
    }
    ++m_steps;
}

// The service lines of the older 18-field layout get Zyb and YT; their rows are kept.
void Upgrade::rebuildServiceLines(const QString &table, const QString &message)
{
    // 19 or more fields means the layout already has Zyb and YT; the same test serves usl_od and
    // arxusl, both checked against the usl_od catalogue layout.
    if (fieldCount(table) >= 19)
        return;
    const TableLayout &current = Catalogue::table(QStringLiteral("usl_od"));
    // The first 20 catalogue fields without Zyb and YT give the old layout the table must match
    // exactly; with both among them, that is 18 fields.
    QStringList oldFields = leadingFieldNames(current, 20);
    oldFields.removeAll(QStringLiteral("Zyb"));
    oldFields.removeAll(QStringLiteral("YT"));
    requireLeadingFields(table, oldFields);
    announce(QStringLiteral("Изменение структуры базы: файл услуг"), secondTitle, message);
    try {
        WriteTransaction tx(set());
        // The new table takes the first 20 catalogue fields, while the copy below names only the
        // old ones, so Zyb and YT start empty in every kept row.
        TableLayout copy { QStringLiteral("usl_odn"), current.fields.mid(0, 20), {} };
        set().createTable(copy, false);
        QStringList cols;
        // Names are quoted by hand here, as plain double-quoted identifiers.
        for (const QString &f : oldFields)
            cols << QLatin1Char('"') + f + QLatin1Char('"');
        set().exec(QStringLiteral("INSERT INTO \"usl_odn\" (%1) SELECT %1 FROM \"%2\" ORDER BY %3")
                       .arg(cols.join(QStringLiteral(", ")), table, set().rowIdentity()));
        set().dropTable(table);
        set().renameTable(copy.name, table);
        set().createIndexes(TableLayout { table, copy.fields, current.indexes }, true);
        tx.commit();
    } catch (const Error &e) {
        throw Error(QStringLiteral("Таблица %1: %2").arg(table, e.text()));
    }
    ++m_steps;
}

void Upgrade::createMissingTables()
{
    // Each name is created only when absent, with the catalogue's layout, and each creation counts
    // as one step.
    const QStringList names = { QStringLiteral("m_work"), QStringLiteral("onko_sl"),
        QStringLiteral("arx_onko"), QStringLiteral("napr"), QStringLiteral("arx_napr"),
        QStringLiteral("consil"), QStringLiteral("arxcons") };
    for (const QString &name : names) {
        if (set().tableExists(name))
            continue;
        try {
            WriteTransaction tx(set());
            set().createTable(Catalogue::table(name), true);
            tx.commit();
        } catch (const Error &e) {
            throw Error(QStringLiteral("Таблица %1: %2").arg(name, e.text()));
        }
        ++m_steps;
    }
}

int Upgrade::run()
{
    const QString none;
    // Order matters: each addFields compares against the count that the previous steps left, so
    // the thresholds of one table rise from call to call.
    addFields(QStringLiteral("spez"), 12, { QStringLiteral("K_V21") },
        QStringLiteral("Изменение структуры базы: файл специальности"), none,
        messageFor(QStringLiteral("spez.db")));

    const QString lpuTitle = QStringLiteral("Изменение структуры базы: файл данные по ЛПУ");
    // D_LPU grows one field per call, at thresholds 21 to 24; only the first of the four asks for
    // confirmation.
    addFields(QStringLiteral("D_LPU"), 21, { QStringLiteral("rent") }, lpuTitle, none,
        messageFor(QStringLiteral("d_lpu.db")));
    addFields(QStringLiteral("D_LPU"), 22, { QStringLiteral("izm") }, lpuTitle, none, none);
    addFields(QStringLiteral("D_LPU"), 23, { QStringLiteral("Tele") }, lpuTitle, none, none);
    addFields(QStringLiteral("D_LPU"), 24, { QStringLiteral("neop") }, lpuTitle, none, none);

    addFields(QStringLiteral("ffiov"), 17, { QStringLiteral("SS") },
        QStringLiteral("Изменение структуры базы: файл врачей"), secondTitle,
        messageFor(QStringLiteral("ffiov.db")));
    rebuildDoctorsIfNeeded();

    const QString uslMessage = messageFor(QStringLiteral("Usl_od.db"));
    const QString arxMessage = messageFor(QStringLiteral("arxusl.db"));
    // The rebuilds must precede the tele, npl and Pr_stom additions, whose thresholds of 21 and up
    // expect the 20-field layout that the rebuild leaves.
    rebuildServiceLines(QStringLiteral("usl_od"), uslMessage);
    rebuildServiceLines(QStringLiteral("arxusl"), arxMessage);
    const QString uslTitle = QStringLiteral("Изменение структуры базы: файл услуг");
    const std::pair<int, QString> lineFields[] = { { 21, QStringLiteral("tele") },
        { 22, QStringLiteral("npl") }, { 23, QStringLiteral("Pr_stom") } };
    // Each threshold is applied to usl_od and then to arxusl before the next field, so both tables
    // advance together.
    for (const auto &[threshold, field] : lineFields) {
        addFields(QStringLiteral("usl_od"), threshold, { field }, uslTitle, secondTitle, uslMessage);
        addFields(QStringLiteral("arxusl"), threshold, { field }, uslTitle, secondTitle, arxMessage);
    }

    const std::pair<QString, QString> couponTables[] = {
        { QStringLiteral("stat"), QStringLiteral("Изменение структуры базы: файл статталонов") },
        { QStringLiteral("arxstat"), QStringLiteral("Изменение структуры базы: файл архива статталонов") }
    };
    for (const auto &[table, title] : couponTables) {
        // stat and arxstat share their thresholds: three fields below 63, SL below 66, and two
        // fields below 67.
        const QString message = messageFor(table + QStringLiteral(".db"));
        addFields(table, 63,
            { QStringLiteral("NPR_DATE"), QStringLiteral("NPR_MO"), QStringLiteral("DS_ONK") }, title,
            secondTitle, message);
        addFields(table, 66, { QStringLiteral("SL") }, title, secondTitle, message);
        addFields(table, 67, { QStringLiteral("ISX_L"), QStringLiteral("Rez_ob_XML") }, title, secondTitle,
            message);
    }

    createMissingTables();
    // Hides the titles on success; runStructureUpgrade does the same on failure.
    m_observer.hideTitles();
    return m_steps;
}

} // namespace

int runStructureUpgrade(const std::function<Config()> &configuration, UpgradeObserver &observer)
{
    // The Upgrade lives for one call, so the connection it opened is released when the call ends,
    // by return or by throw.
    Upgrade upgrade(configuration, observer);
    try {
        return upgrade.run();
    } catch (...) {
        // Any exception hides the titles first and is then rethrown unchanged, so the caller still
        // gets the Error with the table's name.
        observer.hideTitles();
        throw;
    }
}
