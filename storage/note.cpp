// SPDX-License-Identifier: MIT
#include "storage/note.h"

#include "storage/bodytext.h"

#include <QCryptographicHash>

bool Note::hasSummaryOfBody() const
{
    // Identical text held in other memory does not count, and then the views are computed from the
    // body again.
    return m_hasSummary && m_summaryBody.constData() == body.constData() &&
           m_summaryBody.size() == body.size();
}

QString Note::title() const
{
    if (hasSummaryOfBody())
        return m_summaryTitle;
    return BodyText::title(body);
}

QString Note::preview() const
{
    if (hasSummaryOfBody())
        return m_summaryPreview;
    return BodyText::preview(body);
}

bool Note::isEmpty() const
{
    // The plain text is blank exactly when both its first line and the rest are.
    if (hasSummaryOfBody())
        return m_summaryTitle.isEmpty() && m_summaryPreview.isEmpty();
    return BodyText::isBlank(body);
}

bool Note::canEdit() const
{
    // A note that is not shared can always be edited; the permission test is case-sensitive.
    return !isShared || permission == QLatin1String("edit");
}

void Note::setSyncedStateToCurrent()
{
    // After this, hasSyncedState() is true, since a hash of any body, even an empty one, is
    // non-empty.
    syncedBodyHash = bodyHash(body);
    syncedNotebookId = notebookId;
    syncedInTrash = isDeleted();
}

QString Note::bodyHash(const QString &body)
{
    return bodyHashOfUtf8(body.toUtf8());
}

QString Note::bodyHashOfUtf8(const QByteArray &utf8)
{
    // The result is 64 lowercase hexadecimal characters.
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
}
