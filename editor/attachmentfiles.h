// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"
#include "storage/attachmentrepository.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE


/**
 * The files behind a note's attachments, for the editor: choosing a file to
 * attach and storing it (bytes and record), writing a copy where the user
 * asks, handing one to the system's application or to the clipboard through
 * the private temporary folder. The editor only places and finds the
 * attachment objects in its document.
 *
 * A failure the user should know of (a file the store refused, a copy that
 * could not be written) is said through failed(); nothing is left half done:
 * the bytes of an attachment whose record could not be stored are removed at
 * once.
 */
class AttachmentFiles : public QObject
{
    Q_OBJECT

public:
    /// `dialogParent` parents the file dialogs.
    explicit AttachmentFiles(QWidget *dialogParent);

    /// The repository is borrowed (owned by the application state).
    void setRepository(AttachmentRepository *repository);
    AttachmentRepository *repository() const { return m_repository; }

    /// Asks for a file to attach; empty when cancelled.
    QString choosePath();
    /**
     * Stores the file at `path` as a new attachment of the note: its bytes in the
     * attachments folder, its record in the store. Empty, with nothing stored, when the
     * file cannot be read or is empty, or the store refused it (said through failed()).
     */
    std::optional<Attachment> store(const QString &noteId, const QString &path);
    /// Copies the attachment to the private temporary folder and hands it to the
    /// system's default application. True when handed over.
    bool openWithSystem(const QString &id, const QString &filename);
    /// Asks where to save a copy of the attachment, then writes it there.
    void saveAs(const QString &id, const QString &filename);
    /// Writes the attachment's bytes to the path. False, said through failed(), when
    /// there are none or the file cannot be written; an older file there is kept then.
    bool saveCopy(const QString &id, const QString &filename, const QString &path);
    /// Puts a copy of the attachment file on the clipboard as a file URL.
    bool copyToClipboard(const QString &id, const QString &filename);

signals:
    /// Something the user asked for could not be done; `message` says what and why.
    void failed(const QString &title, const QString &message);

private:
    QPointer<QWidget> m_dialogParent;
    QPointer<AttachmentRepository> m_repository;
};
