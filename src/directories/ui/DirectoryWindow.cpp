/*
 * Shows one plain directory, chosen by window class, as an editable grid under an optional label,
 * with a navigation bar for the kinds that ask for one. Opening the rows can fail. The constructor
 * keeps the error text, and showEvent reports it once the window is up and then rejects the
 * dialog.
 */
#include "directories/ui/DirectoryWindow.h"

#include "db/ClinicDatabase.h"
#include "platform/EditableRows.h"
#include "directories/PlainDirectories.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "widgets/EditGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

DirectoryWindow::DirectoryWindow(const QString &windowClass, QWidget *parent)
    : OperationWindow(plainDirectory(windowClass).caption, parent)
    , m_db(ClinicDatabase::open(config()))
    , m_layout(new QGridLayout(this))
    , m_label(new QLabel(plainDirectory(windowClass).label, this))
    , m_grid(new EditGrid(this))
{
    const PlainDirectory &d = plainDirectory(windowClass);
    // Catching here lets construction finish without rows; requireRows and showEvent use the kept
    // text.
    try {
        m_rows = openDirectoryRows(*m_db, config().dbDir(), windowClass);
        m_grid->setRows(m_rows.get());
    } catch (const Error &e) {
        m_openError = e.text();
    }
    m_layout->addWidget(m_label, 0, 0, 1, 4);
    m_label->setVisible(!d.label.isEmpty());
    if (d.grid == GridKind::EditAndBar) {
        m_bar = new NavigationBar(m_grid, this);
        m_layout->addWidget(m_bar, 1, 0, 1, 4);
    }
    m_layout->addWidget(m_grid, 2, 0, 1, 4);
    m_layout->setRowStretch(2, 1);
    resize(900, 560);
}

DirectoryWindow::~DirectoryWindow() = default;

void DirectoryWindow::requireRows() const
{
    if (!m_rows)
        throw Error(m_openError);
}

void DirectoryWindow::showEvent(QShowEvent *event)
{
    OperationWindow::showEvent(event);
    if (m_openError.isEmpty())
        return;
    // The zero-delay timer runs after the show completes, so the error appears over a visible
    // window before the window closes.
    QTimer::singleShot(0, this, [this] {
        guarded([this] { throw Error(m_openError); });
        reject();
    });
}

void DirectoryWindow::done(int result)
{
    // Closing with any result waits for the grid to post its pending edit; when post returns
    // false, the window stays open.
    if (m_grid->post())
        OperationWindow::done(result);
}
