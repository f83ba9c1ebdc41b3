/*
 * Enters a coupon given as a JSON object into a CouponEntry through the same leave, choose and add
 * calls the entry window makes, so the same rules apply. Fields wraps each JSON object together
 * with its place in the coupon and the table its values go to. It converts values to text,
 * integers, dates or codes and throws Error naming the field on a bad value. enter() runs the
 * sections in a fixed order: patient, diagnosis, sick leave, optional nonResident and parent, then
 * the lines. The lines therefore see the diagnoses and social status already set. The first
 * refusal throws; the non-blocking messages gathered on the way are returned.
 */
#include "entry/CouponJson.h"

#include "db/Catalogue.h"
#include "db/CodedValues.h"
#include "entry/CouponEntry.h"
#include "entry/CouponFieldRules.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace CouponJson {

namespace {

// The values of one JSON object, named in messages by its place in the coupon.
// The table its values go to bounds the texts: a text longer than its column
// is refused rather than cut (a cut doctor's code is another doctor's).
class Fields
{
public:
    // Only the address of the layout is kept, so the layout must outlive this Fields. tableLayout
    // hands out references from Catalogue.
    Fields(const QJsonObject &object, const QString &place, const TableLayout &table)
        : m_object(object)
        , m_place(place)
        , m_table(&table)
    {
    }

    // A key holding JSON null counts as absent, so every "if has" step treats null and a missing
    // key alike.
    bool has(const QString &key) const { return m_object.contains(key) && !m_object.value(key).isNull(); }
    QString name(const QString &key) const
    {
        // The top-level object has an empty place, so its keys are named bare. Nested keys read
        // like "lines[2].Kod_vr" or "parent.N_pol".
        return m_place.isEmpty() ? key : m_place + QLatin1Char('.') + key;
    }

    // A missing key yields an undefined QJsonValue whose toString() is empty. text() of an absent
    // key is therefore "" rather than an error, and many callers rely on this.
    QString text(const QString &key) const
    {
        const QJsonValue v = m_object.value(key);
        if (v.isObject() || v.isArray())
            throw Error(
                QStringLiteral("Поле %1: ожидается значение, а не %2")
                    .arg(name(key), v.isObject() ? QStringLiteral("объект") : QStringLiteral("список")));
        // Up to 15 significant digits are kept, so 12 gives "12" and 1.5 gives "1.5" rather than
        // fixed-point text.
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 15);
        if (v.isBool())
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        const QString s = v.toString();
        if (s.contains(QChar(u'\0')))
            throw Error(QStringLiteral("Поле %1: недопустимый символ с кодом 0").arg(name(key)));
        // Only string values reach the width check, because numbers and booleans returned above.
        // Keys that are not Text columns of the bound table pass unmeasured.
        const FieldDef *column = m_table->field(key);
        if (column && column->type == FieldType::Text)
            requireAccepted(FieldRules::fitsWidth(s, column->width, name(key)));
        return s;
    }

