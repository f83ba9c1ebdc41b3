#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The disability change choice of the patient page.
enum class DisabilityChange { None, Established, Removed, ReferredToMse };

// The page "Ввод данных по иногородним".
struct NonResidentData
{
    std::optional<int> settlement;     // nas_punkt.CODE -> C_NASP
    std::optional<int> streetType;     // tip_street.CODE -> C_STR
    QString citizenship;               // OKSM.KOD -> C_GR
    std::optional<int> representative; // tip_delegat.CODE -> C_DEL, O_Sl
    QString representativeName;        // its NAIM, for the passport rule
    std::optional<int> documentType;   // DOCS.C_DOC -> C_DOC
    QString documentSeries;
    QString documentNumber;
    QString workPlace;                    // M_Work
    QDate policyFrom;                     // d_na
    QDate policyTo = QDate(9999, 12, 31); // d_ko
    QString residence;                    // Terr.Kod -> registrat.Region
    QString birthReliability;             // stat.dost: empty, "4", "5" or "6"
};

// The page of a newborn's parent.
struct ParentData
{
    QString fam, im, ot;
    QDate birth;
    QString policySeries, policyNumber;
    QString passportSeries, passportNumber;
    QString address;
};

// The coupon being entered: what the entry window's fields hold (as coded
// values, the way the coupon stores them) and the working state kept
// between field events.
struct CouponDraft
{
    // Kept for the whole entry session.
    int userNumber = 0;    // sp_polz.N_pol; 0 while no user is chosen
    int paidWorkPlace = 0; // m_work.Sh chosen for a paid coupon; 0 when none

    // Patient page.
    QString policySeries, policyNumber; // the fields (normalised on leaving the number)
    QString typedSeries, typedNumber;   // trimmed, as typed
    QString snils, cardNumber, districtNumber;
    QString fam, im, ot, sex;
    QDate birth;
    QString district, city, street, house, block, flat;
    QString townOrVillage;
    QString social, disabilityGroup;
    DisabilityChange disabilityChange = DisabilityChange::None;
    QString visitResult, outcome, benefit;
    QString payment = QStringLiteral("1");
    QString place = QStringLiteral("1");
    QString purpose; // "1".."9"; empty while none is chosen
    bool nonResident = false;
    QString territory, insurer; // Terr, Company
    QDate visitDate;
    QDate fillingDate;
    QString consent = QStringLiteral("3");
    QString documentCase = QStringLiteral("0");

    // Main diagnosis page.
    QString mainDiagnosis;
    QString character = QStringLiteral("1");
    QString dispensary = QStringLiteral("0");
    QString trauma, previousDiagnosis;
    QDate previousDiagnosisDate;
    QString firstThisYear = QStringLiteral("+");
    QString mes;

    // Sick-leave page.
    QDate sickLeaveOpened, sickLeaveClosed;
    QString sickLeave; // "1" primary, "2" continuation, empty
    QString sickLeaveReason = QStringLiteral("0");
    QString careSex = QStringLiteral("0");
    QString careAge;

    NonResidentData nonResidentData;
    ParentData parent;

    // Working state.
    bool foundInPopulation = false;
    quint32 populationRecord = 0; // the polis.dbf record found
    bool unidentified = false;
    bool parentSaved = false;
    bool veteran = false; // the hidden mark "Участник ВОВ"
    int age = 0;

    bool isLocal() const;
    bool policyEmpty() const { return policySeries.trimmed().isEmpty() && policyNumber.trimmed().isEmpty(); }
    // Series, one blank and number, or the number alone without a series.
    static QString policyText(const QString &series, const QString &number);
    // stat.Sn_pol: the trimmed fields for the local territory, the typed texts otherwise.
    QString couponPolicy() const;
    // Sn_pol of the service lines, companion diagnoses and prescriptions:
    // trimmed series, one blank, trimmed number.
    QString linePolicy() const;
    QString address() const; // district, settlement, street, house, block, flat joined by ","

    // The draft of the next coupon: every field emptied, the kept state kept.
    void resetForNextCoupon();
};
