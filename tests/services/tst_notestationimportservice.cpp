// SPDX-License-Identifier: MIT
#include "services/notestationimportservice.h"

#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "tests/services/servicestore.h"
#include "tests/support/zipwriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

using NotesTest::ServiceStore;
using NotesTest::ZipWriter;

namespace {

// Compact JSON bytes for an archive member.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds config.json, whose "notebook" and "note" arrays name the members to read.
QByteArray config(const QStringList &notebooks, const QStringList &notes)
{
    return json({{"notebook", QJsonArray::fromStringList(notebooks)},
                 {"note", QJsonArray::fromStringList(notes)}});
}

// Seconds since the epoch as UTC, as the stored times are compared.
QDateTime fromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

/// Restores PATH when it goes.
class PathOverride
{
public:
    // Saves PATH before replacing it, so the destructor can put it back when the object leaves
    // scope.
    explicit PathOverride(const QString &path) : m_previous(qgetenv("PATH"))
    {
        qputenv("PATH", path.toUtf8());
    }
    ~PathOverride() { qputenv("PATH", m_previous); }

private:
    QByteArray m_previous;
};

} // namespace

/**
 * The NoteStation archive import: notebooks, notes and attachments of a whole
 * archive, the files that are missing or not JSON, and archives that cannot be
 * unpacked or are hostile, which must store nothing and read nothing outside
 * the archive.
 */
class TestNoteStationImportService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function and every data row, so each starts with an
    // empty store.
    void init();
    void cleanup();

    void wholeArchive();
    void attachments();
    void noteInAnotherEncoding_data();
    void noteInAnotherEncoding();
    void brokenArchive_data();
    void brokenArchive();
    void hostileArchiveIsRefused_data();
    void hostileArchiveIsRefused();
    void unzipThatCannotStart();

private:
    // Writes the archive as export.nsx in the store's folder and imports it, collecting each
    // progress call as "current/total text" when messages is given.
    ImportResult import(const ZipWriter &archive, QStringList *messages = nullptr);
    void verifyNothingStored();

    std::unique_ptr<ServiceStore> m_store;
};

