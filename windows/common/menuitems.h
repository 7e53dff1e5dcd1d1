// SPDX-License-Identifier: MIT
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>

namespace MenuItems {

/// Adds an item with its keys to the menu and binds it to the receiver's command.
template<typename Receiver, typename Slot>
QAction *add(QMenu *menu, const QString &text, const QKeySequence &keys, Receiver *receiver,
             Slot slot)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

} // namespace MenuItems
