// SPDX-License-Identifier: MIT
#include "services/importrun.h"

#include "storage/notestore.h"

#include <QStorageInfo>
#include <QStringList>

#include <algorithm>

namespace {

// A disk with less room than this takes no more notes: a batch of them needs more.
constexpr qint64 MinimumRoom = 1024 * 1024;

bool hasNoRoom(const QString &path, qint64 bytes)
{
    const QStorageInfo disk(path);
    return disk.isValid() && disk.bytesAvailable() < std::max(bytes, MinimumRoom);
}

} // namespace

bool ImportRun::hasStore(const NoteStore *store)
{
    if (store && store->notes() && store->notebooks() && store->attachments())
        return true;
    fail(QStringLiteral("The notes store is not open"));
    return false;
}

void ImportRun::writesFailed(Item item, int count, const QString &path, qint64 bytes,
                             const QString &errorText)
{
    if (count <= 0)
        return;
    m_failed[int(item)] += count;
    m_result.errors += count;
    // Looked at now: space that the failed writes took may be given back later.
    if (!m_diskFull && hasNoRoom(path, bytes))
        m_diskFull = true;
    if (m_firstErrorText.isEmpty())
        m_firstErrorText = errorText;
}

ImportResult ImportRun::finish()
{
    QStringList items;
    const auto add = [&items](int count, const char *one, const char *many) {
        if (count > 0)
            items << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    add(m_failed[int(Item::Note)], "note", "notes");
    add(m_failed[int(Item::Notebook)], "notebook", "notebooks");
    add(m_failed[int(Item::Attachment)], "attachment", "attachments");
    if (items.isEmpty())
        return m_result;

    const QString last = items.takeLast();
    const QString what =
        items.isEmpty() ? last : items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    QString why = QStringLiteral("the notes store refused them");
    if (m_diskFull)
        why = QStringLiteral("the disk is full");
    else if (!m_firstErrorText.isEmpty())
        why = m_firstErrorText;
    if (!m_result.error.isEmpty())
        m_result.error += QLatin1Char('\n');
    m_result.error += QStringLiteral("%1 could not be stored: %2").arg(what, why);
    return m_result;
}