void TestNoteStationImportService::init()
{
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void TestNoteStationImportService::cleanup()
{
    m_store.reset();
}

ImportResult TestNoteStationImportService::import(const ZipWriter &archive, QStringList *messages)
{
    const QString path = m_store->filePath(QStringLiteral("export.nsx"));
    // QVERIFY returns void and cannot be used in a function returning a value, so a failed write
    // aborts the run instead.
    if (!archive.write(path))
        qFatal("cannot write the test archive");
    return NoteStationImportService::import(
        path, m_store->store(), [messages](int current, int total, const QString &text) {
            if (messages)
                *messages << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(text);
        });
}

// A failing QVERIFY returns only from this helper; the failure is still recorded, but the caller
// goes on.
void TestNoteStationImportService::verifyNothingStored()
{
    QVERIFY(m_store->allNotes().isEmpty());
    QVERIFY(m_store->allNotebooks().isEmpty());
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

void TestNoteStationImportService::wholeArchive()
{
    ZipWriter archive;
    // Three notebooks and four notes are listed; nb_missing and n_gone have no member in the
    // archive.
    archive.addFile("config.json", config({"nb_work", "nb_missing", "nb_plain"},
                                          {"n_plan", "n_gone", "n_orphan", "n_broken"}));
    // ctime is a number and mtime a number given as text; both are read as seconds.
    archive.addFile("nb_work",
                    json({{"title", "Work"}, {"ctime", 1700000000}, {"mtime", "1700000500"}}));
    // A notebook member that is not JSON is still created, under a fixed name and the time of the
    // import.
    archive.addFile("nb_plain", "not json at all");
    // Markup in the title is kept as literal text; the time is a number given as text.
    archive.addFile("n_plan", json({{"title", "Plan <b> for Q3"},
                                    {"parent_id", "nb_work"},
                                    {"content", "<p>Ship <i>it</i></p>"},
                                    {"ctime", "1700001000"},
                                    {"mtime", 1700002000}}));
    // An empty title, a parent that is not in the archive and a fractional time.
    archive.addFile("n_orphan", json({{"title", ""},
                                      {"parent_id", "nb_elsewhere"},
                                      {"content", "<p>No notebook</p>"},
                                      {"ctime", 1700003000.5}}));
    // A note member that is not JSON, expected below as stored untitled and empty rather than as
    // an error.
    archive.addFile("n_broken", "{ not json");

    QStringList messages;
    // One second earlier, so a time stored with less precision than the clock still compares as
    // not before it.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ImportResult result = import(archive, &messages);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, 3);
    QCOMPARE(result.errors, 1); // the note file that is missing
    QCOMPARE(result.attachments, 0);
    // The missing file counts in the progress but reports nothing.
    QCOMPARE(messages, QStringList({"0/0 Extracting archive...", "0/4 Importing 4 notes...",
                                    "1/4 Importing: Plan <b> for Q3", "3/4 Importing: (untitled)",
                                    "4/4 Importing: (untitled)"}));

    const QList<Notebook> notebooks = m_store->allNotebooks();
    QCOMPARE(notebooks.size(), 2); // a listed notebook file that is missing is skipped
    // The order of allNotebooks is not relied upon; Work is picked by name.
    const Notebook work =
        notebooks.at(0).name == QLatin1String("Work") ? notebooks.at(0) : notebooks.at(1);
    const Notebook plain =
        notebooks.at(0).name == QLatin1String("Work") ? notebooks.at(1) : notebooks.at(0);
    QCOMPARE(work.createdAt, fromSeconds(1700000000));
    QCOMPARE(work.updatedAt, fromSeconds(1700000500));
    // The notebook member that was not JSON is named Imported Notebook and takes the import time
    // for both times.
    QCOMPARE(plain.name, QStringLiteral("Imported Notebook"));
    QVERIFY(plain.createdAt >= before);
    QCOMPARE(plain.updatedAt, plain.createdAt);

    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 3);
    // This relies on the Plan note being listed first.
    const Note &plan = notes.at(0);
    // The title becomes the first line, marked as a level-1 header below, with <b> kept as text.
    QCOMPARE(NotesTest::plainTextOf(plan), QStringLiteral("Plan <b> for Q3\nShip it\n"));
    QVERIFY(plan.body.contains(QLatin1String(R"("header":1)")));
    QCOMPARE(plan.notebookId, work.id);
    QCOMPARE(plan.createdAt, fromSeconds(1700001000)); // a number given as text
    QCOMPARE(plan.updatedAt, fromSeconds(1700002000));
    // modifiedAt takes the same value as updatedAt.
    QCOMPARE(plan.modifiedAt, plan.updatedAt);
    QCOMPARE(plan.syncStatus, SyncStatus::Pending);

    // A fraction is no whole number: the time of the import; no title: no heading.
    for (const Note &note : notes.mid(1)) {
        QVERIFY(note.createdAt >= before);
        QCOMPARE(note.updatedAt, note.createdAt);
        // Neither note has a notebook: one's parent is unknown, the other's file is not JSON.
        QVERIFY(note.notebookId.isEmpty());
    }
    // Sorted, because the order of the last two notes is not relied upon.
    QStringList texts{NotesTest::plainTextOf(notes.at(1)), NotesTest::plainTextOf(notes.at(2))};
    texts.sort();
    QCOMPARE(texts, QStringList({"\n", "No notebook\n"}));
}

void TestNoteStationImportService::attachments()
{
    // Entry a has a name but no extension; b has no name; c's data file is missing; d has no ref;
    // e's md5 holds a path to another member.
    const QJsonObject attachment{
        {"b",
         QJsonObject{
             {"md5", "m2"}, {"name", ""}, {"ext", "pdf"}, {"type", "binary"}, {"ref", "r2"}}},
        {"a",
         QJsonObject{
             {"md5", "m1"}, {"name", "photo.jpg"}, {"ext", ""}, {"type", "image"}, {"ref", "r1"}}},
        {"c", QJsonObject{{"md5", "m3"}, {"name", "lost.png"}, {"type", "image"}, {"ref", "r3"}}},
        {"d", QJsonObject{{"md5", "m4"}, {"name", "unreferenced.txt"}, {"type", "text"}}},
        {"e", QJsonObject{{"md5", "../config.json"}, {"name", "escape"}, {"ref", "r5"}}},
    };
    ZipWriter archive;
    archive.addFile("config.json", config({}, {"n1"}));
    archive.addFile("n1", json({{"title", "Scans"},
                                {"content", "<p><img ref=\"r1\"/> <img ref=\"r2\"/> <img "
                                            "ref=\"r3\"/> <img ref=\"r5\"/></p>"},
                                {"attachment", attachment}}));
    // Data members are named file_ plus the md5; nothing is given for m3, so c has no data.
    archive.addFile("file_m1", "JPEGDATA");
    archive.addFile("file_m2", "%PDF-1.7");
    archive.addFile("file_m4", "plain text");

    const ImportResult result = import(archive);
    QCOMPARE(result.imported, 1);
    // Three are stored, a, b and d; c without data and e with its path are dropped, and neither
    // counts as an error.
    QCOMPARE(result.attachments, 3);
    QCOMPARE(result.errors, 0);

    const Note note = m_store->allNotes().value(0);
    AttachmentRepository *repository = m_store->state()->attachments();
    QHash<QString, Attachment> byName;
    for (const Attachment &stored : repository->getByNoteId(note.id))
        byName.insert(stored.filename, stored);
    QCOMPARE(byName.keys().size(), 3);

    const Attachment photo = byName.value("photo.jpg");
    QCOMPARE(photo.mimeType, QStringLiteral("image/png")); // an image without extension
    // Eight bytes, the length of "JPEGDATA".
    QCOMPARE(photo.sizeBytes, 8);
    QCOMPARE(repository->loadFile(photo.id), QByteArray("JPEGDATA"));
    // Without a name, the filename is "attachment." plus the extension.
    const Attachment pdf = byName.value("attachment.pdf");
    QCOMPARE(pdf.mimeType, QStringLiteral("application/octet-stream"));
    QCOMPARE(repository->loadFile(pdf.id), QByteArray("%PDF-1.7"));
    QVERIFY(byName.contains("unreferenced.txt")); // no ref: stored all the same

    // The images that were found point at their attachments; the missing one is left out
    // of the body, and no name can reach a file outside the archive.
    QVERIFY(note.body.contains(QLatin1String("zentrio-notes://attachment/") + photo.id));
    QVERIFY(note.body.contains(QLatin1String("zentrio-notes://attachment/") + pdf.id));
    // Only r1 and r2 resolve; r3 has no data and r5 was refused, so exactly two attachment links
    // appear.
    QCOMPARE(note.body.count(QLatin1String("zentrio-notes://attachment/")), 2);
}

void TestNoteStationImportService::noteInAnotherEncoding_data()
{
    // Each row gives the bytes of one note member and the text expected from it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // the stored note's text; empty: counted as an error

    // The note holds characters outside ASCII, so each encoding gives different bytes.
    const QString note = QStringLiteral(R"({"title":"Café","content":"<p>Grüße</p>"})");
    // The encoder writes the byte-order mark before the text.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    // Latin-1 bytes for é, ü and ß are not valid UTF-8.
    QTest::newRow("Latin-1") << note.toLatin1() << "Café\nGrüße\n";
    QTest::newRow("UTF-16 with a byte-order mark") << QByteArray(utf16(note)) << "Café\nGrüße\n";
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + note.toUtf8() << "Café\nGrüße\n";
    // Bytes that no tried decoding turns into JSON.
    QTest::newRow("neither JSON nor UTF-8") << QByteArray("\xFF\xFE{ not \xE9 json") << QString();
}

// A note file that is not UTF-8 is decoded, not stored as an empty note; one that no
// decoding makes JSON counts as an error.
void TestNoteStationImportService::noteInAnotherEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    ZipWriter archive;
    archive.addFile("config.json", config({}, {"n_1"}));
    archive.addFile("n_1", bytes);
    const ImportResult result = import(archive);
    // A note that cannot be read is counted as an error, not reported as a failure of the whole
    // import.
    QCOMPARE(result.error, QString());
    if (text.isEmpty()) {
        QCOMPARE(result.imported, 0);
        QCOMPARE(result.errors, 1);
        verifyNothingStored();
        return;
    }
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.errors, 0);
    QCOMPARE(NotesTest::plainTextOf(m_store->allNotes().value(0)), text);
}

