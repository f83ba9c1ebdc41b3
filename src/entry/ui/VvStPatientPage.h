/*
 * Declares the first page of the coupon window. It holds the policy and identification, the
 * patient's personal data and address, the coupon's codes, payment, insurer and dates. The window
 * calls load to copy a CouponDraft into the fields and store to copy them back. The rules set up
 * by the connect…Rules methods call into CouponEntry when a field is left or typed in. The signals
 * tell the window when to refresh the patient's name or move to another page, and the accessors
 * let the window pick a field to focus.
 */
#pragma once

#include "entry/ui/EntryPage.h"
#include "widgets/Fields.h"

#include <QPointer>

class ChoiceGroup;
class DateField;
class LetterField;
class QCheckBox;

// "Сведения о пациенте": the policy and the identification, the patient's
// personal data, the coupon's codes, payment, insurer and dates.
class PatientPage : public EntryPage
{
    Q_OBJECT
public:
    explicit PatientPage(CouponEntry &entry, QWidget *parent = nullptr);

    // The window calls this for every page after each draftFilled, so it runs repeatedly while a
    // coupon is being edited, not only when a coupon opens.
    void load(const CouponDraft &draft) override;
    // The window runs this for every page whenever a rule emits draftWanted, so the entry checks
    // what is currently on screen.
    void store(CouponDraft &draft) const override;
    // After a save: payment, place, purpose and the local/non-resident choice
    // return to their first item, the insurer list is enabled.
    void resetChoices();
    void loadOutcomes(); // the outcome list, read when the window is shown
    // "Добавить рецепт" without a benefit category: the reminder stays readable beside "Код льготы".
    void showBenefitReminder(const QString &reminder);
    // The window reads this after a name field is left or the policy is identified, and passes it
    // to every page's showPatientName.
    QString patientName() const;
    // The fields in the order Enter walks them.
    QList<QWidget *> fieldsInOrder() const;

    // The window uses these accessors to choose which field gets the focus after it switches
    // pages.
    LetterField *policySeries() const { return m_series; }
    QLineEdit *policyNumber() const { return m_number; }
    QLabel *policyMessage() const { return m_policyMessage; }
    QLineEdit *snils() const { return m_snils; }
    QLineEdit *cardNumber() const { return m_card; }
    LookupCombo *districtList() const { return m_districtNumber; }
    LetterField *surname() const { return m_fam; }
    LetterField *firstName() const { return m_im; }
    LetterField *patronymic() const { return m_ot; }
    QLineEdit *sex() const { return m_sex; }
    DateField *birthDate() const { return m_birth; }
    QLineEdit *area() const { return m_area; }
    QLineEdit *city() const { return m_city; }
    QLineEdit *street() const { return m_street; }
    QLineEdit *house() const { return m_house; }
    QLineEdit *block() const { return m_block; }
    QLineEdit *flat() const { return m_flat; }
    QLineEdit *townOrVillage() const { return m_townOrVillage; }
    LookupCombo *socialStatus() const { return m_social; }
    QLineEdit *socialCode() const { return m_socialCode; }
    QCheckBox *veteranMark() const { return m_veteran; }
    LookupCombo *disabilityList() const { return m_disability; }
    ChoiceGroup *disabilityChange() const { return m_disabilityChange; }
    LookupCombo *staffList() const { return m_staff; }
    LookupCombo *visitResultList() const { return m_visitResult; }
    LookupCombo *outcomeList() const { return m_outcome; }
    QLineEdit *benefitCode() const { return m_benefit; }
    QLabel *benefitName() const { return m_benefitName; }
    ChoiceGroup *paymentChoice() const { return m_payment; }
    LookupCombo *workPlaceList() const { return m_workPlace; }
    ChoiceGroup *placeChoice() const { return m_place; }
    ChoiceGroup *purposeChoice() const { return m_purpose; }
    ChoiceGroup *insurerKind() const { return m_insurerKind; }
    LookupCombo *territoryList() const { return m_territory; }
    LookupCombo *insurerList() const { return m_insurer; }
    DateField *visitDate() const { return m_visitDate; }
    DateField *fillingDate() const { return m_fillingDate; }
    ChoiceGroup *consentChoice() const { return m_consent; }
    LookupCombo *documentCaseList() const { return m_documentCase; }

Q_SIGNALS:
    // Emitted after any name field is left and after a policy number is identified.
    void patientNameChanged();
    // Emitted when CouponEntry::leaveBirthDate returns true; the window then opens the parent
    // fields on the user page.
    void newborn();
    // Carries whether the social status just left has code "9"; the window passes it to the
    // diagnosis page's showVeteranServices.
    void veteranChanged(bool veteran);
    // Emitted only after chooseInsurer accepts. True sends the window to the non-resident page;
    // false sends it to the main diagnosis.
    void insurerChosen(bool nonResident);

private:
    QWidget *buildPolicyAndPerson();
    QWidget *buildAddress();
    QWidget *buildCodes();
    QWidget *buildDisability();
    QWidget *buildPaymentAndPurpose();
    QWidget *buildInsurer();
    void connectPolicyRules();
    void connectPersonRules();
    void connectCodeRules();
    void connectInsurerRules();
    void fillLists();

