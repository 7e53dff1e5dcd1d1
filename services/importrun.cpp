// SPDX-License-Identifier: MIT
#include "services/importrun.h"

#include "storage/notestore.h"

#include <QList>
#include <QLocale>
#include <QStorageInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// A disk with less room than this takes no more notes: a batch of them needs more.
constexpr qint64 MinimumRoom = 1024 * 1024;

} // namespace

bool ImportRun::hasNoRoom(const QString &path, qint64 bytes)
{
    const QStorageInfo disk(path);
    // An invalid QStorageInfo, such as one for a path that cannot be found, never reports a lack
    // of room. The floor applies: for `bytes` 4096 the room is compared with 1 MiB, and for 10 MiB
    // with 10 MiB.
    return disk.isValid() && disk.bytesAvailable() < std::max(bytes, MinimumRoom);
}

bool ImportRun::hasStore(const NoteStore *store)
{
    if (store && store->notes() && store->notebooks() && store->attachments())
        return true;
    fail(QStringLiteral("The notes store is not open"));
    return false;
}

bool ImportRun::stopRequested()
{
    // Once set, `stopped` stays true, so the thread is no longer asked.
    if (!m_result.stopped && QThread::currentThread()->isInterruptionRequested())
        m_result.stopped = true;
    return m_result.stopped;
}

void ImportRun::writesFailed(Item item, int count, bool diskFull, const QString &errorText)
{
    // A zero count changes nothing, not even the disk-full flag.
    if (count <= 0)
        return;
    m_failed[int(item)] += count;
    m_result.errors += count;
    m_diskFull = m_diskFull || diskFull;
    // Only the first non-empty text for each kind is kept; an empty text leaves room for a later
    // one.
    if (m_firstErrorText[int(item)].isEmpty())
        m_firstErrorText[int(item)] = errorText;
}

ImportResult ImportRun::finish()
{
    // Why, and the items that failed for that reason: "500 attachments", "3 notes".
    QList<std::pair<QString, QStringList>> reasons;
    const auto add = [&](Item item, const char *one, const char *many) {
        const int count = m_failed[int(item)];
        if (count <= 0)
            return;
        QString why = m_firstErrorText[int(item)];
        // A full disk overrides the stored texts for every kind that failed.
        if (m_diskFull)
            why = QStringLiteral("the disk is full");
        else if (why.isEmpty())
            why = QStringLiteral("the notes store refused them");
        const QString items = QStringLiteral("%1 %2").arg(QLocale().toString(count),
                                                          QLatin1String(count == 1 ? one : many));
        // Kinds with the same reason share one entry. For example, notes and attachments that both
        // fail with text X become "3 notes and 500 attachments could not be stored: X".
        for (auto &[reason, what] : reasons) {
            if (reason == why) {
                what << items;
                return;
            }
        }
        reasons.append({why, {items}});
    };
    add(Item::Note, "note", "notes");
    add(Item::Notebook, "notebook", "notebooks");
    add(Item::Attachment, "attachment", "attachments");

    for (auto &[why, items] : reasons) {
        // Each entry holds at least one item. For example, ["3 notes", "1 notebook", "2
        // attachments"] joins to "3 notes, 1 notebook and 2 attachments".
        const QString last = items.takeLast();
        const QString what =
            items.isEmpty() ? last
                            : items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        if (!m_result.error.isEmpty())
            m_result.error += QLatin1Char('\n');
        m_result.error += QStringLiteral("%1 could not be stored: %2").arg(what, why);
    }
    return m_result;
}