void TestNoteStationImportService::brokenArchive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("messages");
    // Each row gives the archive bytes, the expected start of the error, the progress messages and
    // a pattern of a warning that must be logged.
    QTest::addColumn<QString>("logged"); // a pattern of a warning logged; empty: none

    ZipWriter noConfig;
    noConfig.addFile("nb1", json({{"title", "Notebook"}}));
    noConfig.addFile("n1", json({{"title", "Note"}, {"content", "x"}}));
    // Only the extraction message is reported, so the import stops before counting notes.
    QTest::newRow("no config.json") << noConfig.bytes() << "No config.json found in archive"
                                    << QStringList{"0/0 Extracting archive..."} << QString();

    ZipWriter emptyConfig;
    // An empty config.json is treated the same as none.
    emptyConfig.addFile("config.json", QByteArray());
    QTest::newRow("empty config.json") << emptyConfig.bytes() << "No config.json found in archive"
                                       << QStringList{"0/0 Extracting archive..."} << QString();

    // The last copy of a name is the one unpacked: when that one lists nothing, nothing of
    // the archive can be read, and the import says why.
    for (const QByteArray &last : {QByteArray(), QByteArray("{}"), QByteArray("{\"x\": 1}")}) {
        ZipWriter twice;
        twice.addFile("config.json", config({"nb1"}, {"n1"}));
        twice.addFile("nb1", json({{"title", "Notebook"}}));
        twice.addFile("n1", json({{"title", "Note"}, {"content", "x"}}));
        // A second config.json written after the first is unpacked last and replaces it.
        twice.addFile("config.json", last);
        // An empty copy gives "is empty", "{}" (two bytes) gives "is not a list of notebooks and
        // notes", and {"x": 1} gives "lists no notebooks and no notes".
        const QString what = last.isEmpty()     ? QStringLiteral("is empty")
                             : last.size() == 2 ? QStringLiteral("is not a list of notebooks "
                                                                 "and notes")
                                                : QStringLiteral("lists no notebooks and no notes");
        QTest::addRow("config.json twice, the last copy %s",
                      last.isEmpty() ? "empty" : last.constData())
            << twice.bytes()
            << QStringLiteral("Nothing could be read from the archive: it holds config.json, the "
                              "list of its notebooks and notes, 2 times, and the last copy, "
                              "which is the one read, %1.")
                   .arg(what)
            << QStringList{"0/0 Extracting archive..."} << QString();
    }

    // One copy that lists nothing: nothing of the archive can be read, and the import says
    // why rather than that the archive holds no notes.
    ZipWriter notJson;
    notJson.addFile("config.json", "<html>not json</html>");
    notJson.addFile("n1", json({{"title", "Note"}, {"content", "x"}}));
    QTest::newRow("config.json not JSON")
        << notJson.bytes()
        << "Nothing could be read from the archive: its config.json, the list of its notebooks "
           "and notes, is not a list of notebooks and notes."
        << QStringList{"0/0 Extracting archive..."} << QString();
    ZipWriter noLists;
    noLists.addFile("config.json", json({{"x", 1}}));
    noLists.addFile("n1", json({{"title", "Note"}, {"content", "x"}}));
    QTest::newRow("config.json without the lists")
        << noLists.bytes()
        << "Nothing could be read from the archive: its config.json, the list of its notebooks "
           "and notes, lists no notebooks and no notes."
        << QStringList{"0/0 Extracting archive..."} << QString();

    // Bytes that are no ZIP archive at all.
    QTest::newRow("not a ZIP archive") << QByteArray("plain text, no archive")
                                       << "Failed to extract archive: this is not a ZIP archive"
                                       << QStringList{"0/0 Extracting archive..."} << QString();

    // unzip itself fails: a member whose bytes do not match its checksum.
    ZipWriter damaged;
    // The data is visible in the archive bytes, so the first "notebook" lies inside config.json's
    // data.
    damaged.addFile("config.json", config({}, {}));
    QByteArray bytes = damaged.bytes();
    // Changing one letter of the data leaves the recorded checksum stale, so unzip reports a bad
    // CRC.
    bytes[bytes.indexOf("notebook")] = 'N';
    QTest::newRow("damaged member") << bytes << "Failed to extract archive: bad CRC"
                                    << QStringList{"0/0 Extracting archive..."} << QString();

    // The last member's bytes end long before its listed size does: said in the program's
    // words, with the member's name, not in unzip's.
    ZipWriter cutShort;
    cutShort.addFile("config.json", config({}, {"n1"}));
    // The member is written so its bytes stop well short of the size listed for it.
    cutShort.addMember({"n1", json({{"title", "Note"}, {"content", "x"}}), 0100644, -1, 5000});
    QTest::newRow("stored member cut short")
        << cutShort.bytes()
        << "Failed to extract archive: the archive is cut short: n1 is not whole"
        << QStringList{"0/0 Extracting archive..."}
        << "^ZipUnpacker: broken.nsx is cut short in n1 - unzip said: .*n1 .*bad CRC";
}

