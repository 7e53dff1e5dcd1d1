// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace NotesTest {

/// A key combination that a window shows the user, and where it is shown.
struct ShownShortcut
{
    QKeySequence keys;
    QString where; ///< "menu: Format › Bold", "tooltip: Insert Attachment (Ctrl+Shift+A)"
};

namespace Detail {

inline void collectMenu(const QMenu *menu, const QString &path, QList<ShownShortcut> *shown)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
            continue;
        const QString place = path + QStringLiteral(" › ") + action->text();
        if (action->menu()) {
            collectMenu(action->menu(), place, shown);
            continue;
        }
        if (!action->shortcut().isEmpty())
            shown->append({action->shortcut(), QStringLiteral("menu: ") + place});
    }
}

/// The keys named in parentheses at the end of a tooltip: "Bold (Ctrl+B)".
inline QKeySequence keysOfToolTip(const QString &toolTip)
{
    static const QRegularExpression keysAtEnd(
        QStringLiteral("\\(((?:Ctrl|Alt|Shift)\\+[^()]+)\\)$"));
    const QRegularExpressionMatch match = keysAtEnd.match(toolTip);
    return match.hasMatch()
               ? QKeySequence::fromString(match.captured(1), QKeySequence::PortableText)
               : QKeySequence();
}

/**
 * Watches one key press: eats every shortcut event it raises (so that no
 * command runs), noting whether an action or shortcut took it, and closes
 * any modal dialog the key opens.
 */
class KeyWatch : public QObject
{
public:
    bool shortcutTaken = false;
    bool ambiguous = false;
    QString dialogShown;

    KeyWatch()
    {
        qApp->installEventFilter(this);
        m_modalPoll.setInterval(5);
        QObject::connect(&m_modalPoll, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                dialogShown = modal->windowTitle();
                modal->close();
            }
        });
        m_modalPoll.start();
    }
    ~KeyWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Shortcut) {
            shortcutTaken = true;
            ambiguous = ambiguous || static_cast<QShortcutEvent *>(event)->isAmbiguous();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer m_modalPoll;
};

} // namespace Detail

/**
 * Every key combination the window shows: the shortcuts of the enabled items
 * of its menu bar and of the menus of its buttons, and the keys that the
 * tooltips of its visible tool buttons and toolbar items name.
 */
inline QList<ShownShortcut> shownShortcuts(QWidget *window)
{
    QList<ShownShortcut> shown;
    if (auto *bar = window->findChild<QMenuBar *>()) {
        for (QAction *menu : bar->actions()) {
            if (menu->menu() && menu->isVisible())
                Detail::collectMenu(menu->menu(), menu->text(), &shown);
        }
    }
    // The toolbars' items, those in a toolbar's overflow too.
    for (QToolBar *toolBar : window->findChildren<QToolBar *>()) {
        if (!toolBar->isVisibleTo(window))
            continue;
        for (QAction *action : toolBar->actions()) {
            const QKeySequence keys = Detail::keysOfToolTip(action->toolTip());
            if (action->isVisible() && action->isEnabled() && !keys.isEmpty())
                shown.append({keys, QStringLiteral("tooltip: ") + action->toolTip()});
        }
    }
    // Other tool buttons: their tooltips and their menus.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || !button->isEnabled() ||
            qobject_cast<QToolBar *>(button->parentWidget()))
            continue;
        const QKeySequence keys = Detail::keysOfToolTip(button->toolTip());
        if (!keys.isEmpty())
            shown.append({keys, QStringLiteral("tooltip: ") + button->toolTip()});
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->menu())
            Detail::collectMenu(tool->menu(), tool->toolTip(), &shown);
    }
    return shown;
}

/**
 * Presses the keys in the editor of an active window and tells what became of
 * them, or an empty text when they acted: an action or shortcut of the window
 * took them (alone; the command is not run), or the editor did something with
 * them: changed its document (as `state` reads it) or opened a dialog.
 * Standard editing keys the editor claims for itself (undo, copy, …) count as
 * acting.
 */
inline QString pressInEditor(QTextEdit *editor, const QKeySequence &keys,
                             const std::function<QString()> &state)
{
    // A dialog a key before opened and closed may have left the window inactive.
    QApplication::setActiveWindow(editor->window());
    if (!QTest::qWaitForWindowActive(editor->window()))
        return QStringLiteral("the window is not active");
    editor->setFocus();
    const QKeyCombination combination = keys[0];
    QKeyEvent override(QEvent::ShortcutOverride, combination.key(),
                       combination.keyboardModifiers());
    override.ignore();
    QApplication::sendEvent(editor, &override);
    if (override.isAccepted())
        return QString();

    const QString before = state();
    Detail::KeyWatch watch;
    QTest::keyClick(editor, combination.key(), combination.keyboardModifiers());
    if (watch.ambiguous)
        return QStringLiteral("more than one command has these keys");
    if (watch.shortcutTaken || !watch.dialogShown.isEmpty() || state() != before)
        return QString();
    return QStringLiteral("nothing happened");
}

} // namespace NotesTest
