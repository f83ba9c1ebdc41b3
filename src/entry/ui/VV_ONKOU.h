#pragma once

#include "widgets/OperationWindow.h"

class DateField;
class QLabel;
class QPushButton;

// "ОНКО-случаи для введенных статталонов": the list of oncology cases of a
// period for the operator to fill in, and the reading of the filled list.
class TFVV_ONKO : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFVV_ONKO(QWidget *parent = nullptr);

    DateField *fromField() const { return m_from; }
    DateField *toField() const { return m_to; }
    QPushButton *listButton() const { return m_list; }
    QPushButton *fillButton() const { return m_fill; }
    QLabel *messageLabel() const { return m_message; }

private:
    void makeList();
    void fillReasons();

    DateField *m_from;
    DateField *m_to;
    QPushButton *m_list;
    QPushButton *m_fill;
    QLabel *m_message;
};
