#pragma once

#include "directories/ui/TariffWindow.h"

class QLabel;

// "Справочник посещений и услуг по ОМС": FYS.DBF into fys, with the dates of
// the directories loaded so far.
class TFSpUsl : public TariffWindow
{
    Q_OBJECT
public:
    explicit TFSpUsl(QWidget *parent = nullptr);

    QLabel *datesLine() const { return m_first; }
    QLabel *datesSecondLine() const { return m_second; }

protected:
    void refresh() override;

private:
    QLabel *m_first;
    QLabel *m_second;
};
