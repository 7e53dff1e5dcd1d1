// SPDX-License-Identifier: MIT
#include "services/joplinimportservice.h"

#include "document/converters/htmltodelta.h"
#include "services/bodyconversion.h"
#include "services/importwriter.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/services/servicestore.h"
#include "tests/support/tarwriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using NotesTest::ServiceStore;
using NotesTest::TarWriter;

namespace {

/// A Joplin id: 32 hexadecimal digits.
QString hexId(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

using Metadata = QList<QPair<QString, QString>>;

/// An item as Joplin writes it: the title line, a blank line, the body and a blank line
/// when there is a body, then the metadata lines, without a final line feed.
QByteArray item(const QString &title, const QString &body, const Metadata &metadata)
{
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
                const QString &parentId = QString(), const Metadata &extra = {})
{
    Metadata metadata{{"id", id},
                      {"parent_id", parentId},
                      {"created_time", "2025-04-01T08:00:00.000Z"},
                      {"updated_time", "2025-04-02T09:30:00.500Z"},
                      {"markup_language", "1"}};
    metadata += extra;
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
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

/// The "\n" operations of a body whose line attributes hold `key` with `value`.
int linesWith(const Note &note, const char *key, const QJsonValue &value)
{
    const QJsonArray ops = QJsonDocument::fromJson(note.body.toUtf8()).array();
    return int(std::count_if(ops.begin(), ops.end(), [&](const QJsonValue &op) {
        return op[QLatin1String("insert")] == QLatin1String("\n") &&
               op[QLatin1String("attributes")][QLatin1String(key)] == value;
    }));
}

/// Where a member of a tar archive lies: its header, its data and its size.
struct MemberPlace
{
    qint64 header = 0;
    qint64 data = 0;
    qint64 size = 0;
    QByteArray name;
    bool isNote = false;
};

/// The members of a whole, well-formed tar archive, in order.
QList<MemberPlace> membersOf(const QByteArray &archive)
{
    QList<MemberPlace> members;
    for (qint64 at = 0; archive.size() - at >= 512;) {
        const QByteArray header = archive.mid(at, 512);
        if (header.count('\0') == 512)
            break;
        MemberPlace member;
        member.header = at;
        member.data = at + 512;
        member.size = header.mid(124, 11).toLongLong(nullptr, 8);
        member.name = header.left(100).left(header.indexOf('\0'));
        member.isNote = member.name.endsWith(".md") &&
                        archive.mid(member.data, member.size).endsWith("type_: 1");
        members.append(member);
        at = member.data + (member.size + 511) / 512 * 512;
    }
    return members;
}

} // namespace

/**
 * The Joplin archive import: a real archive written by Joplin itself, the
 * item format's edge cases in archives built here, resources as attachments,
 * archives that are broken or hostile, and the batched writes.
 */
class TestJoplinImportService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void realArchiveImportsExactly();
    void unreadableArchiveStoresNothing_data();
    void unreadableArchiveStoresNothing();
    void hostileArchiveIsRefused_data();
    void hostileArchiveIsRefused();
    void archiveWithoutEndBlocksIsReadWhole();
    void damagedArchiveStoresOnlyWholeMembers_data();
    void damagedArchiveStoresOnlyWholeMembers();
    void realArchiveCutOrDamaged_data();
    void realArchiveCutOrDamaged();
    void titleAndRepeatedHeadingAreDropped_data();
    void titleAndRepeatedHeadingAreDropped();
    void metadataAndTimes();
    void itemsOfOtherTypesAreIgnored();
    void foldersBecomeFlatNotebooks();
    void resourcesBecomeAttachments();
    void attachmentIsStoredOnlyWithItsFile();
    void resourceDataIsFoundByName_data();
    void resourceDataIsFoundByName();
    void htmlNoteKeepsItsTitleAsText();
    void htmlNoteStartingWithItsTitleShowsItOnce_data();
    void htmlNoteStartingWithItsTitleShowsItOnce();
    void markdownFileAttachedToANoteIsAnAttachment();
    void untitledNote();
    void manyNotesAreWrittenInBatches();
    void convertedTextKeepsAByteOrderMark();

private:
    ImportResult importArchive(const TarWriter &archive, QStringList *messages = nullptr);
    void verifyNothingStored();

    std::unique_ptr<ServiceStore> m_store;
};

void TestJoplinImportService::init()
{
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void TestJoplinImportService::cleanup()
{
    m_store.reset();
}

ImportResult TestJoplinImportService::importArchive(const TarWriter &archive, QStringList *messages)
{
    const QString path = m_store->filePath(QStringLiteral("archive.jex"));
    if (!archive.write(path))
        qFatal("cannot write the test archive");
    return JoplinImportService::import(
        path, m_store->store(), [messages](int current, int total, const QString &text) {
            if (messages)
                *messages << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(text);
        });
}

void TestJoplinImportService::verifyNothingStored()
{
    QVERIFY(m_store->allNotes().isEmpty());
    QVERIFY(m_store->allNotebooks().isEmpty());
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

void TestJoplinImportService::realArchiveImportsExactly()
{
    // Written by Joplin 3.6.2: a notebook "Personal" with five notes, a tag and its link.
    const QString path = QFINDTESTDATA("data/notebook-personal.jex");
    QVERIFY(!path.isEmpty());
    QStringList messages;
    const ImportResult result = JoplinImportService::import(
        path, m_store->store(), [&](int current, int total, const QString &message) {
            messages << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(message);
        });

    QCOMPARE(result.imported, 5);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.skipped, 0);
    QCOMPARE(result.attachments, 0);
    QCOMPARE(result.error, QString());
    QCOMPARE(messages, QStringList({"0/0 Reading archive...", "0/5 Importing 5 notes...",
                                    "1/5 Importing: Buy milk", "2/5 Importing: Empty note",
                                    "3/5 Importing: Packing checklist", "4/5 Importing: Lists",
                                    "5/5 Importing: File taxes"}));

    const QList<Notebook> notebooks = m_store->allNotebooks();
    QCOMPARE(notebooks.size(), 1);
    const Notebook &personal = notebooks.first();
    QCOMPARE(personal.name, QStringLiteral("Personal"));
    QCOMPARE(personal.createdAt, utc("2026-12-14T08:55:06.351Z"));
    QCOMPARE(personal.updatedAt, utc("2026-12-14T08:55:06.351Z"));
    QCOMPARE(personal.syncStatus, SyncStatus::Pending);
    QVERIFY(!personal.isDeleted());

    struct Expected
    {
        const char *text;
        const char *created;
        const char *updated;
    };
    // Oldest first. Titles come back as level-1 headings; the to-do states and the tag
    // are not kept; task list items keep their ticks.
    const Expected expected[] = {
        {"Lists\nBullet list:\nFirst bullet\nSecond bullet\nNested bullet A\nNested bullet B\n"
         "Third bullet\nNumbered list:\nStep one\nStep two\nStep three\n",
         "2026-12-14T08:55:52.240Z", "2026-12-14T08:55:54.682Z"},
        {"Packing checklist\nPacking checklist:\nPassport\nCharger\nUmbrella\nSunscreen\n",
         "2026-12-14T08:55:55.948Z", "2026-12-14T08:55:58.344Z"},
        {"Empty note\n", "2026-12-14T08:55:59.373Z", "2026-12-14T08:55:59.373Z"},
        {"Buy milk\nSemi-skimmed, 2 litres.\n", "2026-12-14T08:56:00.564Z",
         "2026-12-14T08:56:03.902Z"},
        {"File taxes\nSubmitted online.\n", "2026-12-14T08:56:06.125Z", "2026-12-14T08:56:09.856Z"},
    };
    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Note &note = notes.at(i);
        QCOMPARE(NotesTest::plainTextOf(note), QString::fromUtf8(expected[i].text));
        QCOMPARE(linesWith(note, "header", 1), 1);
        QCOMPARE(note.notebookId, personal.id);
        QCOMPARE(note.createdAt, utc(expected[i].created));
        QCOMPARE(note.updatedAt, utc(expected[i].updated));
        QCOMPARE(note.modifiedAt, note.updatedAt);
        QCOMPARE(note.version, 1);
        QCOMPARE(note.syncStatus, SyncStatus::Pending);
        QVERIFY(!note.isSample && !note.isShared && !note.isDeleted());
        QCOMPARE(note.id.size(), 36);
    }
    QCOMPARE(linesWith(notes.at(0), "list", QStringLiteral("bullet")), 5);
    QCOMPARE(linesWith(notes.at(0), "list", QStringLiteral("ordered")), 3);
    QCOMPARE(linesWith(notes.at(1), "list", QStringLiteral("checked")), 2);
    QCOMPARE(linesWith(notes.at(1), "list", QStringLiteral("unchecked")), 2);
    QCOMPARE(linesWith(notes.at(1), "list", QStringLiteral("bullet")), 0);

    // Searchable at once.
    const QList<Note> found = m_store->state()->notes()->search(QStringLiteral("skimmed"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().title(), QStringLiteral("Buy milk"));
}

void TestJoplinImportService::unreadableArchiveStoresNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only zero blocks") << QByteArray(2048, '\0');
    QTest::newRow("first block short") << TarWriter().bytes().left(300).prepend("x");
    QTest::newRow("not a tar at all")
        << QByteArray("PK\x03\x04 this is a zip file").leftJustified(512, 'z');
}

void TestJoplinImportService::unreadableArchiveStoresNothing()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_store->filePath(QStringLiteral("broken.jex"));
    QVERIFY(NotesTest::writeFile(path, bytes));

    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    QCOMPARE(result.error, QStringLiteral("Failed to read archive or archive is empty"));
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    verifyNothingStored();

