// SPDX-License-Identifier: MIT
// The routes of the fake sync service: notes, notebooks, attachments and shares.
#include "tests/sync/support/fakesyncservice.h"

#include "tests/sync/support/multipartform.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace SyncFake {

namespace {

std::optional<qint64> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return qint64(value.toDouble());
    return std::nullopt;
}
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QJsonObject noteRecord(const StoredNote &note)
{
    QJsonObject record{{QStringLiteral("id"), note.id},
                       {QStringLiteral("notebook_id"), note.notebookId},
                       {QStringLiteral("body"), note.body},
                       {QStringLiteral("version"), note.version},
                       {QStringLiteral("created_at"), note.createdAt},
                       {QStringLiteral("updated_at"), note.updatedAt},
                       {QStringLiteral("modified_at"), note.modifiedAt},
                       {QStringLiteral("is_shared"), note.isShared}};
    record.insert(QStringLiteral("deleted_at"),
                  note.deletedAt ? QJsonValue(*note.deletedAt) : QJsonValue(QJsonValue::Null));
    return record;
}

QJsonObject notebookRecord(const StoredNotebook &notebook)
{
    return QJsonObject{{QStringLiteral("id"), notebook.id},
                       {QStringLiteral("name"), notebook.name},
                       {QStringLiteral("is_default"), false},
                       {QStringLiteral("is_shared"), notebook.isShared},
                       {QStringLiteral("version"), notebook.version},
                       {QStringLiteral("created_at"), notebook.createdAt},
                       {QStringLiteral("updated_at"), notebook.updatedAt}};
}

QJsonObject attachmentRecord(const StoredAttachment &attachment)
{
    return QJsonObject{{QStringLiteral("id"), attachment.id},
                       {QStringLiteral("note_id"), attachment.noteId},
                       {QStringLiteral("filename"), attachment.filename},
                       {QStringLiteral("mime_type"), attachment.mimeType},
                       {QStringLiteral("size_bytes"), qint64(attachment.bytes.size())},
                       {QStringLiteral("created_at"), attachment.createdAt}};
}

// The owner's own entry of an item's share list has a stable id of its own.
QString ownerEntryId(const QString &itemId)
{
    static const QUuid space = QUuid::fromString(u"8a1e3c52-5d2f-4c7e-9b0a-6f4d2e1c7b39");
    return QUuid::createUuidV5(space, itemId).toString(QUuid::WithoutBraces);
}

} // namespace

// --- notes --------------------------------------------------------------------------------

FakeSyncService::Reply FakeSyncService::push(const QString &accountId, const SyncRequest &request)
{
    // An unparseable body gives a null document, which fails the isObject check and gets 400.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject() || !document.object().value(QLatin1String("changes")).isArray())
        return Reply::error(400, QStringLiteral("Expected {\"changes\": [...]}"));
    QJsonArray results;
    const QJsonArray changes = document.object().value(QLatin1String("changes")).toArray();
    // Each change is handled on its own, so one bad entry yields an error result for that entry
    // while the others still apply. Entries that are not objects become empty objects and fail on
    // the missing entity_id.
    for (const QJsonValue &change : changes) {
        bool omit = false;
        const QJsonObject result = pushOne(accountId, change.toObject(), &omit);
        // Results keep the order of the changes, less any that an omit hook swallowed.
        if (!omit)
            results.append(result);
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("results"), results}});
}

