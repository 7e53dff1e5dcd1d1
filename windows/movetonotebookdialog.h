// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notebook.h"

#include <QDialog>
#include <QList>

QT_BEGIN_NAMESPACE
class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;
QT_END_NAMESPACE

/**
 * Lets the user pick the notebook a note moves into. The note's own notebook
 * is listed but cannot be chosen. The dialog moves nothing: selectNotebook()
 * hands back the chosen notebook id, and an empty text when the user
 * cancelled (NoteActions moves the note).
 */
class MoveToNotebookDialog : public QDialog
{
    Q_OBJECT

public:
    /// The id of the chosen notebook on OK; empty on Cancel.
    static QString selectNotebook(QWidget *parent, const QList<Notebook> &notebooks,
                                  const QString &currentNotebookId);

    MoveToNotebookDialog(const QList<Notebook> &notebooks, const QString &currentNotebookId,
                         QWidget *parent = nullptr);

    /// The notebook id of the chosen row: the current row when it is selected; else empty.
    QString selectedId() const;

private:
    void updateOkButton();
    void acceptRow(QListWidgetItem *item);
    bool isChoosable(const QListWidgetItem *item) const;

    QString m_currentNotebookId;
    QListWidget *m_list;
    QDialogButtonBox *m_buttons;
};
