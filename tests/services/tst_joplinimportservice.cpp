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

/**
 * The Joplin archive import of the items themselves: a real archive written by
 * Joplin, the item format's edge cases in archives built here, folders as
 * notebooks, HTML and Markdown bodies, and the batched writes.
 */
class TestJoplinImportService : public JoplinImportTestCase
{
    Q_OBJECT

private slots:
    void realArchiveImportsExactly();
    void titleAndRepeatedHeadingAreDropped_data();
    void titleAndRepeatedHeadingAreDropped();
    void metadataAndTimes();
    void itemsOfOtherTypesAreIgnored();
    void foldersBecomeFlatNotebooks();
    void htmlNoteKeepsItsTitleAsText();
    void htmlNoteStartingWithItsTitleShowsItOnce_data();
    void htmlNoteStartingWithItsTitleShowsItOnce();
    void untitledNote();
    void manyNotesAreWrittenInBatches();
    void convertedTextKeepsAByteOrderMark();
};

// Runs the whole service on a stored archive and checks the counts, the progress messages, the
// notebook made from the folder, each note's text and times, the list formats kept and the search
// index.
void TestJoplinImportService::realArchiveImportsExactly()
{
    // Written by Joplin 3.6.2: a notebook "Personal" with five notes, a tag and its link.
    const QString path = QFINDTESTDATA("data/notebook-personal.jex");
    // QFINDTESTDATA gives an empty string when the file cannot be found, so the test stops here
    // rather than importing from an empty path.
    QVERIFY(!path.isEmpty());
    QStringList messages;
    // Each progress call is recorded as "current/total message", so the whole sequence can be
    // compared at once. The sequence is one 0/0 call while reading, one 0/N call announcing the
    // count, then one call per note numbered 1 to N.
    const ImportResult result = JoplinImportService::import(
        path, m_store->store(), [&](int current, int total, const QString &message) {
            messages << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(message);
        });

    // The archive's tag and its link are neither imported nor skipped, so only the five notes show
    // up in the counts.
    QCOMPARE(result.imported, 5);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.skipped, 0);
    QCOMPARE(result.attachments, 0);
    QCOMPARE(result.error, QString());
    // Notes are announced in archive order, not in creation order. "Buy milk" comes first here but
    // is fourth in the stored list below.
    QCOMPARE(messages, QStringList({"0/0 Reading archive...", "0/5 Importing 5 notes...",
                                    "1/5 Importing: Buy milk", "2/5 Importing: Empty note",
                                    "3/5 Importing: Packing checklist", "4/5 Importing: Lists",
                                    "5/5 Importing: File taxes"}));

    // The one folder becomes the one notebook, with its times taken from the folder item and a
    // pending sync status, so it is sent on the next sync.
    const QList<Notebook> notebooks = m_store->allNotebooks();
    QCOMPARE(notebooks.size(), 1);
    const Notebook &personal = notebooks.first();
    QCOMPARE(personal.name, QStringLiteral("Personal"));
    QCOMPARE(personal.createdAt, utc("2026-12-14T08:55:06.351Z"));
    QCOMPARE(personal.updatedAt, utc("2026-12-14T08:55:06.351Z"));
    QCOMPARE(personal.syncStatus, SyncStatus::Pending);
    QVERIFY(!personal.isDeleted());

    // One expected note: its plain text and the creation and update times, as strings for utc() to
    // parse.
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
    // The loop pairs notes.at(i) with expected[i], so it relies on allNotes returning notes by
    // ascending creation time.
    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Note &note = notes.at(i);
        QCOMPARE(NotesTest::plainTextOf(note), QString::fromUtf8(expected[i].text));
        // Only the title gets a level-1 header. In "Packing checklist" the body line "Packing
        // checklist:" differs by its colon, so it stays as plain text.
        QCOMPARE(linesWith(note, "header", 1), 1);
        QCOMPARE(note.notebookId, personal.id);
        QCOMPARE(note.createdAt, utc(expected[i].created));
        QCOMPARE(note.updatedAt, utc(expected[i].updated));
        // The import sets modifiedAt to the item's update time, not to the time of the import.
        QCOMPARE(note.modifiedAt, note.updatedAt);
        QCOMPARE(note.version, 1);
        QCOMPARE(note.syncStatus, SyncStatus::Pending);
        QVERIFY(!note.isSample && !note.isShared && !note.isDeleted());
        // Each stored note gets an id of 36 characters, whatever id the archive item carried.
        QCOMPARE(note.id.size(), 36);
    }
    // Five bullet lines (three top-level and two nested) and three numbered steps.
    QCOMPARE(linesWith(notes.at(0), "list", QStringLiteral("bullet")), 5);
    QCOMPARE(linesWith(notes.at(0), "list", QStringLiteral("ordered")), 3);
    // The nested bullets keep their level.
    QCOMPARE(linesWith(notes.at(0), "indent", 1), 2);
    // The four checklist items become task lines, two ticked and two not, and none of them falls
    // back to a plain bullet.
    QCOMPARE(linesWith(notes.at(1), "list", QStringLiteral("checked")), 2);
    QCOMPARE(linesWith(notes.at(1), "list", QStringLiteral("unchecked")), 2);
    QCOMPARE(linesWith(notes.at(1), "list", QStringLiteral("bullet")), 0);

    // Searchable at once.
    const QList<Note> found = m_store->state()->notes()->search(QStringLiteral("skimmed"));
    // A word from a body is found right after the import, through the app state's note repository,
    // with no reindexing step between.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().title(), QStringLiteral("Buy milk"));
}