    std::optional<int> integer(const QString &key) const
    {
        // Absent, null or blank gives nullopt. The text() calls below repeat the same conversion
        // and checks.
        if (!has(key) || text(key).trimmed().isEmpty())
            return std::nullopt;
        bool ok = false;
        // "12" and a JSON 12 both give 12, while "1.5", a JSON 1.5 or "12a" throw.
        const int value = text(key).trimmed().toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("Поле %1: \"%2\" не является целым числом").arg(name(key), text(key)));
        return value;
    }

    // An absent or blank key counts as 0, so only a non-zero integer sets the flag, and text like
    // "yes" throws.
    bool flag(const QString &key) const { return integer(key).value_or(0) != 0; }

    QDate date(const QString &key) const
    {
        // Absent or blank text is not an error and the unparsed result is returned. Only non-blank
        // text that fails to parse throws.
        const QDate d = FieldRules::parseDate(text(key));
        if (!d.isValid() && !text(key).trimmed().isEmpty())
            throw Error(
                QStringLiteral("Поле %1: \"%2\" не является датой ДД.ММ.ГГГГ").arg(name(key), text(key)));
        return d;
    }

    // A coded choice: empty, or one of the codes of the list.
    QString code(const QString &key, const QString &list) const
    {
        // The check already names the field by its place, so a refusal is thrown with its message
        // unchanged.
        const FieldCheck c = FieldRules::code(list, text(key), name(key));
        requireAccepted(c);
        return c.value;
    }

    // The objects of a list, each bound by the table its values go to.
    QList<Fields> list(const QString &key, const QString &table) const
    {
        QList<Fields> items;
        // An absent or null key gives an empty list, while a present value that is not an array
        // throws.
        if (!has(key))
            return items;
        if (!m_object.value(key).isArray())
            throw Error(QStringLiteral("Поле %1: ожидается список").arg(name(key)));
        const QJsonArray array = m_object.value(key).toArray();
        for (int i = 0; i < array.size(); ++i) {
            // Items are counted from 1 in messages, e.g. the first line is "lines[1]".
            const QString place = QStringLiteral("%1[%2]").arg(name(key)).arg(i + 1);
            if (!array.at(i).isObject())
                throw Error(QStringLiteral("Поле %1: ожидается объект").arg(place));
            items << Fields(array.at(i).toObject(), place, tableLayout(table));
        }
        return items;
    }

    Fields object(const QString &key, const QString &table) const
    {
        // Unlike list(), this needs the key: an absent or null value fails isObject() and throws.
        if (!m_object.value(key).isObject())
            throw Error(QStringLiteral("Поле %1: ожидается объект").arg(name(key)));
        return Fields(m_object.value(key).toObject(), name(key), tableLayout(table));
    }

    // The layout of a table of the clinic database or of entry's scratch set.
    static const TableLayout &tableLayout(const QString &table)
    {
        // The clinic database catalogue is searched first. A name not found there is taken from
        // entry's working tables via Catalogue::workTable.
        const TableLayout *layout = Catalogue::find(table);
        return layout ? *layout : Catalogue::workTable(table);
    }

private:
    // A check whose refusal names the field itself.
    static void requireAccepted(const FieldCheck &check)
    {
        // Used for checks that were given the field's name, so the message is thrown as it is.
        if (!check.accepted())
            throw Error(check.message);
    }

    QJsonObject m_object;
    QString m_place;
    const TableLayout *m_table;
};

// A refused field stops the entry with the rule's message.
void require(const FieldCheck &check, const Fields &f, const QString &key)
{
    // Entry methods refuse without knowing the JSON place, so the message is built here from the
    // place of the key.
    if (!check.accepted())
        throw Error(FieldRules::refusalMessage(check, f.name(key)));
}

void setText(const Fields &f, const QString &key, QString &target)
{
    // An absent or null key leaves whatever the draft already holds.
    if (f.has(key))
        target = f.text(key);
}

