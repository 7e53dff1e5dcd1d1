// SPDX-License-Identifier: MIT
#include "storage/storechange.h"

#include "storage/database.h"

void StoreChange::merge(const StoreChange &other)
{
    // A row whose other columns changed on either side is more than a local setting.
    const QSet<QString> changedHere = stored - localSettings;
    const QSet<QString> changedThere = other.stored - other.localSettings;
    localSettings.unite(other.localSettings);
    localSettings.subtract(changedHere);
    localSettings.subtract(changedThere);
    stored.unite(other.stored);
    purged.unite(other.purged);
    // A row restored after it went to the trash is no longer trashed, and one stored again
    // after its purge is there once more.
    for (const QString &id : other.stored) {
        if (!other.trashed.contains(id))
            trashed.remove(id);
        purged.remove(id);
    }
    trashed.unite(other.trashed);
    for (const QString &id : other.purged) {
        stored.remove(id);
        trashed.remove(id);
        localSettings.remove(id);
    }
}

bool StoreChange::reachesService() const
{
    if (stored.isEmpty() && purged.isEmpty())
        return true;
    return !purged.isEmpty() || stored.size() > localSettings.size();
}

ChangeScope::ChangeScope(Database *database, ChangeOrigin origin, const void *writer)
    : m_database(database)
    , m_previousOrigin(database ? database->changeOrigin() : ChangeOrigin::User)
    , m_previousWriter(database ? database->changeWriter() : nullptr)
{
    if (m_database)
        m_database->setChangeSource(origin, writer);
}

ChangeScope::~ChangeScope()
{
    if (m_database)
        m_database->setChangeSource(m_previousOrigin, m_previousWriter);
}

ChangeAnnouncement::ChangeAnnouncement(Database *database) : m_database(database)
{
    if (m_database)
        m_database->beginAnnouncing();
}

ChangeAnnouncement::~ChangeAnnouncement()
{
    if (m_database)
        m_database->endAnnouncing();
}

AnnouncementHold::AnnouncementHold(Database *database) : m_database(database)
{
    if (m_database)
        m_database->holdAnnouncements();
}

AnnouncementHold::~AnnouncementHold()
{
    if (m_database)
        m_database->releaseAnnouncements();
}