    const ImportResult missing = JoplinImportService::import(
        m_store->filePath(QStringLiteral("missing.jex")), m_store->store(), {});
    QCOMPARE(missing.error, QStringLiteral("Failed to read archive or archive is empty"));
}

void TestJoplinImportService::hostileArchiveIsRefused_data()
{
    QTest::addColumn<TarWriter::Member>("member");
    QTest::addColumn<QString>("error");

    const QByteArray noteItem = note(hexId(9), QStringLiteral("Smuggled"), QStringLiteral("x"));
    const QString unreadable = QStringLiteral("Failed to read archive or archive is empty");

    QTest::newRow("symbolic link")
        << TarWriter::Member{"resources/link.png", QByteArray(), '2', QByteArray()}
        << QStringLiteral("The archive holds a link, which is not imported: resources/link.png");
    QTest::newRow("hard link") << TarWriter::Member{"copy.md", QByteArray(), '1', QByteArray()}
                               << QStringLiteral(
                                      "The archive holds a link, which is not imported: copy.md");
    QTest::newRow("name climbing out")
        << TarWriter::Member{"../../escape.md", noteItem, '0', QByteArray()}
        << QStringLiteral("The archive holds a file outside its folder: ../../escape.md");
    QTest::newRow("name climbing out in the middle")
        << TarWriter::Member{"resources/../../x.png", "png", '0', QByteArray()}
        << QStringLiteral("The archive holds a file outside its folder: resources/../../x.png");
    QTest::newRow("absolute name")
        << TarWriter::Member{"/etc/passwd", "root", '0', QByteArray()}
        << QStringLiteral("The archive holds a file outside its folder: /etc/passwd");
    // The member's data is a whole archive of its own: read as headers, it would import a
    // note. The reading stops instead.
    TarWriter inner;
    inner.addFile(hexId(9) + QLatin1String(".md"), noteItem);
    QTest::newRow("size field not a number")
        << TarWriter::Member{"bad.md", inner.bytes(0), '0', "12z4"} << unreadable;
    QTest::newRow("size field empty")
        << TarWriter::Member{"bad.md", inner.bytes(0), '0', QByteArray(11, ' ')} << unreadable;
    QTest::newRow("size field beyond the limits")
        << TarWriter::Member{"huge.md", QByteArray(), '0', "77777777777"}
        << QStringLiteral("The archive is too large to unpack: it lists more than 200000 files "
                          "or more than 4 GiB");
}

