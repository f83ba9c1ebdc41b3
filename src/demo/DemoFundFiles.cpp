/*
 * Writes five dBASE directories of the fund into the database directory. Each goes through a
 * FundFile, which opens a DbfWriter in code page 866, takes rows as value lists in field order and
 * is committed once all rows are added. Outcomes, document types and the organisation registry
 * come straight from DemoData and the model. The emergency tariff and the per-head norms draw
 * their amounts from one DemoRandom on the FundFiles stream, the tariff first, so for one seed
 * both files keep their amounts only while that order of calls holds.
 */
#include "demo/DemoFundFiles.h"

#include "demo/DemoData.h"
#include "demo/DemoModel.h"
#include "demo/DemoRandom.h"
#include "platform/Config.h"
#include "platform/Dbf.h"

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

DbfField character(const char *name, int width)
{
    return DbfField { QString::fromLatin1(name), 'C', width, 0, 0 };
}

DbfField numeric(const char *name, int width, int decimals = 0)
{
    return DbfField { QString::fromLatin1(name), 'N', width, decimals, 0 };
}

DbfField date(const char *name)
{
    return DbfField { QString::fromLatin1(name), 'D', 8, 0, 0 };
}

// A new file of the database directory; rows are given as values in field order.
class FundFile
{
public:
    FundFile(const QString &dbDir, const QString &name, const QList<DbfField> &fields)
        : m_writer(joinPath(dbDir, name), fields, CodePage::Cp866)
    {
    }
    // Each value goes to the field of the same index, so a list must follow the field order given
    // to the constructor; the row is appended only after all its values are set.
    void add(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_writer.setValue(i, values[i]);
        m_writer.appendRecord();
    }
    void commit() { m_writer.commit(); }

private:
    DbfWriter m_writer;
};

void writeOutcomes(const QString &dbDir)
{
    FundFile file(dbDir, QStringLiteral("isx_le.dbf"),
        { character("IDIZ", 3), character("IZNAME", 13), character("DL_USLOV", 1), character("DATEBEG", 10),
            character("DATEEND", 10) });
    for (int i = 0; i < DemoData::outcomeCount; ++i) {
        const DemoData::Outcome &o = DemoData::outcomes[i];
        // Every outcome carries the same start and an empty end, written as text into character
        // fields rather than as dates.
        file.add({ utf8(o.code), utf8(o.name), utf8(o.condition), QStringLiteral("01.01.2011"), QString() });
    }
    file.commit();
}

void writeDocuments(const QString &dbDir)
{
    FundFile file(dbDir, QStringLiteral("docs.dbf"),
        { numeric("C_DOC", 4), character("NAIM_PFR", 16), character("NAIM_FULL", 75), character("SH_SER", 8),
            character("SH_NOM", 8) });
    for (int i = 0; i < DemoData::documentTypeCount; ++i) {
        const DemoData::DocumentType &d = DemoData::documentTypes[i];
        file.add({ d.code, utf8(d.shortName), utf8(d.fullName), utf8(d.seriesMask), utf8(d.numberMask) });
    }
    file.commit();
}

// Last year's emergency tariff, closed, and this year's, open-ended.
void writeEmergencyTariff(const QString &dbDir, const DemoClinicModel &m, DemoRandom &random)
{
    FundFile file(
        dbDir, QStringLiteral("neotl.dbf"), { date("D_NA"), date("D_END"), numeric("TARIF", 10, 2) });
    // The draw is in kopecks: 33000 gives 330.00 for this year and 310.20 for last year's 94 per
    // cent.
    const double tariff = random.between(30000, 36000) / 100.0;
    file.add({ QDate(m.year - 1, 1, 1), QDate(m.year - 1, 12, 31), QString::number(tariff * 0.94, 'f', 2) });
    file.add({ QDate(m.year, 1, 1), QVariant(), QString::number(tariff, 'f', 2) });
    file.commit();
}

// A per-head norm for every month from last year to next year.
void writePerHeadNorms(
    const QString &dbDir, const DemoClinicModel &m, const DemoAttachment &attached, DemoRandom &random)
{
    FundFile file(dbDir, QStringLiteral("norm_pd.dbf"),
        { character("OGRN", 15), date("D_N"), numeric("CHIS_2778", 8), numeric("CHIS_2779", 8),
            numeric("TAR", 10, 2) });
    const double norm = random.between(17000, 19500) / 100.0;
    // Thirty-six rows, the twelve months of last year, this year and next year, all with the same
    // attached counts; only last year's rows take 95 per cent, so a draw of 18000 gives 171.00
    // then and 180.00 after.
    for (int year = m.year - 1; year <= m.year + 1; ++year) {
        for (int month = 1; month <= 12; ++month)
            file.add({ m.ogrn, QDate(year, month, 1), attached.insurer2778, attached.others,
                QString::number(year < m.year ? norm * 0.95 : norm, 'f', 2) });
    }
    file.commit();
}

void writeOrganisations(const QString &dbDir, const DemoClinicModel &m)
{
    FundFile file(dbDir, QStringLiteral("mo_reestr.dbf"),
        { character("KOD_MO", 9), character("NAME_F", 122), character("NAME_S", 75), character("INN", 14),
            character("OGRN", 14), character("KPP", 12), character("IND_P", 9), character("ADRESS", 57),
            character("PRAV_PR", 9), numeric("VED_PR", 3), numeric("POD_PR", 3), character("F_RUK", 16),
            character("N_RUK", 17), character("O_RUK", 16) });
    for (const DemoOrganisation &o : m.organisations)
        file.add({ o.code, o.fullName, o.shortName, o.inn, o.ogrn, o.kpp, o.postIndex, o.address.mid(8),
            QStringLiteral("75203"), 1, 1, o.head[0], o.head[1], o.head[2] });
    file.commit();
}

} // namespace

void writeDemoFundFiles(
    const QString &dbDir, const DemoClinicModel &model, const DemoAttachment &attached, std::uint64_t seed)
{
    DemoRandom random(seed, std::uint64_t(DemoStream::FundFiles));
    writeOutcomes(dbDir);
    writeDocuments(dbDir);
    writeEmergencyTariff(dbDir, model, random);
    writePerHeadNorms(dbDir, model, attached, random);
    writeOrganisations(dbDir, model);
}