void enterPatient(CouponEntry &entry, const Fields &f, QStringList &shown)
{
    CouponDraft &d = entry.draft();
    // Always called; without the keys the series and number read as empty. Its message is
    // collected for showing, not thrown.
    const Identification found
        = entry.leavePolicyNumber(f.text(QStringLiteral("S_pol")), f.text(QStringLiteral("N_pol")));
    if (!found.message.isEmpty())
        shown << found.message;
    setText(f, QStringLiteral("Ss"), d.snils);
    if (f.has(QStringLiteral("Nub_k")))
        require(entry.leaveCardNumber(f.text(QStringLiteral("Nub_k"))), f, QStringLiteral("Nub_k"));
    setText(f, QStringLiteral("Ny"), d.districtNumber);
    // The three name parts share FieldRules::name. Absent parts keep the draft's values.
    for (auto [key, target] : { std::pair { "Fam", &d.fam }, { "Im", &d.im }, { "Ot", &d.ot } }) {
        if (f.has(QLatin1String(key)))
            *target = FieldRules::name(f.text(QLatin1String(key)));
    }
    if (f.has(QStringLiteral("W"))) {
        const FieldCheck sex = FieldRules::sex(f.text(QStringLiteral("W")));
        require(sex, f, QStringLiteral("W"));
        d.sex = sex.value;
    }
    if (f.has(QStringLiteral("Dr")))
        entry.leaveBirthDate(f.date(QStringLiteral("Dr")));
    if (f.has(QStringLiteral("District")))
        d.district = FieldRules::district(f.text(QStringLiteral("District")));
    setText(f, QStringLiteral("City"), d.city);
    setText(f, QStringLiteral("Street"), d.street);
    setText(f, QStringLiteral("House"), d.house);
    setText(f, QStringLiteral("Gourp"), d.block);
    setText(f, QStringLiteral("Flat"), d.flat);
    if (f.has(QStringLiteral("Gs"))) {
        const FieldCheck gs = FieldRules::townOrVillage(f.text(QStringLiteral("Gs")));
        require(gs, f, QStringLiteral("Gs"));
        d.townOrVillage = gs.value;
    }
    if (f.has(QStringLiteral("Soc")))
        entry.chooseSocialStatus(f.text(QStringLiteral("Soc")));
    setText(f, QStringLiteral("Inval"), d.disabilityGroup);
    // Read even when absent, as empty text. "6" and "7" win over MSE, so Sn_inv "6" with MSE 1
    // gives Established. MSE counts only when Sn_inv is neither, and anything else leaves the
    // draft's value.
    const QString change = f.code(QStringLiteral("Sn_inv"), QStringLiteral("stat.Sn_inv"));
    if (change == QStringLiteral("6"))
        d.disabilityChange = DisabilityChange::Established;
    else if (change == QStringLiteral("7"))
        d.disabilityChange = DisabilityChange::Removed;
    else if (f.integer(QStringLiteral("MSE")).value_or(0) == 1)
        d.disabilityChange = DisabilityChange::ReferredToMse;
    setText(f, QStringLiteral("Rez_ob"), d.visitResult);
    setText(f, QStringLiteral("ISX_L"), d.outcome);
    if (f.has(QStringLiteral("CKatl")))
        require(entry.leaveBenefitCode(f.text(QStringLiteral("CKatl"))), f, QStringLiteral("CKatl"));
    if (f.has(QStringLiteral("Vid_o")))
        entry.choosePayment(f.code(QStringLiteral("Vid_o"), QStringLiteral("stat.Vid_o")));
    // Only a non-blank integer calls choosePaidWorkPlace, and 0 still calls it.
    if (const std::optional<int> work = f.integer(QStringLiteral("m_work")))
        entry.choosePaidWorkPlace(*work);
    if (f.has(QStringLiteral("M_obsl")))
        d.place = f.code(QStringLiteral("M_obsl"), QStringLiteral("stat.M_obsl"));
    if (f.has(QStringLiteral("Cel_p")))
        d.purpose = f.code(QStringLiteral("Cel_p"), QStringLiteral("stat.Cel_p"));
    if (f.has(QStringLiteral("Company"))) {
        // Without Terr the insurer is taken as local. Any other territory makes chooseInsurer
        // treat the patient as non-resident and preset citizenship and document type.
        const QString territory = f.has(QStringLiteral("Terr")) ? f.text(QStringLiteral("Terr"))
                                                                : QLatin1String(CodedValues::localTerritory);
        require(entry.chooseInsurer(territory != QLatin1String(CodedValues::localTerritory), territory,
                    f.text(QStringLiteral("Company"))),
            f, QStringLiteral("Company"));
    }
    if (f.has(QStringLiteral("D_za")))
        require(entry.leaveVisitDate(f.text(QStringLiteral("D_za"))), f, QStringLiteral("D_za"));
    if (f.has(QStringLiteral("D_zapol")))
        require(entry.leaveFillingDate(f.text(QStringLiteral("D_zapol"))), f, QStringLiteral("D_zapol"));
    if (f.has(QStringLiteral("Disp_ra")))
        d.consent = f.code(QStringLiteral("Disp_ra"), QStringLiteral("stat.Disp_ra"));
    if (f.has(QStringLiteral("C_p")))
        d.documentCase = f.code(QStringLiteral("C_p"), QStringLiteral("stat.C_p"));
}

void enterDiagnosis(CouponEntry &entry, const Fields &f, QStringList &shown)
{
    CouponDraft &d = entry.draft();
    if (f.has(QStringLiteral("D_os")))
        require(entry.leaveMainDiagnosis(f.text(QStringLiteral("D_os"))), f, QStringLiteral("D_os"));
    if (f.has(QStringLiteral("Xar_z")))
        d.character = f.code(QStringLiteral("Xar_z"), QStringLiteral("stat.Xar_z"));
    if (f.has(QStringLiteral("D_uch")))
        d.dispensary = f.code(QStringLiteral("D_uch"), QStringLiteral("stat.D_uch"));
    setText(f, QStringLiteral("Travma"), d.trauma);
    if (f.has(QStringLiteral("D_ra")))
        d.previousDiagnosis = FieldRules::diagnosisTyped(f.text(QStringLiteral("D_ra"))).trimmed();
    // Read without a has() test, so an absent key is no error and still overwrites the draft's
    // date.
    d.previousDiagnosisDate = f.date(QStringLiteral("Data_d_ra"));
    if (f.has(QStringLiteral("Zab_G")))
        d.firstThisYear = f.code(QStringLiteral("Zab_G"), QStringLiteral("stat.Zab_G"));
    if (f.has(QStringLiteral("K_Mes"))) {
        // The level warning does not stop entry; it is collected with the other messages to show.
        const QString warning = entry.leaveMes(f.text(QStringLiteral("K_Mes")));
        if (!warning.isEmpty())
            shown << warning;
    }
}

