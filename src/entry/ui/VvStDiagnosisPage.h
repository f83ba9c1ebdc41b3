/*
 * Declares the main-diagnosis page, an EntryPage that fills its widgets from a CouponDraft in load
 * and writes them back in store. It shows the service lines and veteran service lines in two
 * TableGrid widgets, refreshed by showLines. Services are entered through enterService and
 * enterVeteranService, and showVeteranServices toggles the veteran part. The public accessors hand
 * the page's widgets to other code, while building, rule wiring and diagnosis checking stay
 * private.
 */
#pragma once

#include "widgets/Fields.h"
#include "entry/ui/EntryPage.h"

// Only pointers to these classes are used here, so forward declarations are enough and their
// headers are needed only by the implementation.
class ChoiceGroup;
class DateField;
class LetterField;
class QPushButton;
class TableGrid;

// "Основной диагноз": the main diagnosis with its attributes, its service
// lines ("Ввести услугу") and, for a war veteran, the additional services.
class DiagnosisPage : public EntryPage
{
    Q_OBJECT
public:
    explicit DiagnosisPage(CouponEntry &entry, QWidget *parent = nullptr);

    // These two overrides are the page's part of the EntryPage contract for moving data between a
    // CouponDraft and the widgets.
    void load(const CouponDraft &draft) override;
    void store(CouponDraft &draft) const override;
    void showVeteranServices(bool shown);
    void showLines(); // the grids show the working tables
    void enterService();
    void enterVeteranService();

    LetterField *diagnosisField() const { return m_diagnosis; }
    QLabel *diagnosisName() const { return m_diagnosisName; }
    QLabel *externalCauseLabel() const { return m_externalCause; }
    ChoiceGroup *characterChoice() const { return m_character; }
    ChoiceGroup *dispensaryChoice() const { return m_dispensary; }
    LookupCombo *traumaList() const { return m_trauma; }
    LetterField *previousDiagnosisField() const { return m_previous; }
    DateField *previousDateField() const { return m_previousDate; }
    ChoiceGroup *firstThisYearChoice() const { return m_firstThisYear; }
    LookupCombo *mesList() const { return m_mes; }
    QLabel *mesWarning() const { return m_mesWarning; }
    TableGrid *servicesGrid() const { return m_services; }
    QPushButton *enterServiceButton() const { return m_enterService; }
    QPushButton *veteranButton() const { return m_veteranButton; }
    TableGrid *veteranGrid() const { return m_veteranGrid; }

private:
    QWidget *buildDiagnosis();
    void connectRules();
    bool checkDiagnosis();
    QString diagnosisCode() const;

    // Each widget pointer is returned unchanged by the matching accessor above.
    LetterField *m_diagnosis;
    QLabel *m_diagnosisName;
    QLabel *m_externalCause;
    ChoiceGroup *m_character;
    ChoiceGroup *m_dispensary;
    LookupCombo *m_trauma;
    LetterField *m_previous;
    QLabel *m_previousName;
    DateField *m_previousDate;
    ChoiceGroup *m_firstThisYear;
    LookupCombo *m_mes;
    QLabel *m_mesWarning;
    TableGrid *m_services;
    QPushButton *m_enterService;
    QPushButton *m_veteranButton;
    TableGrid *m_veteranGrid;
};