// Each row gives a note title, a Markdown body and the plain text expected. A leading level-1
// heading that is the title, or the title followed by a space, a hyphen or a dash and more words,
// is dropped whole; any other heading is kept under the title.
void TestJoplinImportService::titleAndRepeatedHeadingAreDropped_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plainText");

    // The words after the dash go too: the whole heading line is dropped, not just the part that
    // repeats the title.
    QTest::newRow("heading with en dash and more words") << "Trip"
                                                         << "# Trip \u2013 packing notes\nPassport"
                                                         << "Trip\nPassport\n";
    QTest::newRow("heading with hyphen") << "Trip"
                                         << "# Trip - day one\nBoat"
                                         << "Trip\nBoat\n";
    QTest::newRow("heading that is the title") << "Trip"
                                               << "# Trip\nBoat"
                                               << "Trip\nBoat\n";
    // A space after the title is enough of a word boundary for the heading to be dropped.
    QTest::newRow("heading with the title and a word") << "Trip"
                                                       << "# Trip planning\nBoat"
                                                       << "Trip\nBoat\n";
    QTest::newRow("heading with another text stays") << "Trip"
                                                     << "# Budget\nBoat"
                                                     << "Trip\nBudget\nBoat\n";
    // "Trips" begins with "Trip" but does not end at a word boundary, so it is kept.
    QTest::newRow("heading that only starts like the title stays") << "Trip"
                                                                   << "# Trips\nBoat"
                                                                   << "Trip\nTrips\nBoat\n";
    QTest::newRow("title comparison is case-sensitive") << "Trip"
                                                        << "# trip\nBoat"
                                                        << "Trip\ntrip\nBoat\n";
    // Only a level-1 heading is compared with the title.
    QTest::newRow("second-level heading stays") << "Trip"
                                                << "## Trip\nBoat"
                                                << "Trip\nTrip\nBoat\n";
    // The title is inserted as literal text and is not parsed as Markdown, so '#', '*', angle
    // brackets and link syntax all survive.
    QTest::newRow("a title that reads as Markdown keeps its characters")
        << "Issue #12: *draft* of List<String> [v2](x) #"
        << "Boat"
        << "Issue #12: *draft* of List<String> [v2](x) #\nBoat\n";
}

// Builds a one-note archive, named after the note's hex id with ".md", and compares the stored
// note's plain text.
void TestJoplinImportService::titleAndRepeatedHeadingAreDropped()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, plainText);

    TarWriter archive;
    archive.addFile(hexId(1) + QLatin1String(".md"), note(hexId(1), title, body));
    QCOMPARE(importArchive(archive).imported, 1);
    // QList::value(0) returns a default Note when nothing was stored, so a failed import shows as
    // a wrong comparison instead of a crash.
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
    // Both notes are imported even though the second one has an unreadable update time.
    QCOMPARE(importArchive(archive).imported, 2);

    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 2);
    // This note's creation time is the earlier of the two, so it comes first in the stored order.
    const Note &digits = notes.at(0);
    QCOMPARE(digits.title(), QStringLiteral("Empty parent"));
    // An empty parent_id leaves the note in no notebook.
    QVERIFY(digits.notebookId.isEmpty());
    // Thirteen digits: milliseconds since the epoch; a time without zone: that clock in UTC.
    QCOMPARE(digits.createdAt, QDateTime::fromMSecsSinceEpoch(1735725600000, Qt::UTC));
    QCOMPARE(digits.updatedAt, utc("2025-01-01T11:00:00.250Z"));

    const Note &titled = notes.at(1);
    // The "title" key becomes the heading, and the item's first line, which would otherwise be the
    // title, stays as a line of body text.
    QCOMPARE(NotesTest::plainTextOf(titled), QStringLiteral("Given title\nFirst line\nText\n"));
    // The "+02:00" offset is kept as the same instant: 12:00 at +02:00 is 10:00 UTC.
    QCOMPARE(titled.createdAt, utc("2025-06-01T10:00:00.000Z"));
    QCOMPARE(titled.updatedAt, titled.createdAt); // an unreadable time falls back
}