// Applies one pushed note change and returns its result object with status ok, conflict or error;
// omit is set when the result must be left out of the reply.
QJsonObject FakeSyncService::pushOne(const QString &accountId, const QJsonObject &change,
                                     bool *omit)
{
    const QString id = change.value(QLatin1String("entity_id")).toString();
    QJsonObject result{{QStringLiteral("entity_id"), id}};
    // Every failure result keeps the entity_id already put in, so it can be matched to its change.
    const auto fail = [&](const QString &message) {
        result.insert(QStringLiteral("status"), QStringLiteral("error"));
        result.insert(QStringLiteral("message"), message);
        return result;
    };
    if (id.isEmpty())
        return fail(QStringLiteral("entity_id missing"));
    if (change.value(QLatin1String("entity_type")).toString() != QLatin1String("note"))
        return fail(QStringLiteral("unknown entity_type"));
    const QString action = change.value(QLatin1String("action")).toString();
    if (action != QLatin1String("update") && action != QLatin1String("delete"))
        return fail(QStringLiteral("unknown action"));
    const QJsonObject data = change.value(QLatin1String("data")).toObject();
    // body is required even for a delete.
    if (!data.value(QLatin1String("body")).isString())
        return fail(QStringLiteral("data.body missing"));
    // A missing or non-integer version counts as 1.
    const qint64 pushedVersion = change.value(QLatin1String("version")).toInteger(1);

    // The omit hook only hides the result: the change below is still stored while the reply says
    // nothing about it. A positive count hides that many results and the hook is erased when it
    // reaches zero; a count of zero or less never runs out.
    if (const auto hook = m_omitResults.find(id); hook != m_omitResults.end()) {
        *omit = true;
        if (*hook > 0 && --*hook == 0)
            m_omitResults.erase(hook);
    }

    // operator[] creates the account's map on its first push.
    QMap<QString, StoredNote> &notes = m_notes[accountId];
    const auto stored = notes.constFind(id);
    // A note never stored counts as version 0.
    const qint64 storedVersion = stored == notes.constEnd() ? 0 : stored->version;

    // Counts down like the omit hook. A forced conflict stores nothing and reports the stored
    // version, which is 0 for an unknown note.
    if (const auto hook = m_forcedConflicts.find(id); hook != m_forcedConflicts.end()) {
        if (*hook > 0 && --*hook == 0)
            m_forcedConflicts.erase(hook);
        result.insert(QStringLiteral("status"), QStringLiteral("conflict"));
        result.insert(QStringLiteral("version"), storedVersion);
        result.insert(QStringLiteral("message"), QStringLiteral("forced conflict"));
        return result;
    }

    StoredNote incoming;
    incoming.id = id;
    incoming.notebookId = data.value(QLatin1String("notebook_id")).toString();
    incoming.body = data.value(QLatin1String("body")).toString();
    const qint64 now = nowMs();
    // Timestamps left out or sent as non-numbers become the current time.
    incoming.createdAt = numberOf(data.value(QLatin1String("created_at"))).value_or(now);
    incoming.updatedAt = numberOf(data.value(QLatin1String("updated_at"))).value_or(now);
    incoming.modifiedAt = numberOf(data.value(QLatin1String("modified_at"))).value_or(now);
    // Only a delete sets deletedAt; an update, even of a tombstone, stores none and so brings the
    // note back.
    if (action == QLatin1String("delete"))
        incoming.deletedAt = numberOf(data.value(QLatin1String("deleted_at"))).value_or(now);

    const auto accept = [&](qint64 pushed) {
        // Under NextStored the service picks the version, storedVersion + 1, whatever was pushed;
        // otherwise the pushed value is kept. Example: stored 3, pushed 7 gives 4 under NextStored
        // and 7 otherwise.
        const qint64 version = m_numbering == Numbering::NextStored ? storedVersion + 1 : pushed;
        incoming.version = version;
        // The shared flag comes from share records, not from the push, so it is carried over from
        // the stored note; a new note keeps StoredNote's default.
        if (stored != notes.constEnd())
            incoming.isShared = stored->isShared;
        // The new change stamp is what lets a later pull return this note.
        incoming.changedAt = stamp();
        // Replaces the whole stored note, so fields the push left out take the values set above,
        // not the stored ones.
        notes.insert(id, incoming);
        result.insert(QStringLiteral("status"), QStringLiteral("ok"));
        result.insert(QStringLiteral("version"), version);
        return result;
    };
    // A conflict reports the stored version, not the pushed one, and stores nothing.
    const auto conflict = [&]() {
        result.insert(QStringLiteral("status"), QStringLiteral("conflict"));
        result.insert(QStringLiteral("version"), storedVersion);
        result.insert(
            QStringLiteral("message"),
            QStringLiteral("version %1 is behind %2").arg(pushedVersion).arg(storedVersion));
        return result;
    };

    // A new note is taken at any pushed version; 0 or below is raised to 1.
    if (stored == notes.constEnd())
        return accept(std::max<qint64>(pushedVersion, 1));
    // Example: stored 3 and pushed 4 is accepted.
    if (pushedVersion > storedVersion)
        return accept(pushedVersion);
    // At the stored version only what is stored already is taken, as the answer to a push
    // that arrived before; any other change there is built on a version that is not the
    // latest, as below it.
    const bool sameState = stored->body == incoming.body &&
                           stored->notebookId == incoming.notebookId &&
                           stored->deletedAt.has_value() == incoming.deletedAt.has_value();
    // Example with stored 3: pushed 2 conflicts; pushed 3 with the same body, notebook and
    // deletion state is ok; pushed 3 with another body conflicts. Only whether deletedAt is set is
    // compared, not its time.
    if (pushedVersion < storedVersion || !sameState)
        return conflict();
    // The repeat is acknowledged without writing, so the note's change stamp and timestamps stay
    // as they were.
    result.insert(QStringLiteral("status"), QStringLiteral("ok"));
    result.insert(QStringLiteral("version"), storedVersion);
    return result;
}

