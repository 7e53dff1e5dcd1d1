// SPDX-License-Identifier: MIT
#include "services/exportservice.h"

#include "services/zipunpacker.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "tests/services/servicestore.h"
#include "tests/support/fulldisk.h"
#include "tests/support/storefileways.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

namespace {

// A note body in the Delta form: a list of insert operations. The header attribute sits on the
// newline and makes the text before it a heading, so "Grüße" becomes "# Grüße" in Markdown and
// <h1>Grüße</h1> in HTML, while "world" with bold becomes **world** or <strong>world</strong>.
const QString DeltaBody = QStringLiteral(
    R"([{"insert":"Gr\u00fc\u00dfe"},{"attributes":{"header":1},"insert":"\n"},)"
    R"({"insert":"Hello "},{"attributes":{"bold":true},"insert":"world"},{"insert":"\n"}])");

// Builds a note with only an id and a body. The fixed default id lets the file-name rows expect
// its first eight characters, as in "note-0f1e2d3c.md".
Note noteWithBody(const QString &body,
                  const QString &id = QStringLiteral("0f1e2d3c-aaaa-bbbb-cccc-1234567890ab"))
{
    Note note;
    note.id = id;
    note.body = body;
    return note;
}

// Makes a one-line Delta body whose first line is the given title. The title is JSON-encoded by
// wrapping it in a one-element array, and the brackets are then cut off. For example, a"b gives
// ["a\"b"], then "a\"b", so quotes, backslashes and non-ASCII text stay valid inside the template.
QString titleBody(const QString &title)
{
    return QString::fromUtf8(R"([{"insert":%1},{"insert":"\n"}])")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact))
                 .mid(1)
                 .chopped(1));
}

} // namespace

/**
 * The export of one note: the proposed file name, the text of each format,
 * the files written (never reported as written when they are not), and the
 * ZIP bundle with the note's attachments.
 */
class TestExportService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void convertBody_data();
    void convertBody();
    void suggestFilename_data();
    void suggestFilename();
    void exportTextFormats_data();
    void exportTextFormats();
    void exportPdf();
    void failedExportLeavesTheTarget_data();
    void failedExportLeavesTheTarget();
    void storeFileIsNeverTheTarget_data();
    void storeFileIsNeverTheTarget();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void bundleHoldsNoteAndAttachments_data();
    void bundleHoldsNoteAndAttachments();
    void bundleLinksAttachmentsInTables();
    void bundleWithoutAttachmentFileFails();
    void exportsShowEveryKindOfLine();

private:
    // A fresh store for each test. init creates it and cleanup drops it, so no test sees another
    // test's notes, attachments or files.
    std::unique_ptr<NotesTest::ServiceStore> m_store;
};

// The HTML names the language of the locale: English here, whatever the machine's is.
void TestExportService::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestExportService::init()
{
    // If the store does not open, this test function fails here and its body does not run.
    m_store = std::make_unique<NotesTest::ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void TestExportService::cleanup()
{
    // Closes the store before the next init opens a new one.
    m_store.reset();
}

void TestExportService::convertBody_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    // The HTML that convertBody gives leaves <title> empty. Only exportNote fills it from the
    // note's first line (see the HTML row of exportTextFormats_data).
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title></title>\n</head>\n<body>\n<h1>Grüße</h1>\n"
                       "<p>Hello <strong>world</strong></p>\n</body></html>");

    QTest::newRow("Delta to Markdown") << DeltaBody << int(ExportService::Markdown)
                                       << QStringLiteral("# Grüße\n\nHello **world**\n");
    QTest::newRow("Delta to HTML") << DeltaBody << int(ExportService::Html) << html;
    // For PDF, convertBody returns the same HTML as for the HTML format. The PDF bytes come only
    // from exportNote.
    QTest::newRow("Delta to PDF is its HTML") << DeltaBody << int(ExportService::Pdf) << html;
    QTest::newRow("Delta to plain text")
        << DeltaBody << int(ExportService::PlainText) << QStringLiteral("Grüße\nHello world\n");
    // 7 is not a named format. Any such value falls back to plain text.
    QTest::newRow("unknown format is plain text")
        << DeltaBody << 7 << QStringLiteral("Grüße\nHello world\n");
    // An empty array still yields the whole document frame, with an empty body element.
    QTest::newRow("empty array") << "[]" << int(ExportService::Html)
                                 << QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                                   "<meta charset=\"utf-8\">\n<title></title>\n"
                                                   "</head>\n<body>\n</body></html>");

    // Runs once for each format value from Markdown to PlainText. A body that is empty, not JSON,
    // a JSON object or an array that does not parse comes back exactly as given, even in HTML,
    // where the <b> tags are not escaped.
    for (int format = ExportService::Markdown; format <= ExportService::PlainText; ++format) {
        QTest::addRow("empty body, format %d", format) << QString() << format << QString();
        QTest::addRow("plain text body unchanged, format %d", format)
            << "Just <b>words</b>, not JSON" << format << "Just <b>words</b>, not JSON";
        QTest::addRow("JSON object unchanged, format %d", format)
            << R"({"insert":"x"})" << format << R"({"insert":"x"})";
        QTest::addRow("broken JSON array unchanged, format %d", format)
            << R"([{"insert":"x"})" << format << R"([{"insert":"x"})";
    }
}