void TestJoplinImportService::hostileArchiveIsRefused()
{
    QFETCH(TarWriter::Member, member);
    QFETCH(QString, error);

    // A good notebook and note come first: nothing of the archive may be stored.
    TarWriter archive;
    archive.addFile(hexId(1) + QLatin1String(".md"), folder(hexId(1), QStringLiteral("Work")));
    archive.addFile(hexId(2) + QLatin1String(".md"),
                    note(hexId(2), QStringLiteral("Plan"), QStringLiteral("Body"), hexId(1)));
    archive.addMember(member);
    archive.addFile(hexId(3) + QLatin1String(".md"),
                    note(hexId(3), QStringLiteral("After"), QStringLiteral("Body")));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.error, error);
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    verifyNothingStored();
}

void TestJoplinImportService::archiveWithoutEndBlocksIsReadWhole()
{
    TarWriter archive;
    archive.addFile(hexId(1) + QLatin1String(".md"),
                    note(hexId(1), QStringLiteral("First"), QStringLiteral("One")));
    archive.addFile(hexId(2) + QLatin1String(".md"),
                    note(hexId(2), QStringLiteral("Last"), QStringLiteral("Two")));
    const QString path = m_store->filePath(QStringLiteral("open.jex"));
    QVERIFY(archive.write(path, 0));

    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    QCOMPARE(result.imported, 2);
    QCOMPARE(result.errors, 0);
}

void TestJoplinImportService::damagedArchiveStoresOnlyWholeMembers_data()
{
    QTest::addColumn<QString>("damage"); // "cut data", "cut header" or "bad header"
    QTest::addColumn<int>("member");     // the member at fault
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("errors");

    // Members: 0 the photo's item, 1 note A, 2 note B (shows the photo), 3 the photo's
    // bytes, 4 note C.
    QTest::newRow("photo bytes cut short") << "cut data" << 3 << 2 << 1;
    QTest::newRow("note C cut short") << "cut data" << 4 << 2 << 1;
    QTest::newRow("cut inside the photo's header") << "cut header" << 3 << 2 << 1;
    QTest::newRow("note B's header damaged") << "bad header" << 2 << 1 << 3;
    QTest::newRow("photo's header damaged") << "bad header" << 3 << 2 << 2;
}