FakeSyncService::Reply FakeSyncService::pull(const QString &accountId, const SyncRequest &request)
{
    // With no since, -1 lets through every note whose change stamp is 0 or more, tombstones
    // included.
    qint64 since = -1;
    if (request.query.hasQueryItem(QStringLiteral("since"))) {
        bool ok = false;
        since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
        // A since that does not parse as a whole qint64, such as since=abc, gives 400.
        if (!ok)
            return Reply::error(400, QStringLiteral("since must be a number"));
    }
    QList<StoredNote> changed;
    // value() yields an empty map for an account that never pushed, so it gets an empty list
    // rather than an error.
    for (const StoredNote &note : m_notes.value(accountId)) {
        if (note.changedAt > since)
            changed.append(note);
    }
    // Oldest change first.
    std::sort(changed.begin(), changed.end(),
              [](const StoredNote &a, const StoredNote &b) { return a.changedAt < b.changedAt; });
    QJsonArray records;
    for (const StoredNote &note : std::as_const(changed))
        records.append(noteRecord(note));
    // timestamp is the service clock m_clock; sending it back as since returns only notes stamped
    // above it.
    return Reply::json(200, QJsonObject{{QStringLiteral("changes"), records},
                                        {QStringLiteral("timestamp"), m_clock}});
}

// --- notebooks ----------------------------------------------------------------------------

FakeSyncService::Reply FakeSyncService::listNotebooks(const QString &accountId)
{
    QJsonArray records;
    // Deleted notebooks are left out here, unlike pull, which returns note tombstones.
    for (const StoredNotebook &notebook : m_notebooks.value(accountId)) {
        if (!notebook.deleted)
            records.append(notebookRecord(notebook));
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("notebooks"), records}});
}

FakeSyncService::Reply FakeSyncService::createNotebook(const QString &accountId,
                                                       const SyncRequest &request)
{
    const QJsonObject body = request.json();
    const QString id = body.value(QLatin1String("id")).toString();
    // The caller chooses the notebook id; name must be a JSON string, though an empty one passes.
    if (id.isEmpty() || !body.value(QLatin1String("name")).isString())
        return Reply::error(400, QStringLiteral("id and name are required"));
    QMap<QString, StoredNotebook> &notebooks = m_notebooks[accountId];
    const auto existing = notebooks.constFind(id);
    // A tombstone does not block reuse of its id; a live notebook does.
    if (existing != notebooks.constEnd() && !existing->deleted)
        return Reply::error(409, QStringLiteral("Notebook exists"));
    StoredNotebook notebook;
    notebook.id = id;
    notebook.name = body.value(QLatin1String("name")).toString();
    // A notebook created again over its tombstone comes back with a newer version.
    notebook.version = existing == notebooks.constEnd() ? 1 : existing->version + 1;
    // createdAt restarts as well.
    notebook.createdAt = notebook.updatedAt = nowMs();
    notebook.changedAt = stamp();
    notebooks.insert(id, notebook);
    return Reply::json(201, notebookRecord(notebook));
}