    // Checks the series and number through CouponEntry::leavePolicyNumber and sends the focus to
    // SNILS when the result's source is NoPolicy.
    void identify();
    bool leaveBirthDate();
    void leaveSocialStatus();
    FieldCheck benefitTyped(const QString &code);
    void choosePayment(int index);
    void leaveInsurerKind();
    void showTerritories(bool nonResident);
    void showInsurers(const QString &territory);
    bool leaveInsurerLists();
    // Moves the focus on a later event-loop turn and keeps m_jumpTarget set until then.
    void jumpTo(QWidget *field);

    // Set while the page itself moves the focus on: the lists left on the way run no rule.
    QPointer<QWidget> m_jumpTarget;

    LetterField *m_series;
    QLineEdit *m_number;
    QLabel *m_policyMessage;
    QLineEdit *m_snils;
    QLineEdit *m_card;
    LookupCombo *m_districtNumber;
    LetterField *m_fam;
    LetterField *m_im;
    LetterField *m_ot;
    QLineEdit *m_sex;
    DateField *m_birth;
    QLineEdit *m_area;
    QLineEdit *m_city;
    QLineEdit *m_street;
    QLineEdit *m_house;
    QLineEdit *m_block;
    QLineEdit *m_flat;
    QLineEdit *m_townOrVillage;
    LookupCombo *m_staff;
    LookupCombo *m_visitResult;
    LookupCombo *m_outcome;
    ChoiceGroup *m_payment;
    // Shown together with m_workPlace, only while the chosen payment is the paid code.
    QLabel *m_workPlaceCaption;
    LookupCombo *m_workPlace;
    ChoiceGroup *m_place;
    ChoiceGroup *m_purpose;
    DateField *m_visitDate;
    DateField *m_fillingDate;
    ChoiceGroup *m_consent;
    QLineEdit *m_benefit;
    // Shows the message of the last leaveBenefitCode check, whether or not the code was accepted.
    QLabel *m_benefitName;
    LookupCombo *m_social;
    // Shown together with m_socialCode, only while the social status code is "6".
    QLabel *m_socialCodeCaption;
    QLineEdit *m_socialCode;
    QCheckBox *m_veteran;
    LookupCombo *m_disability;
    ChoiceGroup *m_disabilityChange;
    ChoiceGroup *m_insurerKind;
    LookupCombo *m_territory;
    LookupCombo *m_insurer;
    LookupCombo *m_documentCase;
    // Shows the message of the last chooseInsurer check.
    QLabel *m_insurerMessage;
};