// A member cut short by the end of the file, or a header whose checksum does not check
// out, ends the reading: what came whole before it is stored, nothing cut is (no cut
// attachment file, no note made of archive bytes), and the members left unread count as
// errors, with the failure said.
void TestJoplinImportService::damagedArchiveStoresOnlyWholeMembers()
{
    QFETCH(QString, damage);
    QFETCH(int, member);
    QFETCH(int, imported);
    QFETCH(int, errors);

    const QString photo = hexId(0xA1);
    const QByteArray photoBytes = QByteArray("\x89PNG", 4) + QByteArray(148, 'p');
    TarWriter writer;
    writer.addFile(photo + QLatin1String(".md"),
                   resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                            QStringLiteral("png")));
    writer.addFile(hexId(1) + QLatin1String(".md"),
                   note(hexId(1), QStringLiteral("Note A"), QStringLiteral("First")));
    writer.addFile(
        hexId(2) + QLatin1String(".md"),
        note(hexId(2), QStringLiteral("Note B"), QStringLiteral("![beach](:/%1)").arg(photo)));
    writer.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), photoBytes);
    writer.addFile(hexId(3) + QLatin1String(".md"),
                   note(hexId(3), QStringLiteral("Note C"), QStringLiteral("Third")));
    QByteArray archive = writer.bytes();
    const MemberPlace place = membersOf(archive).at(member);
    if (damage == QLatin1String("cut data"))
        archive.truncate(place.data + place.size / 2);
    else if (damage == QLatin1String("cut header"))
        archive.truncate(place.header + 200);
    else
        archive[place.header + 1] = archive.at(place.header + 1) ^ 0x20;
    const QString path = m_store->filePath(QStringLiteral("damaged.jex"));
    QVERIFY(NotesTest::writeFile(path, archive));

    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    QVERIFY2(result.error.startsWith(QLatin1String("The archive is damaged or cut short")),
             qPrintable(result.error));
    QCOMPARE(result.imported, imported);
    QCOMPARE(result.errors, errors);
    if (damage == QLatin1String("cut data"))
        QVERIFY(result.error.contains(QString::fromUtf8(place.name)));

    QStringList titles;
    for (const Note &stored : m_store->allNotes())
        titles << stored.title();
    titles.sort();
    QCOMPARE(titles, QStringList({"Note A", "Note B"}).mid(0, imported));
    // The photo is stored whole or not at all.
    AttachmentRepository *attachments = m_store->state()->attachments();
    for (const Attachment &attachment : attachments->getAll())
        QCOMPARE(attachments->loadFile(attachment.id), photoBytes);
    QCOMPARE(result.attachments, int(attachments->getAll().size()));
    QCOMPARE(QDir(Platform::attachmentsDir()).entryList(QDir::Files).size(),
             attachments->getAll().size());
}

void TestJoplinImportService::realArchiveCutOrDamaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("member");

    // The archive Joplin wrote: every member in turn cut inside its data, cut inside its
    // header, and with a damaged header.
    const QByteArray archive = NotesTest::readFile(QFINDTESTDATA("data/notebook-personal.jex"));
    const QList<MemberPlace> members = membersOf(archive);
    QVERIFY(members.size() > 5);
    for (int i = 0; i < members.size(); ++i) {
        if (members.at(i).size > 0)
            QTest::addRow("member %d cut in its data", i) << "cut data" << i;
        QTest::addRow("member %d cut in its header", i) << "cut header" << i;
        QTest::addRow("member %d with a damaged header", i) << "bad header" << i;
    }
}

void TestJoplinImportService::realArchiveCutOrDamaged()
{
    QFETCH(QString, damage);
    QFETCH(int, member);

    QByteArray archive = NotesTest::readFile(QFINDTESTDATA("data/notebook-personal.jex"));
    const QList<MemberPlace> members = membersOf(archive);
    const MemberPlace place = members.at(member);
    if (damage == QLatin1String("cut data"))
        archive.truncate(place.data + place.size / 2);
    else if (damage == QLatin1String("cut header"))
        archive.truncate(place.header + 300);
    else
        archive[place.header + 10] = char(archive.at(place.header + 10) ^ 0x01);
    const QString path = m_store->filePath(QStringLiteral("damaged.jex"));
    QVERIFY(NotesTest::writeFile(path, archive));

    const int notesBefore = int(std::count_if(members.begin(), members.begin() + member,
                                              [](const MemberPlace &m) { return m.isNote; }));
    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    if (member == 0 && damage != QLatin1String("cut data")) {
        // Nothing that reads as a tar archive at all.
        QCOMPARE(result.error, QStringLiteral("Failed to read archive or archive is empty"));
        QCOMPARE(result.errors, 1);
        verifyNothingStored();
        return;
    }
    QVERIFY2(result.error.startsWith(QLatin1String("The archive is damaged or cut short")),
             qPrintable(result.error));
    QCOMPARE(result.imported, notesBefore);
    // The member at fault and, after a damaged header, every member after it.
    QCOMPARE(result.errors,
             damage == QLatin1String("bad header") ? int(members.size()) - member : 1);
    QCOMPARE(m_store->allNotes().size(), notesBefore);
    for (const Note &stored : m_store->allNotes()) {
        QVERIFY(!stored.body.contains(QLatin1String("ustar")));
        QVERIFY(!stored.body.contains(QLatin1String("type_:")));
    }
}

