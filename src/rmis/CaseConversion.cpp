/*
 * Converts an RMIS package into transfer tables. convert opens or creates the table set in the
 * transfer folder. For the package's files it then runs one write transaction that recreates the
 * transfer tables and converts the case file and its personal data. The oncology pair follows when
 * present, then the summary is written and the stat Iden counter is synced. CaseFilePass streams
 * the ZAP records of one case file, walking record, Z_SL case, SL episode and USL service. It
 * sends each problem to the error protocol and writes coupon, companion, oncology, registrat and
 * service-line rows. The current record, case and service live in members that the message
 * prefixes read, while ConversionRun carries the counters, lookups and collected rows across
 * passes.
 */
#include "rmis/CaseConversion.h"

#include "billing/Pricing.h"
#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/Feedback.h"
#include "platform/TableSet.h"
#include "platform/XmlRecordReader.h"
#include "rmis/CaseValues.h"
#include "rmis/ConversionLookups.h"
#include "rmis/ConversionRun.h"
#include "rmis/ErrorProtocol.h"
#include "rmis/PackageIntake.h"
#include "rmis/PersonalData.h"
#include "rmis/RmisWorkFolder.h"
#include "rmis/TransferStatement.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The error list is kept in the transfer folder, next to the transfer tables.
const QString errorListName = QStringLiteral("ошибки.txt");
// The dates a value not given stands for.
const QDate zeroDate(1899, 12, 30);
// A referral with kind 0 and this date is what a NAPR without those elements reads as, and
// writeOncology skips it.
const QDate noReferralDate(1900, 12, 31);

QString errorListPath(const QString &folder)
{
    return joinPath(folder, errorListName);
}

const TableLayout &transferTable(const char *name)
{
    return Catalogue::rmisTable(QLatin1String(name));
}

// The transfer tables made anew, empty, in the set.
void recreateTransferTables(TableSet &transfer)
{
    for (const TableLayout &layout : Catalogue::rmisTransferTables())
        transfer.createTable(layout);
}

// Values of the current ZAP record. errors counts the messages charged to the record so far, and
// each coupon stores the count reached when it is written.
struct Record
{
    QString nZap;
    int prNov = 0;
    QString idPac;
    QString policy;
    QString territory;
    QString mcod;
    int inv = 0;
    int mse = 0;
    QString novor;
    int errors = 0;
};

// The current Z_SL. nprMo stays empty and nprDate stays zeroDate outside oncology files.
struct Case
{
    int idcase = 0;
    QString nprMo;
    QDate nprDate;
    QDate begin;
    QDate end;
    QString rslt;
    QString ishod;
    // result and outcome are the required integer forms of RSLT and ISHOD; the lookups turn them
    // into the result text.
    int result = 0;
    int outcome = 0;
};

struct Referral
{
    QDate date;
    QString clinic;
    int kind = 0;
    int method = 0;
    QString service;
};

struct Consilium
{
    int purpose = 0;
    QDate date;
};

// Oncology values of an episode. They stay 0 where not given, and dProt stays zeroDate unless a
// B_PROT entry gives a date.
struct OncologyData
{
    QList<Referral> referrals;
    QList<Consilium> consiliums;
    int ds1t = 0, stad = 0, onkT = 0, onkN = 0, onkM = 0, mtstz = 0;
    int diagTip = 0, diagCode = 0, diagRslt = 0, prot = 0;
    QDate dProt = zeroDate;
};

struct Episode
{
    int det = 0;
    QString purpose;
    QString card;
    QString ds0;
    QString ds1;
    QStringList companions; // DS2 slots, empty ones too
    // C_ZAB, defaulting to 1. Value 2 also puts a "+" into the next coupon field.
    int character = 1;
    int dsOnk = 0;
    int dn = 0;
    QString mes;
    QString doctor;
    OncologyData oncology;
    // NPL of the last SANK. When it is given, the episode's services are still checked but none is
    // written as a line.
    QString nonPayment;
};

// A service line of the episode being written, in the form the set stores it.
struct Line
{
    QString kind; // O_s
    QString doctor;
    QString code;
    QDate date;
    QString nurse;
    QString diagnosis;
    int count = 1;
    QString idRmis;
    QString level;
    int night = 0;
    int dental = 0;

    // Lines that match on these six fields merge. Count, idRmis, level, night and dental play no
    // part in the key.
    bool sameKey(const Line &o) const
    {
        return kind == o.kind && doctor == o.doctor && code == o.code && date == o.date && nurse == o.nurse
            && diagnosis == o.diagnosis;
    }
};

// Values are bound by position. writeCoupon supplies exactly these 38 in this order, so adding a
// field means adding its value at the same place.
const QStringList couponFields { "Iden", "Ogrn", "Id_RMIS", "Idcase", "Mkod", "Sn_pol", "Terr", "Company",
    "Nub_k", "D_za", "Vid_o", "M_obsl", "D_ra", "Xar_z", "Zab_G", "SL", "Cel_p", "D_os", "Inval", "Sn_inv",
    "PRNOV", "MSE", "Rez_ob", "ISX_L", "Rez_ob_XML", "D_P_Usl", "D_zapol", "Sp1", "Pol", "K_Mes", "VIB",
    "K_SUM", "D_uch", "Code", "NSHET", "DS_ONK", "NPR_MO", "NPR_DATE" };
