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
#include "tests/services/joplinimporttestcase.h"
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
using namespace JoplinTest;

namespace {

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
 * Joplin archives that are broken or hostile: unreadable files, members that
 * leave their folder, archives cut short or damaged, built here or cut from a
 * real one; what came whole is stored and nothing else.
 */
class TestJoplinImportArchive : public JoplinImportTestCase
{
    Q_OBJECT

private slots:
    void unreadableArchiveStoresNothing_data();
    void unreadableArchiveStoresNothing();
    void hostileArchiveIsRefused_data();
    void hostileArchiveIsRefused();
    void archiveCutShortSaysTheRestIsMissing_data();
    void archiveCutShortSaysTheRestIsMissing();
    void realArchiveCutWhereAMemberEnds_data();
    void realArchiveCutWhereAMemberEnds();
    void damagedArchiveStoresOnlyWholeMembers_data();
    void damagedArchiveStoresOnlyWholeMembers();
    void realArchiveCutOrDamaged_data();
    void realArchiveCutOrDamaged();
};

void TestJoplinImportArchive::unreadableArchiveStoresNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only zero blocks") << QByteArray(2048, '\0');
    QTest::newRow("first block short") << TarWriter().bytes().left(300).prepend("x");
    QTest::newRow("not a tar at all")
        << QByteArray("PK\x03\x04 this is a zip file").leftJustified(512, 'z');
}

void TestJoplinImportArchive::unreadableArchiveStoresNothing()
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

void TestJoplinImportArchive::hostileArchiveIsRefused_data()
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
        << QStringLiteral("The archive is too large to unpack: it lists more than %L1 files "
                          "or more than 4 GiB")
               .arg(200000);
}

void TestJoplinImportArchive::hostileArchiveIsRefused()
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

void TestJoplinImportArchive::archiveCutShortSaysTheRestIsMissing_data()
{
    QTest::addColumn<int>("member");  // the last member the file keeps whole; -1: all
    QTest::addColumn<QString>("cut"); // "data end", "padding", "block end", "marker"
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("attachments");

    // Members: 0 and 1 the photos' items, 2 note A (in the folder, shows photo 1), 3 note
    // B (shows photo 2), 4 photo 1's bytes, 5 photo 2's bytes, 6 the folder.
    QTest::newRow("whole archive") << -1 << "marker" << 2 << 2;
    // Lost: the folder and both photos' bytes.
    QTest::newRow("cut where note B's data ends") << 3 << "data end" << 2 << 0;
    QTest::newRow("cut in note B's padding") << 3 << "padding" << 2 << 0;
    QTest::newRow("cut where note B's padding ends") << 3 << "block end" << 2 << 0;
    // Lost: the folder and photo 2's bytes.
    QTest::newRow("cut in photo 1's padding") << 4 << "padding" << 2 << 1;
    // Nothing the archive names is lost, but its end is.
    QTest::newRow("cut where the folder ends") << 6 << "block end" << 2 << 2;
    QTest::newRow("cut between the end marker's blocks") << 6 << "marker" << 2 << 2;
}

// A file that ends where a member ends, or in its padding, holds every member before the
// cut whole: they are stored, and the import says that the rest of the archive is missing.
// What the members read name of it is not all of it, so nothing of it is counted: no
// number that reads as the size of the loss.
void TestJoplinImportArchive::archiveCutShortSaysTheRestIsMissing()
{
    QFETCH(int, member);
    QFETCH(QString, cut);
    QFETCH(int, imported);
    QFETCH(int, attachments);

    const QString first = hexId(0xA1);
    const QString second = hexId(0xA2);
    TarWriter writer;
    for (const QString &photo : {first, second}) {
        writer.addFile(photo + QLatin1String(".md"),
                       resource(photo, photo.right(2) + QLatin1String(".png"),
                                QStringLiteral("image/png"), QStringLiteral("png")));
    }
    writer.addFile(hexId(1) + QLatin1String(".md"),
                   note(hexId(1), QStringLiteral("Note A"),
                        QStringLiteral("![one](:/%1)").arg(first), hexId(0xF)));
    writer.addFile(
        hexId(2) + QLatin1String(".md"),
        note(hexId(2), QStringLiteral("Note B"), QStringLiteral("![two](:/%1)").arg(second)));
    writer.addFile(QLatin1String("resources/") + first + QLatin1String(".png"),
                   QByteArray(700, 'a'));
    writer.addFile(QLatin1String("resources/") + second + QLatin1String(".png"),
                   QByteArray(300, 'b'));
    writer.addFile(hexId(0xF) + QLatin1String(".md"), folder(hexId(0xF), QStringLiteral("Work")));
    QByteArray archive = writer.bytes();
    const QList<MemberPlace> members = membersOf(archive);
    if (member >= 0) {
        const MemberPlace place = members.at(member);
        const qint64 blockEnd = place.data + (place.size + 511) / 512 * 512;
        if (cut == QLatin1String("data end"))
            archive.truncate(place.data + place.size);
        else if (cut == QLatin1String("padding"))
            archive.truncate((place.data + place.size + blockEnd) / 2);
        else if (cut == QLatin1String("block end"))
            archive.truncate(blockEnd);
        else
            archive.truncate(blockEnd + 512);
    }

    const QString path = m_store->filePath(QStringLiteral("cut.jex"));
    QVERIFY(NotesTest::writeFile(path, archive));
    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    QCOMPARE(result.imported, imported);
    QCOMPARE(result.attachments, attachments);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.archiveCutShort, member >= 0);
    if (member < 0) {
        QCOMPARE(result.error, QString());
        return;
    }
    QCOMPARE(result.error,
             QStringLiteral("The archive is cut short: the file ends before the archive does, "
                            "so the rest of the archive is missing and was not imported. How "
                            "much is missing cannot be told."));
}