void TestExportService::convertBody()
{
    QFETCH(QString, body);
    QFETCH(int, format);
    QFETCH(QString, expected);
    // The int column is cast back to the enum, so unnamed values such as 7 reach convertBody as
    // they are.
    QCOMPARE(ExportService::convertBody(body, ExportService::Format(format)), expected);
}

void TestExportService::suggestFilename_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("includeAttachments");
    QTest::addColumn<QString>("name");

    // 20 a, 29 b, two blanks and 9 c make 60 characters. The cut at 50 keeps the a's, the b's and
    // one blank. Trimming drops the blank and leaves 49 characters.
    const QString sixty = QString(20, QLatin1Char('a')) + QString(29, QLatin1Char('b')) +
                          QStringLiteral("  ") + QString(9, QLatin1Char('c'));
    // With no title, the name is "note-" followed by the id's first eight characters.
    QTest::newRow("empty title: note and the id's start")
        << "[]" << int(ExportService::Markdown) << false << "note-0f1e2d3c.md";
    // A title that has characters but is left empty once they are removed gives plain "note", with
    // no id part.
    QTest::newRow("only removed characters")
        << titleBody("?") << int(ExportService::Pdf) << false << "note.pdf";
    QTest::newRow("the nine characters removed, the rest kept")
        << titleBody(QStringLiteral("a<b>c:d\"e/f\\g|h?i*j. Grüße")) << int(ExportService::Html)
        << false << "abcdefghij. Grüße.html";
    QTest::newRow("sixty characters cut to fifty")
        << titleBody(QString(60, QLatin1Char('x'))) << int(ExportService::Markdown) << false
        << QString(50, QLatin1Char('x')) + ".md";
    QTest::newRow("a cut that ends in blanks is trimmed")
        << titleBody(sixty) << int(ExportService::Markdown) << false
        << QString(20, QLatin1Char('a')) + QString(29, QLatin1Char('b')) + ".md";
    QTest::newRow("plain text") << titleBody("List") << int(ExportService::PlainText) << false
                                << "List.txt";
    // As with convertBody, any value that is not a named format, 9 or -1 here, gets the .txt
    // extension.
    QTest::newRow("any other format is plain text")
        << titleBody("List") << 9 << false << "List.txt";
    QTest::newRow("a negative format is plain text")
        << titleBody("List") << -1 << false << "List.txt";
    const QString x49(49, QLatin1Char('x'));
    // The emoji takes two UTF-16 units, at places 49 and 50. A cut at 50 would split it, so the
    // whole emoji is dropped and 49 x's are left.
    QTest::newRow("an emoji across the cut stays whole, out of the name")
        << titleBody(x49 + QStringLiteral("\U0001F600 and more")) << int(ExportService::Markdown)
        << false << x49 + ".md";
    // 48 x's and the emoji's two units make exactly 50, so the emoji fits and is kept.
    QTest::newRow("an emoji before the cut stays")
        << titleBody(x49.left(48) + QStringLiteral("\U0001F600 and more"))
        << int(ExportService::Markdown) << false << x49.left(48) + QStringLiteral("\U0001F600.md");
    // The plain "e" falls at place 49, but its combining accent at place 50 is past the cut. The
    // letter goes with its accent rather than being kept bare.
    QTest::newRow("a letter keeps its accent or goes with it")
        << titleBody(x49 + QStringLiteral("e\u0301t\u00e9")) << int(ExportService::Markdown)
        << false << x49 + ".md";
    // With attachments the name always ends in .zip, whatever the format.
    QTest::newRow("with attachments: a ZIP bundle")
        << titleBody("Trip") << int(ExportService::Html) << true << "Trip.zip";
}