// Bound by position to the 17 values of writeLines.
const QStringList lineFields { "Iden", "O_s", "K_vr", "K_usl_mz", "K_usl", "D_okaz", "K_ss", "Diag", "Kol",
    "Sn_pol", "Nub_k", "D_za", "Urov", "pr_tr", "IdRmis", "tele", "Pr_stom" };

class CaseFilePass
{
public:
    // Four statements are built once per pass and reused for every row. The oncology tables get a
    // fresh statement per row in writeOncology.
    CaseFilePass(ConversionRun &run, CaseFileKind kind)
        : m_run(run)
        , m_oncology(kind == CaseFileKind::Oncology)
        , m_coupon(TransferStatement::insert(run.transfer, transferTable("stat"), couponFields))
        , m_line(TransferStatement::insert(run.transfer, transferTable("usl_od"), lineFields))
        , m_companion(TransferStatement::insert(
              run.transfer, transferTable("soput"), { "Iden", "Diag", "Sn_pol", "Nub_k", "D_za", "K_Mes" }))
        , m_registrat(TransferStatement::insert(
              run.transfer, transferTable("registrat"), { "SNPOL", "ShTerr", "ShKomp", "NubKar", "Iden" }))
    {
    }

    void convert(const QString &path)
    {
        m_run.setStatus(m_oncology ? QStringLiteral("Обработка случаев ОНКО лечения")
                                   : QStringLiteral("Обработка случаев лечения"));
        XmlRecordReader reader(path, QStringLiteral("ZAP"));
        // An account of another clinic ends the pass before any record is read; its message is
        // already in the protocol.
        if (!readAccount(reader.header()))
            return;
        while (const XmlNode *zap = reader.next()) {
            // Cancellation is checked once per record, so a cancel stops the pass between records.
            m_run.feedback.throwIfCancelled();
            m_run.feedback.setProgress(reader.bytesRead(), reader.fileSize());
            convertRecord(*zap);
        }
    }

private:
    // File steps 2 to 4; false when the account is of another clinic.
    bool readAccount(const XmlNode &root)
    {
        // ZGLV and SD_Z are read only for their checks; their values are not kept.
        const XmlNode &zglv = root.required(u"ZGLV");
        zglv.requiredInteger(u"SD_Z");
        const XmlNode &schet = root.required(u"SCHET");
        m_accountCode = schet.requiredInteger(u"CODE");
        schet.required(u"CODE_MO");
        // CODE_MO is compared trimmed against the run's mkod, which convert also trims.
        if (schet.trimmedText(u"CODE_MO") != m_run.mkod) {
            const QString text = QStringLiteral("Код МО не вашего ЛПУ");
            m_run.protocol.add(text,
                { QStringLiteral("CODE_MO"), QStringLiteral("SCHET"), QStringLiteral("0"), 0,
                    QStringLiteral("0"), text });
            return false;
        }
        const int year = schet.requiredInteger(u"YEAR");
        const int month = schet.requiredInteger(u"MONTH");
        schet.required(u"NSCHET");
        m_account = schet.text(u"NSCHET");
        // Tariffs are chosen for the span from the first of the account month to its reporting
        // day.
        m_reportingDay = reportingDay(year, month);
        m_tariffs = &m_run.lookups.tariffs(QDate(year, month, 1), m_reportingDay);
        return true;
    }

    // Message prefixes: the record, the patient, the case, the service.
    QString recordPrefix() const { return QStringLiteral("В записе №") + m_record.nZap; }
    QString patientPrefix() const { return recordPrefix() + QStringLiteral(" у пациента ") + m_record.idPac; }
    // lastCard is set by convertEpisode as each SL is read, so messages name the card of the
    // latest episode read.
    QString casePrefix() const
    {
        return recordPrefix() + QStringLiteral(" № карты ") + m_run.lastCard + QStringLiteral(" у пациента ")
            + m_record.idPac + QStringLiteral(" случай ") + QString::number(m_case.idcase);
    }
    QString servicePrefix() const { return casePrefix() + QStringLiteral(" услуга IDSERV № ") + m_service; }

    // A message of the record, case and episode steps: it counts for the record.
    void recordError(const QString &line, const QString &element, const QString &container, int caseNumber,
        const QString &comment)
    {
        m_run.protocol.add(
            line, { element, container, m_record.nZap, caseNumber, QStringLiteral("0"), comment });
        // Only record, case and episode messages raise the record's count. serviceError below does
        // not.
        ++m_record.errors;
    }
    void episodeError(const QString &suffix, const QString &element, const QString &comment)
    {
        recordError(casePrefix() + suffix, element, QStringLiteral("Z_SL"), m_case.idcase, comment);
    }
    void serviceError(const QString &suffix, const QString &element, const QString &comment)
    {
        // The service message carries the IDSERV of the current service in the service slot, in
        // place of "0".
        m_run.protocol.add(servicePrefix() + suffix,
            { element, QStringLiteral("USL"), m_record.nZap, m_case.idcase, m_service, comment });
    }

