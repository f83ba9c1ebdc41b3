#pragma once

#include "widgets/OperationWindow.h"
#include "widgets/Fields.h"
#include "entry/ScratchTables.h"

#include <functional>
#include <memory>

class ChoiceGroup;
class CouponEntry;
class EntryDirectory;
class LetterField;
class LookupCombo;
class QLabel;
class QPushButton;

// "Сопутствующие диагнозы": a companion diagnosis with its attributes; each
// service added through the service dialog carries them. In entry mode the
// lines go into the working table temp_sop of the coupon being entered; in
// browse mode (the coupon browser) straight into usl_od and soput of a saved
// coupon.
class TFVVSoput : public OperationWindow
{
    Q_OBJECT
public:
    // Entry mode.
    explicit TFVVSoput(CouponEntry &entry, QWidget *parent = nullptr);
    // Browse mode on the saved coupon iden of the clinic database db (whose
    // directory tables and dBASE files are in dbDir).
    TFVVSoput(TableSet &db, const QString &dbDir, qint64 iden, QWidget *parent = nullptr);
    ~TFVVSoput() override;

    CompanionDiagnosis companion() const;
    int linesAdded() const { return m_linesAdded; }

    LetterField *diagnosisField() const { return m_diagnosis; }
    QLabel *diagnosisName() const { return m_diagnosisName; }
    ChoiceGroup *characterChoice() const { return m_character; }
    ChoiceGroup *dispensaryChoice() const { return m_dispensary; }
    ChoiceGroup *firstThisYearChoice() const { return m_firstThisYear; }
    LookupCombo *mesList() const { return m_mes; }
    QPushButton *addServicesButton() const { return m_addServices; }
    QPushButton *closeButton() const { return m_close; }

private:
    // Where the services go and what the service dialog is given.
    struct Target
    {
        const EntryDirectory *directory = nullptr;
        QDate visitDate;
        QString levelPreset;
        bool dental = false;
        std::function<void(const CompanionLine &)> store;
    };
    explicit TFVVSoput(QWidget *parent);
    void build();
    void diagnosisTyped();
    void addServices();

    std::unique_ptr<EntryDirectory> m_ownDirectory; // browse mode
    Target m_target;
    int m_linesAdded = 0;
    LetterField *m_diagnosis;
    QLabel *m_diagnosisName;
    ChoiceGroup *m_character;
    ChoiceGroup *m_dispensary;
    ChoiceGroup *m_firstThisYear;
    LookupCombo *m_mes;
    QPushButton *m_addServices;
    QPushButton *m_close;
};
