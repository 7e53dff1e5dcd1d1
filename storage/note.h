// SPDX-License-Identifier: MIT
#pragma once

#include "storage/syncstatus.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

/**
 * One note: a row of table `notes`. A plain value, copied freely between layers; every
 * time is in UTC and every identifier is UUID text.
 */
struct Note
{
    QString id;
    QString notebookId; ///< empty while the note is in no notebook
    QString body;       ///< Delta JSON; a body that is not such an array is shown as plain text
    QDateTime createdAt;
    QDateTime updatedAt;                ///< last saved body change; the lists are ordered by it
    QDateTime modifiedAt;               ///< creation, body save or move to another notebook
    std::optional<QDateTime> deletedAt; ///< set while the note is in the trash
    qint64 version = 1;                 ///< raised by every local save
    /// The version of this note that the sync service last confirmed holding: what the
    /// local changes were made on. 0 while not known.
    qint64 opVersion = 0;
    /**
     * What the sync service held of this note at opVersion, as far as this device knows:
     * its text (as bodyHash() gives it), its notebook and whether it was in the trash.
     * Comparing the note with it tells which of its fields changed here since. An empty
     * hash means not known: a note the service never confirmed, or one confirmed before
     * this was kept.
     */
    QString syncedBodyHash;
    QString syncedNotebookId;
    bool syncedInTrash = false;
    SyncStatus syncStatus = SyncStatus::Pending;
    bool isSample = false;
    QString ownerId; ///< owner of a note that another user shares with this one
    bool isShared = false;
    QString permission; ///< this user's permission on a shared note; "edit" allows editing

    /// The first line of the body's plain text, trimmed.
    QString title() const;
    /// The text after the first line, at most 120 characters and "...".
    QString preview() const;
    /// Whether the body's plain text is empty after trimming.
    bool isEmpty() const;
    /// False only for a shared note whose permission is not exactly "edit".
    bool canEdit() const;
    bool isDeleted() const { return deletedAt.has_value(); }

    /// Whether the state the sync service last confirmed is known (syncedBodyHash).
    bool hasSyncedState() const { return !syncedBodyHash.isEmpty(); }
    /// Records the note's own text, notebook and trash state as what the service holds.
    void setSyncedStateToCurrent();
    /// A hash that tells two bodies apart: the SHA-256 of its UTF-8 text, as hexadecimal.
    static QString bodyHash(const QString &body);
    /// bodyHash() of the body whose UTF-8 text is `utf8`.
    static QString bodyHashOfUtf8(const QByteArray &utf8);

private:
    friend class NoteRepository;

    // The title and preview that the repository stored when it wrote the body, read along
    // with the note so that lists need not parse every body. They hold only while `body`
    // is still the very text they were made from: the same characters in the same memory,
    // which m_summaryBody keeps alive and which any change to `body` leaves. Otherwise the
    // views are computed from the body.
    bool hasSummaryOfBody() const;
    QString m_summaryBody;
    QString m_summaryTitle;
    QString m_summaryPreview;
    bool m_hasSummary = false;
};

Q_DECLARE_METATYPE(Note)