void TestExportService::suggestFilename()
{
    // Every int is a format value (any unknown one plain text): the type is fixed.
    constexpr ExportService::Format unknown{7};
    // This check runs once for each data row, apart from the fetched values.
    QCOMPARE(ExportService::suggestFilename(noteWithBody(titleBody("List")), unknown),
             QStringLiteral("List.txt"));

    QFETCH(QString, body);
    QFETCH(int, format);
    QFETCH(bool, includeAttachments);
    QFETCH(QString, name);
    QCOMPARE(ExportService::suggestFilename(noteWithBody(body), ExportService::Format(format),
                                            includeAttachments),
             name);
}

void TestExportService::exportTextFormats_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("Markdown") << DeltaBody << int(ExportService::Markdown)
                              << QByteArray("# Grüße\n\nHello **world**\n");
    QTest::newRow("HTML")
        << DeltaBody << int(ExportService::Html)
        << QByteArray("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>Grüße</title>\n</head>\n<body>\n<h1>Grüße</h1>\n"
                      "<p>Hello <strong>world</strong></p>\n</body></html>");
    QTest::newRow("plain text, format 3")
        << DeltaBody << int(ExportService::PlainText) << QByteArray("Grüße\nHello world\n");
    QTest::newRow("empty body, Markdown")
        << QString() << int(ExportService::Markdown) << QByteArray();
    QTest::newRow("empty body, HTML") << QString() << int(ExportService::Html) << QByteArray();
    QTest::newRow("plain text body unchanged in HTML")
        << "not <i>JSON</i>" << int(ExportService::Html) << QByteArray("not <i>JSON</i>");
}

void TestExportService::exportTextFormats()
{
    QFETCH(QString, body);
    QFETCH(int, format);
    QFETCH(QByteArray, content);

    // An older, longer file at the path is replaced whole; the flag changes nothing here.
    const QString path = m_store->filePath(QStringLiteral("export.out"));
    // 4096 bytes is longer than any expected content. A write that did not truncate would leave a
    // tail of o's, and the comparison below would catch it.
    QVERIFY(NotesTest::writeFile(path, QByteArray(4096, 'o')));

    // Without attachments no repository is passed.
    const ExportResult result =
        ExportService::exportNote(noteWithBody(body), path, ExportService::Format(format), false);
    QVERIFY(result.ok);
    QCOMPARE(result.path, path);
    QCOMPARE(result.error, QString());
    // An empty body writes an empty file in every format listed, HTML included: no document frame
    // is added.
    QCOMPARE(NotesTest::readFile(path), content);
}

void TestExportService::exportPdf()
{
    // Both a real body and an empty one must give a file with the PDF header.
    for (const QString &body : {DeltaBody, QString()}) {
        const QString path = m_store->filePath(QStringLiteral("note.pdf"));
        const ExportResult result =
            ExportService::exportNote(noteWithBody(body), path, ExportService::Pdf, false);
        QVERIFY(result.ok);
        QCOMPARE(result.path, path);
        QVERIFY(NotesTest::readFile(path).startsWith("%PDF-"));
        // Removing the file checks that it was there and makes the next round's header check prove
        // that the round itself wrote it.
        QVERIFY(QFile::remove(path));
    }
}

void TestExportService::failedExportLeavesTheTarget_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("Markdown") << int(ExportService::Markdown);
    QTest::newRow("PDF") << int(ExportService::Pdf);
}

void TestExportService::failedExportLeavesTheTarget()
{
    QFETCH(int, format);

    // A folder that does not exist: nothing is written, and nothing reported as written.
    const QString missing = m_store->filePath(QStringLiteral("no/such/folder/note.out"));
    // A text format and the PDF format are each checked against the same two failures.
    ExportResult result = ExportService::exportNote(noteWithBody(DeltaBody), missing,
                                                    ExportService::Format(format), false);
    QVERIFY(!result.ok);
    // On failure the path is empty, so a caller cannot take the target for written.
    QVERIFY(result.path.isEmpty());
    QVERIFY2(result.error.startsWith(QLatin1String("Failed to write file: ")),
             qPrintable(result.error));
    // The error must hold more than its prefix: some reason or path follows it.
    QVERIFY(result.error.size() > int(qstrlen("Failed to write file: ")));
    // Neither the file nor its missing folders are created.
    QVERIFY(!QFile::exists(missing));

    // A folder in the way of the file: the folder stays as it was.
    const QString folder = m_store->filePath(QStringLiteral("taken"));
    // mkpath creates both "taken" and "inside", so the target is a folder that is not empty.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    result = ExportService::exportNote(noteWithBody(DeltaBody), folder,
                                       ExportService::Format(format), false);
    QVERIFY(!result.ok);
    // The failed export neither replaced the folder nor emptied it.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/inside")));
}

