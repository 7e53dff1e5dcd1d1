// SPDX-License-Identifier: MIT
#include "windows/common/lineformatactions.h"

#include "editor/noteeditor.h"

#include <QAction>

LineFormatActions::LineFormatActions(NoteEditor *editor) : QObject(editor)
{
    // Only the last argument, whether the caret is in a table, matters here.
    connect(editor, &NoteEditor::formatStateChanged, this,
            [this](bool, bool, bool, bool, bool, int, const QString &, bool, bool, bool inTable) {
                setInTable(inTable);
            });
}

void LineFormatActions::add(QAction *action)
{
    // A newly added action takes the current state, so one added while the caret is in a table
    // starts disabled.
    action->setEnabled(!m_inTable);
    m_actions.append(action);
}

void LineFormatActions::setInTable(bool inTable)
{
    m_inTable = inTable;
    // An action deleted elsewhere leaves a null QPointer in the list; it is skipped.
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        if (action)
            action->setEnabled(!inTable);
    }
}
