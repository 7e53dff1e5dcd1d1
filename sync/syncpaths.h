// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * The request paths of the notes sync service that carry an id, relative to its base
 * address. Ids come from this program and from the service itself; each is put into a path
 * percent-encoded as one segment, so no id can add a segment, climb out of its folder or
 * end the path. Ids that also name files here (attachments) must be UUIDs.
 */
class SyncPaths
{
public:
    /// Whether `id` may name a resource in a path or a file: a UUID (either case, no braces).
    static bool isSafeId(const QString &id);
    /// Whether `id` can stand as one path segment: not empty, "." or "..", which a path
    /// folds away.
    static bool isOneSegment(const QString &id);

    /// `value` percent-encoded as one path segment.
    static QString segment(const QString &value);

    /// "/notebooks", where notebooks are listed and created.
    static QString notebooks();
    /// "/attachments", where attachments are listed and uploaded.
    static QString attachments();

    /// "/notebooks/%1"; empty for an id that is not safe.
    static QString notebookPath(const QString &notebookId);
    /// "/attachments/%1"; empty for an id that is not safe.
    static QString attachmentPath(const QString &attachmentId);
};
