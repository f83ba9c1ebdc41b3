/*
 * Runs the main window. It shows a fixed about text, builds the menu bar from menuCommands and
 * opens each operation's window modally. On its first activation it makes sure the clinic database
 * exists, then runs the structure upgrade, whose titles and confirmations appear on this window
 * through WindowUpgradeObserver. m_upgradeStarted limits this to one attempt, and a database that
 * is refused or cannot be made skips the upgrade.
 */
#include "app/GlavMenP.h"

#include "app/MenuTable.h"
#include "app/WindowFactory.h"
#include "widgets/Fields.h"
#include "db/ClinicDatabase.h"
#include "db/StructureUpgrade.h"
#include "platform/Config.h"
#include "platform/TableSet.h"
#include "platform/Version.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const char *const aboutText = "Велдора — статистика и расчеты поликлиники.\n\n"
                              "В этой версии:\n"
                              " - база данных клиники хранится в файле veldora.sqlite\n"
                              "   каталога базы данных (IBDBase в veldora.ini) или на сервере\n"
                              "   PostgreSQL (раздел [Database] в veldora.ini);\n"
                              " - структура старых баз приводится к текущей при запуске;\n"
                              " - индексация проверяет и перестраивает индексы таблиц;\n"
                              " - каждая операция меню доступна и из командной строки\n"
                              "   (veldora-cli help).";

// The upgrade shows its steps on the main window and asks before each.
class WindowUpgradeObserver : public UpgradeObserver
{
public:
    // The observer keeps plain pointers to the window and its two title labels; they are children
    // of the window and outlive this observer, which lives on the stack in runStartupUpgrade.
    WindowUpgradeObserver(QWidget *window, QLabel *title, QLabel *second)
        : m_window(window)
        , m_title(title)
        , m_second(second)
    {
    }
    void showTitles(const QString &title, const QString &second) override
    {
        m_title->setText(title);
        m_second->setText(second);
    }
    void confirm(const QString &message) override
    {
        // Each confirmation is a modal message box, and the upgrade continues only once the
        // operator closes it.
        QMessageBox::information(m_window, m_window->windowTitle(), message);
    }
    void hideTitles() override
    {
        m_title->hide();
        m_second->hide();
    }

private:
    QWidget *m_window;
    QLabel *m_title;
    QLabel *m_second;
};

} // namespace

TFGlavMen::TFGlavMen(QWidget *parent)
    : QMainWindow(parent)
    , m_title(new QLabel(this))
    , m_secondTitle(new QLabel(this))
{
    setObjectName(QStringLiteral("TFGlavMen"));
    setWindowTitle(mainWindowCaption());
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *about = new QLabel(QString::fromUtf8(aboutText), central);
    about->setObjectName(QStringLiteral("aboutText"));
    about->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(about, 1);
    m_title->hide();
    m_secondTitle->hide();
    layout->addWidget(m_title);
    layout->addWidget(m_secondTitle);
    setCentralWidget(central);
    buildMenu();
    // The window starts at a fixed size, centred on the primary screen's available area when a
    // screen is present.
    resize(661, 451);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFGlavMen::buildMenu()
{
    QHash<QString, QMenu *> menus;
    for (const MenuCommand &command : menuCommands()) {
        // A path with one part becomes a top-level action that closes the window; longer paths
        // become items in nested menus.
        const QStringList path = QString::fromUtf8(command.path).split(QStringLiteral(" > "));
        if (path.size() == 1) {
            QAction *exit = menuBar()->addAction(path.first());
            exit->setObjectName(QStringLiteral("exit"));
            connect(exit, &QAction::triggered, this, &QWidget::close);
            continue;
        }
        QMenu *menu = nullptr;
        QString key;
        for (int i = 0; i < path.size() - 1; ++i) {
            // The key is the path prefix with each level ended by a newline, so submenus of the
            // same name under different parents stay apart, for example "A\nB\n" and "C\nB\n".
            key += path[i] + QLatin1Char('\n');
            if (!menus.contains(key))
                menus.insert(key, menu ? menu->addMenu(path[i]) : menuBar()->addMenu(path[i]));
            menu = menus.value(key);
        }
        QAction *action = menu->addAction(path.last());
        action->setObjectName(QString::fromUtf8(command.window));
        action->setVisible(command.shown);
        action->setEnabled(command.enabled);
        // The lambda captures command by reference, so the element of menuCommands() it refers to
        // must outlive the action.
        connect(action, &QAction::triggered, this, [this, &command] { openOperation(command); });
    }
}

void TFGlavMen::openOperation(const MenuCommand &command)
{
    QDialog *window = nullptr;
    runGuarded(this, [&] {
        // When creation returns null or does not complete, window stays null and nothing opens.
        window = createOperationWindow(
            QString::fromUtf8(command.window), QString::fromUtf8(command.caption), this);
    });
    if (!window)
        return;
    // The window is modal: exec runs until it closes, and the window is deleted right after.
    window->exec();
    delete window;
}

bool TFGlavMen::event(QEvent *event)
{
    // The base class handles the event first; the upgrade is started only on an activation seen
    // before m_upgradeStarted is set.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate && !m_upgradeStarted)
        runStartupUpgrade();
    return handled;
}

// A missing clinic database is never created silently: the operator is asked.
// A server's database is made by veldora-cli init or migrate: opening it says
// what is missing there, and no file is made in its place.
bool TFGlavMen::ensureDatabase()
{
    const Config &config = Config::current();
    const QString dir = config.dbDir();
    // A configured server, or a database file already in dir, needs no question.
    if (!config.databaseServer().isEmpty() || TableSet::existsIn(dir))
        return true;
    const QString path = QDir::toNativeSeparators(TableSet::filePath(dir));
    // Without the folder, nothing is offered: the operator only gets a warning, and the upgrade is
    // skipped.
    if (!QFileInfo(dir).isDir()) {
        QMessageBox::warning(this, windowTitle(),
            QStringLiteral("Каталог базы данных не найден: %1").arg(QDir::toNativeSeparators(dir)));
        return false;
    }
    const auto answer = QMessageBox::question(this, windowTitle(),
        QStringLiteral("База данных не найдена: %1\nСоздать новую базу данных в этом каталоге?").arg(path));
    if (answer != QMessageBox::Yes)
        return false;
    // The result of runGuarded decides whether the upgrade follows.
    return runGuarded(this, [&] { ClinicDatabase::create(dir); });
}

bool TFGlavMen::runStartupUpgrade()
{
    // Later calls return false; the first call returns true whether or not the upgrade then ran.
    if (m_upgradeStarted)
        return false;
    m_upgradeStarted = true; // modal boxes activate the window again
    if (!ensureDatabase())
        return true;
    WindowUpgradeObserver observer(this, m_title, m_secondTitle);
    // The upgrade receives a function that reads Config::current() each time it is called, rather
    // than a configuration taken once here.
    runGuarded(this, [&] { runStructureUpgrade([] { return Config::current(); }, observer); });
    return true;
}