// Items of type 5 and 6, an item with no type and a non-.md member are all ignored: only type 1
// becomes a note.
void TestJoplinImportService::itemsOfOtherTypesAreIgnored()
{
    TarWriter archive;
    archive.addFile(QStringLiteral("tag.md"), item(QStringLiteral("important"), QString(),
                                                   {{"id", hexId(1)}, {"type_", "5"}}));
    // The link item is written raw, with no title line before its metadata.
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
    // The announcement counts only notes: one note, although the archive has five members.
    QCOMPARE(messages.value(1), QStringLiteral("0/1 Importing 1 notes..."));
    QCOMPARE(m_store->allNotes().value(0).title(), QStringLiteral("Kept"));
    // With no folder item in the archive, no notebook is created.
    QVERIFY(m_store->allNotebooks().isEmpty());
}

void TestJoplinImportService::foldersBecomeFlatNotebooks()
{
    TarWriter archive;
    // An untitled folder is named "Imported Folder", and the times checked below for it are the
    // ones the folder() helper writes.
    archive.addFile(QStringLiteral("f2.md"), folder(hexId(2), QString())); // no title
    // A folder inside another still becomes its own top-level notebook. It has no times, so both
    // of its times are set to the current time.
    archive.addFile(QStringLiteral("f1.md"),
                    item(QStringLiteral("Child"), QString(),
                         {{"id", hexId(1)}, {"parent_id", hexId(2)}, {"type_", "2"}}));
    archive.addFile(QStringLiteral("n1.md"),
                    note(hexId(10), QStringLiteral("In child"), QStringLiteral("x"), hexId(1)));
    // This note's parent id names no folder in the archive, so it is stored with no notebook.
    archive.addFile(QStringLiteral("n2.md"),
                    note(hexId(11), QStringLiteral("Lost folder"), QStringLiteral("x"), hexId(7)));
    QSignalSpy notebooksChanged(m_store->state(), &AppState::notebooksChanged);
    QCOMPARE(importArchive(archive).imported, 2);
    // Both notebooks are written together, so the signal fires once rather than once per notebook.
    QCOMPARE(notebooksChanged.count(), 1);

    const QList<Notebook> notebooks = m_store->state()->notebooks()->getAll();
    QCOMPARE(notebooks.size(), 2);
    // Returns a default Notebook with an empty id when no name matches, which the check below
    // catches.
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
    // Only "In child" links to a notebook; the note whose folder is missing links to none.
    for (const Note &note : notes) {
        if (note.title() == QLatin1String("In child"))
            QCOMPARE(note.notebookId, child.id);
        else
            QVERIFY(note.notebookId.isEmpty());
    }
}

// The markup_language value "2" makes the body be read as HTML. The title is still taken as
// literal text, so its tags and ampersand stay as they are.
void TestJoplinImportService::htmlNoteKeepsItsTitleAsText()
{
    TarWriter archive;
    archive.addFile(QStringLiteral("h.md"), note(hexId(1), QStringLiteral("<b>Tags</b> & more"),
                                                 QStringLiteral("<p>Some <i>HTML</i> body</p>"),
                                                 QString(), {{"markup_language", "2"}}));
    QCOMPARE(importArchive(archive).imported, 1);

    const Note note = m_store->allNotes().value(0);
    // The body's tags are converted to formatting while the title's tags stay in the text, and the
    // title is a level-1 heading like a Markdown note's title.
    QCOMPARE(NotesTest::plainTextOf(note), QStringLiteral("<b>Tags</b> & more\nSome HTML body\n"));
    QCOMPARE(linesWith(note, "header", 1), 1);
    // The <i> element becomes an italic attribute on its own insert in the compact JSON body.
    QVERIFY(note.body.contains(QLatin1String(R"({"attributes":{"italic":true},"insert":"HTML"})")));
}