FakeSyncService::Reply FakeSyncService::putNotebookRequest(const QString &accountId,
                                                           const QString &id,
                                                           const SyncRequest &request)
{
    // find rather than constFind, because the notebook is edited in place.
    QMap<QString, StoredNotebook> &notebooks = m_notebooks[accountId];
    const auto found = notebooks.find(id);
    if (found == notebooks.end() || found->deleted)
        return Reply::error(404, QStringLiteral("No such notebook"));
    const QJsonObject body = request.json();
    if (!body.value(QLatin1String("name")).isString())
        return Reply::error(400, QStringLiteral("name is required"));
    const QString name = body.value(QLatin1String("name")).toString();
    // The sent version only matters when it is ahead of the stored one; without it the stored
    // version is used.
    const qint64 version = body.value(QLatin1String("version")).toInteger(found->version);
    // Only a real rename changes anything: the same name leaves version and stamps untouched and
    // still answers 200 with the record.
    if (name != found->name) {
        found->name = name;
        // Example: stored 2 with sent 5 gives 6; stored 2 with sent 1 gives 3.
        found->version = std::max(found->version, version) + 1;
        found->updatedAt = nowMs();
        found->changedAt = stamp();
    }
    return Reply::json(200, notebookRecord(*found));
}

FakeSyncService::Reply FakeSyncService::deleteNotebook(const QString &accountId, const QString &id)
{
    QMap<QString, StoredNotebook> &notebooks = m_notebooks[accountId];
    const auto found = notebooks.find(id);
    if (found == notebooks.end() || found->deleted)
        return Reply::error(404, QStringLiteral("No such notebook"));
    // The entry stays as a tombstone with a higher version and a new stamp, which createNotebook
    // builds on later; notes in the notebook are not touched.
    found->deleted = true;
    found->version += 1;
    found->changedAt = stamp();
    return Reply::empty(204);
}

// --- attachments --------------------------------------------------------------------------

FakeSyncService::Reply FakeSyncService::uploadAttachment(const QString &accountId,
                                                         const SyncRequest &request)
{
    // Parsing yields nothing for a non-multipart content type, a missing boundary or a malformed
    // body.
    const std::optional<QList<FormPart>> parts =
        parseForm(request.header("content-type"), request.body);
    if (!parts)
        return Reply::error(400, QStringLiteral("Expected a multipart form"));
    std::optional<FormPart> noteId, id, file;
    // When a name repeats, the last part wins; a "file" part only counts if it carries a filename
    // parameter.
    for (const FormPart &part : *parts) {
        if (part.name == "note_id")
            noteId = part;
        else if (part.name == "id")
            id = part;
        else if (part.name == "file" && part.fileName)
            file = part;
    }
    // The file content may be empty; only the id and note_id values must be non-empty.
    if (!noteId || !id || !file || id->body.isEmpty() || noteId->body.isEmpty())
        return Reply::error(400, QStringLiteral("note_id, id and file are required"));
    // The limit is inclusive: a file exactly m_attachmentSizeLimit bytes long is accepted.
    if (file->body.size() > m_attachmentSizeLimit)
        return Reply::error(413, QStringLiteral("Attachment too large"));

    QMap<QString, StoredAttachment> &attachments = m_attachments[accountId];
    const QString attachmentId = QString::fromUtf8(id->body);
    const QString owningNote = QString::fromUtf8(noteId->body);
    const auto existing = attachments.constFind(attachmentId);
    // Uploading an existing id again for the same note answers 200 with the stored record and
    // ignores the new bytes and name.
    if (existing != attachments.constEnd()) {
        if (existing->noteId != owningNote)
            return Reply::error(409, QStringLiteral("The id belongs to another note's attachment"));
        return Reply::json(200, attachmentRecord(*existing));
    }
    StoredAttachment attachment;
    attachment.id = attachmentId;
    attachment.noteId = owningNote;
    attachment.filename = *file->fileName;
    // The part's Content-Type is taken verbatim and may be empty; download then falls back to a
    // generic type.
    attachment.mimeType = QString::fromUtf8(file->contentType);
    attachment.bytes = file->body;
    attachment.createdAt = nowMs();
    // The owning note is not looked up, so an attachment may name a note the service has never
    // stored.
    attachment.changedAt = stamp();
    attachments.insert(attachmentId, attachment);
    return Reply::json(201, attachmentRecord(attachment));
}

