// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

QT_BEGIN_NAMESPACE
class QListWidget;
class QPushButton;
QT_END_NAMESPACE

class AppState;
class NoteEditor;

/**
 * The saved versions (snapshots) of one note: a list, newest version first,
 * with a read-only preview of the chosen one. "Save Snapshot Now" (also
 * Ctrl+S) keeps the stored note as a snapshot; "Restore Selected" writes a
 * chosen snapshot back into the note, after keeping the stored content as a
 * snapshot first, and announces the change so that every view of the note
 * reloads it.
 *
 * Shown without waiting and deleted on close by its callers; several may be
 * open at once. The list is read again whenever the dialog becomes active, so
 * it also shows the snapshots its windows took meanwhile.
 */
class VersionHistoryDialog : public QDialog
{
    Q_OBJECT

public:
    VersionHistoryDialog(AppState *state, const QString &noteId, QWidget *parent = nullptr);
    ~VersionHistoryDialog() override;

    /// Fills the list from the store; the snapshot chosen before stays chosen.
    void loadSnapshots();

protected:
    bool event(QEvent *event) override;

private:
    void onSnapshotSelected(int row);
    void onSaveSnapshot();
    void onRestore();
    /// The snapshot id of the current row; empty for none or the placeholder row.
    QString currentSnapshotId() const;
    void warn(const QString &title, const QString &text);

    AppState *m_state;
    const QString m_noteId;
    QListWidget *m_list = nullptr;
    NoteEditor *m_preview = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_restoreButton = nullptr;
};
