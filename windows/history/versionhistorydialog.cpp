// SPDX-License-Identifier: MIT
#include "windows/history/versionhistorydialog.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "state/notebodywriter.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/snapshotrepository.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

/// The note id under which the preview shows a snapshot's body.
const QString PreviewNoteId = QStringLiteral("preview");

QString rowText(const NoteSnapshot &snapshot)
{
    return QStringLiteral("v%1 — %2")
        .arg(snapshot.version)
        .arg(snapshot.createdAt.toLocalTime().toString(QStringLiteral("MMM d, yyyy h:mm AP")));
}

} // namespace

VersionHistoryDialog::VersionHistoryDialog(AppState *state, const QString &noteId, QWidget *parent)
    : QDialog(parent), m_state(state), m_noteId(noteId)
{
    setWindowTitle(tr("Version History"));
    resize(800, 500);

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    auto *listPane = new QWidget(splitter);
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(listPane);
    // The hint of an empty list is longer than the pane is wide: it wraps.
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    listLayout->addWidget(m_list);
    auto *buttonRow = new QHBoxLayout;
    m_saveButton = new QPushButton(tr("Save Snapshot Now"), listPane);
    // The key the empty list's hint names.
    m_saveButton->setShortcut(QKeySequence::Save);
    m_saveButton->setToolTip(
        tr("Keep the note as it is stored now (%1)")
            .arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    m_restoreButton = new QPushButton(tr("Restore Selected"), listPane);
    m_restoreButton->setEnabled(false);
    buttonRow->addWidget(m_saveButton);
    buttonRow->addWidget(m_restoreButton);
    listLayout->addLayout(buttonRow);
    splitter->addWidget(listPane);

    m_preview = new NoteEditor(nullptr);
    m_preview->setAttachmentRepository(m_state->attachments());
    m_preview->setReadOnly(true);
    m_preview->setPlaceholderText(QString());
    splitter->addWidget(m_preview);
    splitter->setSizes({250, 550});

    connect(m_list, &QListWidget::currentRowChanged, this,
            &VersionHistoryDialog::onSnapshotSelected);
    connect(m_saveButton, &QPushButton::clicked, this, &VersionHistoryDialog::onSaveSnapshot);
    connect(m_restoreButton, &QPushButton::clicked, this, &VersionHistoryDialog::onRestore);

    loadSnapshots();
}

VersionHistoryDialog::~VersionHistoryDialog() = default;

void VersionHistoryDialog::loadSnapshots()
{
    const QString chosenId = currentSnapshotId();
    const QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(m_noteId);

    int chosenRow = -1;
    {
        // Rebuilt quietly: the chosen snapshot, when still stored, stays chosen
        // and its preview stays as it is.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        if (snapshots.isEmpty()) {
            // A hint, not a version: it cannot be chosen. It reads in the theme's hint
            // colour, not in the faint one of a row that is switched off.
            auto *hint =
                new QListWidgetItem(tr("No snapshots yet. Press Ctrl+S to save one."), m_list);
            hint->setFlags(Qt::NoItemFlags);
            // The application's palette: on a change of theme the list may learn of it
            // after the dialog does.
            hint->setForeground(QGuiApplication::palette().color(QPalette::PlaceholderText));
        }
        for (const NoteSnapshot &snapshot : snapshots) {
            auto *item = new QListWidgetItem(rowText(snapshot), m_list);
            item->setData(Qt::UserRole, snapshot.id);
            if (snapshot.id == chosenId)
                chosenRow = m_list->row(item);
        }
        m_list->setCurrentRow(chosenRow);
    }
    if (chosenRow < 0)
        onSnapshotSelected(-1);
}

bool VersionHistoryDialog::event(QEvent *event)
{
    // The windows take snapshots too (on close, Ctrl+S): coming back to the
    // dialog shows them.
    // A theme chosen while the dialog is open recolours the hint.
    if (m_list &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::PaletteChange))
        loadSnapshots();
    return QDialog::event(event);
}

QString VersionHistoryDialog::currentSnapshotId() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void VersionHistoryDialog::onSnapshotSelected(int row)
{
    m_restoreButton->setEnabled(!currentSnapshotId().isEmpty());
    if (row < 0) {
        m_preview->clearNote();
        // The editor's own hint speaks of notes to select, which is not what
        // this pane holds.
        m_preview->setPlaceholderText(QString());
        return;
    }
    const QString snapshotId = currentSnapshotId();
    if (snapshotId.isEmpty())
        return;
    // A row made current by the keyboard focus alone shows as chosen too:
    // what the preview and Restore act on is always the highlighted row.
    m_list->item(row)->setSelected(true);
    const std::optional<NoteSnapshot> snapshot = m_state->snapshots()->getById(snapshotId);
    if (!snapshot)
        return;
    m_preview->loadNote(PreviewNoteId, snapshot->body, false);
    // Loading makes the editor writable; the preview never is.
    m_preview->setReadOnly(true);
    m_preview->setPlaceholderText(QString());
}

void VersionHistoryDialog::onSaveSnapshot()
{
    const std::optional<Note> note = m_state->notes()->getById(m_noteId);
    if (!note)
        return;
    // What the store holds, under the note's version.
    if (!NoteBodyWriter::writeSnapshot(m_state, m_noteId, note->body))
        warn(tr("Snapshot Failed"), tr("The snapshot could not be saved."));
    loadSnapshots();
}

void VersionHistoryDialog::onRestore()
{
    const QString snapshotId = currentSnapshotId();
    if (snapshotId.isEmpty())
        return;
    const std::optional<NoteSnapshot> snapshot = m_state->snapshots()->getById(snapshotId);
    if (!snapshot)
        return;
    if (QMessageBox::question(this, tr("Restore Snapshot"),
                              tr("Replace current content with this snapshot? A snapshot of the "
                                 "current content will be saved first."),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }

    // What was typed into a window of the note within the last second is
    // stored first: it is part of the content the restore replaces.
    std::optional<Note> note = NoteBodyWriter::readForChange(m_state, m_noteId);
    if (!note) {
        loadSnapshots();
        return;
    }
    // The content that the restore replaces is kept first; without that copy
    // the restore would lose it, so it does not go ahead.
    if (!NoteBodyWriter::writeSnapshot(m_state, m_noteId, note->body)) {
        loadSnapshots();
        warn(tr("Restore Failed"),
             tr("The current content could not be kept as a snapshot, so nothing was restored."));
        return;
    }
    bool written = false;
    {
        // The views showing the note follow the store's announcement of the write.
        const ChangeScope mine(m_state->notes()->database(), ChangeOrigin::User, this);
        written = m_state->notes()->replaceBody(*note, snapshot->body);
    }
    loadSnapshots();
    if (!written) {
        warn(tr("Restore Failed"), tr("The note could not be written. It is unchanged."));
        return;
    }
    m_state->emitNoteUpdatedFrom(m_noteId, this);
    QMessageBox::information(this, tr("Restored"), tr("Snapshot restored successfully."));
}

void VersionHistoryDialog::warn(const QString &title, const QString &text)
{
    QMessageBox::warning(this, title, text);
}