void TestExportService::storeFileIsNeverTheTarget_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("includeAttachments");
    // One Markdown row for each way the helper knows of naming a store file.
    for (const QString &way : NotesTest::storeFileWays()) {
        QTest::addRow("Markdown onto the %s", qPrintable(way))
            << way << int(ExportService::Markdown) << false;
    }
    // PDF and a ZIP bundle are checked against a store file too, each on one named way.
    QTest::newRow("PDF onto the database file")
        << QStringLiteral("database file") << int(ExportService::Pdf) << false;
    QTest::newRow("HTML with attachments onto the write-ahead log")
        << QStringLiteral("write-ahead log") << int(ExportService::Html) << true;
}

// The store's own files, however they are named, are never written over: the open
// connection would go on with a file that is no longer there.
void TestExportService::storeFileIsNeverTheTarget()
{
    QFETCH(QString, way);
    QFETCH(int, format);
    QFETCH(bool, includeAttachments);
    const QString database = Platform::databasePath();
    // Builds the path to a store file, named in this row's way and relative to the test's own
    // folder.
    const QString path = NotesTest::storeFilePath(
        way, database, QFileInfo(m_store->filePath(QStringLiteral("x"))).absolutePath());
    QVERIFY(!path.isEmpty());
    // A snapshot of the store's files, taken before the export, so that any change to them shows
    // after it.
    const QString before = NotesTest::storeFilesState(database);

    const ExportResult result =
        ExportService::exportNote(noteWithBody(DeltaBody), path, ExportService::Format(format),
                                  includeAttachments, m_store->state()->attachments());
    QVERIFY(!result.ok);
    // The message gives the path exactly as passed and the reason, after the usual prefix.
    QCOMPARE(result.error,
             QStringLiteral("Failed to write file: ") + path +
                 QStringLiteral(" is a file of the notes store in use; saving over it would "
                                "destroy the notes. Choose another file."));
    QCOMPARE(NotesTest::storeFilesState(database), before);
}

void TestExportService::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("includeAttachments");
    QTest::newRow("Markdown") << int(ExportService::Markdown) << false;
    QTest::newRow("HTML") << int(ExportService::Html) << false;
    QTest::newRow("plain text") << int(ExportService::PlainText) << false;
    QTest::newRow("PDF") << int(ExportService::Pdf) << false;
    QTest::newRow("Markdown with attachments") << int(ExportService::Markdown) << true;
}

// An export onto a full disk fails, says so, and leaves the file that was there whole.
void TestExportService::fullDiskKeepsTheOldFile()
{
    QFETCH(int, format);
    QFETCH(bool, includeAttachments);

    NotesTest::FullDisk disk;
    // Without a mounted full disk the row is skipped, not failed.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.filePath(QStringLiteral("note.out"));
    const QByteArray old("the export of last week\n");
    // The old file is written first, while there is still room, and only then is the space used
    // up.
    QVERIFY(NotesTest::writeFile(path, old));
    QVERIFY(disk.fill());

    const ExportResult result =
        ExportService::exportNote(noteWithBody(DeltaBody), path, ExportService::Format(format),
                                  includeAttachments, m_store->state()->attachments());
    QVERIFY(!result.ok);
    QVERIFY(result.path.isEmpty());
    QVERIFY2(result.error.startsWith(QLatin1String("Failed to write file: ")),
             qPrintable(result.error));
    QCOMPARE(NotesTest::readFile(path), old);
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("note.out")});
}