    void convertRecord(const XmlNode &zap)
    {
        // Reset so that nothing of the previous record carries over, its error count included.
        m_record = Record();
        m_record.nZap = zap.required(u"N_ZAP").text();
        zap.required(u"PR_NOV");
        m_record.prNov = zap.integer(u"PR_NOV", 0);
        const XmlNode &patient = zap.required(u"PACIENT");
        patient.required(u"ID_PAC");
        m_record.idPac = patientKey(patient);
        patient.required(u"VPOLIS");
        const int policyType = patient.integer(u"VPOLIS", 0);
        // A series is used only for policy types 1 and 2; other types store the number alone.
        const QString series
            = policyType == 1 || policyType == 2 ? patient.text(u"SPOLIS").trimmed() : QString();
        // A 3.2 file may give a unified policy as ENP alone.
        const QString number = patient.child(u"NPOLIS") || !patient.child(u"ENP")
            ? patient.required(u"NPOLIS").text()
            : patient.text(u"ENP");
        // With no series the leading space is trimmed away: an empty series and number " 123" give
        // "123".
        m_record.policy = (series + u' ' + number.trimmed()).trimmed();
        // Non-residents need an insurance territory; residents need an attachment code in MCOD
        // instead.
        if (m_run.nonResidents())
            readTerritory(patient);
        m_record.mcod = patient.text(u"MCOD");
        if (!m_run.nonResidents() && !isGiven(m_record.mcod)) {
            recordError(patientPrefix() + QStringLiteral(" местного не указан код прикрепления"),
                QStringLiteral("MCOD"), QStringLiteral("PACIENT"), 0,
                QStringLiteral("Нет кода прикрепления"));
        }
        m_record.inv = patient.integer(u"INV", 0);
        m_record.mse = patient.integer(u"MSE", 0);
        patient.required(u"NOVOR");
        m_record.novor = patient.text(u"NOVOR", QStringLiteral("0"));
        for (const XmlNode *zsl : zap.repeated(u"Z_SL"))
            convertCase(*zsl);
    }

    void readTerritory(const XmlNode &patient)
    {
        const QString okato = patient.text(u"SMO_OK");
        if (!isGiven(okato)) {
            recordError(recordPrefix() + QStringLiteral(" у иногороднего не указана территория страхования"),
                QStringLiteral("SMO_OK"), QStringLiteral("PACIENT"), 0,
                QStringLiteral("У иногороднего не указана территория страхования"));
        } else if (const std::optional<QString> territory = m_run.lookups.territory(okato)) {
            m_record.territory = *territory;
        } else {
            recordError(
                patientPrefix() + QStringLiteral(" иногороднего указана неверная территория страхования"),
                QStringLiteral("SMO_OK"), QStringLiteral("PACIENT"), 0,
                QStringLiteral("У иногороднего указана  неверная территория страхования"));
        }
    }

    void convertCase(const XmlNode &zsl)
    {
        m_case = Case();
        m_case.idcase = zsl.integer(u"IDCASE", 0);
        // Only cases with USL_OK 3 are converted. Other cases write nothing, though their IDCASE
        // stays in m_case.
        if (zsl.integer(u"USL_OK", 0) != 3)
            return;
        // The referral clinic and date come only from oncology files, with a fixed default date
        // when NPR_DATE is missing. Other files store zeroDate.
        if (m_oncology) {
            m_case.nprMo = zsl.text(u"NPR_MO");
            m_case.nprDate = zsl.date(u"NPR_DATE", QDate(1900, 1, 1));
        } else {
            m_case.nprDate = zeroDate;
        }
        m_case.begin = zsl.date(u"DATE_Z_1");
        // A missing date is reported, and the case is still converted with the invalid date.
        if (!m_case.begin.isValid()) {
            episodeError(QStringLiteral(" не указана дата обращения"), QStringLiteral("DATE_Z_1"),
                QStringLiteral("Нет даты обращения"));
        }
        m_case.end = zsl.date(u"DATE_Z_2");
        if (!m_case.end.isValid()) {
            episodeError(QStringLiteral(" не указана дата окончания лечения/последней услуги"),
                QStringLiteral("DATE_Z_2"),
                m_oncology ? QStringLiteral("Нет даты окончания лечения/последней услуги")
                           : QStringLiteral("Нет окончания лечения/последней услуги"));
        }
        m_case.rslt = zsl.text(u"RSLT");
        m_case.ishod = zsl.text(u"ISHOD");
        // RSLT and ISHOD are kept both as the given text and as required integers.
        m_case.result = zsl.requiredInteger(u"RSLT");
        m_case.outcome = zsl.requiredInteger(u"ISHOD");
        for (const XmlNode *sl : zsl.repeated(u"SL"))
            convertEpisode(*sl);
    }

