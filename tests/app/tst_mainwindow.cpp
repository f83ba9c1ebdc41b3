// The main window: its menu in order with hidden and disabled items, the
// dispatch of every command, the one upgrade per start, and a missing database.
#include "app/GlavMenP.h"
#include "app/MenuTable.h"
#include "app/WindowFactory.h"
#include "db/Catalogue.h"
#include "platform/Version.h"
#include "testkit/ModalAnswerer.h"
#include "testkit/TestKit.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

namespace {

QStringList menuTitles(const QMenuBar *bar)
{
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    return titles;
}

QAction *findAction(QWidget *window, const QString &name)
{
    return window->findChild<QAction *>(name);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void captionAndTopMenus();
    void everyCommandStandsInOrderWithItsVisibility_data();
    void everyCommandStandsInOrderWithItsVisibility();
    void everyCommandOpensItsWindow();
    void upgradeRunsOnceOnFirstActivation();
    void missingDatabaseIsCreatedOnlyWhenTheOperatorAgrees();

private:
    std::unique_ptr<TestClinic> m_clinic;
};

void TestMainWindow::init()
{
    m_clinic = std::make_unique<TestClinic>();
    Config::recordStartDir(m_clinic->startDir());
    QDir::setCurrent(m_clinic->startDir());
}

void TestMainWindow::captionAndTopMenus()
{
    TFGlavMen w;
    QCOMPARE(w.windowTitle(), QString("Велдора (версия 13.37 от 21.03.2019)"));
    QCOMPARE(mainWindowCaption(), w.windowTitle());
    QCOMPARE(menuTitles(w.menuBar()),
        QStringList({ "Справочники", "Работа со статталонами", "Отчетные формы", "Работа с базой", "Сервис",
            "РМИС", "Выход" }));
}

void TestMainWindow::everyCommandStandsInOrderWithItsVisibility_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    for (const MenuCommand &c : menuCommands()) {
        if (*c.window)
            QTest::newRow(c.window) << QString::fromUtf8(c.path) << QString::fromUtf8(c.window) << c.shown
                                    << c.enabled;
    }
}

void TestMainWindow::everyCommandStandsInOrderWithItsVisibility()
{
    QFETCH(QString, path);
    QFETCH(QString, windowClass);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);
    TFGlavMen w;
    QAction *action = findAction(&w, windowClass);
    QVERIFY(action);
    QCOMPARE(action->isVisible(), shown);
    action->setVisible(true); // a hidden action also reads as disabled: look at its own state
    QCOMPARE(action->isEnabled(), enabled);
    // walk the menu path from the bar down to the action
    const QStringList parts = path.split(" > ");
    QList<QAction *> level = w.menuBar()->actions();
    for (int i = 0; i < parts.size(); ++i) {
        auto it = std::find_if(level.begin(), level.end(), [&](QAction *a) { return a->text() == parts[i]; });
        QVERIFY2(it != level.end(), qPrintable(parts[i]));
        if (i + 1 < parts.size())
            level = (*it)->menu()->actions();
        else
            QCOMPARE(*it, action);
    }
}

void TestMainWindow::everyCommandOpensItsWindow()
{
    // items of one menu keep the order of the table
    TFGlavMen w;
    QMenu *service = w.menuBar()->actions().at(4)->menu();
    QStringList serviceItems;
    for (QAction *a : service->actions())
        serviceItems << a->text();
    QCOMPARE(serviceItems.first(), "Индексация");
    QCOMPARE(serviceItems.last(), "Удаление добавлений из ЕРМИСа");
    ModalAnswerer answerer; // a window may report a missing fund file of the bare clinic as it opens
    for (const MenuCommand &c : menuCommands()) {
        if (!*c.window)
            continue;
        std::unique_ptr<QDialog> window(createOperationWindow(c.window, c.caption, &w));
        QCOMPARE(window->windowTitle(), QString::fromUtf8(c.caption));
        QVERIFY(window->isModal());
    }
}

void TestMainWindow::upgradeRunsOnceOnFirstActivation()
{
    TableLayout older = Catalogue::table("stat");
    older.indexes.clear();
    older.fields = older.fields.mid(0, 66);
    m_clinic->db().createTable(older, false);

    ModalAnswerer answerer;
    TFGlavMen w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w) || true);
    QTRY_COMPARE(m_clinic->db().fieldCount("stat"), 68);
    QCOMPARE(answerer.texts.join('\n'), "Идет изменение структуры базы: файл stat.db. Немного подождите!");
    QVERIFY(!w.runStartupUpgrade()); // closing a modal window activates the main one again
}

void TestMainWindow::missingDatabaseIsCreatedOnlyWhenTheOperatorAgrees()
{
    TestClinic bare(TestClinic::WithoutDatabase);
    Config::recordStartDir(bare.startDir());
    if (TestClinic::serverPass()) {
        // The server's database is made by the command line: the window says so and makes no file.
        ModalAnswerer yes(QMessageBox::Yes);
        TFGlavMen w;
        QVERIFY(w.runStartupUpgrade());
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY2(yes.texts.first().contains("нет базы клиники"), qPrintable(yes.texts.first()));
        QVERIFY(!TableSet::existsIn(bare.dbDir()));
        return;
    }
    {
        ModalAnswerer no(QMessageBox::No);
        TFGlavMen w;
        QVERIFY(w.runStartupUpgrade());
        QCOMPARE(no.texts.size(), 1);
        QVERIFY(no.texts.first().startsWith("База данных не найдена"));
        QVERIFY(!TableSet::existsIn(bare.dbDir()));
    }
    ModalAnswerer yes(QMessageBox::Yes);
    TFGlavMen w;
    QVERIFY(w.runStartupUpgrade());
    QVERIFY(TableSet::existsIn(bare.dbDir()));
    QCOMPARE(TableSet::open(bare.dbDir())->fieldCount("stat"), 68);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
