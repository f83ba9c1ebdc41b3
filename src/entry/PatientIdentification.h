#pragma once

#include <QString>
#include <memory>

class EntryDirectory;
class PolisFile;
class TableSet;
struct CouponDraft;

// What leaving the policy number found.
struct Identification
{
    enum Source {
        NoPolicy,   // both policy fields empty: "Полис отсутствует"
        Population, // found in polis.dbf
        Register, // not in polis.dbf ("Такого полиса нет в базе застрахованных нет"), found in registrat
        Nowhere,  // found in neither
    };
    Source source = Nowhere;
    QString message;
};

// Identification of the patient by policy through polis.dbf and then the
// register registrat, and by card number for an unidentified patient. Fills
// the draft as the entry window fills its fields.
class PatientIdentification
{
public:
    PatientIdentification(const TableSet &db, const EntryDirectory &directory, const QString &dbDir);
    ~PatientIdentification();

    // Leaving the policy number field, with the series and number fields as they stand.
    Identification byPolicy(CouponDraft &draft, const QString &series, const QString &number);
    // Leaving the card number field: for an unidentified patient the register is
    // looked up by policy text and card number; true when the patient was found.
    bool byCardNumber(CouponDraft &draft);

    // polis.dbf with SnPol.ntx, opened on first use (Error when missing or damaged).
    PolisFile &polis();

    // How a passport of Russia is split: by its blank-separated groups (entry)
    // or at a fixed place, as the checks read it.
    enum class PassportSplit { Groups, FirstFive };
    // The series and number of a stored document ("Pasp"): for a passport of
    // Russia the first two groups and the third (up to 10 characters), or the
    // first five characters of the trimmed text and the rest, both trimmed;
    // otherwise the text before the first blank and the rest.
    static void splitDocument(const QString &pasp, int documentCode, QString *series, QString *number,
        PassportSplit passport = PassportSplit::Groups);

private:
    bool fillFromRegister(
        CouponDraft &draft, const QString &where, const QVariantList &params, bool sexAsStored);

    const TableSet &m_db;
    const EntryDirectory &m_directory;
    QString m_dbDir;
    std::unique_ptr<PolisFile> m_polis;
};
