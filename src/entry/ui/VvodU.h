#pragma once

#include "widgets/OperationWindow.h"
#include "widgets/Fields.h"
#include "entry/ServiceEntry.h"

class ChoiceGroup;
class DateField;
class LetterField;
class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// "Ввод оказанных услуг": one service line of a diagnosis. The caller gives
// the rules of the line (diagnosis, visit date, level preset, dental mode);
// an accepted dialog holds the line in line().
class TFVvod : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFVvod(const ServiceEntry &rules, QWidget *parent = nullptr);

    EnteredService line() const { return m_line; }

    DateField *dateField() const { return m_date; }
    QLineEdit *doctorField() const { return m_doctor; }
    QLineEdit *nurseField() const { return m_nurse; }
    ChoiceGroup *levelChoice() const { return m_level; }
    QLineEdit *currentCodeField() const { return m_currentCode; }
    QLineEdit *olderCodeField() const { return m_olderCode; }
    QLineEdit *quantityField() const { return m_quantity; }
    QPushButton *saveButton() const { return m_save; }
    QCheckBox *roundTheClockBox() const { return m_roundTheClock; }
    QCheckBox *telemedicineBox() const { return m_telemedicine; }
    QCheckBox *dentalBox() const { return m_dental; }
    QLabel *diagnosisLabel() const { return m_diagnosis; }
    QLabel *doctorLabel() const { return m_doctorLabel; }
    QLabel *nurseLabel() const { return m_nurseLabel; }
    QLabel *serviceLabel() const { return m_serviceName; }
    QLabel *warningLabel() const { return m_warning; }

protected:
    // The veterans' dialog: its own caption, no current code, no check boxes.
    TFVvod(const ServiceEntry &rules, const QString &caption, bool veteran, QWidget *parent);

private:
    void buildFields(bool veteran);
    void buildCheckBoxes(QFormLayout *form);
    void connectRules();
    void showService();
    void save();

    ServiceEntry m_rules;
    EnteredService m_line;
    DateField *m_date;
    QLineEdit *m_doctor;
    QLineEdit *m_nurse;
    ChoiceGroup *m_level;
    LetterField *m_currentCode;
    QLineEdit *m_olderCode;
    QLineEdit *m_quantity;
    QPushButton *m_save;
    QCheckBox *m_roundTheClock;
    QCheckBox *m_telemedicine;
    QCheckBox *m_dental;
    QLabel *m_diagnosis;
    QLabel *m_doctorLabel;
    QLabel *m_nurseLabel;
    QLabel *m_serviceName;
    QLabel *m_warning;
};