FakeSyncService::Reply FakeSyncService::listAttachments(const QString &accountId,
                                                        const SyncRequest &request)
{
    // Same since parsing as pull.
    qint64 since = -1;
    if (request.query.hasQueryItem(QStringLiteral("since"))) {
        bool ok = false;
        since = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
        if (!ok)
            return Reply::error(400, QStringLiteral("since must be a number"));
    }
    QJsonArray records;
    // Unlike pull, records are not sorted by stamp; they come in the map's key order, by
    // attachment id.
    for (const StoredAttachment &attachment : m_attachments.value(accountId)) {
        if (attachment.changedAt > since)
            records.append(attachmentRecord(attachment));
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("attachments"), records},
                                        {QStringLiteral("timestamp"), m_clock}});
}

FakeSyncService::Reply FakeSyncService::downloadAttachment(const QString &accountId,
                                                           const QString &id)
{
    const std::optional<StoredAttachment> found = attachment(accountId, id);
    if (!found)
        return Reply::error(404, QStringLiteral("No such attachment"));
    // The body is the raw stored bytes with the stored MIME type, or application/octet-stream when
    // none was given.
    return Reply{200, found->bytes,
                 found->mimeType.isEmpty() ? QByteArray("application/octet-stream")
                                           : found->mimeType.toUtf8()};
}

// --- shares -------------------------------------------------------------------------------

QString FakeSyncService::ownerOf(const QString &accountId, const QString &kind,
                                 const QString &itemId) const
{
    // An account owns an item it holds itself: any note in its map, tombstones included, or a
    // notebook that is not deleted.
    const bool own = kind == QLatin1String("note")
                         ? m_notes.value(accountId).contains(itemId)
                         : m_notebooks.value(accountId).contains(itemId) &&
                               !m_notebooks.value(accountId).value(itemId).deleted;
    if (own)
        return accountId;
    // Otherwise the item is reachable only through a share made to this account, and the first
    // such share names the owner. An empty string means no access, which callers turn into 404.
    for (const StoredShare &share : m_shares) {
        if (share.itemKind == kind && share.itemId == itemId && share.accountId == accountId)
            return share.ownerId;
    }
    return QString();
}

QJsonObject FakeSyncService::shareJson(const StoredShare &share) const
{
    // An account id missing from m_accounts gives a default Account, so email and display name
    // come out as that type's defaults.
    const Account account = m_accounts.value(share.accountId);
    return QJsonObject{{QStringLiteral("id"), share.id},
                       {QStringLiteral("shared_with_account_id"), share.accountId},
                       {QStringLiteral("shared_with_email"), account.email},
                       {QStringLiteral("shared_with_display_name"), account.displayName},
                       {QStringLiteral("permission"), share.permission},
                       {QStringLiteral("created_at"), share.createdAt}};
}

// Recomputes the owner's flag from the remaining shares instead of toggling it, so the same call
// serves both adding and removing a share.
void FakeSyncService::markShared(const QString &ownerId, const QString &kind, const QString &itemId)
{
    const bool shared = std::any_of(m_shares.cbegin(), m_shares.cend(), [&](const StoredShare &s) {
        return s.ownerId == ownerId && s.itemKind == kind && s.itemId == itemId;
    });
    if (kind == QLatin1String("note")) {
        auto found = m_notes[ownerId].find(itemId);
        // The stamp moves only when the flag flips, so a pull after the first share or the last
        // removal returns the note again, while a second share does not.
        if (found != m_notes[ownerId].end() && found->isShared != shared) {
            found->isShared = shared;
            found->changedAt = stamp();
        }
    } else {
        auto found = m_notebooks[ownerId].find(itemId);
        if (found != m_notebooks[ownerId].end() && found->isShared != shared) {
            found->isShared = shared;
            found->changedAt = stamp();
        }
    }
}

