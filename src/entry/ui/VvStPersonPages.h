/*
 * Declares the two EntryPage subclasses built in VvStPersonPages.cpp: the sick-leave certificate
 * page and the non-resident patient page. Each takes the shared CouponEntry, fills its fields from
 * a CouponDraft in load and writes them back in store. Each exposes its widgets to the window.
 * Only the non-resident page has a signal, which the window uses to move to the main diagnosis.
 */
#pragma once

#include "entry/ui/EntryPage.h"

class ChoiceGroup;
class DateField;
class QGroupBox;

// "Больничный лист": the sick-leave certificate, with the person cared for.
class SickLeavePage : public EntryPage
{
    Q_OBJECT
public:
    explicit SickLeavePage(CouponEntry &entry, QWidget *parent = nullptr);
    void load(const CouponDraft &draft) override;
    void store(CouponDraft &draft) const override;

    DateField *openedField() const { return m_opened; }
    DateField *closedField() const { return m_closed; }
    ChoiceGroup *kindChoice() const { return m_kind; }
    ChoiceGroup *reasonChoice() const { return m_reason; }
    // The group holding the cared-for person's sex and age; it is visible only for the "По уходу"
    // reason.
    QGroupBox *careBox() const { return m_care; }
    ChoiceGroup *careSexChoice() const { return m_careSex; }
    QLineEdit *careAgeField() const { return m_careAge; }

private:
    DateField *m_opened;
    DateField *m_closed;
    ChoiceGroup *m_kind;
    ChoiceGroup *m_reason;
    QGroupBox *m_care;
    ChoiceGroup *m_careSex;
    QLineEdit *m_careAge;
};

// "Ввод данных по иногородним": residence, citizenship, document and policy
// dates of a non-resident (or unidentified) patient, kept in the register.
class NonResidentPage : public EntryPage
{
    Q_OBJECT
public:
    explicit NonResidentPage(CouponEntry &entry, QWidget *parent = nullptr);
    void load(const CouponDraft &draft) override;
    void store(CouponDraft &draft) const override;
    // The residence list, which the window focuses when it opens this page.
    QWidget *firstField() const;

    LookupCombo *residenceList() const { return m_residence; }
    LookupCombo *settlementList() const { return m_settlement; }
    LookupCombo *streetTypeList() const { return m_streetType; }
    LookupCombo *citizenshipList() const { return m_citizenship; }
    LookupCombo *representativeList() const { return m_representative; }
    LookupCombo *documentList() const { return m_document; }
    // Shows "Документ", or the message of a refused document type.
    QLabel *documentLabel() const { return m_documentLabel; }
    QLineEdit *seriesField() const { return m_series; }
    QLineEdit *numberField() const { return m_number; }
    // Indexes 0 to 3 map to the birth reliability codes empty, "4", "5" and "6" in load and store.
    ChoiceGroup *reliabilityChoice() const { return m_reliability; }
    DateField *policyFromField() const { return m_policyFrom; }
    DateField *policyToField() const { return m_policyTo; }
    QLineEdit *workPlaceField() const { return m_workPlace; }

Q_SIGNALS:
    void finished(); // the policy end date left or Enter in the place of work: "Основной диагноз"

private:
    void connectRules();
    // Asks the entry about the chosen document type; with none chosen it accepts without asking.
    FieldCheck leaveDocumentType();

    LookupCombo *m_residence;
    LookupCombo *m_settlement;
    LookupCombo *m_streetType;
    LookupCombo *m_citizenship;
    LookupCombo *m_representative;
    QLabel *m_documentLabel;
    LookupCombo *m_document;
    QLineEdit *m_series;
    QLineEdit *m_number;
    ChoiceGroup *m_reliability;
    DateField *m_policyFrom;
    DateField *m_policyTo;
    QLineEdit *m_workPlace;
};