void TestExportService::bundleHoldsNoteAndAttachments_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("noteFile");
    QTest::addColumn<QStringList>("links");

    // The second file named "beach day.png" is stored as "beach day (2).png". Links are
    // percent-encoded: a blank becomes %20 and the parentheses %28 and %29. A link's own text,
    // "the receipt", is kept.
    QTest::newRow("Markdown") << int(ExportService::Markdown) << "Trip photos.md"
                              << QStringList{
                                     "[beach day.png](attachments/beach%20day.png)",
                                     "[beach day (2).png](attachments/beach%20day%20%282%29.png)",
                                     "[ticket.pdf](attachments/ticket.pdf)",
                                     "[the receipt](attachments/receipt.txt)"};
    QTest::newRow("HTML") << int(ExportService::Html) << "Trip photos.html"
                          << QStringList{"href=\"attachments/beach%20day.png\"",
                                         "href=\"attachments/ticket.pdf\"",
                                         "href=\"attachments/receipt.txt\""};
    // A PDF has no link text to search, so its row lists none and is checked only for its header.
    QTest::newRow("PDF") << int(ExportService::Pdf) << "Trip photos.pdf" << QStringList{};
}

void TestExportService::bundleHoldsNoteAndAttachments()
{
    QFETCH(int, format);
    QFETCH(QString, noteFile);
    QFETCH(QStringList, links);

    AttachmentRepository *attachments = m_store->state()->attachments();
    // The note gets a fresh id and is stored, so the attachments can point at it by noteId.
    Note note = noteWithBody(QStringLiteral("[]"), UuidGenerator::create());
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->state()->notes()->insert(note));

    // Two files of the same name and a third one, the first shown twice; a fourth only
    // linked to.
    QStringList ids;
    // The two PNG byte arrays are given their length of 8 explicitly.
    const QList<QPair<QString, QByteArray>> files = {
        {"beach day.png", QByteArray("\x89PNG one", 8)},
        {"beach day.png", QByteArray("\x89PNG two", 8)},
        {"ticket.pdf", QByteArray("%PDF-ticket")},
        {"receipt.txt", QByteArray("Paid: 12.50")}};
    for (const auto &[filename, bytes] : files) {
        Attachment attachment;
        attachment.id = UuidGenerator::create();
        attachment.noteId = note.id;
        attachment.filename = filename;
        attachment.mimeType = QStringLiteral("application/octet-stream");
        attachment.sizeBytes = bytes.size();
        attachment.createdAt = note.createdAt;
        QVERIFY(attachments->insert(attachment));
        QVERIFY(attachments->saveFile(attachment.id, bytes));
        ids << attachment.id;
    }
    // Builds an attachment embed operation whose value is the attachment's address with the given
    // id.
    const auto embed = [](const QString &id) {
        return QString::fromUtf8(
                   R"({"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/%1"}})")
            .arg(id);
    };
    // %1 is embedded twice, %2 and %3 once each, and %4 only as the target of a link. The first
    // line, "Trip photos", gives the bundle's note file its name.
    note.body =
        QString::fromUtf8(R"([{"insert":"Trip photos\nMorning: "},%1,{"insert":"\n"},%2,)"
                          R"({"insert":" and "},%3,{"insert":"\nAgain "},%1,{"insert":"\nSee "},)"
                          R"({"insert":"the receipt","attributes":{"link":)"
                          R"("zentrio-notes://attachment/%4"}},{"insert":"\n"}])")
            .arg(embed(ids.at(0)), embed(ids.at(1)), embed(ids.at(2)), ids.at(3));

    const QString path = m_store->filePath(QStringLiteral("bundle.zip"));
    const ExportResult result =
        ExportService::exportNote(note, path, ExportService::Format(format), true, attachments);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.path, path);

    QTemporaryDir unpacked;
    QVERIFY(ZipUnpacker::unpack(path, unpacked.path(), 30000).succeeded);
    // The top of the bundle holds only the note's file. Each attachment sits under attachments/,
    // and the twice-embedded one is stored once.
    QCOMPARE(QDir(unpacked.path()).entryList(QDir::Files), QStringList{noteFile});
    QCOMPARE(QDir(unpacked.filePath("attachments")).entryList(QDir::Files, QDir::Name),
             QStringList({"beach day (2).png", "beach day.png", "receipt.txt", "ticket.pdf"}));
    // The first file inserted keeps the plain name, and the second gets the "(2)" suffix.
    QCOMPARE(NotesTest::readFile(unpacked.filePath("attachments/beach day.png")),
             files.at(0).second);
    QCOMPARE(NotesTest::readFile(unpacked.filePath("attachments/beach day (2).png")),
             files.at(1).second);
    QCOMPARE(NotesTest::readFile(unpacked.filePath("attachments/ticket.pdf")), files.at(2).second);
    QCOMPARE(NotesTest::readFile(unpacked.filePath("attachments/receipt.txt")), files.at(3).second);

    const QString text = QString::fromUtf8(NotesTest::readFile(unpacked.filePath(noteFile)));
    if (format == ExportService::Pdf)
        QVERIFY(text.startsWith(QLatin1String("%PDF-")));
    for (const QString &link : links)
        QVERIFY2(text.contains(link), qPrintable(text));
    // No in-app attachment address is left in the note's text.
    QVERIFY(!text.contains(QLatin1String("zentrio-notes://")));
}