void TestNoteStationImportService::brokenArchive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QStringList, messages);
    QFETCH(QString, logged);
    // What unzip said stays in the log.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));

    // The archive is named broken.nsx, as the logged pattern expects.
    const QString path = m_store->filePath(QStringLiteral("broken.nsx"));
    QVERIFY(NotesTest::writeFile(path, bytes));

    QStringList reported;
    const ImportResult result = NoteStationImportService::import(
        path, m_store->store(), [&](int current, int total, const QString &text) {
            reported << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(text);
        });
    // unzip's own words follow the failure text; their spacing is its own.
    if (error.isEmpty())
        QCOMPARE(result.error, QString());
    else
        QVERIFY2(result.error.simplified().startsWith(error), qPrintable(result.error));
    // Every row here has an error, counted once; the empty branch covers rows without one.
    QCOMPARE(result.errors, error.isEmpty() ? 0 : 1);
    QCOMPARE(result.imported, 0);
    QCOMPARE(reported, messages);
    verifyNothingStored();
}

void TestNoteStationImportService::hostileArchiveIsRefused_data()
{
    // Each row gives the members in archive order and the reason expected after "Failed to extract
    // archive: ".
    QTest::addColumn<QList<ZipWriter::Member>>("members");
    QTest::addColumn<QString>("reason");

    // A secret of the user's, which a link in the archive would expose as a note.
    const ZipWriter::Member goodNote{"n1", json({{"title", "Note"}, {"content", "x"}}), 0100644,
                                     -1};
    // config.json lists n1 and n2, so the n2 below would be read as a note.
    const ZipWriter::Member goodConfig{"config.json", config({}, {"n1", "n2"}), 0100644, -1};

    // Mode 0120777 marks a Unix symbolic link; the member's data is the target path.
    QTest::newRow("note file is a link")
        << QList<ZipWriter::Member>{goodConfig, goodNote, {"n2", "/etc/passwd", 0120777, -1}}
        << "the archive holds a link, which is not unpacked: n2";
    QTest::newRow("config.json is a link")
        << QList<ZipWriter::Member>{{"config.json", "../../secret.json", 0120777, -1}, goodNote}
        << "the archive holds a link, which is not unpacked: config.json";
    // A relative name leading out of the folder, and below it an absolute one.
    QTest::newRow("member climbing out")
        << QList<ZipWriter::Member>{goodConfig, goodNote, {"../../escaped.txt", "boo", 0100644, -1}}
        << "the archive holds a file outside its folder: ../../escaped.txt";
    QTest::newRow("absolute member")
        << QList<ZipWriter::Member>{goodConfig, goodNote, {"/tmp/escaped.txt", "boo", 0100644, -1}}
        << "the archive holds a file outside its folder: /tmp/escaped.txt";
    // The attachment lists ten bytes and holds 400,000: refused where its ten bytes end.
    const QByteArray photo(400000, 'p');
    // The note references the attachment, so the import would read its data.
    QTest::newRow("member unpacking past its listed size")
        << QList<ZipWriter::Member>{{"config.json", config({}, {"n1"}), 0100644, -1},
                                    {"n1",
                                     json({{"title", "Note"},
                                           {"content", "<img ref=\"r1\">"},
                                           {"attachment", QJsonObject{{"a",
                                                                       QJsonObject{
                                                                           {"md5", "abc"},
                                                                           {"ref", "r1"},
                                                                       }}}}}),
                                     0100644, -1},
                                    {"file_abc", photo, 0100644, 10}}
        << "bad CRC or size of file_abc: it does not unpack to what the archive lists";
    // Two members listing 3 GiB each make 6 GiB in all, over the 4 GiB limit.
    const qint64 threeGiB = qint64(3) * 1024 * 1024 * 1024;
    QTest::newRow("listed sizes beyond 4 GiB")
        << QList<ZipWriter::Member>{goodConfig,
                                    {"n1", "x", 0100644, threeGiB},
                                    {"n2", "x", 0100644, threeGiB}}
        << QStringLiteral("The archive is too large to unpack: it lists more than %L1 files or "
                          "more than 4 GiB")
               .arg(200000);
}

void TestNoteStationImportService::hostileArchiveIsRefused()
{
    QFETCH(QList<ZipWriter::Member>, members);
    QFETCH(QString, reason);

    ZipWriter archive;
    for (const ZipWriter::Member &member : members)
        archive.addMember(member);
    const ImportResult result = import(archive);
    QCOMPARE(result.error, QStringLiteral("Failed to extract archive: ") + reason);
    QCOMPARE(result.errors, 1);
    verifyNothingStored();
    // Nothing was written at the absolute member's path.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.txt")));
}

void TestNoteStationImportService::unzipThatCannotStart()
{
    // PATH is set to an empty folder, so unzip cannot be found and fails to start.
    ZipWriter archive;
    archive.addFile("config.json", config({}, {}));
    ImportResult result;
    {
        const QTemporaryDir emptyFolder;
        PathOverride path(emptyFolder.path());
        result = import(archive);
    }
    QVERIFY2(result.error.startsWith(QLatin1String("Failed to extract archive: unzip could not "
                                                   "be started")),
             qPrintable(result.error));
    QCOMPARE(result.errors, 1);
    verifyNothingStored();
}

QTEST_MAIN(TestNoteStationImportService)
#include "tst_notestationimportservice.moc"
