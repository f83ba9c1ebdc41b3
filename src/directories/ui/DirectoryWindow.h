#pragma once

#include "widgets/OperationWindow.h"

#include <memory>

class EditGrid;
class EditableRows;
class NavigationBar;
class QGridLayout;
class QLabel;
class TableSet;

// A plain directory window: the grid of its table or file under the caption
// of its definition, the navigation bar when it has one, and the label it
// shows. The rows are opened when the window is made; a table or file that
// cannot be opened is reported with its message when the window is shown,
// and the window closes. Closing the window posts the row in edit (a refused
// row keeps the window open).
class DirectoryWindow : public OperationWindow
{
    Q_OBJECT
public:
    explicit DirectoryWindow(const QString &windowClass, QWidget *parent = nullptr);
    ~DirectoryWindow() override;

    EditGrid *grid() const { return m_grid; }
    EditableRows *rows() const { return m_rows.get(); }
    NavigationBar *bar() const { return m_bar; }
    QLabel *label() const { return m_label; }

protected:
    TableSet &database() const { return *m_db; }
    // The layout: row 0 the label, row 1 the bar, row 2 the grid; rows from 3 are the window's own.
    QGridLayout *layoutGrid() const { return m_layout; }
    void done(int result) override;
    // Windows with more than their grid cannot open without their rows: the error again.
    void requireRows() const;
    void showEvent(QShowEvent *event) override;

private:
    QString m_openError;
    std::unique_ptr<TableSet> m_db;
    std::unique_ptr<EditableRows> m_rows;
    QGridLayout *m_layout;
    QLabel *m_label;
    EditGrid *m_grid;
    NavigationBar *m_bar = nullptr;
};

// The windows that are their grid and nothing more.
#define VELDORA_PLAIN_DIRECTORY(Class)                                                                       \
    class Class : public DirectoryWindow                                                                     \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Class(QWidget *parent = nullptr)                                                            \
            : DirectoryWindow(QStringLiteral(#Class), parent)                                                \
        {                                                                                                    \
        }                                                                                                    \
    };

VELDORA_PLAIN_DIRECTORY(TFUch)
VELDORA_PLAIN_DIRECTORY(TFDLpu)
VELDORA_PLAIN_DIRECTORY(TFDStrax)
VELDORA_PLAIN_DIRECTORY(TFParernt)
VELDORA_PLAIN_DIRECTORY(TFM_work)
VELDORA_PLAIN_DIRECTORY(TFPeriod)
VELDORA_PLAIN_DIRECTORY(TFSp_okf)
VELDORA_PLAIN_DIRECTORY(TFSp_pere)
VELDORA_PLAIN_DIRECTORY(TFNPD_Fin)
VELDORA_PLAIN_DIRECTORY(TSp_MES_Mod)
VELDORA_PLAIN_DIRECTORY(TFTar_NE)
VELDORA_PLAIN_DIRECTORY(TFSpPolz)

#undef VELDORA_PLAIN_DIRECTORY