void TestJoplinImportService::titleAndRepeatedHeadingAreDropped_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plainText");

    QTest::newRow("heading with en dash and more words") << "Trip"
                                                         << "# Trip \u2013 packing notes\nPassport"
                                                         << "Trip\nPassport\n";
    QTest::newRow("heading with hyphen") << "Trip"
                                         << "# Trip - day one\nBoat"
                                         << "Trip\nBoat\n";
    QTest::newRow("heading that is the title") << "Trip"
                                               << "# Trip\nBoat"
                                               << "Trip\nBoat\n";
    QTest::newRow("heading with the title and a word") << "Trip"
                                                       << "# Trip planning\nBoat"
                                                       << "Trip\nBoat\n";
    QTest::newRow("heading with another text stays") << "Trip"
                                                     << "# Budget\nBoat"
                                                     << "Trip\nBudget\nBoat\n";
    QTest::newRow("heading that only starts like the title stays") << "Trip"
                                                                   << "# Trips\nBoat"
                                                                   << "Trip\nTrips\nBoat\n";
    QTest::newRow("title comparison is case-sensitive") << "Trip"
                                                        << "# trip\nBoat"
                                                        << "Trip\ntrip\nBoat\n";
    QTest::newRow("second-level heading stays") << "Trip"
                                                << "## Trip\nBoat"
                                                << "Trip\nTrip\nBoat\n";
}

void TestJoplinImportService::titleAndRepeatedHeadingAreDropped()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, plainText);

    TarWriter archive;
    archive.addFile(hexId(1) + QLatin1String(".md"), note(hexId(1), title, body));
    QCOMPARE(importArchive(archive).imported, 1);
    QCOMPARE(NotesTest::plainTextOf(m_store->allNotes().value(0)), plainText);
}

void TestJoplinImportService::metadataAndTimes()
{
    TarWriter archive;
    // An empty value right before "type_: 1" stays empty; the type is still read.
    archive.addFile(QStringLiteral("a.md"),
                    item(QStringLiteral("Empty parent"), QStringLiteral("Text"),
                         {{"id", hexId(1)},
                          {"parent_id", ""},
                          {"created_time", "1735725600000"},
                          {"updated_time", "2025-01-01T11:00:00.250"},
                          {"type_", "1"}}));
    // A "title" key wins over the first line; an offset keeps its instant.
    archive.addFile(QStringLiteral("b.md"),
                    item(QStringLiteral("First line"), QStringLiteral("Text"),
                         {{"id", hexId(2)},
                          {"title", "Given title"},
                          {"created_time", "2025-06-01T12:00:00+02:00"},
                          {"updated_time", "not a time"},
                          {"type_", "1"}}));
    QCOMPARE(importArchive(archive).imported, 2);

    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 2);
    const Note &digits = notes.at(0);
    QCOMPARE(digits.title(), QStringLiteral("Empty parent"));
    QVERIFY(digits.notebookId.isEmpty());
    // Thirteen digits: milliseconds since the epoch; a time without zone: that clock in UTC.
    QCOMPARE(digits.createdAt, QDateTime::fromMSecsSinceEpoch(1735725600000, Qt::UTC));
    QCOMPARE(digits.updatedAt, utc("2025-01-01T11:00:00.250Z"));

    const Note &titled = notes.at(1);
    QCOMPARE(NotesTest::plainTextOf(titled), QStringLiteral("Given title\nFirst line\nText\n"));
    QCOMPARE(titled.createdAt, utc("2025-06-01T10:00:00.000Z"));
    QCOMPARE(titled.updatedAt, titled.createdAt); // an unreadable time falls back
}

void TestJoplinImportService::itemsOfOtherTypesAreIgnored()
{
    TarWriter archive;
    archive.addFile(QStringLiteral("tag.md"), item(QStringLiteral("important"), QString(),
                                                   {{"id", hexId(1)}, {"type_", "5"}}));
    archive.addFile(
        QStringLiteral("link.md"),
        QStringLiteral("id: %1\nnote_id: %2\ntype_: 6").arg(hexId(2), hexId(3)).toUtf8());
    archive.addFile(QStringLiteral("untyped.md"),
                    item(QStringLiteral("No type"), QStringLiteral("Text"), {{"id", hexId(4)}}));
    archive.addFile(QStringLiteral("readme.txt"), "not an item");
    archive.addFile(hexId(5) + QLatin1String(".md"),
                    note(hexId(5), QStringLiteral("Kept"), QStringLiteral("Text")));

    QStringList messages;
    const ImportResult result = importArchive(archive, &messages);
    QCOMPARE(result.imported, 1);
    QCOMPARE(messages.value(1), QStringLiteral("0/1 Importing 1 notes..."));
    QCOMPARE(m_store->allNotes().value(0).title(), QStringLiteral("Kept"));
    QVERIFY(m_store->allNotebooks().isEmpty());
}