void enterSickLeave(CouponEntry &entry, const Fields &f)
{
    CouponDraft &d = entry.draft();
    // The opening goes first, because the closing rule compares with the opening and leaving the
    // opening also selects "Первичный".
    if (f.has(QStringLiteral("Db_ot")))
        require(entry.leaveSickLeaveOpened(f.text(QStringLiteral("Db_ot"))), f, QStringLiteral("Db_ot"));
    if (f.has(QStringLiteral("Db_za")))
        require(entry.leaveSickLeaveClosed(f.text(QStringLiteral("Db_za"))), f, QStringLiteral("Db_za"));
    // Set after the opening, so a Bl given here replaces the choice the opening made.
    if (f.has(QStringLiteral("Bl")))
        d.sickLeave = f.code(QStringLiteral("Bl"), QStringLiteral("stat.Bl"));
    if (f.has(QStringLiteral("Pric_bl")))
        d.sickLeaveReason = f.code(QStringLiteral("Pric_bl"), QStringLiteral("stat.Pric_bl"));
    if (f.has(QStringLiteral("BL_ux_p")))
        d.careSex = f.code(QStringLiteral("BL_ux_p"), QStringLiteral("stat.BL_ux_p"));
    setText(f, QStringLiteral("Bl_ux_vz"), d.careAge);
}

void enterNonResident(CouponEntry &entry, const Fields &f)
{
    NonResidentData &n = entry.draft().nonResidentData;
    if (f.has(QStringLiteral("C_NASP")))
        n.settlement = f.integer(QStringLiteral("C_NASP"));
    if (f.has(QStringLiteral("C_STR")))
        n.streetType = f.integer(QStringLiteral("C_STR"));
    setText(f, QStringLiteral("C_GR"), n.citizenship);
    if (f.has(QStringLiteral("C_DEL")))
        n.representative = f.integer(QStringLiteral("C_DEL"));
    // The type is entered before the series and number, which are then checked against masks.
    if (const std::optional<int> type = f.integer(QStringLiteral("C_DOC")))
        require(entry.leaveDocumentType(*type), f, QStringLiteral("C_DOC"));
    // Either key starts the check with both, the missing one read as empty. A refusal is named on
    // Doc_ser, as the window sends the focus to the series.
    if (f.has(QStringLiteral("Doc_ser")) || f.has(QStringLiteral("Doc_nom")))
        require(
            entry.leaveDocumentNumber(f.text(QStringLiteral("Doc_ser")), f.text(QStringLiteral("Doc_nom"))),
            f, QStringLiteral("Doc_ser"));
    setText(f, QStringLiteral("M_Work"), n.workPlace);
    if (f.has(QStringLiteral("d_na")))
        n.policyFrom = f.date(QStringLiteral("d_na"));
    if (f.has(QStringLiteral("d_ko")))
        n.policyTo = f.date(QStringLiteral("d_ko"));
    setText(f, QStringLiteral("Region"), n.residence);
    if (f.has(QStringLiteral("dost")))
        n.birthReliability = f.code(QStringLiteral("dost"), QStringLiteral("stat.dost"));
}