FakeSyncService::Reply FakeSyncService::listShares(const QString &accountId, const QString &kind,
                                                   const QString &itemId)
{
    // A recipient can list as well, since ownerOf resolves it to the owner.
    const QString owner = ownerOf(accountId, kind, itemId);
    if (owner.isEmpty())
        return Reply::error(404, QStringLiteral("No such item"));
    // The owner's entry is built on each call, not stored; it has the fixed id from ownerEntryId
    // and StoredShare's default createdAt.
    StoredShare ownerEntry;
    ownerEntry.id = ownerEntryId(itemId);
    ownerEntry.accountId = owner;
    ownerEntry.permission = QStringLiteral("owner");
    // The owner entry always comes first, then the stored shares in the order they were made.
    QJsonArray shares{shareJson(ownerEntry)};
    for (const StoredShare &share : std::as_const(m_shares)) {
        if (share.itemKind == kind && share.itemId == itemId && share.ownerId == owner)
            shares.append(shareJson(share));
    }
    return Reply::json(200, QJsonObject{{QStringLiteral("shares"), shares}});
}

FakeSyncService::Reply FakeSyncService::createShare(const QString &accountId, const QString &kind,
                                                    const QString &itemId,
                                                    const SyncRequest &request)
{
    const QString owner = ownerOf(accountId, kind, itemId);
    if (owner.isEmpty())
        return Reply::error(404, QStringLiteral("No such item"));
    if (owner != accountId)
        return Reply::error(403, QStringLiteral("Only the owner can share"));
    const QJsonObject body = request.json();
    const QString target = body.value(QLatin1String("account_id")).toString();
    const QString permission = body.value(QLatin1String("permission")).toString();
    // An unknown or empty account_id gives 404 before the other checks.
    if (!m_accounts.contains(target))
        return Reply::error(404, QStringLiteral("No such account"));
    if (target == owner)
        return Reply::error(400, QStringLiteral("Cannot share with yourself"));
    if (permission != QLatin1String("edit") && permission != QLatin1String("view"))
        return Reply::error(400, QStringLiteral("permission must be \"edit\" or \"view\""));
    // Sharing again with the same account only changes the permission and answers 200; the flag is
    // already set, so markShared is not called.
    for (StoredShare &share : m_shares) {
        if (share.itemKind == kind && share.itemId == itemId && share.accountId == target) {
            share.permission = permission;
            return Reply::json(200, shareJson(share));
        }
    }
    StoredShare share;
    share.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    share.itemKind = kind;
    share.itemId = itemId;
    share.ownerId = owner;
    share.accountId = target;
    share.permission = permission;
    share.createdAt = nowMs();
    m_shares.append(share);
    // Marks the owner's item shared and stamps it for the next pull.
    markShared(owner, kind, itemId);
    return Reply::json(201, shareJson(share));
}

FakeSyncService::Reply FakeSyncService::removeShare(const QString &accountId, const QString &kind,
                                                    const QString &itemId, const QString &shareId)
{
    const QString owner = ownerOf(accountId, kind, itemId);
    if (owner.isEmpty())
        return Reply::error(404, QStringLiteral("No such item"));
    if (owner != accountId)
        return Reply::error(403, QStringLiteral("Only the owner can remove a share"));
    for (qsizetype i = 0; i < m_shares.size(); ++i) {
        const StoredShare &share = m_shares.at(i);
        // The share id must belong to this item too; an id from another item gives 404.
        if (share.id == shareId && share.itemKind == kind && share.itemId == itemId) {
            m_shares.removeAt(i);
            // The flag is recomputed after removal and stays set while other shares of the item
            // remain.
            markShared(owner, kind, itemId);
            return Reply::empty(204);
        }
    }
    return Reply::error(404, QStringLiteral("No such share"));
}

} // namespace SyncFake