void TestJoplinImportService::foldersBecomeFlatNotebooks()
{
    TarWriter archive;
    archive.addFile(QStringLiteral("f2.md"), folder(hexId(2), QString())); // no title
    archive.addFile(QStringLiteral("f1.md"),
                    item(QStringLiteral("Child"), QString(),
                         {{"id", hexId(1)}, {"parent_id", hexId(2)}, {"type_", "2"}}));
    archive.addFile(QStringLiteral("n1.md"),
                    note(hexId(10), QStringLiteral("In child"), QStringLiteral("x"), hexId(1)));
    archive.addFile(QStringLiteral("n2.md"),
                    note(hexId(11), QStringLiteral("Lost folder"), QStringLiteral("x"), hexId(7)));
    QSignalSpy notebooksChanged(m_store->state(), &AppState::notebooksChanged);
    QCOMPARE(importArchive(archive).imported, 2);
    QCOMPARE(notebooksChanged.count(), 1);

    const QList<Notebook> notebooks = m_store->state()->notebooks()->getAll();
    QCOMPARE(notebooks.size(), 2);
    const auto named = [&](const QString &name) {
        const auto it = std::find_if(notebooks.begin(), notebooks.end(),
                                     [&](const Notebook &n) { return n.name == name; });
        return it == notebooks.end() ? Notebook() : *it;
    };
    const Notebook child = named(QStringLiteral("Child"));
    const Notebook unnamed = named(QStringLiteral("Imported Folder"));
    QVERIFY(!child.id.isEmpty() && !unnamed.id.isEmpty());
    QCOMPARE(unnamed.createdAt, utc("2025-03-01T10:00:00.000Z"));
    QCOMPARE(unnamed.updatedAt, utc("2025-03-02T10:00:00.000Z"));
    QCOMPARE(child.updatedAt, child.createdAt); // no times: now, twice

    const QList<Note> notes = m_store->allNotes();
    for (const Note &note : notes) {
        if (note.title() == QLatin1String("In child"))
            QCOMPARE(note.notebookId, child.id);
        else
            QVERIFY(note.notebookId.isEmpty());
    }
}

void TestJoplinImportService::resourcesBecomeAttachments()
{
    const QString photo = hexId(0xA1);
    const QString unknown = hexId(0xB2);
    const QString noData = hexId(0xC3);
    const QByteArray photoBytes("\x89PNG fake image bytes", 21);

    TarWriter archive;
    archive.addFile(photo + QLatin1String(".md"),
                    resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                             QStringLiteral("png")));
    archive.addFile(noData + QLatin1String(".md"),
                    resource(noData, QString(), QString(), QStringLiteral("pdf")));
    archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), photoBytes);
    archive.addFile(
        QStringLiteral("n1.md"),
        note(hexId(1), QStringLiteral("Holiday"),
             QStringLiteral("![beach](:/%1)\n\nAgain: [the photo](:/%1)\n\nGone: [x](:/%2) "
                            "and [y](:/%3)")
                 .arg(photo, unknown, noData)));
    archive.addFile(QStringLiteral("n2.md"), note(hexId(2), QStringLiteral("Also the photo"),
                                                  QStringLiteral("![beach](:/%1)").arg(photo)));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.imported, 2);
    QCOMPARE(result.attachments, 2);
    QCOMPARE(result.errors, 0);

    AttachmentRepository *attachments = m_store->state()->attachments();
    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 2);
    for (const Note &note : notes) {
        const QList<Attachment> own = attachments->getByNoteId(note.id);
        QCOMPARE(own.size(), 1); // the same resource twice in one note: one attachment
        const Attachment &attachment = own.first();
        QCOMPARE(attachment.filename, QStringLiteral("beach.png"));
        QCOMPARE(attachment.mimeType, QStringLiteral("image/png"));
        QCOMPARE(attachment.sizeBytes, photoBytes.size());
        QCOMPARE(attachment.createdAt, utc("2025-01-05T12:00:00.000Z"));
        QCOMPARE(attachment.syncStatus, SyncStatus::Pending);
        QCOMPARE(attachments->loadFile(attachment.id), photoBytes);
        QVERIFY(note.body.contains(QLatin1String("zentrio-notes://attachment/") + attachment.id));
        QVERIFY(!note.body.contains(photo));
    }
    // References to a resource without item or without data stay as they were.
    const Note &holiday = notes.at(0);
    QCOMPARE(holiday.title(), QStringLiteral("Holiday"));
    QVERIFY(holiday.body.contains(QLatin1String(":/") + unknown));
    QVERIFY(holiday.body.contains(QLatin1String(":/") + noData));
    QCOMPARE(holiday.body.count(QLatin1String("zentrio-notes://attachment/")), 2);
}

