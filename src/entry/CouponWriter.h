#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class PolisFile;
class TableSet;
class WriteTransaction;
struct CouponDraft;
struct CouponLines;
struct CompanionLine;

// A coupon already in the clinic database, as the coupon browser adds lines to it.
struct SavedCoupon
{
    qint64 iden = 0;
    QDate visitDate;       // D_za
    QString mainDiagnosis; // D_os
};

// How a save ended.
struct SaveResult
{
    enum Outcome {
        Saved,
        NoUser, // no user chosen: the user page is shown, nothing is lost
        NoConsent, // "Статталон по пациенту не сохранится без согласия "
        NoPurpose, // "Выберите цель посещения": the entered coupon is kept
        Duplicate, // "Статталон по пациенту на данную дату уже введен"
    };
    Outcome outcome = Saved;
    qint64 iden = 0;
    QString message;
    QString warning; // a failed card number write-back into polis.dbf after the commit

    // The coupon is done with: the working tables are emptied and the window reset.
    bool endsCoupon() const { return outcome == Saved || outcome == NoConsent || outcome == Duplicate; }
};

// Writes a coupon and all its rows into the clinic database in one write
// transaction: the duplicate test and the append run under the write lock, so
// two workstations saving the same card, visit date and main diagnosis cannot
// both succeed. An engine error rolls everything back and is thrown with the
// engine's text. The card number goes into polis.dbf only after the commit.
class CouponWriter
{
public:
    explicit CouponWriter(TableSet &db);
    ~CouponWriter();

    SaveResult save(const CouponDraft &draft, const CouponLines &lines, PolisFile *polis = nullptr);

    static QString duplicateMessage();
    // Why a coupon cannot be saved at all (no user, no consent, no purpose); none when it can.
    static std::optional<SaveResult> refusal(const CouponDraft &draft);
    // The duplicate test and the append, inside a transaction the caller holds.
    SaveResult append(const CouponDraft &draft, const CouponLines &lines);
    // The card number of a patient found in the population base into polis.dbf
    // once the coupon is committed; a failure comes back as a warning, the coupon
    // stays saved.
    static QString writeCardNumber(const CouponDraft &draft, PolisFile *polis);

    // The coupon of that identity; Error when there is none.
    SavedCoupon savedCoupon(qint64 iden) const;
    // A companion service added to a saved coupon (the browse mode of the
    // companion diagnoses): the soput row when the coupon has none for that
    // diagnosis, the usl_od row with O_s "2" carrying the coupon's copies of
    // the patient, and D_P_Usl moved to a later service date; one transaction.
    void addCompanionLine(qint64 iden, const CompanionLine &line);

private:
    qint64 write(const CouponDraft &draft, const CouponLines &lines);
    bool duplicateExists(const CouponDraft &draft) const;
    void writeRegister(const CouponDraft &draft);

    TableSet &m_db;
    QString m_ogrn;
};

// Coupons of a bulk writer (the demo) in one write transaction, each under a
// savepoint of its own, so that an engine error drops that coupon alone and
// is thrown; the card numbers go into polis.dbf after the commit. The entry
// window saves each coupon in a transaction of its own.
class CouponBatch
{
public:
    explicit CouponBatch(TableSet &db);
    ~CouponBatch(); // rolls back what is not committed

    SaveResult save(const CouponDraft &draft, const CouponLines &lines, PolisFile *polis);
    // Commits the coupons saved; returns the warnings of their card numbers.
    QStringList commit();

private:
    struct PendingCard
    {
        quint32 record = 0;
        QString cardNumber;
        PolisFile *polis = nullptr;
    };

    TableSet &m_db;
    std::unique_ptr<WriteTransaction> m_transaction;
    QList<PendingCard> m_cards;
};