    void convertEpisode(const XmlNode &sl)
    {
        Episode e;
        e.det = sl.integer(u"DET", 0);
        // P_CEL has a different default in each file kind.
        e.purpose = sl.text(u"P_CEL", m_oncology ? QStringLiteral("2.6") : QStringLiteral("3.0"));
        e.card = sl.text(u"NHISTORY", QStringLiteral("0"));
        // Set before any episode message, so casePrefix names this episode's card.
        m_run.lastCard = e.card;
        e.ds0 = sl.text(u"DS0");
        e.ds1 = sl.text(u"DS1");
        checkDiagnoses(e);
        e.companions = companionSlots(sl);
        for (const QString &code : std::as_const(e.companions)) {
            // Empty companion slots are skipped; only given codes must exist in the diagnosis
            // lookup.
            if (!code.isEmpty() && !m_run.lookups.isDiagnosis(code)) {
                episodeError(QStringLiteral("Указан несуществующий код сопутствующего диагноза") + code,
                    QStringLiteral("DS2"), QStringLiteral("Несуществующий код сопутствующего диагноза"));
            }
        }
        e.character = sl.integer(u"C_ZAB", 1);
        if (m_oncology)
            e.dsOnk = sl.integer(u"DS_ONK", 0);
        e.dn = sl.integer(u"DN", 0);
        // Purpose 1.3 needs DN. A missing DN reads as 0 and is reported the same way.
        if (e.purpose == u"1.3" && e.dn == 0) {
            const QString purposeName = m_oncology ? QStringLiteral("Диспансерное наблюдение")
                                                   : QStringLiteral("Диспансерное наболюдение");
            episodeError(
                QStringLiteral(" не указаны сведения о диспансерном наблюдении при цели посещения \"%1\"")
                    .arg(purposeName),
                QStringLiteral("DN"), QStringLiteral("не указаны сведения о диспансерном наблюдении"));
        }
        e.mes = sl.text(u"CODE_MES1");
        if (m_oncology)
            readOncology(sl, e);
        if (!sl.isGiven(u"PRVS")) {
            episodeError(QStringLiteral(" не указан код специальности врача"), QStringLiteral("PRVS"),
                QStringLiteral("Нет кода специальности врача"));
        }
        readClosingDoctor(sl, e);

        // Coupon, companions and oncology rows are written with the new iden before the sanctions
        // and services are read. The lines follow once all the episode's services are merged.
        const qint64 iden = writeCoupon(e);
        writeCompanions(iden, e);
        if (m_oncology)
            writeOncology(iden, e.oncology);
        const QList<const XmlNode *> sanctions = sl.repeated(u"SANK");
        // Only the last SANK counts when several are given.
        if (!sanctions.isEmpty())
            e.nonPayment = sanctions.last()->text(u"NPL");
        QList<Line> lines;
        for (const XmlNode *usl : sl.repeated(u"USL"))
            convertService(*usl, e, lines);
        writeLines(iden, e, lines);
    }

    void checkDiagnoses(const Episode &e)
    {
        if (isGiven(e.ds0) && !m_run.lookups.isDiagnosis(e.ds0)) {
            episodeError(QStringLiteral("Указан несуществующий код первичного диагноза") + e.ds0,
                QStringLiteral("DS0"), QStringLiteral("Несуществующий код первичного диагноза"));
        }
        if (!isGiven(e.ds1)) {
            episodeError(QStringLiteral(" не указан код основного диагноза"), QStringLiteral("DS1"),
                QStringLiteral("Нет кода основного диагноза"));
        }
        if (!m_run.lookups.isDiagnosis(e.ds1)) {
            episodeError(QStringLiteral("Указан несуществующий код основного диагноза") + e.ds1,
                QStringLiteral("DS1"), QStringLiteral("Несуществующий код основного диагноза"));
        }
    }

    void readClosingDoctor(const XmlNode &sl, Episode &e)
    {
        const QString code = sl.text(u"IDDOKT");
        if (!isGiven(code)) {
            episodeError(QStringLiteral(" не указан код врача, закрывшего статталон"),
                QStringLiteral("IDDOKT"), QStringLiteral("Нет кода доктора"));
        } else if (const std::optional<RmisStaff> staff = m_run.lookups.staff(code)) {
            // The closing doctor's short name is stored. When no staff row matches, it stays
            // empty.
            e.doctor = staff->shFiov;
        } else {
            episodeError(QStringLiteral(" врача с таким кодом нет ") + code, QStringLiteral("IDDOKT"),
                QStringLiteral("Врача с таким кодом нет"));
        }
    }