// An attachment whose file cannot be written (here: the attachments folder is in the way)
// is not stored as a record either, and counts as an error; its note is stored.
void TestJoplinImportService::attachmentIsStoredOnlyWithItsFile()
{
    const QString photo = hexId(0xA1);
    TarWriter archive;
    archive.addFile(photo + QLatin1String(".md"),
                    resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                             QStringLiteral("png")));
    archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), "png bytes");
    archive.addFile(
        hexId(1) + QLatin1String(".md"),
        note(hexId(1), QStringLiteral("Holiday"), QStringLiteral("![beach](:/%1)").arg(photo)));
    const QString folder = Platform::attachmentsDir();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(NotesTest::writeFile(folder, "a file where the folder should be"));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.attachments, 0);
    QCOMPARE(result.errors, 1);
    QCOMPARE(m_store->allNotes().size(), 1);
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

void TestJoplinImportService::resourceDataIsFoundByName_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("filename");

    const QString id = hexId(0xD4);
    QTest::newRow("resources folder without extension")
        << QLatin1String("resources/") + id << id + QLatin1String(".jpg");
    QTest::newRow("named by the id alone") << id << id + QLatin1String(".jpg");
    QTest::newRow("any name holding the id")
        << QLatin1String("elsewhere/") + id + QLatin1String("-copy.bin")
        << id + QLatin1String(".jpg");
}

void TestJoplinImportService::resourceDataIsFoundByName()
{
    QFETCH(QString, member);
    QFETCH(QString, filename);

    const QString id = hexId(0xD4);
    TarWriter archive;
    archive.addFile(QStringLiteral("r.md"),
                    resource(id, QString(), QString(), QStringLiteral("jpg")));
    archive.addFile(member, "JPEG");
    archive.addFile(QStringLiteral("n.md"),
                    note(hexId(1), QStringLiteral("Picture"), QStringLiteral("![](:/%1)").arg(id)));
    QCOMPARE(importArchive(archive).attachments, 1);

    const QList<Attachment> stored = m_store->state()->attachments()->getAll();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().filename, filename); // no title: the id and the extension
    QCOMPARE(stored.first().mimeType, QStringLiteral("application/octet-stream"));
    QCOMPARE(m_store->state()->attachments()->loadFile(stored.first().id), QByteArray("JPEG"));
    // The body shows it: an image without alt text is not lost on the way.
    const QString embed = QStringLiteral("{\"insert\":{\"zentrio-notes-attachment\":"
                                         "\"zentrio-notes://attachment/%1\"}}")
                              .arg(stored.first().id);
    QVERIFY2(m_store->allNotes().value(0).body.contains(embed),
             qPrintable(m_store->allNotes().value(0).body));
}

void TestJoplinImportService::htmlNoteKeepsItsTitleAsText()
{
    TarWriter archive;
    archive.addFile(QStringLiteral("h.md"), note(hexId(1), QStringLiteral("<b>Tags</b> & more"),
                                                 QStringLiteral("<p>Some <i>HTML</i> body</p>"),
                                                 QString(), {{"markup_language", "2"}}));
    QCOMPARE(importArchive(archive).imported, 1);

    const Note note = m_store->allNotes().value(0);
    QCOMPARE(NotesTest::plainTextOf(note), QStringLiteral("<b>Tags</b> & more\nSome HTML body\n"));
    QCOMPARE(linesWith(note, "header", 1), 1);
    QVERIFY(note.body.contains(QLatin1String(R"({"attributes":{"italic":true},"insert":"HTML"})")));
}

void TestJoplinImportService::htmlNoteStartingWithItsTitleShowsItOnce_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("plainText");

    QTest::newRow("title as the first heading") << "<h1>Trip &amp; boat</h1><p>Passport</p>"
                                                << "Trip & boat\nPassport\n";
    QTest::newRow("title as a second-level heading with markup and spaces")
        << "<html><head><title>x</title></head><body>\n <H2 class=\"t\"> Trip <b>&amp;</b>\n boat"
           "</h2><p>Passport</p></body></html>"
        << "Trip & boat\nPassport\n";
    QTest::newRow("another heading gets the title above it") << "<h1>Packing</h1><p>Passport</p>"
                                                             << "Trip & boat\nPacking\nPassport\n";
    QTest::newRow("the title as a heading after some text gets it above")
        << "<p>Intro</p><h1>Trip &amp; boat</h1>"
        << "Trip & boat\nIntro\nTrip & boat\n";
    QTest::newRow("an unclosed heading gets the title above") << "<h1>Trip &amp; boat"
                                                              << "Trip & boat\nTrip & boat\n";
}

void TestJoplinImportService::htmlNoteStartingWithItsTitleShowsItOnce()
{
    QFETCH(QString, html);
    QFETCH(QString, plainText);

    TarWriter archive;
    archive.addFile(
        hexId(1) + QLatin1String(".md"),
        note(hexId(1), QStringLiteral("Trip & boat"), html, QString(), {{"markup_language", "2"}}));
    QCOMPARE(importArchive(archive).imported, 1);
    const Note note = m_store->allNotes().value(0);
    QCOMPARE(NotesTest::plainTextOf(note), plainText);
    QCOMPARE(note.title(), QStringLiteral("Trip & boat"));
}