void enterParent(CouponEntry &entry, const Fields &f)
{
    ParentData &p = entry.draft().parent;
    // All parent fields are read without has() tests, so an absent key stores empty text or an
    // unparsed date.
    p.fam = FieldRules::name(f.text(QStringLiteral("Fam")));
    p.im = FieldRules::name(f.text(QStringLiteral("Im")));
    p.ot = FieldRules::name(f.text(QStringLiteral("Ot")));
    p.birth = f.date(QStringLiteral("Dr"));
    // A policy refusal is named on N_pol, whichever of the two was wrong.
    require(entry.leaveParentPolicy(f.text(QStringLiteral("S_pol")), f.text(QStringLiteral("N_pol"))), f,
        QStringLiteral("N_pol"));
    p.passportSeries = f.text(QStringLiteral("Pasp_ser"));
    p.passportNumber = f.text(QStringLiteral("Pasp_nom"));
    p.address = f.text(QStringLiteral("adr"));
    // Called last, after every parent field above is in the draft.
    entry.saveParent();
}

// The key of the line object a refused field came from.
QString serviceKey(ServiceField field)
{
    // Maps the line field that refused back to its JSON key, so the error names e.g.
    // "lines[1].Kod_vr".
    switch (field) {
    case ServiceField::Date:
        return QStringLiteral("Data_ok");
    case ServiceField::Doctor:
        return QStringLiteral("Kod_vr");
    case ServiceField::Nurse:
        return QStringLiteral("Kod_ss");
    case ServiceField::CurrentCode:
        return QStringLiteral("Kod_ys_mz");
    case ServiceField::OlderCode:
        return QStringLiteral("Kod_ys");
    }
    // Reached only for a value outside the enumerators above, and it gives an empty key.
    return {};
}

EnteredService enterService(ServiceEntry service, const Fields &f, bool withCurrentCode)
{
    // The raw texts are collected and handed to enterServiceLine, which applies the line rules.
    // Each refusal comes back through the callback to require() and throws with the key of the
    // field.
    ServiceLineInput typed;
    typed.date = f.text(QStringLiteral("Data_ok"));
    typed.doctor = f.text(QStringLiteral("Kod_vr"));
    typed.nurse = f.text(QStringLiteral("Kod_ss"));
    if (f.has(QStringLiteral("Urov")))
        typed.level = f.code(QStringLiteral("Urov"), QStringLiteral("usl_od.Urov"));
    // False for veteran lines, whose currentCode is then left unset and whose Kod_ys_mz is never
    // read.
    if (withCurrentCode)
        typed.currentCode = f.text(QStringLiteral("Kod_ys_mz"));
    typed.olderCode = f.text(QStringLiteral("Kod_ys"));
    if (f.has(QStringLiteral("Kol"))) {
        typed.quantity = f.text(QStringLiteral("Kol"));
        bool number = false;
        // Only a whole number of zero or less is refused here, e.g. "0" or "-2". Text that is not
        // a number, such as "abc", leaves number false and passes this test.
        if (typed.quantity->trimmed().toInt(&number) <= 0 && number)
            throw Error(QStringLiteral("Поле %1: количество должно быть больше нуля")
                            .arg(f.name(QStringLiteral("Kol"))));
    }
    typed.roundTheClock = f.flag(QStringLiteral("Pr_tr"));
    if (f.has(QStringLiteral("Pr_stom")))
        typed.dental = f.flag(QStringLiteral("Pr_stom"));
    EnteredService line = enterServiceLine(std::move(service), typed,
        [&](const FieldCheck &check, ServiceField field) { require(check, f, serviceKey(field)); });
    // Set after the line is built, outside the line rules.
    line.telemedicine = f.flag(QStringLiteral("Tele"));
    return line;
}