void TestJoplinImportArchive::realArchiveCutWhereAMemberEnds_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("notes"); // the notes whole before the cut

    // The archive Joplin wrote, cut where each member's data ends, inside its padding and
    // where its padding ends, and inside its end-of-archive marker.
    const QByteArray archive = NotesTest::readFile(QFINDTESTDATA("data/notebook-personal.jex"));
    const QList<MemberPlace> members = membersOf(archive);
    QVERIFY(members.size() > 5);
    int notes = 0;
    qint64 end = 0;
    for (int i = 0; i < members.size(); ++i) {
        const MemberPlace &place = members.at(i);
        notes += place.isNote ? 1 : 0;
        end = place.data + (place.size + 511) / 512 * 512;
        QTest::addRow("member %d: cut where its data ends", i) << place.data + place.size << notes;
        QTest::addRow("member %d: cut inside its padding", i)
            << (place.data + place.size + end) / 2 << notes;
        QTest::addRow("member %d: cut where its padding ends", i) << end << notes;
    }
    QVERIFY(archive.size() >= end + 1024);
    QTest::newRow("cut inside the end marker") << end + 700 << notes;
    QTest::newRow("cut between the end marker's blocks") << end + 512 << notes;
}

void TestJoplinImportArchive::realArchiveCutWhereAMemberEnds()
{
    QFETCH(qint64, length);
    QFETCH(int, notes);

    const QString path = m_store->filePath(QStringLiteral("cut.jex"));
    QVERIFY(NotesTest::writeFile(
        path, NotesTest::readFile(QFINDTESTDATA("data/notebook-personal.jex")).left(length)));
    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    QVERIFY2(result.error.startsWith(QLatin1String("The archive is cut short: ")),
             qPrintable(result.error));
    QVERIFY(result.archiveCutShort);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, notes);
    QCOMPARE(m_store->allNotes().size(), notes);
    for (const Note &stored : m_store->allNotes())
        QVERIFY(!stored.body.contains(QLatin1String("type_:")));
}

void TestJoplinImportArchive::damagedArchiveStoresOnlyWholeMembers_data()
{
    QTest::addColumn<QString>("damage"); // "cut data", "cut header" or "bad header"
    QTest::addColumn<int>("member");     // the member at fault
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("errors");

    // Members: 0 the photo's item, 1 note A, 2 note B (shows the photo), 3 the photo's
    // bytes, 4 note C. The file that ends early tells nothing of how much is missing.
    QTest::newRow("photo bytes cut short") << "cut data" << 3 << 2 << 0;
    QTest::newRow("note C cut short") << "cut data" << 4 << 2 << 0;
    QTest::newRow("cut inside the photo's header") << "cut header" << 3 << 2 << 0;
    QTest::newRow("note B's header damaged") << "bad header" << 2 << 1 << 3;
    QTest::newRow("photo's header damaged") << "bad header" << 3 << 2 << 2;
}

// A member cut short by the end of the file, or a header whose checksum does not check
// out, ends the reading: what came whole before it is stored, nothing cut is (no cut
// attachment file, no note made of archive bytes), and the failure is said. The members a
// damaged archive still shows after the damage count as errors; an archive cut short says
// that its rest is missing.
void TestJoplinImportArchive::damagedArchiveStoresOnlyWholeMembers()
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
    const bool cutShort = damage != QLatin1String("bad header");
    QVERIFY2(result.error.startsWith(cutShort ? QLatin1String("The archive is cut short")
                                              : QLatin1String("The archive is damaged;")),
             qPrintable(result.error));
    QCOMPARE(result.archiveCutShort, cutShort);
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

void TestJoplinImportArchive::realArchiveCutOrDamaged_data()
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

void TestJoplinImportArchive::realArchiveCutOrDamaged()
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
    const bool damaged = damage == QLatin1String("bad header");
    QVERIFY2(result.error.startsWith(damaged ? QLatin1String("The archive is damaged;")
                                             : QLatin1String("The archive is cut short")),
             qPrintable(result.error));
    QCOMPARE(result.archiveCutShort, !damaged);
    QCOMPARE(result.imported, notesBefore);
    // After a damaged header, the member at fault and every member after it; nothing for a
    // file cut short, which tells nothing of what followed the cut.
    QCOMPARE(result.errors, damaged ? int(members.size()) - member : 0);
    QCOMPARE(m_store->allNotes().size(), notesBefore);
    for (const Note &stored : m_store->allNotes()) {
        QVERIFY(!stored.body.contains(QLatin1String("ustar")));
        QVERIFY(!stored.body.contains(QLatin1String("type_:")));
    }
}

QTEST_MAIN(TestJoplinImportArchive)
#include "tst_joplinimportservice_archive.moc"
