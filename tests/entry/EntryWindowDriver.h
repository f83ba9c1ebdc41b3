#pragma once

// Driving the coupon entry window and its dialogs as an operator does: keys
// into the focused field, Enter, dialogs answered while they run modally,
// over the entry fixture with the outcome list the window reads when shown.
#include "EntryFixture.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace EntryWindowDriver {

inline void writeOutcomes(const QString &dbDir)
{
    const QList<DbfField> fields = { { QStringLiteral("IDIZ"), 'C', 3, 0, 0 },
        { QStringLiteral("IZNAME"), 'C', 60, 0, 0 }, { QStringLiteral("DL_USLOV"), 'C', 1, 0, 0 } };
    DbfWriter w(QDir(dbDir).filePath(QStringLiteral("isx_le.dbf")), fields, CodePage::Cp866);
    auto row = [&](const QString &code, const QString &name, const QString &condition) {
        w.setText(0, code);
        w.setText(1, name);
        w.setText(2, condition);
        w.appendRecord();
    };
    row(QStringLiteral("301"), QStringLiteral("Выздоровление"), QStringLiteral("3"));
    row(QStringLiteral("101"), QStringLiteral("Выписан"), QStringLiteral("1"));
    row(QStringLiteral("304"), QStringLiteral("Без перемен"), QStringLiteral("3"));
    w.commit();
}

// The clinic of the entry tests, as the window finds it from its start directory.
inline void fill(TestClinic &clinic)
{
    EntryFixture::fill(clinic);
    writeOutcomes(clinic.dbDir());
    Config::recordStartDir(clinic.startDir());
}

// The widget the operator types into: an open list stands for its combo box.
inline QWidget *focused()
{
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *start = popup ? popup : QApplication::focusWidget();
    for (QWidget *w = start; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w))
            return w;
    }
    return QApplication::focusWidget();
}

inline void settle()
{
    QTest::qWait(30);
}

inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The focus back on the combo box once its list has closed (the offscreen
// platform leaves it on the closed list's view otherwise).
inline void backFromList(QComboBox *combo)
{
    QWidget *window = combo->window();
    window->activateWindow();
    // The window may stay inactive on some platforms: the focus is set below either way.
    static_cast<void>(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    combo->setFocus(Qt::PopupFocusReason);
    settle();
}

// Closes the open list of the combo box as it is; the focus stays on the combo box.
inline void closeList(QComboBox *combo)
{
    combo->hidePopup();
    settle();
    backFromList(combo);
}

inline bool isOpenList(QWidget *w)
{
    auto *combo = qobject_cast<QComboBox *>(w);
    return combo && combo->view()->isVisible();
}

// Enter as the operator presses it: in an open list it selects what is
// highlighted and the list closes with the focus on it; elsewhere it moves on.
inline void enter()
{
    QWidget *w = focused();
    if (isOpenList(w)) {
        auto *combo = static_cast<QComboBox *>(w);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        settle();
        if (!combo->view()->isVisible())
            backFromList(combo);
        return;
    }
    QTest::keyClick(w, Qt::Key_Return);
    settle();
}

// Enter to the next field: an open list takes one Enter to close with what it
// shows and one more to move on.
inline void nextField()
{
    const bool openList = isOpenList(focused());
    enter();
    if (openList)
        enter();
}

inline void key(Qt::Key k)
{
    QTest::keyClick(focused(), k);
    settle();
}

// Puts the focus on the field and types the text over what it holds.
inline void typeInto(QLineEdit *field, const QString &text)
{
    if (auto *combo = qobject_cast<QComboBox *>(focused()); combo && combo->view()->hasFocus())
        closeList(combo);
    field->setFocus(Qt::OtherFocusReason);
    settle();
    if (qobject_cast<DateField *>(field)) {
        field->clear();
        field->setCursorPosition(0);
    } else {
        field->selectAll();
    }
    typeText(field, text);
}

// Runs the action on the next dialog of type T that opens; the action runs
// inside the dialog's own loop and must close it.
template<class T> void whenOpened(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            auto *dialog = qobject_cast<T *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            action(dialog);
            return;
        }
    });
    timer->start(10);
}

} // namespace EntryWindowDriver
