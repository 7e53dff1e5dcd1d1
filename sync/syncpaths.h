// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

/**
 * The request paths of the notes sync service that carry an id, relative to its base
 * address. Ids come from this program and from the service itself; each is put into a path
 * percent-encoded as one segment, so no id can add a segment, climb out of its folder or
 * end the path. The service names notes and notebooks as it likes; ids that also name
 * files here (attachments) must be UUIDs.
 */
class SyncPaths
{
public:
    /// Whether `id` may name a note or notebook: any id that can stand as one path segment.
    static bool isItemId(const QString &id);
    /// Whether `id` may name an attachment, whose file is named by it: a UUID (either case,
    /// no braces).
    static bool isFileId(const QString &id);
    /// Whether `id` can stand as one path segment: not empty, "." or "..", which a path
    /// folds away.
    static bool isOneSegment(const QString &id);
    /**
     * The form in which two ids that name the same item are equal: a UUID in lower case
     * (UUIDs are the same in either case), any other id as it is.
     */
    static QString matchKey(const QString &id);
    /// The forms under which an item with this id may be stored here: the id itself and, for
    /// a UUID, its lower-case and upper-case forms.
    static QStringList storedForms(const QString &id);

    /// `value` percent-encoded as one path segment.
    static QString segment(const QString &value);

    /// "/notebooks", where notebooks are listed and created.
    static QString notebooks();
    /// "/attachments", where attachments are listed and uploaded.
    static QString attachments();

    /// "/notebooks/%1"; empty for an id that cannot name a notebook.
    static QString notebookPath(const QString &notebookId);
    /// "/attachments/%1"; empty for an id that cannot name an attachment.
    static QString attachmentPath(const QString &attachmentId);
};
