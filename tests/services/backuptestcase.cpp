// SPDX-License-Identifier: MIT
#include "tests/services/backuptestcase.h"

#include "services/zipunpacker.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "tests/services/servicestore.h"

#include <QTest>

namespace BackupTest {

Notebook makeNotebook(const QString &name, int minutes)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    // For example, minutes 2 gives a creation time of 09:32:15.250 UTC, with the update 30 s
    // later.
    notebook.createdAt = Base.addSecs(60 * minutes);
    notebook.updatedAt = notebook.createdAt.addSecs(30);
    notebook.version = 3;
    return notebook;
}

Note makeNote(const QString &text, const QString &notebookId, int minutes)
{
    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = notebookId;
    // The body is a JSON array holding one insert op of the text and its closing newline.
    note.body = QStringLiteral(R"([{"insert":"%1\n"}])").arg(text);
    note.createdAt = Base.addSecs(60 * minutes);
    // Millisecond offsets. With minutes 3: created 09:33:15.250, updated 09:33:16.750, modified
    // 09:33:16.751.
    note.updatedAt = note.createdAt.addMSecs(1500);
    note.modifiedAt = note.updatedAt.addMSecs(1);
    note.version = 4;
    note.syncStatus = SyncStatus::Synced;
    return note;
}

Attachment makeAttachment(const QString &noteId, const QString &filename)
{
    Attachment attachment;
    attachment.id = UuidGenerator::create();
    attachment.noteId = noteId;
    attachment.filename = filename;
    attachment.mimeType = QStringLiteral("image/png");
    // This matches the 70000 bytes fillStore saves for each attachment. The MIME type stays
    // image/png even for scan.pdf.
    attachment.sizeBytes = 70000;
    attachment.createdAt = Base;
    return attachment;
}

QByteArray binaryBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return bytes;
}

BackupTestCase::BackupTestCase() = default;
BackupTestCase::~BackupTestCase() = default;

void BackupTestCase::init()
{
    m_store = std::make_unique<NotesTest::ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void BackupTestCase::cleanup()
{
    // The unpacked folder goes before the store. m_archives is not reset and outlives both.
    m_unpacked.reset();
    m_store.reset();
}

void BackupTestCase::fillStore()
{
    AppState *state = m_store->state();
    Notebook work = makeNotebook(QStringLiteral("Work"), 1);
    work.isShared = true;
    work.ownerId = QStringLiteral("owner-7");
    QVERIFY(state->notebooks()->insert(work));
    QVERIFY(state->notebooks()->insert(makeNotebook(QStringLiteral("Old"), 2)));
    // The two notebooks are told apart by name, because the code does not rely on getAll's order.
    const QString oldId = state->notebooks()->getAll().at(0).name == QLatin1String("Old")
                              ? state->notebooks()->getAll().at(0).id
                              : state->notebooks()->getAll().at(1).id;
    QVERIFY(state->notebooks()->softDelete(oldId));

    const Note first = makeNote(QStringLiteral("Quarterly plan"), work.id, 3);
    QVERIFY(state->notes()->insert(first));
    // An empty notebookId gives a note outside any notebook.
    QVERIFY(state->notes()->insert(makeNote(QStringLiteral("Loose thought"), QString(), 4)));
    Note trashed = makeNote(QStringLiteral("Thrown away"), work.id, 5);
    // Setting deletedAt puts the note in the trash two days after Base.
    trashed.deletedAt = Base.addDays(2);
    QVERIFY(state->notes()->insert(trashed));

    const Attachment image = makeAttachment(first.id, QStringLiteral("chart.png"));
    const Attachment scan = makeAttachment(first.id, QStringLiteral("scan.pdf"));
    for (const Attachment &attachment : {image, scan}) {
        QVERIFY(state->attachments()->insert(attachment));
        QVERIFY(state->attachments()->saveFile(attachment.id, binaryBytes(70000)));
    }
}

QString BackupTestCase::unpack(const QString &archive)
{
    // Each call replaces the previous folder, which QTemporaryDir removes. The new one lasts until
    // the next unpack or cleanup.
    m_unpacked = std::make_unique<QTemporaryDir>();
    const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(archive, m_unpacked->path(), 30000);
    return outcome.succeeded ? m_unpacked->path() : QString();
}

} // namespace BackupTest