    // Episode step 7: referrals, consiliums and the oncology data.
    void readOncology(const XmlNode &sl, Episode &e)
    {
        OncologyData &o = e.oncology;
        for (const XmlNode *napr : sl.repeated(u"NAPR")) {
            // Missing NAPR elements give kind 0, method 0 and noReferralDate.
            o.referrals << Referral { napr->date(u"NAPR_DATE", noReferralDate), napr->text(u"NAPR_MO"),
                napr->integer(u"NAPR_V", 0), napr->integer(u"MET_ISSL", 0), napr->text(u"NAPR_USL") };
        }
        if (o.referrals.isEmpty()) {
            episodeError(QStringLiteral(" не заполнено направление при ОНКО случае"), QStringLiteral("NAPR"),
                QStringLiteral("не заполнено направление при ОНКО случае"));
        }
        for (const Referral &r : std::as_const(o.referrals)) {
            // Any method above 0 needs a service code.
            if (r.method > 0 && !isGiven(r.service)) {
                episodeError(QStringLiteral(" не указана услуга при указанном методе исследования"),
                    QStringLiteral("NAPR_USL"),
                    QStringLiteral("не указаны услуга при указанном методе исследования"));
            }
        }
        for (const XmlNode *cons : sl.repeated(u"CONS"))
            o.consiliums << Consilium { cons->integer(u"PR_CONS", 0),
                cons->date(u"DT_CONS", noReferralDate) };
        const XmlNode *onk = sl.child(u"ONK_SL");
        // Without ONK_SL the oncology values keep their zeros, and writeOncology then writes no
        // onko_sl row.
        if (!onk)
            return;
        if (!onk->isGiven(u"DS1_T")) {
            episodeError(QStringLiteral(" не указан повод обращения"), QStringLiteral("DS1_T"),
                QStringLiteral("не указан повод обращения"));
        }
        o.ds1t = onk->integer(u"DS1_T", 0);
        o.stad = onk->integer(u"STAD", 0);
        const QString reason = QStringLiteral("при поводе обращения ") + QString::number(o.ds1t);
        // A DS1_T from 0 to 4 needs a stage. A missing DS1_T reads as 0, so it also asks for one.
        if (o.ds1t >= 0 && o.ds1t <= 4 && o.stad == 0)
            episodeError(reason + QStringLiteral(" не указана стадия"), QStringLiteral("DS1_T"),
                QStringLiteral("не указана стадия"));
        // The four values share one loop. Each is read with default 0, and a zero is reported only
        // when DS1_T and DET are both 0. Example: DS1_T 0, DET 0 and no ONK_N give a message
        // ending in "nodus".
        const std::pair<const char16_t *, int *> tnm[]
            = { { u"ONK_T", &o.onkT }, { u"ONK_N", &o.onkN }, { u"ONK_M", &o.onkM }, { u"MTSTZ", &o.mtstz } };
        const char *const words[] = { "tumor", "nodus", "modus", "metastasis" };
        for (int i = 0; i < 4; ++i) {
            *tnm[i].second = onk->integer(tnm[i].first, 0);
            if (*tnm[i].second == 0 && o.ds1t == 0 && e.det == 0) {
                const QString missing = QStringLiteral("не указан ") + QLatin1String(words[i]);
                episodeError(reason + u' ' + missing, QStringLiteral("DS1_T"), missing);
            }
        }
        const QList<const XmlNode *> diagnostics = onk->repeated(u"B_DIAG");
        // When several B_DIAG entries are given, only the last one's values are kept.
        if (!diagnostics.isEmpty()) {
            o.diagTip = diagnostics.last()->integer(u"DIAG_TIP", 0);
            o.diagCode = diagnostics.last()->integer(u"DIAG_CODE", 0);
            o.diagRslt = diagnostics.last()->integer(u"DIAG_RSLT", 0);
        }
        const QList<const XmlNode *> refusals = onk->repeated(u"B_PROT");
        // Likewise only the last B_PROT is kept; without one, dProt stays zeroDate.
        if (!refusals.isEmpty()) {
            o.prot = refusals.last()->integer(u"PROT", 0);
            o.dProt = refusals.last()->date(u"D_PROT", zeroDate);
        }
    }

    qint64 writeCoupon(const Episode &e)
    {
        // Idens come from the run's counter, so they keep rising across both case files of a
        // package. convert syncs the stat counter afterwards.
        const qint64 iden = ++m_run.lastIden;
        const QString insurer = m_run.files.insurer;
        // Non-residents store their own OKATO-derived territory; residents use the package's
        // territory.
        const QString territory = m_run.nonResidents() ? m_record.territory : m_run.files.territory;
        TransferStatement &s = m_coupon;
        s.integer(iden).text(m_run.ogrn).text(m_record.idPac).integer(m_case.idcase).text(m_record.mcod);
        s.text(m_record.policy).text(territory).text(insurer).text(e.card).date(m_case.begin);
        s.text(QStringLiteral("1")).text(QStringLiteral("1")).text(e.ds0).text(QString::number(e.character));
        s.text(e.character == 2 ? QStringLiteral("+") : QString());
        s.text(m_oncology ? QStringLiteral("ON") : QString());
        s.text(m_run.lookups.visitPurpose(e.purpose)).text(e.ds1);
        // With INV given, its number and a fixed "6" are stored; otherwise both fields are empty.
        if (m_record.inv != 0)
            s.text(QString::number(m_record.inv)).text(QStringLiteral("6"));
        else
            s.text(QString()).text(QString());
        s.text(m_record.novor)
            .integer(m_record.mse)
            .text(m_run.lookups.result(m_case.result, m_case.outcome));
        s.text(m_case.ishod).text(m_case.rslt).date(m_case.end).date(m_reportingDay).text(e.doctor);
        s.integer(m_record.errors).text(e.mes).logical(m_record.prNov != 0);
        // Only for non-residents: territory, comma, insurer and "/0". Territory "45" and insurer
        // "7" give "45,7/0".
        s.text(m_run.nonResidents() ? territory + u',' + insurer + QStringLiteral("/0") : QString());
        s.text(QString::number(e.dn)).integer(m_accountCode).text(m_account).integer(e.dsOnk);
        s.text(m_case.nprMo).date(m_case.nprDate);
        s.run();

        // Policy and card take their stored forms at widths 25 and 10, then are trimmed for the
        // patient entry.
        const QString snPol = storedText(m_record.policy, 25).trimmed();
        const QString nubK = storedText(e.card, 10).trimmed();
        // Every coupon of the patient is collected in the run under the patient's ID_PAC.
        m_run.patients[m_record.idPac] << PatientCoupon { iden, storedText(m_record.novor, 10), snPol, nubK };
        if (m_run.nonResidents()) {
            m_registrat.text(m_record.policy).text(territory).text(insurer).text(e.card).integer(iden).run();
            // The registrat key uses the stored forms untrimmed, together with the iden.
            m_run.registratRows.insert(
                ConversionRun::registratKey(storedText(m_record.policy, 25), storedText(e.card, 10), iden));
        }
        return iden;
    }