// Each row gives an HTML body for the title "Trip & boat" and the plain text expected. A heading
// of any level that opens the body and whose text matches the title, once entities are decoded and
// markup and whitespace are set aside, stands in for the title; in every other case the title is
// added above the body.
void TestJoplinImportService::htmlNoteStartingWithItsTitleShowsItOnce_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("plainText");

    QTest::newRow("title as the first heading") << "<h1>Trip &amp; boat</h1><p>Passport</p>"
                                                << "Trip & boat\nPassport\n";
    // The head's title element, leading whitespace, an uppercase tag with attributes, inner <b>
    // markup and a line break all still count as a match with the title.
    QTest::newRow("title as a second-level heading with markup and spaces")
        << "<html><head><title>x</title></head><body>\n <H2 class=\"t\"> Trip <b>&amp;</b>\n boat"
           "</h2><p>Passport</p></body></html>"
        << "Trip & boat\nPassport\n";
    QTest::newRow("another heading gets the title above it") << "<h1>Packing</h1><p>Passport</p>"
                                                             << "Trip & boat\nPacking\nPassport\n";
    // A matching heading that does not open the body is kept, and the title is added above it as
    // well.
    QTest::newRow("the title as a heading after some text gets it above")
        << "<p>Intro</p><h1>Trip &amp; boat</h1>"
        << "Trip & boat\nIntro\nTrip & boat\n";
    // An unclosed heading does not count as a match, so its text appears twice.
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
    // The note's title is the item's title in every row, whether or not the body's heading stood
    // in for it.
    QCOMPARE(note.title(), QStringLiteral("Trip & boat"));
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
    // mid(2) skips the reading and count messages; a note with no title is announced as
    // "(untitled)".
    QCOMPARE(messages.mid(2),
             QStringList({"1/2 Importing: (untitled)", "2/2 Importing: (untitled)"}));

    // Without a title the body is converted alone: no heading, nothing dropped.
    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 2);
    QSet<QString> texts;
    for (const Note &note : notes) {
        // Without a title no level-1 heading is made, and no body line is taken for one.
        QCOMPARE(linesWith(note, "header", 1), 0);
        texts.insert(NotesTest::plainTextOf(note));
    }
    // A set, so that storage order does not matter. The empty note's text is a single newline,
    // which ends every converted document.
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
        // The Markdown each note is expected to be converted from: the title as a "# " heading, a
        // blank line, then the body.
        texts << QStringLiteral("# Note %1\n\n").arg(i) + body;
    }

    QSignalSpy notesChanged(m_store->state(), &AppState::notesChanged);
    QStringList messages;
    const ImportResult result = importArchive(archive, &messages);
    QCOMPARE(result.imported, Count);
    QCOMPARE(result.errors, 0);
    // One notesChanged signal per batch written: two full batches and one partial batch.
    QCOMPARE(notesChanged.count(), 3);
    // One reading message, one count message, and one message per note.
    QCOMPARE(messages.size(), Count + 2);
    QCOMPARE(messages.at(Count + 1),
             QStringLiteral("%1/%1 Importing: Note %2").arg(Count).arg(Count - 1));

    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), Count);
    // Bodies are keyed by title, so the comparison does not depend on the order in which the notes
    // are stored.
    QHash<QString, QString> bodies;
    for (const Note &note : notes)
        bodies.insert(note.title(), note.body);
    for (int i = 0; i < Count; ++i) {
        // The expected body is the compact JSON of the Delta that HtmlToDelta::fromMarkdown makes
        // of the same text, compared exactly.
        const QString expected = QString::fromUtf8(
            QJsonDocument(HtmlToDelta::fromMarkdown(texts.at(i))).toJson(QJsonDocument::Compact));
        QCOMPARE(bodies.value(QStringLiteral("Note %1").arg(i)), expected);
    }
    // The probes are the first note, the last of the first batch, the first of the second batch
    // and the last note, so each batch edge is searchable.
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
    // The bold run begins with U+FEFF, so one insert string in the converted Delta opens with it.
    const QString body = BodyConversion::convert({QStringLiteral("<p>a<b>\uFEFFb</b></p>"), true});
    QString text;
    // Joins the inserts of all the ops. Because fromJson would drop a raw U+FEFF at the start of a
    // string, the character surviving here shows it was written escaped.
    for (const QJsonValue &op : QJsonDocument::fromJson(body.toUtf8()).array())
        text += op.toObject().value(QLatin1String("insert")).toString();
    // The final newline comes from the converter's closing op.
    QCOMPARE(text, QStringLiteral("a\uFEFFb\n"));
}

// QTEST_MAIN supplies main(), which runs every private slot in turn, each _data slot feeding its
// test's rows.
QTEST_MAIN(TestJoplinImportService)
#include "tst_joplinimportservice.moc"