void enterLines(CouponEntry &entry, const Fields &f)
{
    // Each main line gets a service entry for the draft's main diagnosis, fetched anew per line.
    for (const Fields &l : f.list(QStringLiteral("lines"), QStringLiteral("temp")))
        entry.addService(enterService(entry.serviceEntry(entry.draft().mainDiagnosis), l, true));

    for (const Fields &c : f.list(QStringLiteral("companions"), QStringLiteral("temp_sop"))) {
        CompanionDiagnosis companion;
        const FieldCheck diagnosis
            = CouponFieldRules::companionDiagnosis(entry.directory(), c.text(QStringLiteral("Diag")));
        // The refusal already carries the unknown-diagnosis message, so only the place is
        // prefixed.
        if (!diagnosis.accepted())
            throw Error(QStringLiteral("Поле %1: %2").arg(c.name(QStringLiteral("Diag")), diagnosis.message));
        companion.diagnosis = diagnosis.value;
        if (c.has(QStringLiteral("XarZab")))
            companion.character = c.code(QStringLiteral("XarZab"), QStringLiteral("soput.Xar_z"));
        if (c.has(QStringLiteral("Disp")))
            companion.dispensary = c.code(QStringLiteral("Disp"), QStringLiteral("soput.D_uch"));
        if (c.has(QStringLiteral("ZA_g")))
            companion.firstThisYear = c.code(QStringLiteral("ZA_g"), QStringLiteral("soput.Zab_G"));
        // Read without a has() test; absent gives an empty code.
        companion.mes = c.text(QStringLiteral("K_mes")).trimmed();
        for (const Fields &l : c.list(QStringLiteral("lines"), QStringLiteral("temp")))
            entry.addCompanionService(
                companion, enterService(entry.serviceEntry(companion.diagnosis), l, true));
    }

    const QList<Fields> veterans = f.list(QStringLiteral("veterans"), QStringLiteral("temp_ve"));
    // Checked before any veteran line is added, so a refusal adds none. The veteran mark comes
    // from social status "9" in the patient section.
    if (!veterans.isEmpty() && !entry.draft().veteran)
        throw Error(QStringLiteral("Доп.услуги для участников ВОВ вводятся только при социальном статусе 9"));
    for (const Fields &l : veterans)
        entry.addVeteranService(enterService(entry.veteranServiceEntry(), l, false));

    for (const Fields &r : f.list(QStringLiteral("prescriptions"), QStringLiteral("temp_rec"))) {
        // Checked for every prescription and named on RSer; it needs the benefit category from the
        // patient section.
        require(entry.canAddPrescription(), r, QStringLiteral("RSer"));
        require(entry.leavePrescriptionDate(r.text(QStringLiteral("Data_v"))), r, QStringLiteral("Data_v"));
        // Data_v is read twice: as text for the entry's rule above, then parsed as the stored
        // date.
        entry.addPrescription({ r.text(QStringLiteral("RSer")), r.text(QStringLiteral("RNumb")),
            r.date(QStringLiteral("Data_v")) });
    }

    for (const Fields &r : f.list(QStringLiteral("referrals"), QStringLiteral("temp_napr"))) {
        OncologyReferral referral;
        // The entry writes the code it found into referral.service. Kind and method are codes
        // turned into numbers, where an empty code gives 0.
        require(entry.leaveReferralService(r.text(QStringLiteral("NAPR_USL")), &referral.service), r,
            QStringLiteral("NAPR_USL"));
        referral.kind = r.code(QStringLiteral("NAPR_V"), QStringLiteral("napr.NAPR_V")).toInt();
        referral.method = r.code(QStringLiteral("MET_ISSL"), QStringLiteral("napr.MET_ISSL")).toInt();
        referral.date = r.date(QStringLiteral("NAPR_DATE"));
        referral.clinic = r.text(QStringLiteral("NAPR_MO"));
        entry.addReferral(referral);
    }
}

} // namespace

QJsonObject readFile(const QString &path)
{
    QFile file(path);
    // Every failure throws Error with the path in native separators.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // The offset that QJsonParseError reports is a position in the bytes read.
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("Файл %1: неверный JSON (позиция %2): %3")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(error.offset)
                        .arg(error.errorString()));
    // A top-level array or scalar is refused; only an object is a coupon.
    if (!doc.isObject())
        throw Error(QStringLiteral("Файл %1: статталон должен быть объектом JSON")
                        .arg(QDir::toNativeSeparators(path)));
    return doc.object();
}

QStringList enter(CouponEntry &entry, const QJsonObject &coupon)
{
    // The top level is bound to stat with an empty place, so its keys are named bare.
    const Fields f(coupon, QString(), Fields::tableLayout(QStringLiteral("stat")));
    QStringList shown;
    enterPatient(entry, f, shown);
    enterDiagnosis(entry, f, shown);
    enterSickLeave(entry, f);
    // contains() is true for a null value too, and object() then throws because null is not an
    // object.
    if (coupon.contains(QStringLiteral("nonResident")))
        enterNonResident(entry, f.object(QStringLiteral("nonResident"), QStringLiteral("registrat")));
    if (coupon.contains(QStringLiteral("parent")))
        enterParent(entry, f.object(QStringLiteral("parent"), QStringLiteral("family")));
    enterLines(entry, f);
    // Only messages that did not stop entry are returned. A refusal has already thrown, leaving in
    // the draft what was entered before it.
    return shown;
}

} // namespace CouponJson
