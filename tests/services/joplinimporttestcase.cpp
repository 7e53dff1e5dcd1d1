// SPDX-License-Identifier: MIT
#include "tests/services/joplinimporttestcase.h"

#include "services/joplinimportservice.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "tests/services/servicestore.h"
#include "tests/support/tarwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

namespace JoplinTest {

QString hexId(int n)
{
    // 32 hex digits, zero-padded on the left. For example, hexId(255) is 30 zeros followed by
    // "ff".
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

QByteArray item(const QString &title, const QString &body, const Metadata &metadata)
{
    // The text is the title, a blank line, then the body and a blank line only when the body is
    // not empty. Key lines follow in the given order, with no final newline. For example, ("T",
    // "", {{"id","a"}}) gives "T\n\nid: a".
    QString text = title + QLatin1String("\n\n");
    if (!body.isEmpty())
        text += body + QLatin1String("\n\n");
    QStringList lines;
    for (const auto &[key, value] : metadata)
        lines << key + QLatin1String(": ") + value;
    return (text + lines.join(QLatin1Char('\n'))).toUtf8();
}

QByteArray folder(const QString &id, const QString &title)
{
    return item(title, QString(),
                {{"id", id},
                 {"created_time", "2025-03-01T10:00:00.000Z"},
                 {"updated_time", "2025-03-02T10:00:00.000Z"},
                 {"parent_id", ""},
                 {"type_", "2"}});
}

QByteArray note(const QString &id, const QString &title, const QString &body,
                const QString &parentId, const Metadata &extra)
{
    Metadata metadata{{"id", id},
                      {"parent_id", parentId},
                      {"created_time", "2025-04-01T08:00:00.000Z"},
                      {"updated_time", "2025-04-02T09:30:00.500Z"},
                      {"markup_language", "1"}};
    // Extra pairs come after the defaults and are not merged. A key repeated in extra appears
    // twice in the text, the later line last.
    metadata += extra;
    // type_ is always the last line, after any extra pairs.
    metadata.append(qMakePair(QStringLiteral("type_"), QStringLiteral("1")));
    return item(title, body, metadata);
}

QByteArray resource(const QString &id, const QString &title, const QString &mime,
                    const QString &extension)
{
    return item(title, QString(),
                {{"id", id},
                 {"mime", mime},
                 {"file_extension", extension},
                 {"created_time", "2025-01-05T12:00:00.000Z"},
                 {"type_", "4"}});
}

QDateTime utc(const char *text)
{
    // Parses an ISO time with milliseconds and converts it to UTC. An unparsable text gives an
    // invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

int linesWith(const Note &note, const char *key, const QJsonValue &value)
{
    // A body that is not a JSON array gives an empty array, so the count is 0.
    const QJsonArray ops = QJsonDocument::fromJson(note.body.toUtf8()).array();
    return int(std::count_if(ops.begin(), ops.end(), [&](const QJsonValue &op) {
        // Only ops whose insert is exactly "\n" count, since line attributes sit on the newline
        // op. A missing attribute is undefined and never equals a defined value.
        return op[QLatin1String("insert")] == QLatin1String("\n") &&
               op[QLatin1String("attributes")][QLatin1String(key)] == value;
    }));
}

JoplinImportTestCase::JoplinImportTestCase() = default;
JoplinImportTestCase::~JoplinImportTestCase() = default;

void JoplinImportTestCase::init()
{
    m_store = std::make_unique<NotesTest::ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void JoplinImportTestCase::cleanup()
{
    m_store.reset();
}

ImportResult JoplinImportTestCase::importArchive(const NotesTest::TarWriter &archive,
                                                 QStringList *messages)
{
    const QString path = m_store->filePath(QStringLiteral("archive.jex"));
    // qFatal ends the whole test process, not just the current test function.
    if (!archive.write(path))
        qFatal("cannot write the test archive");
    return JoplinImportService::import(
        path, m_store->store(), [messages](int current, int total, const QString &text) {
            if (messages)
                *messages << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(text);
        });
}

void JoplinImportTestCase::verifyNothingStored()
{
    // A failing QVERIFY here returns only from this helper. The calling test function carries on
    // unless it checks for the failure itself.
    QVERIFY(m_store->allNotes().isEmpty());
    QVERIFY(m_store->allNotebooks().isEmpty());
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

} // namespace JoplinTest