    void writeCompanions(qint64 iden, const Episode &e)
    {
        // Duplicates are detected on the stored 7-wide form, so "I10" listed twice gives one soput
        // row.
        QSet<QString> written;
        for (const QString &code : e.companions) {
            const QString key = storedText(code, 7);
            if (!isGiven(code) || written.contains(key))
                continue;
            written.insert(key);
            m_companion.integer(iden).text(code).text(m_record.policy).text(e.card).date(m_case.begin);
            // K_Mes is written empty for companion rows.
            m_companion.text(QString()).run();
        }
    }

    void writeOncology(qint64 iden, const OncologyData &o)
    {
        const TableSet &t = m_run.transfer;
        // An onko_sl row is written only when DS1_T or STAD is non-zero.
        if (o.ds1t != 0 || o.stad != 0) {
            TransferStatement::insert(t, transferTable("onko_sl"),
                { "IDENT", "DIAG_TIP", "PROT", "DS1_T", "STAD", "ONK_T", "ONK_N", "ONK_M", "MTSTZ",
                    "DIAG_CODE", "DIAG_RSLT", "D_PROT" })
                .integer(iden)
                .integer(o.diagTip)
                .integer(o.prot)
                .integer(o.ds1t)
                .integer(o.stad)
                .integer(o.onkT)
                .integer(o.onkN)
                .integer(o.onkM)
                .integer(o.mtstz)
                .integer(o.diagCode)
                .integer(o.diagRslt)
                .date(o.dProt)
                .run();
        }
        // A second row of the same key replaces the first.
        QList<const Referral *> referrals;
        for (const Referral &r : o.referrals) {
            // Skips the form an empty NAPR takes: kind 0 with noReferralDate.
            if (r.kind == 0 && r.date == noReferralDate)
                continue;
            const auto same = std::find_if(referrals.begin(), referrals.end(),
                [&](const Referral *w) { return w->kind == r.kind && w->date == r.date; });
            // A later referral of the same kind and date takes the earlier one's place and keeps
            // its position in the order.
            if (same != referrals.end())
                *same = &r;
            else
                referrals << &r;
        }
        for (const Referral *r : std::as_const(referrals)) {
            TransferStatement::insert(t, transferTable("napr"),
                { "IDENT", "NAPR_V", "NAPR_DATE", "NAPR_MO", "MET_ISSL", "NAPR_USL" })
                .integer(iden)
                .integer(r->kind)
                .date(r->date)
                .text(r->clinic)
                .integer(r->method)
                .text(r->service)
                .run();
        }
        // Purpose 0 is skipped. A later date replaces an earlier one for the same purpose, and
        // rows keep first-seen order. Purposes 1, 2, 1 give a row for 1 with the second date, then
        // a row for 2.
        QHash<int, QDate> consiliums;
        QList<int> order;
        for (const Consilium &c : o.consiliums) {
            if (c.purpose == 0)
                continue;
            if (!consiliums.contains(c.purpose))
                order << c.purpose;
            consiliums.insert(c.purpose, c.date);
        }
        for (const int purpose : std::as_const(order)) {
            TransferStatement::insert(t, transferTable("consil"), { "IDENT", "PR_CONS", "DT_CONS" })
                .integer(iden)
                .integer(purpose)
                .date(consiliums.value(purpose))
                .run();
        }
    }

    void convertService(const XmlNode &usl, const Episode &e, QList<Line> &lines)
    {
        // Kept in a member so that servicePrefix and serviceError name this service.
        m_service = serviceNumber(usl);
        const int profile = usl.integer(u"PROFIL", 0);
        Line line;
        line.date = usl.date(u"DATE_IN");
        if (!line.date.isValid())
            serviceError(QStringLiteral(" не указана дата оказания"), QStringLiteral("DATE_IN"),
                QStringLiteral("Нет даты оказания"));
        line.diagnosis = usl.text(u"DS");
        checkServiceDiagnosis(line.diagnosis, e);
        line.code = usl.text(u"CODE_USL");
        const TariffRow *tariff = nullptr;
        // A tariff is looked up only when a code is given. It may still be null when the tariff
        // book has no row, and addsQuantities then returns false.
        if (isGiven(line.code))
            tariff = m_tariffs->find(line.code);
        else
            serviceError(QStringLiteral(" не указан код услуги"), QStringLiteral("CODE_USL"),
                QStringLiteral("Нет кода услуги"));
        line.level = usl.text(u"UROV");
        if (!isGiven(line.level))
            serviceError(QStringLiteral(" не указан уровень услуги"), QStringLiteral("UROV"),
                QStringLiteral("Нет уровня услуги"));
        line.night = usl.integer(u"IS_NIGHT_POS", 0);
        usl.required(u"KOL_USL");
        // KOL_USL must be present and defaults to 1 when its value can't be read.
        line.count = usl.quantity(u"KOL_USL", 1);
        if (!usl.isGiven(u"PRVS"))
            serviceError(QStringLiteral(" не указан код специальности врача"), QStringLiteral("PRVS"),
                QStringLiteral("Нет кода специальности врача"));
        readPerformers(usl, line);
        // Kind "2" when the service diagnosis is one of the companion slots, otherwise "1".
        line.kind = e.companions.contains(line.diagnosis) ? QStringLiteral("2") : QStringLiteral("1");
        line.idRmis = m_service;
        // Dental flag for PROFIL 85 to 90 inclusive.
        line.dental = profile >= 85 && profile <= 90 ? 1 : 0;
        // Services under a sanction, with no performer found, or without a code are checked and
        // reported but not written.
        if (isGiven(e.nonPayment) || (line.doctor.isEmpty() && line.nurse.isEmpty()) || !isGiven(line.code))
            return;
        addLine(lines, line, tariff);
    }

