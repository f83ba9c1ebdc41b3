#pragma once

#include "widgets/Fields.h"
#include "entry/ui/EntryPage.h"

class ChoiceGroup;
class DateField;
class LetterField;
class QPushButton;
class TableGrid;

// "Сопутствующий диагноз": the companion diagnoses entered with their services.
class CompanionPage : public EntryPage
{
    Q_OBJECT
public:
    explicit CompanionPage(CouponEntry &entry, QWidget *parent = nullptr);
    void load(const CouponDraft &draft) override;
    void store(CouponDraft &) const override { }
    void addCompanion(); // "Добавить сопутствующий диагноз"

    QPushButton *addButton() const { return m_add; }
    TableGrid *grid() const { return m_grid; }

private:
    void showLines();
    QPushButton *m_add;
    TableGrid *m_grid;
};

// "Рецепты": the preferential prescriptions, the save of the coupon and the card.
class PrescriptionsPage : public EntryPage
{
    Q_OBJECT
public:
    explicit PrescriptionsPage(CouponEntry &entry, QWidget *parent = nullptr);
    void load(const CouponDraft &draft) override;
    void store(CouponDraft &) const override { }
    void addPrescription(); // "Добавить рецепт"

    QPushButton *addButton() const { return m_add; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *printButton() const { return m_print; }
    QLabel *messageLabel() const { return m_message; }
    TableGrid *grid() const { return m_grid; }

Q_SIGNALS:
    void benefitWanted(); // no benefit category yet: the patient page, "Код льготы"
    void saveRequested();
    void printRequested();

private:
    void showLines();
    QPushButton *m_add;
    QPushButton *m_save;
    QPushButton *m_print;
    QLabel *m_message;
    TableGrid *m_grid;
};

// "ОНКО_Направления": the oncology referrals.
class ReferralsPage : public EntryPage
{
    Q_OBJECT
public:
    explicit ReferralsPage(CouponEntry &entry, QWidget *parent = nullptr);
    void load(const CouponDraft &draft) override;
    void store(CouponDraft &) const override { }
    void saveReferral(); // "Сохранить направление"

    DateField *dateField() const { return m_date; }
    LookupCombo *clinicList() const { return m_clinic; }
    ChoiceGroup *kindChoice() const { return m_kind; }
    ChoiceGroup *methodChoice() const { return m_method; }
    LetterField *serviceField() const { return m_service; }
    QLabel *serviceName() const { return m_serviceName; }
    QPushButton *saveButton() const { return m_save; }
    TableGrid *grid() const { return m_grid; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override; // entering the service field

private:
    FieldCheck checkService(const QString &typed);
    void clearFields();
    void showLines();

    QString m_serviceCode; // the Kod_us_mz found for the service typed
    DateField *m_date;
    LookupCombo *m_clinic;
    ChoiceGroup *m_kind;
    ChoiceGroup *m_method;
    LetterField *m_service;
    QLabel *m_serviceName;
    QPushButton *m_save;
    TableGrid *m_grid;
};
