#pragma once

#include "directories/ui/TariffWindow.h"

class QLabel;

// "Справочник посещений и услуг платные": FYS.DBF into fyspl without tariffs;
// the code and name of the grid's current row in two labels.
class TFSpUslPl : public TariffWindow
{
    Q_OBJECT
public:
    explicit TFSpUslPl(QWidget *parent = nullptr);

    QLabel *codeLabel() const { return m_code; }
    QLabel *nameLabel() const { return m_name; }

protected:
    void refresh() override;

private:
    void showCurrent();

    QLabel *m_code;
    QLabel *m_name;
};