    void checkServiceDiagnosis(const QString &ds, const Episode &e)
    {
        if (!isGiven(ds)) {
            serviceError(
                QStringLiteral(" не указан диагноз"), QStringLiteral("DS"), QStringLiteral("Нет диагноза"));
            return;
        }
        if (ds == e.ds1)
            return;
        // A diagnosis other than DS1 must be one of the companion slots.
        if (e.companions.isEmpty())
            serviceError(QStringLiteral(" диагноз услуги не совпадает с диагнозом случая"),
                QStringLiteral("DS"),
                QStringLiteral("Диагноз услуги несовпадает с основным диагнозом случая"));
        if (!e.companions.contains(ds))
            serviceError(QStringLiteral(" диагноз услуги не совпадает с диагнозами случая"),
                QStringLiteral("DS"), QStringLiteral("Диагноз услуги несовпадает с диагнозами случая"));
    }

    void readPerformers(const XmlNode &usl, Line &line)
    {
        const QString performer = usl.text(u"CODE_MD");
        if (!isGiven(performer)) {
            serviceError(QStringLiteral(" не указан код врача"), QStringLiteral("CODE_MD"),
                QStringLiteral("Нет кода врача"));
        } else if (const std::optional<RmisStaff> staff = m_run.lookups.staff(performer)) {
            // Staff of group "1" fill the doctor. Others fill the nurse, except that code
            // B02.031.001 always fills the doctor.
            if (staff->grypp == u"1" || line.code == u"B02.031.001")
                line.doctor = staff->shFiov;
            else
                line.nurse = staff->shFiov;
        } else {
            serviceError(QStringLiteral(" врача с таким кодом нет ") + performer, QStringLiteral("CODE_MD"),
                QStringLiteral("Врача с таким кодом нет"));
        }
        const QString assistant = usl.text(u"CODE_ASIST");
        // The assistant is optional. When found, it replaces any nurse set from CODE_MD.
        if (!isGiven(assistant))
            return;
        if (const std::optional<RmisStaff> staff = m_run.lookups.staff(assistant))
            line.nurse = staff->shFiov;
        else if (m_run.checkNurses)
            serviceError(QStringLiteral(" м/с с таким кодом нет ") + assistant, QStringLiteral("CODE_ASIST"),
                QStringLiteral("М/с с таким кодом нет"));
    }

    // Service step 12: the same service twice in the episode is one line.
    void addLine(QList<Line> &lines, Line line, const TariffRow *tariff)
    {
        // Stored forms at the column widths, so that sameKey compares what the table would hold.
        line.doctor = storedText(line.doctor, 10);
        line.code = storedText(line.code, 16);
        line.nurse = storedText(line.nurse, 10);
        line.diagnosis = storedText(line.diagnosis, 7);
        for (Line &old : lines) {
            if (!old.sameKey(line))
                continue;
            // Quantities are added only when addsQuantities allows it; otherwise the later count
            // stands.
            if (addsQuantities(tariff))
                line.count += old.count;
            // IDSERVs are joined with ";": services 5 and then 9 give "5;9".
            line.idRmis = old.idRmis.trimmed() + u';' + line.idRmis;
            // The merged line replaces the old one in place. Level, night and dental come from the
            // later service.
            old = line;
            return;
        }
        lines << line;
    }

    bool addsQuantities(const TariffRow *tariff) const
    {
        if (!tariff)
            return false;
        // The first letter of the tariff code decides among dental specialties.
        const QString letter = tariff->code.trimmed().left(1);
        // Specialty "039" adds quantities only when the clinic's rent value is 1.
        if (tariff->specialty == u"039")
            return m_run.rent == 1;
        if (!isDentalSpecialty(tariff->specialty))
            return false;
        // For dental specialties, codes starting with "A" add, and codes starting with "B" add
        // only when pos is "-".
        return letter == u"A" || (letter == u"B" && tariff->pos == u"-");
    }

    void writeLines(qint64 iden, const Episode &e, const QList<Line> &lines)
    {
        for (const Line &l : lines) {
            // Values bound by position to lineFields. The field after the code is empty, and the
            // one after IdRmis is always 0.
            m_line.integer(iden).text(l.kind).text(l.doctor).text(l.code).text(QString()).date(l.date);
            m_line.text(l.nurse).text(l.diagnosis).integer(l.count).text(m_record.policy).text(e.card);
            m_line.date(m_case.begin)
                .text(l.level)
                .integer(l.night)
                .text(l.idRmis)
                .integer(0)
                .integer(l.dental);
            m_line.run();
        }
    }

