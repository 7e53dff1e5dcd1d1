// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"
#include "storage/note.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace NotesTest {
class ServiceStore;
class TarWriter;
} // namespace NotesTest

namespace JoplinTest {

/// A Joplin id: 32 hexadecimal digits.
QString hexId(int n);

using Metadata = QList<QPair<QString, QString>>;

/// An item as Joplin writes it: the title line, a blank line, the body and a blank line
/// when there is a body, then the metadata lines, without a final line feed.
QByteArray item(const QString &title, const QString &body, const Metadata &metadata);
/// A folder item at the top level.
QByteArray folder(const QString &id, const QString &title);
/// A Markdown note item in the folder given, with `extra` metadata before its type.
QByteArray note(const QString &id, const QString &title, const QString &body,
                const QString &parentId = QString(), const Metadata &extra = {});
/// A resource item: the metadata of an attachment, whose data is a member of its own.
QByteArray resource(const QString &id, const QString &title, const QString &mime,
                    const QString &extension);

/// An ISO date and time with milliseconds, as UTC.
QDateTime utc(const char *text);
/// The "\n" operations of a body whose line attributes hold `key` with `value`.
int linesWith(const Note &note, const char *key, const QJsonValue &value);

/**
 * What the Joplin import tests share: each test case imports into a fresh store
 * of its own, from an archive a test builds or a real one written by Joplin.
 */
class JoplinImportTestCase : public QObject
{
    Q_OBJECT

public:
    JoplinImportTestCase();
    ~JoplinImportTestCase() override;

protected:
    /// Writes the archive beside the store and imports it, the progress messages
    /// into `messages` (when given) as "current/total text".
    ImportResult importArchive(const NotesTest::TarWriter &archive,
                               QStringList *messages = nullptr);
    /// Checks that no note, notebook or attachment was stored.
    void verifyNothingStored();

    std::unique_ptr<NotesTest::ServiceStore> m_store;

private slots:
    void init();
    void cleanup();
};

} // namespace JoplinTest
