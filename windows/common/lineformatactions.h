// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class NoteEditor;

/**
 * The menu items that change whole lines (headings, lists, code block, quote,
 * alignment) and Insert Table, which the editor ignores while the caret is in
 * a table cell: a cell keeps text and its inline formats only, and tables do
 * not nest. They are disabled there, as the formatting toolbar's are, and
 * enabled again when the caret leaves the table. Lives as long as its editor.
 */
class LineFormatActions : public QObject
{
    Q_OBJECT

public:
    explicit LineFormatActions(NoteEditor *editor);

    void add(QAction *action);

private:
    void setInTable(bool inTable);

    QList<QPointer<QAction>> m_actions;
    bool m_inTable = false;
};