void TestJoplinImportService::markdownFileAttachedToANoteIsAnAttachment()
{
    // A resource's file is a file whatever its extension, a Markdown one too.
    const QString file = hexId(0xA1);
    const QByteArray bytes("# Packing\n\n- tent\n");
    TarWriter archive;
    archive.addFile(file + QLatin1String(".md"),
                    resource(file, QStringLiteral("packing.md"), QStringLiteral("text/markdown"),
                             QStringLiteral("md")));
    archive.addFile(QLatin1String("resources/") + file + QLatin1String(".md"), bytes);
    archive.addFile(
        QStringLiteral("n1.md"),
        note(hexId(1), QStringLiteral("Trip"), QStringLiteral("See [the list](:/%1)").arg(file)));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.attachments, 1);
    const Note note = m_store->allNotes().value(0);
    const QList<Attachment> own = m_store->state()->attachments()->getByNoteId(note.id);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().filename, QStringLiteral("packing.md"));
    QCOMPARE(m_store->state()->attachments()->loadFile(own.first().id), bytes);
}

void TestJoplinImportService::untitledNote()
{
    TarWriter archive;
    // No title line at all, and a "title" key that is empty.
    archive.addFile(QStringLiteral("u1.md"),
                    QStringLiteral("\n\nid: %1\ntype_: 1").arg(hexId(1)).toUtf8());
    archive.addFile(QStringLiteral("u2.md"),
                    item(QStringLiteral("Just text"), QStringLiteral("More text"),
                         {{"id", hexId(2)}, {"title", ""}, {"type_", "1"}}));
    QStringList messages;
    QCOMPARE(importArchive(archive, &messages).imported, 2);
    QCOMPARE(messages.mid(2),
             QStringList({"1/2 Importing: (untitled)", "2/2 Importing: (untitled)"}));

    // Without a title the body is converted alone: no heading, nothing dropped.
    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 2);
    QSet<QString> texts;
    for (const Note &note : notes) {
        QCOMPARE(linesWith(note, "header", 1), 0);
        texts.insert(NotesTest::plainTextOf(note));
    }
    QCOMPARE(texts, QSet<QString>({"\n", "Just text\nMore text\n"}));
}

void TestJoplinImportService::manyNotesAreWrittenInBatches()
{
    // Two full batches and a part of one, each announced once; every body exactly what the
    // converter makes of it on this thread.
    constexpr int Count = 2 * ImportWriter::BatchSize + 100;
    TarWriter archive;
    archive.addFile(QStringLiteral("f.md"), folder(hexId(1), QStringLiteral("Bulk")));
    QStringList texts;
    for (int i = 0; i < Count; ++i) {
        const QString body =
            QStringLiteral("Word%1 with **bold** and a list:\n\n- one\n- two %1\n\n"
                           "| a | b |\n|---|---|\n| %1 | x |")
                .arg(i);
        archive.addFile(QStringLiteral("n%1.md").arg(i),
                        note(hexId(100 + i), QStringLiteral("Note %1").arg(i), body, hexId(1)));
        texts << QStringLiteral("# Note %1\n\n").arg(i) + body;
    }

    QSignalSpy notesChanged(m_store->state(), &AppState::notesChanged);
    QStringList messages;
    const ImportResult result = importArchive(archive, &messages);
    QCOMPARE(result.imported, Count);
    QCOMPARE(result.errors, 0);
    QCOMPARE(notesChanged.count(), 3);
    QCOMPARE(messages.size(), Count + 2);
    QCOMPARE(messages.at(Count + 1),
             QStringLiteral("%1/%1 Importing: Note %2").arg(Count).arg(Count - 1));

    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), Count);
    QHash<QString, QString> bodies;
    for (const Note &note : notes)
        bodies.insert(note.title(), note.body);
    for (int i = 0; i < Count; ++i) {
        const QString expected = QString::fromUtf8(
            QJsonDocument(HtmlToDelta::fromMarkdown(texts.at(i))).toJson(QJsonDocument::Compact));
        QCOMPARE(bodies.value(QStringLiteral("Note %1").arg(i)), expected);
    }
    for (const int i : {0, ImportWriter::BatchSize - 1, ImportWriter::BatchSize, Count - 1}) {
        const QList<Note> found =
            m_store->state()->notes()->search(QStringLiteral("Word%1").arg(i));
        QCOMPARE(found.size(), 1);
    }
}

// Qt's JSON reader drops a U+FEFF that opens a string written as it is: the
// converted bodies write it escaped, as every body is written.
void TestJoplinImportService::convertedTextKeepsAByteOrderMark()
{
    const QString body = BodyConversion::convert({QStringLiteral("<p>a<b>\uFEFFb</b></p>"), true});
    QString text;
    for (const QJsonValue &op : QJsonDocument::fromJson(body.toUtf8()).array())
        text += op.toObject().value(QLatin1String("insert")).toString();
    QCOMPARE(text, QStringLiteral("a\uFEFFb\n"));
}

QTEST_MAIN(TestJoplinImportService)
#include "tst_joplinimportservice.moc"
