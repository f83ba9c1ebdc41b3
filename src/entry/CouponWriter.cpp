/*
 * Turns an entered coupon and its lines into rows of the clinic database: one stat row, then
 * usl_od service rows, soput companion rows, recepr prescriptions, napr referrals, an optional
 * family row, and an inserted or updated registrat row for unidentified or non-local patients.
 * CouponWriter::save checks refusal first, then runs append (the duplicate test plus the write)
 * inside a write transaction on stat, and commits before the card number goes into polis.dbf.
 * CouponBatch shares one transaction across many coupons, wraps each append in a savepoint and
 * holds the card numbers back until its commit. Every child row carries the new coupon's Iden.
 */
#include "entry/CouponWriter.h"

#include "db/Catalogue.h"
#include "db/ClinicDatabase.h"
#include "db/CodedValues.h"
#include "db/PolisFile.h"
#include "entry/CouponDraft.h"
#include "entry/FieldRules.h"
#include "entry/ScratchTables.h"
#include "platform/Error.h"
#include "platform/RowInserter.h"
#include "platform/TableSet.h"

#include <QSet>

namespace {

// An empty optional becomes a null QVariant, so the column is stored as NULL rather than as zero.
QVariant optionalInt(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// An invalid date becomes a null QVariant, so an unset date is stored as NULL.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// Sp1, Sp2, D_P_Usl and SL: what the coupon row takes from its lines.
struct LineSummary
{
    QString doctor, nurse;
    QDate lastService;
    bool referrals = false;
};

// The doctor and nurse come from the first main line whose doctor code is not blank after
// trimming, and later lines never replace them. lastService is the latest valid date across main,
// veteran and companion lines; prescriptions and referrals do not count. For example, main lines
// dated 03.02 and 05.02 and a companion line dated 10.02 give 10.02. With no valid dates
// lastService stays invalid, and D_P_Usl is then stored as NULL.
LineSummary summarise(const CouponLines &lines)
{
    LineSummary s;
    auto later = [&s](const QDate &d) {
        if (d.isValid() && (!s.lastService.isValid() || d > s.lastService))
            s.lastService = d;
    };
    for (const EnteredService &l : lines.main) {
        if (s.doctor.isEmpty() && !l.doctor.trimmed().isEmpty()) {
            s.doctor = l.doctor;
            s.nurse = l.nurse;
        }
        later(l.date);
    }
    for (const EnteredService &l : lines.veterans)
        later(l.date);
    for (const CompanionLine &c : lines.companions)
        later(c.service.date);
    s.referrals = !lines.referrals.isEmpty();
    return s;
}

QString disabilityCode(DisabilityChange change)
{
    // Established gives "6" and Removed gives "7". Any other change gives empty text, including a
    // referral to MSE, which goes into the MSE column instead.
    switch (change) {
    case DisabilityChange::Established:
        return QStringLiteral("6");
    case DisabilityChange::Removed:
        return QStringLiteral("7");
    default:
        return {};
    }
}

int vetValue(const CouponDraft &d)
{
    // A veteran gets 1 whatever the payment. Otherwise a paid coupon stores its paid work place
    // code, and every other coupon stores 0.
    if (d.veteran)
        return 1;
    if (d.payment == QLatin1String(CodedValues::paymentPaid))
        return d.paidWorkPlace;
    return 0;
}

QVariantMap couponRow(const CouponDraft &d, const QString &ogrn, const LineSummary &s)
{
    const NonResidentData &n = d.nonResidentData;
    // Data_d_ra is written only when a previous diagnosis is entered, so a date left behind after
    // the diagnosis was cleared is not stored. MSE is 1 only for a referral to MSE. SL is "ON"
    // when at least one oncology referral exists. The surname and first name pass through the
    // FieldRules save rules.
    const bool previous = !d.previousDiagnosis.isEmpty();
    return {
        { "Ogrn", ogrn },
        { "Nub_k", d.cardNumber },
        { "Ss", d.snils },
        { "Sn_pol", d.couponPolicy() },
        { "CKatl", d.benefit },
        { "Ny", d.districtNumber },
        { "Fam", FieldRules::surnameAtSave(d.fam) },
        { "Im", FieldRules::firstNameAtSave(d.im) },
        { "Ot", d.ot },
        { "W", d.sex },
        { "Dr", dateOrNull(d.birth) },
        { "C_p", d.documentCase },
        { "Sn_dok", n.documentSeries + QLatin1Char(' ') + n.documentNumber },
        { "Adres", d.address() },
        { "Gs", d.townOrVillage },
        { "Soc", d.social },
        { "Inval", d.disabilityGroup },
        { "Sn_inv", disabilityCode(d.disabilityChange) },
        { "MSE", d.disabilityChange == DisabilityChange::ReferredToMse ? QVariant(1) : QVariant() },
        { "D_za", dateOrNull(d.visitDate) },
        { "Sp1", s.doctor },
        { "Sp2", s.nurse },
        { "Vid_o", d.payment },
        { "M_obsl", d.place },
        { "Cel_p", d.purpose },
        { "Rez_ob", d.visitResult },
        { "ISX_L", d.outcome },
        { "D_os", d.mainDiagnosis },
        { "Xar_z", d.character },
        { "Zab_G", d.firstThisYear },
        { "D_uch", d.dispensary },
        { "Travma", d.trauma },
        { "D_ra", d.previousDiagnosis },
        { "Data_d_ra", previous ? dateOrNull(d.previousDiagnosisDate) : QVariant() },
        { "Db_za", dateOrNull(d.sickLeaveClosed) },
        { "Db_ot", dateOrNull(d.sickLeaveOpened) },
        { "Bl", d.sickLeave },
        { "Pric_bl", d.sickLeaveReason },
        { "BL_ux_p", d.careSex },
        { "Bl_ux_vz", d.careAge },
        { "Terr", d.territory },
        { "Company", d.insurer },
        { "D_zapol", dateOrNull(d.fillingDate) },
        { "D_P_Usl", dateOrNull(s.lastService) },
        { "Disp_ra", d.consent },
        { "K_Mes", d.mes },
        { "Pol", d.userNumber },
        { "Vet", vetValue(d) },
        { "dost", n.birthReliability },
        { "SL", s.referrals ? QStringLiteral("ON") : QString() },
    };
}

// The copies of the patient's data that child rows carry.
QVariantMap patientCopies(const CouponDraft &d, qint64 iden)
{
    // Every child row starts from these keys. Sn_pol here comes from linePolicy, not from
    // couponPolicy as in the stat row.
    return { { "Iden", iden }, { "Ss", d.snils }, { "Sn_pol", d.linePolicy() }, { "Nub_k", d.cardNumber },
        { "D_za", dateOrNull(d.visitDate) } };
}

QVariantMap serviceRow(
    const QVariantMap &copies, const EnteredService &l, const QString &kind, const QString &diagnosis)
{
    // The writer passes O_s "1" for main lines, "3" for veteran lines and "2" for companion lines.
    // pr_tr stores the round-the-clock flag as 1 or 0. Callers add tele, npl and Pr_stom where the
    // table needs them.
    QVariantMap row = copies;
    row.insert({ { "O_s", kind }, { "K_vr", l.doctor }, { "K_ss", l.nurse }, { "K_usl", l.olderCode },
        { "K_usl_mz", l.currentCode }, { "Kol", l.quantity }, { "D_okaz", dateOrNull(l.date) },
        { "Diag", diagnosis }, { "Urov", l.level }, { "pr_tr", l.roundTheClock ? 1 : 0 } });
    return row;
}

QVariantMap companionRow(const QVariantMap &copies, const CompanionDiagnosis &c)
{
    QVariantMap row = copies;
    row.insert({ { "Diag", c.diagnosis }, { "Xar_z", c.character }, { "D_uch", c.dispensary },
        { "Zab_G", c.firstThisYear }, { "K_Mes", c.mes } });
    return row;
}

QVariantMap registerRow(const CouponDraft &d)
{
    const NonResidentData &n = d.nonResidentData;
    // SNPOL is empty for a local patient and the coupon policy otherwise, and writeRegister keys
    // its lookup on it. O_Sl and C_DEL both hold the representative code, O_Sl as text and C_DEL
    // as an optional integer.
    return {
        { "SNPOL", d.isLocal() ? QString() : d.couponPolicy() },
        { "NubKar", d.cardNumber },
        { "Family", FieldRules::surnameAtSave(d.fam) },
        { "Name", FieldRules::firstNameAtSave(d.im) },
        { "Father", d.ot },
        { "Sex", d.sex },
        { "Dr", dateOrNull(d.birth) },
        { "Snils", d.snils },
        { "Region", n.residence },
        { "District", d.district },
        { "City", d.city },
        { "Street", d.street },
        { "House", d.house },
        { "Gourp", d.block },
        { "Flat", d.flat },
        { "G_S", d.townOrVillage },
        { "ShKomp", d.insurer },
        { "ShTerr", d.territory },
        { "Pasp", n.documentSeries + QLatin1Char(' ') + n.documentNumber },
        { "O_Sl", n.representative ? QString::number(*n.representative) : QString() },
        { "C_DOC", optionalInt(n.documentType) },
        { "C_NASP", optionalInt(n.settlement) },
        { "C_GR", n.citizenship },
        { "C_STR", optionalInt(n.streetType) },
        { "C_DEL", optionalInt(n.representative) },
        { "M_Work", n.workPlace },
        { "d_na", dateOrNull(n.policyFrom) },
        { "d_ko", dateOrNull(n.policyTo) },
    };
}

// The card number into a polis.dbf record; the failure's text, empty on success.
QString setCardNumber(PolisFile *polis, quint32 record, const QString &cardNumber)
{
    // Only Error is caught, so a polis failure becomes warning text and any other exception
    // propagates.
    try {
        polis->setCardNumber(record, cardNumber);
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

QVariant storedField(const TableLayout &layout, const QString &field, const QVariant &value)
{
    // Converts the value to the stored form of that column, so that WHERE comparisons match what
    // RowInserter wrote. The field is dereferenced without a check, so the name must exist in the
    // layout.
    return Stored::value(*layout.field(field), value);
}

} // namespace

CouponWriter::CouponWriter(TableSet &db)
    : m_db(db)
{
}

CouponWriter::~CouponWriter() = default;

QString CouponWriter::duplicateMessage()
{
    return QStringLiteral("Статталон по пациенту на данную дату уже введен");
}

std::optional<SaveResult> CouponWriter::refusal(const CouponDraft &draft)
{
    // The checks run in the order user, consent, purpose, and the first failure wins. None of them
    // reads the database, so they run before any transaction opens. A consent value of "2" refuses
    // the save.
    if (draft.userNumber <= 0)
        return SaveResult { SaveResult::NoUser, 0,
            QStringLiteral(
                "Выберите пользователя (автора ввода статталонов) на странице \"Ввод пользователя\""),
            {} };
    if (draft.consent == QStringLiteral("2"))
        return SaveResult { SaveResult::NoConsent, 0,
            QStringLiteral("Статталон по пациенту не сохранится без согласия "), {} };
    const FieldCheck purpose = FieldRules::purpose(draft.purpose);
    if (!purpose.accepted())
        return SaveResult { SaveResult::NoPurpose, 0, purpose.message, {} };
    return std::nullopt;
}

SaveResult CouponWriter::append(const CouponDraft &draft, const CouponLines &lines)
{
    // The caller must hold the stat write transaction. A duplicate returns iden 0 and writes
    // nothing.
    if (duplicateExists(draft))
        return { SaveResult::Duplicate, 0, duplicateMessage(), {} };
    return { SaveResult::Saved, write(draft, lines), {}, {} };
}

QString CouponWriter::writeCardNumber(const CouponDraft &draft, PolisFile *polis)
{
    // Nothing is written when the patient was not found in the population base or when no polis
    // file is given. Otherwise this returns the failure text, or empty text on success.
    if (!draft.foundInPopulation || !polis)
        return {};
    return setCardNumber(polis, draft.populationRecord, draft.cardNumber);
}

SaveResult CouponWriter::save(const CouponDraft &draft, const CouponLines &lines, PolisFile *polis)
{
    if (const std::optional<SaveResult> refused = refusal(draft))
        return *refused;
    // The duplicate check and the insert hold the coupons against other writers.
    WriteTransaction tx(m_db, { QStringLiteral("stat") });
    // A refusal returns before tx exists. A duplicate returns without calling commit.
    SaveResult result = append(draft, lines);
    if (result.outcome != SaveResult::Saved)
        return result;
    tx.commit();
    // The polis write comes after the commit, so a failing dbf write cannot undo a coupon that is
    // already stored.
    result.warning = writeCardNumber(draft, polis);
    return result;
}

// The batch transaction opens on construction and stays open until commit.
CouponBatch::CouponBatch(TableSet &db)
    : m_db(db)
    , m_transaction(std::make_unique<WriteTransaction>(db, QStringList { QStringLiteral("stat") }))
{
}

CouponBatch::~CouponBatch() = default;

SaveResult CouponBatch::save(const CouponDraft &draft, const CouponLines &lines, PolisFile *polis)
{
    if (const std::optional<SaveResult> refused = CouponWriter::refusal(draft))
        return *refused;
    // The savepoint lets an exception from append roll back only this coupon's rows. The savepoint
    // is then released and the exception rethrown, and coupons saved earlier stay in the open
    // transaction. A duplicate throws nothing, so its savepoint is simply released with nothing
    // written.
    m_db.exec(QStringLiteral("SAVEPOINT coupon"));
    SaveResult result;
    try {
        result = CouponWriter(m_db).append(draft, lines);
    } catch (...) {
        m_db.exec(QStringLiteral("ROLLBACK TO coupon"));
        m_db.exec(QStringLiteral("RELEASE coupon"));
        throw;
    }
    m_db.exec(QStringLiteral("RELEASE coupon"));
    // The card number is queued rather than written, because the coupon is not committed yet.
    if (result.outcome == SaveResult::Saved && draft.foundInPopulation && polis)
        m_cards.append({ draft.populationRecord, draft.cardNumber, polis });
    return result;
}

QStringList CouponBatch::commit()
{
    // Card numbers are written after the commit, in save order. A failure adds its text and the
    // remaining cards are still written. Clearing the queue keeps a second commit from writing
    // them again.
    m_transaction->commit();
    QStringList warnings;
    for (const PendingCard &card : std::as_const(m_cards)) {
        const QString warning = setCardNumber(card.polis, card.record, card.cardNumber);
        if (!warning.isEmpty())
            warnings << warning;
    }
    m_cards.clear();
    return warnings;
}

bool CouponWriter::duplicateExists(const CouponDraft &d) const
{
    const TableLayout &stat = Catalogue::table(QStringLiteral("stat"));
    // A duplicate has the same card number and main diagnosis, both compared through
    // TableSet::nocase, and the same visit date. An invalid visit date matches only rows whose
    // D_za is NULL, because "= ?" never matches NULL.
    const QString sql
        = QStringLiteral("SELECT 1 FROM stat WHERE %1 = ? AND %2 AND %3 = ? LIMIT 1")
              .arg(TableSet::nocase(QStringLiteral("Nub_k")),
                  d.visitDate.isValid() ? QStringLiteral("D_za = ?") : QStringLiteral("D_za IS NULL"),
                  TableSet::nocase(QStringLiteral("D_os")));
    QVariantList params { storedField(stat, QStringLiteral("Nub_k"), d.cardNumber) };
    // Parameters follow the placeholder order, so the date sits between the card number and the
    // diagnosis, and only when it is valid.
    if (d.visitDate.isValid())
        params << Stored::date(d.visitDate);
    params << storedField(stat, QStringLiteral("D_os"), d.mainDiagnosis);
    return m_db.scalar(sql, params).isValid();
}

qint64 CouponWriter::write(const CouponDraft &d, const CouponLines &lines)
{
    const QString ogrn = Stored::toText(ClinicDatabase::clinicField(m_db, QStringLiteral("OGRN")));
    // The stat row goes in first because the Iden it returns keys every child row.
    const qint64 iden = RowInserter(m_db, Catalogue::table(QStringLiteral("stat")))
                            .insert(couponRow(d, ogrn, summarise(lines)));
    const QVariantMap copies = patientCopies(d, iden);

    RowInserter services(m_db, Catalogue::table(QStringLiteral("usl_od")));
    // Main lines carry their telemedicine and dental flags. Veteran lines store 0 for both, and
    // npl is 0 in both loops.
    for (const EnteredService &l : lines.main) {
        QVariantMap row = serviceRow(copies, l, QStringLiteral("1"), d.mainDiagnosis);
        row.insert({ { "tele", l.telemedicine ? 1 : 0 }, { "npl", 0 }, { "Pr_stom", l.dental ? 1 : 0 } });
        services.insert(row);
    }
    for (const EnteredService &l : lines.veterans) {
        // A veteran line with no diagnosis of its own takes the coupon's main diagnosis.
        QVariantMap row = serviceRow(
            copies, l, QStringLiteral("3"), l.diagnosis.isEmpty() ? d.mainDiagnosis : l.diagnosis);
        row.insert({ { "tele", 0 }, { "npl", 0 }, { "Pr_stom", 0 } });
        services.insert(row);
    }

    RowInserter companions(m_db, Catalogue::table(QStringLiteral("soput")));
    // A soput row is written once per distinct companion diagnosis, but each line gets its own
    // usl_od row. For example, two lines for one diagnosis and one line for another give two soput
    // rows and three service rows.
    QSet<QString> companionsWritten;
    for (const CompanionLine &c : lines.companions) {
        const CompanionDiagnosis &cd = c.companion;
        if (!companionsWritten.contains(cd.diagnosis)) {
            companionsWritten.insert(cd.diagnosis);
            companions.insert(companionRow(copies, cd));
        }
        services.insert(serviceRow(copies, c.service, QStringLiteral("2"), cd.diagnosis));
    }

    RowInserter prescriptions(m_db, Catalogue::table(QStringLiteral("recepr")));
    for (const Prescription &p : lines.prescriptions) {
        QVariantMap row = copies;
        // Prescription rows spell the SNILS column SS, so the copied Ss key is removed and SS is
        // added.
        row.remove(QStringLiteral("Ss"));
        row.insert({ { "SS", d.snils }, { "S_re", p.series }, { "N_re", p.number },
            { "D_vi", dateOrNull(p.date) } });
        prescriptions.insert(row);
    }

    RowInserter referrals(m_db, Catalogue::table(QStringLiteral("napr")));
    // Referral rows key the coupon as IDENT and carry no patient copies.
    for (const OncologyReferral &r : lines.referrals)
        referrals.insert({ { "IDENT", iden }, { "NAPR_V", r.kind }, { "NAPR_DATE", dateOrNull(r.date) },
            { "NAPR_MO", r.clinic }, { "MET_ISSL", r.method }, { "NAPR_USL", r.service } });

    // The family row is written only when the parent's data were saved in the draft. Names are
    // trimmed, and series and number are joined with a space.
    if (d.parentSaved) {
        const ParentData &p = d.parent;
        RowInserter(m_db, Catalogue::table(QStringLiteral("family")))
            .insert({ { "Iden", iden }, { "Fam", p.fam.trimmed() }, { "Im", p.im.trimmed() },
                { "Ot", p.ot.trimmed() }, { "Dr", dateOrNull(p.birth) },
                { "Sn_pol", p.policySeries + QLatin1Char(' ') + p.policyNumber },
                { "sn_dok", p.passportSeries + QLatin1Char(' ') + p.passportNumber }, { "adr", p.address } });
    }

    // The register is written only for an unidentified or non-local patient.
    if (d.unidentified || !d.isLocal())
        writeRegister(d);
    return iden;
}

void CouponWriter::writeRegister(const CouponDraft &d)
{
    const TableLayout &layout = Catalogue::table(QStringLiteral("registrat"));
    const QVariantMap row = registerRow(d);
    // The register is looked up by SNPOL and NubKar in stored form. Because SNPOL is empty for
    // local patients, an unidentified local patient is matched by card number alone. If no row is
    // found, a new one is inserted.
    const QVariant found = m_db.scalar(
        QStringLiteral("SELECT %1 FROM registrat WHERE SNPOL = ? AND NubKar = ?").arg(m_db.rowIdentity()),
        { storedField(layout, QStringLiteral("SNPOL"), row.value("SNPOL")),
            storedField(layout, QStringLiteral("NubKar"), row.value("NubKar")) });
    if (!found.isValid()) {
        RowInserter(m_db, layout).insert(row);
        return;
    }
    QStringList assignments;
    QVariantList params;
    // When a row is found, every column of the register row is overwritten. Column names come from
    // the layout and are quoted, and the row identity is appended last to match the WHERE
    // placeholder.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        assignments << QStringLiteral("\"%1\" = ?").arg(layout.field(it.key())->name);
        params << storedField(layout, it.key(), it.value());
    }
    params << found;
    m_db.exec(QStringLiteral("UPDATE registrat SET %1 WHERE %2 = ?")
                  .arg(assignments.join(QStringLiteral(", ")), m_db.rowIdentity()),
        params);
}

SavedCoupon CouponWriter::savedCoupon(qint64 iden) const
{
    // Reads only the visit date and the main diagnosis, and throws Error when no row has that
    // Iden.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT D_za, D_os FROM stat WHERE Iden = ?"), { iden });
    if (!q.next())
        throw Error(QStringLiteral("Статталон %1 не найден в базе статталонов").arg(iden));
    return { iden, Stored::toDate(q.value(0)), Stored::toText(q.value(1)) };
}

void CouponWriter::addCompanionLine(qint64 iden, const CompanionLine &line)
{
    WriteTransaction tx(m_db);
    // The patient copies are read back from the stat row rather than from a draft, so the added
    // rows match what the coupon already holds.
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT Ss, Sn_pol, Nub_k, D_za, D_P_Usl FROM stat WHERE Iden = ?"), { iden });
    if (!q.next())
        throw Error(QStringLiteral("Статталон %1 не найден в базе статталонов").arg(iden));
    const QVariantMap copies
        = { { "Iden", iden }, { "Ss", Stored::toText(q.value(0)) }, { "Sn_pol", Stored::toText(q.value(1)) },
              { "Nub_k", Stored::toText(q.value(2)) }, { "D_za", dateOrNull(Stored::toDate(q.value(3))) } };
    const QDate lastService = Stored::toDate(q.value(4));

    const CompanionDiagnosis &c = line.companion;
    const TableLayout &soput = Catalogue::table(QStringLiteral("soput"));
    // A soput row is inserted only if the coupon has none for that diagnosis, while the service
    // row is always added.
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM soput WHERE Iden = ? AND Diag = ?"),
                 { iden, storedField(soput, QStringLiteral("Diag"), c.diagnosis) })
             .isValid())
        RowInserter(m_db, soput).insert(companionRow(copies, c));
    RowInserter(m_db, Catalogue::table(QStringLiteral("usl_od")))
        .insert(serviceRow(copies, line.service, QStringLiteral("2"), c.diagnosis));
    const QDate date = line.service.date;
    // D_P_Usl only moves forward to a later valid date. For example, a stored 05.02 with a new
    // line dated 03.02 stays 05.02.
    if (date.isValid() && (!lastService.isValid() || date > lastService))
        m_db.exec(QStringLiteral("UPDATE stat SET D_P_Usl = ? WHERE Iden = ?"), { Stored::date(date), iden });
    tx.commit();
}
