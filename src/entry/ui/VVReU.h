#pragma once

#include "widgets/OperationWindow.h"
#include "widgets/Fields.h"
#include "entry/ScratchTables.h"

class CouponEntry;
class DateField;
class LetterField;
class QLabel;
class QPushButton;

// "Ввод льготных рецептов": one preferential prescription of the coupon being
// entered; an accepted dialog holds it in prescription().
class TFVVRe : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFVVRe(CouponEntry &entry, QWidget *parent = nullptr);

    Prescription prescription() const;

    LetterField *seriesField() const { return m_series; }
    LetterField *numberField() const { return m_number; }
    DateField *dateField() const { return m_date; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *messageLabel() const { return m_message; }

private:
    CouponEntry &m_entry;
    LetterField *m_series;
    LetterField *m_number;
    DateField *m_date;
    QPushButton *m_save;
    QLabel *m_message;
};