    ConversionRun &m_run;
    const bool m_oncology;
    TransferStatement m_coupon;
    TransferStatement m_line;
    TransferStatement m_companion;
    TransferStatement m_registrat;
    int m_accountCode = 0;
    QString m_account;
    QDate m_reportingDay;
    const TariffBook *m_tariffs = nullptr;
    Record m_record;
    Case m_case;
    QString m_service;
};

} // namespace

void convertCaseFile(ConversionRun &run, const QString &path, CaseFileKind kind)
{
    // One pass object per file, so its statements and record state last only for that file.
    CaseFilePass(run, kind).convert(path);
}

namespace RmisConversion {

QString transferFolder(const Config &config)
{
    const QString folder = RmisWorkFolder::transferFolder(config);
    // The folder is created when missing, and failure raises an error naming it.
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать каталог %1").arg(QDir::toNativeSeparators(folder)));
    // Canonical paths are compared, so a differently spelled path to the database folder is
    // refused too.
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(config.dbDir()).canonicalFilePath()) {
        throw Error(
            QStringLiteral("Папка %1 для преобразованных пакетов РМИС совпадает с каталогом базы данных: "
                           "ее таблицы заменили бы таблицы поликлиники. Укажите в veldora.ini другой RBDIR.")
                .arg(QDir::toNativeSeparators(folder)));
    }
    return folder;
}

QString reminder(const Config &config)
{
    return QStringLiteral("Не забывайте смотреть ошибки в файле ")
        + QDir::toNativeSeparators(errorListPath(transferFolder(config)));
}

void prepare(const Config &config)
{
    const QString folder = transferFolder(config);
    // An existing table set in the folder is reopened; otherwise a new one is created.
    const std::unique_ptr<TableSet> transfer
        = TableSet::existsIn(folder) ? TableSet::open(folder) : TableSet::create(folder);
    WriteTransaction tx(*transfer);
    ErrorProtocol protocol(*transfer, errorListPath(folder));
    // The tables are recreated empty inside the transaction, and the protocol is finished after
    // the commit.
    recreateTransferTables(*transfer);
    tx.commit();
    protocol.finish();
}

Result convert(const Config &config, const TableSet &clinic, const QString &packagePath, bool checkNurses,
    Feedback &feedback)
{
    const QString folder = transferFolder(config);
    const std::unique_ptr<TableSet> transfer
        = TableSet::existsIn(folder) ? TableSet::open(folder) : TableSet::create(folder);
    // Clinic values are read once, before the package is taken in; mkod is trimmed when the run is
    // built.
    const QString mkod = Stored::toText(ClinicDatabase::clinicField(clinic, QStringLiteral("Mkod")));
    const QString ogrn = Stored::toText(ClinicDatabase::clinicField(clinic, QStringLiteral("OGRN")));
    const int rent = ClinicDatabase::clinicField(clinic, QStringLiteral("rent")).toInt();
    Result result;
    takeInPackage(packagePath, feedback, [&](const PackageFiles &files) {
        WriteTransaction tx(*transfer);
        ErrorProtocol protocol(*transfer, errorListPath(folder));
        recreateTransferTables(*transfer);
        // The lookups get the configuration, the clinic set and the negated insurer-package flag
        // of the files.
        ConversionLookups lookups(config, clinic, !files.insurerPackage);
        ConversionRun run { *transfer, protocol, lookups, feedback, files, checkNurses, mkod.trimmed(), ogrn,
            rent };
        // Each case file is converted before its personal data. The oncology pair runs only when
        // its case file exists.
        convertCaseFile(run, files.caseFile, CaseFileKind::Cases);
        convertPersonalData(run, files.personsFile, PersonalDataKind::Cases);
        if (QFileInfo(files.oncologyCaseFile).isFile()) {
            convertCaseFile(run, files.oncologyCaseFile, CaseFileKind::Oncology);
            convertPersonalData(run, files.oncologyPersonsFile, PersonalDataKind::Oncology);
        }
        const ConversionSummary summary = writeSummary(run);
        // The stat Iden counter is synced after every coupon of both files is written.
        transfer->syncCounter(QStringLiteral("stat"), QStringLiteral("Iden"));
        // The commit comes before the protocol is finished, the same order prepare uses.
        tx.commit();
        protocol.finish();
        // The result is set only inside the callback; if the callback never runs, a default Result
        // is returned.
        result = { run.statuses, summary.coupons, summary.caption };
    });
    return result;
}

} // namespace RmisConversion

void ConversionRun::setStatus(const QString &status)
{
    // The status goes to the feedback and is also collected in statuses, which convert returns.
    feedback.setPhase(status);
    statuses << status;
}

QString ConversionRun::registratKey(const QString &snPol, const QString &nubKar, qint64 iden)
{
    // Parts are joined with the 0x1f unit separator so that they cannot run into each other: "A"
    // and "B1" give a key different from "AB" and "1".
    return snPol + u'\x1f' + nubKar + u'\x1f' + QString::number(iden);
}