// Attachments shown or linked inside a table's cells go into the bundle too.
void TestExportService::bundleLinksAttachmentsInTables()
{
    AttachmentRepository *attachments = m_store->state()->attachments();
    Note note = noteWithBody(QStringLiteral("[]"), UuidGenerator::create());
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->state()->notes()->insert(note));
    QStringList ids;
    for (const QString &filename : {QStringLiteral("scan.pdf"), QStringLiteral("photo.png")}) {
        Attachment attachment;
        attachment.id = UuidGenerator::create();
        attachment.noteId = note.id;
        attachment.filename = filename;
        attachment.mimeType = QStringLiteral("application/octet-stream");
        attachment.createdAt = QDateTime::currentDateTimeUtc();
        QVERIFY(attachments->insert(attachment));
        // Each file holds its own name as bytes, which is enough to tell the two apart.
        QVERIFY(attachments->saveFile(attachment.id, filename.toUtf8()));
        ids << attachment.id;
    }
    // Each cell is either a plain string or a list of Delta operations. One cell links to the
    // first attachment, the other embeds the second.
    const QJsonObject table{
        {"hasHeader", true},
        {"cells",
         QJsonArray{
             QJsonArray{"Item", "File"},
             QJsonArray{"Receipt",
                        QJsonArray{QJsonObject{
                            {"insert", "the scan"},
                            {"attributes",
                             QJsonObject{{"link", "zentrio-notes://attachment/" + ids.at(0)}}}}}},
             QJsonArray{"Beach",
                        QJsonArray{QJsonObject{
                            {"insert", QJsonObject{{"zentrio-notes-attachment",
                                                    "zentrio-notes://attachment/" + ids.at(1)}}}}}},
         }},
    };
    const QJsonArray ops{
        QJsonObject{{"insert", "Trip\n"}},
        QJsonObject{{"insert", QJsonObject{{"table", QString::fromUtf8(QJsonDocument(table).toJson(
                                                         QJsonDocument::Compact))}}}},
        QJsonObject{{"insert", "\n"}},
    };
    note.body = QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));

    const QString path = m_store->filePath(QStringLiteral("bundle.zip"));
    const ExportResult result =
        ExportService::exportNote(note, path, ExportService::Html, true, attachments);
    QVERIFY2(result.ok, qPrintable(result.error));
    QTemporaryDir unpacked;
    QVERIFY(ZipUnpacker::unpack(path, unpacked.path(), 30000).succeeded);
    QCOMPARE(QDir(unpacked.filePath("attachments")).entryList(QDir::Files, QDir::Name),
             QStringList({"photo.png", "scan.pdf"}));
    // The note file is named "Trip.html", from the note's first line, "Trip".
    const QString text = QString::fromUtf8(NotesTest::readFile(unpacked.filePath("Trip.html")));
    QVERIFY2(text.contains(QLatin1String("href=\"attachments/scan.pdf\"")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("href=\"attachments/photo.png\"")), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("zentrio-notes://")));
}

void TestExportService::bundleWithoutAttachmentFileFails()
{
    // An attachment whose file is not here (not yet downloaded): no bundle is reported
    // as written.
    const QString missingId = UuidGenerator::create();
    // This id was never inserted, so there is neither a record nor a file for it.
    const Note note = noteWithBody(
        QString::fromUtf8(R"([{"insert":"Scan\n"},{"insert":{"zentrio-notes-attachment":)"
                          R"("zentrio-notes://attachment/%1"}},{"insert":"\n"}])")
            .arg(missingId));
    const QString path = m_store->filePath(QStringLiteral("bundle.zip"));
    const ExportResult result = ExportService::exportNote(note, path, ExportService::Markdown, true,
                                                          m_store->state()->attachments());
    QVERIFY(!result.ok);
    // The message names the id of the attachment that could not be read.
    QCOMPARE(result.error,
             QStringLiteral("Failed to write file: the attachment \"%1\" cannot be read")
                 .arg(missingId));
    // No partial ZIP is left at the target.
    QVERIFY(!QFile::exists(path));
}

void TestExportService::exportsShowEveryKindOfLine()
{
    AttachmentRepository *attachments = m_store->state()->attachments();
    Note note = noteWithBody(QStringLiteral("[]"), UuidGenerator::create());
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->state()->notes()->insert(note));

    // A 40 by 30 one-colour picture, PNG-encoded into memory through a QBuffer, so its exact bytes
    // can be searched for in the HTML.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    // Both the opening and the saving must succeed, or the PNG bytes are empty.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    QStringList ids;
    // One picture and one non-picture file, each with its MIME type, to show how each kind is
    // exported.
    for (const auto &[filename, mime, bytes] :
         {std::tuple<QString, QString, QByteArray>{"beach.png", "image/png", png},
          {"ticket.pdf", "application/pdf", QByteArray("%PDF-ticket")}}) {
        Attachment attachment;
        attachment.id = UuidGenerator::create();
        attachment.noteId = note.id;
        attachment.filename = filename;
        attachment.mimeType = mime;
        attachment.sizeBytes = bytes.size();
        attachment.createdAt = note.createdAt;
        QVERIFY(attachments->insert(attachment));
        QVERIFY(attachments->saveFile(attachment.id, bytes));
        ids << attachment.id;
    }
    // The ticket (%2) is both linked and embedded. The two code-block lines should merge into one
    // pre element and the two blockquote lines into one blockquote. The table is a JSON string
    // with a header row.
    note.body =
        QString::fromUtf8(
            R"([{"insert":"Trip & plans"},{"attributes":{"header":1},"insert":"\n"},)"
            R"({"insert":"See the "},{"attributes":{"link":"https://e.com"},"insert":"page"},)"
            R"({"insert":" and "},)"
            R"({"attributes":{"link":"zentrio-notes://attachment/%2"},"insert":"the ticket"},)"
            R"({"insert":"\n"},)"
            R"({"insert":"one"},{"attributes":{"list":"bullet"},"insert":"\n"},)"
            R"({"insert":"first"},{"attributes":{"list":"ordered"},"insert":"\n"},)"
            R"({"insert":"Passport"},{"attributes":{"list":"checked"},"insert":"\n"},)"
            R"({"insert":"Umbrella"},{"attributes":{"list":"unchecked"},"insert":"\n"},)"
            R"({"insert":"int a;"},{"attributes":{"code-block":true},"insert":"\n"},)"
            R"({"insert":"int b;"},{"attributes":{"code-block":true},"insert":"\n"},)"
            R"({"insert":"wise"},{"attributes":{"blockquote":true},"insert":"\n"},)"
            R"({"insert":"words"},{"attributes":{"blockquote":true},"insert":"\n"},)"
            R"({"insert":{"divider":"hr"}},{"insert":"\n"},)"
            R"({"insert":{"table":"{\"cells\":[[\"A\",\"B\"],[\"1\",\"2\"]],\"hasHeader\":true}"}},)"
            R"({"insert":"\n"},)"
            R"({"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/%1"}},)"
            R"({"insert":"\n"},)"
            R"({"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/%2"}},)"
            R"({"insert":"\n"}])")
            .arg(ids.at(0), ids.at(1));

    // HTML: a complete document showing every line kind, the picture held in the file.
    const QString htmlPath = m_store->filePath(QStringLiteral("note.html"));
    // Without a bundle, the HTML holds the picture itself, as a base64 data URI of the exact PNG
    // bytes, while the PDF is only named.
    QVERIFY(ExportService::exportNote(note, htmlPath, ExportService::Html, false, attachments).ok);
    const QString html = QString::fromUtf8(NotesTest::readFile(htmlPath));
    for (const QString &part :
         {QStringLiteral("<!DOCTYPE html>"), QStringLiteral("<meta charset=\"utf-8\">"),
          QStringLiteral("<title>Trip &amp; plans</title>"),
          QStringLiteral("<h1>Trip &amp; plans</h1>"),
          QStringLiteral("<a href=\"https://e.com\">page</a>"),
          QStringLiteral("<ul>\n<li>one</li>\n</ul>"),
          QStringLiteral("<ol>\n<li>first</li>\n</ol>"),
          QStringLiteral("<li class=\"checked\"><input type=\"checkbox\" checked disabled> "
                         "Passport</li>"),
          QStringLiteral("<li class=\"unchecked\"><input type=\"checkbox\" disabled> "
                         "Umbrella</li>"),
          QStringLiteral("<pre><code>int a;\nint b;</code></pre>"),
          QStringLiteral("<blockquote>\n<p>wise</p>\n<p>words</p>\n</blockquote>"),
          QStringLiteral("<hr>"), QStringLiteral("<th>A</th>"),
          QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64()),
          QStringLiteral("ticket.pdf")}) {
        QVERIFY2(html.contains(part), qPrintable(part));
    }

    // Markdown of its own: each attachment is named by its file, as the HTML names a file;
    // copied as Markdown, it keeps its address, which a note it is pasted into shows.
    const QString markdownPath = m_store->filePath(QStringLiteral("note.md"));
    QVERIFY(
        ExportService::exportNote(note, markdownPath, ExportService::Markdown, false, attachments)
            .ok);
    const QString markdown = QString::fromUtf8(NotesTest::readFile(markdownPath));
    // Without a bundle, the Markdown file ends with each embedded attachment's file name as a
    // paragraph of its own.
    QVERIFY2(markdown.endsWith(QLatin1String("\n\nbeach.png\n\nticket.pdf\n")),
             qPrintable(markdown));
    QVERIFY2(!markdown.contains(QLatin1String("zentrio-notes://")), qPrintable(markdown));
    // A link to an attachment points at the file name instead of the address.
    QVERIFY2(markdown.contains(QLatin1String("[the ticket](ticket.pdf)")), qPrintable(markdown));
    // convertBody has no repository, so it keeps the address and writes the picture embed as an
    // image.
    const QString copied = ExportService::convertBody(note.body, ExportService::Markdown);
    QVERIFY2(copied.contains(QLatin1String("![](zentrio-notes://attachment/") + ids.at(0) + u')'),
             qPrintable(copied));

    // Copied: a picture stays a picture, any other file is a link named by its file; the
    // HTML copy has the note's title.
    const QString address = QStringLiteral("zentrio-notes://attachment/");
    // With the repository, the clipboard text can tell a picture from another file by its record.
    // The picture stays an image, and the PDF becomes a link named by its file.
    const QString copiedMarkdown =
        ExportService::clipboardText(note, ExportService::Markdown, attachments);
    for (const QString &part : {QLatin1String("![](") + address + ids.at(0) + u')',
                                QLatin1String("[ticket.pdf](") + address + ids.at(1) + u')',
                                QLatin1String("[the ticket](") + address + ids.at(1) + u')'}) {
        QVERIFY2(copiedMarkdown.contains(part), qPrintable(copiedMarkdown));
    }
    // The non-picture file is never written as an image.
    QVERIFY2(!copiedMarkdown.contains(QLatin1String("![](") + address + ids.at(1)),
             qPrintable(copiedMarkdown));
    // The copied HTML keeps the addresses as well, in the img src and in the link that is named by
    // the file.
    const QString copiedHtml = ExportService::clipboardText(note, ExportService::Html, attachments);
    for (const QString &part :
         {QStringLiteral("<title>Trip &amp; plans</title>"),
          QLatin1String("<img src=\"") + address + ids.at(0),
          QLatin1String("<a href=\"") + address + ids.at(1) + QLatin1String("\">ticket.pdf</a>")}) {
        QVERIFY2(copiedHtml.contains(part), qPrintable(copiedHtml));
    }

    // PDF: the note as printed, under its title, with the picture drawn.
    const QString pdfPath = m_store->filePath(QStringLiteral("note.pdf"));
    QVERIFY(ExportService::exportNote(note, pdfPath, ExportService::Pdf, false, attachments).ok);
    const QByteArray pdf = NotesTest::readFile(pdfPath);
    // An image entry in the PDF shows that the picture was drawn, not left out.
    QVERIFY(pdf.contains("/Subtype /Image"));
    // The title as the PDF writes it: UTF-16, big-endian, after a byte-order mark.
    QByteArray title("/Title (\xFE\xFF");
    // row() is the high byte and cell() the low one, so 'T' (U+0054) gives 0x00 then 0x54, and '&'
    // gives 0x00 then 0x26. No character of this title needs escaping in a PDF string.
    for (const QChar c : QStringLiteral("Trip & plans"))
        title += QByteArray(1, char(c.row())) + QByteArray(1, char(c.cell()));
    QVERIFY(pdf.contains(title + ')'));
}

// QTEST_MAIN makes the main function that runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestExportService)
#include "tst_exportservice.moc"
