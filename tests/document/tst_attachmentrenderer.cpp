// SPDX-License-Identifier: MIT
#include "document/attachmentrenderer.h"

#include "document/chippainter.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/note.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/support/temporarydatadir.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// Encodes a solid-colour RGB32 image of the given size as PNG bytes in memory, so the fixtures can
// store real, decodable pictures through the repository.
QByteArray pngOf(int width, int height, const QColor &colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the character format that marks an inline attachment object: the attachment object type
// plus the embed key and the address as embed value, which is all that intrinsicSize and
// drawObject receive about the object in these tests.
QTextCharFormat attachmentFormat(const QString &address)
{
    QTextCharFormat format;
    format.setObjectType(DeltaObjectType::AttachmentObject);
    format.setProperty(DeltaFormatProperty::EmbedKey, QStringLiteral("zentrio-notes-attachment"));
    format.setProperty(DeltaFormatProperty::EmbedValue, address);
    return format;
}

// Turns an attachment id into its full address; an empty id yields only the prefix, which the
// "empty id" row relies on.
QString address(const QString &id)
{
    return QStringLiteral("zentrio-notes://attachment/") + id;
}

} // namespace

// Tests AttachmentRenderer against a real migrated database in a temporary data directory; init
// builds fresh fixtures before each test function and cleanup tears them down after it.
class TestAttachmentRenderer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void imagesAreScaledToDisplayWidth_data();
    void imagesAreScaledToDisplayWidth();
    void chipsForFilesAndMissingAttachments_data();
    void chipsForFilesAndMissingAttachments();
    void longFileNameWidensTheChip();
    void addressAndBareIdShareOneEntry();
    void cacheHoldsUntilClearedOrInvalidated();
    void drawsThePictureOrAChip();

private:
    bool addAttachment(const QString &id, const QString &fileName, const QString &mimeType,
                       const QByteArray &bytes);

    // Fixtures owned by the test and created in init; cleanup releases them in the reverse order,
    // repository first, because the repository is built over the raw database pointer.
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<AttachmentRepository> m_repository;
};

void TestAttachmentRenderer::init()
{
    // The temporary data directory is set up before the database is opened at
    // Platform::databasePath(), and each later step is verified so a broken setup fails the test
    // at once.
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    QVERIFY(m_dataDir->isValid());
    m_database = std::make_unique<Database>();
    QVERIFY(m_database->open(Platform::databasePath()));
    // The schema must exist before any repository reads or writes.
    QVERIFY(m_database->runMigrations());
    m_repository = std::make_unique<AttachmentRepository>(m_database.get());

    // Attachments belong to a note.
    Note note;
    note.id = QStringLiteral("note");
    // The note body is the delta of a new, empty note: one insert holding a single newline.
    note.body = QStringLiteral("[{\"insert\":\"\\n\"}]");
    note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
    // Each attachment below names "note" as its noteId, so the note is inserted first.
    QVERIFY(NoteRepository(m_database.get()).insert(note));

    // Fixtures: "wide" is twice the display width, "exact" matches it, "small" is narrower, "doc"
    // is no image, "broken" claims to be a JPEG but holds undecodable bytes.
    QVERIFY(addAttachment(QStringLiteral("wide"), QStringLiteral("wide.png"),
                          QStringLiteral("image/png"), pngOf(1120, 800)));
    QVERIFY(addAttachment(QStringLiteral("exact"), QStringLiteral("exact.png"),
                          QStringLiteral("image/png"), pngOf(560, 20)));
    QVERIFY(addAttachment(QStringLiteral("small"), QStringLiteral("small.png"),
                          QStringLiteral("image/png"), pngOf(40, 30)));
    QVERIFY(addAttachment(QStringLiteral("doc"), QStringLiteral("a.pdf"),
                          QStringLiteral("application/pdf"), QByteArray("%PDF-1.4")));
    QVERIFY(addAttachment(QStringLiteral("broken"), QStringLiteral("broken.jpg"),
                          QStringLiteral("image/jpeg"), QByteArray("not a picture")));
    // Empty bytes make addAttachment store only the record, so "nofile" has a database row but no
    // file.
    QVERIFY(addAttachment(QStringLiteral("nofile"), QStringLiteral("gone.png"),
                          QStringLiteral("image/png"), QByteArray()));
}

void TestAttachmentRenderer::cleanup()
{
    m_repository.reset();
    m_database.reset();
    m_dataDir.reset();
}

bool TestAttachmentRenderer::addAttachment(const QString &id, const QString &fileName,
                                           const QString &mimeType, const QByteArray &bytes)
{
    Attachment attachment;
    attachment.id = id;
    attachment.noteId = QStringLiteral("note");
    attachment.filename = fileName;
    attachment.mimeType = mimeType;
    // The recorded size is the byte count, so it is 0 for an attachment stored without a file.
    attachment.sizeBytes = bytes.size();
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    // The record is inserted first; saveFile runs only for non-empty bytes, and false is returned
    // if either step fails.
    return m_repository->insert(attachment) &&
           (bytes.isEmpty() || m_repository->saveFile(id, bytes));
}

void TestAttachmentRenderer::imagesAreScaledToDisplayWidth_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSizeF>("size");
    // The expected values show the display width is 560 and the object is 4 taller than its
    // picture: 1120×800 is halved to 560×400, giving 560×404; 560×20 stays as it is and gives
    // 560×24; 40×30 is not enlarged and gives 40×34.
    QTest::newRow("twice the display width") << "wide" << QSize(560, 400) << QSizeF(560, 404);
    QTest::newRow("exactly the display width") << "exact" << QSize(560, 20) << QSizeF(560, 24);
    QTest::newRow("narrower") << "small" << QSize(40, 30) << QSizeF(40, 34);
}

void TestAttachmentRenderer::imagesAreScaledToDisplayWidth()
{
    QFETCH(QString, id);
    QFETCH(QSize, image);
    QFETCH(QSizeF, size);
    AttachmentRenderer renderer(m_repository.get());
    // resolve is given the full address here; the bare id form is tested further down.
    const AttachmentRenderer::Resolved resolved = renderer.resolve(address(id));
    QVERIFY(resolved.isImage);
    QCOMPARE(resolved.image.size(), image);
    // A null document and position 0 are passed, so the size can come only from the format and the
    // renderer's repository.
    QCOMPARE(renderer.intrinsicSize(nullptr, 0, attachmentFormat(address(id))), size);
}

void TestAttachmentRenderer::chipsForFilesAndMissingAttachments_data()
{
    QTest::addColumn<bool>("withRepository");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("isImage");
    // The label is the stored file name whenever a record is found, and isImage follows the
    // record's MIME type even when the picture fails to decode or its file is missing.
    QTest::newRow("file that is no image") << true << address("doc") << "a.pdf" << false;
    QTest::newRow("image that does not decode")
        << true << address("broken") << "broken.jpg" << true;
    QTest::newRow("image without its file") << true << address("nofile") << "gone.png" << true;
    // An unknown id, an empty id and a null repository all fall back to the generic label
    // "Attachment" with isImage false.
    QTest::newRow("no record") << true << address("unknown") << "Attachment" << false;
    QTest::newRow("empty id") << true << address("") << "Attachment" << false;
    QTest::newRow("no repository") << false << address("doc") << "Attachment" << false;
}

void TestAttachmentRenderer::chipsForFilesAndMissingAttachments()
{
    QFETCH(bool, withRepository);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(bool, isImage);
    AttachmentRenderer renderer(withRepository ? m_repository.get() : nullptr);
    const AttachmentRenderer::Resolved resolved = renderer.resolve(value);
    // No row yields a decoded picture, so every row is drawn as a chip.
    QVERIFY(resolved.image.isNull());
    QCOMPARE(resolved.isImage, isImage);
    QCOMPARE(AttachmentRenderer::chipLabel(resolved), label);
    // A short label gives the narrowest chip.
    QCOMPARE(renderer.intrinsicSize(nullptr, 0, attachmentFormat(value)), QSizeF(200, 36));
}

void TestAttachmentRenderer::longFileNameWidensTheChip()
{
    const QString name = QStringLiteral("Quarterly report for the board, final version 3.pdf");
    QVERIFY(addAttachment(QStringLiteral("long"), name, QStringLiteral("application/pdf"), "x"));
    AttachmentRenderer renderer(m_repository.get());
    // The expected chip width is the label's advance in the application font plus 48; the check
    // that this exceeds 200 makes sure the name really widens the chip past the 200 minimum, while
    // the height stays 36.
    const qreal advance = QFontMetricsF(QGuiApplication::font()).horizontalAdvance(name);
    QVERIFY(advance + 48 > 200);
    QCOMPARE(renderer.intrinsicSize(nullptr, 0, attachmentFormat(address("long"))),
             QSizeF(advance + 48, 36));
}

void TestAttachmentRenderer::addressAndBareIdShareOneEntry()
{
    AttachmentRenderer renderer(m_repository.get());
    // The first lookup, through the full address, decodes the picture and caches it.
    QVERIFY(!renderer.resolve(address("small")).image.isNull());
    // With the file gone, a correct size from the bare id can only come from the entry cached by
    // the address lookup.
    QVERIFY(QFile::remove(AttachmentRepository::filePath(QStringLiteral("small"))));
    QCOMPARE(renderer.resolve(QStringLiteral("small")).image.size(), QSize(40, 30));
}

void TestAttachmentRenderer::cacheHoldsUntilClearedOrInvalidated()
{
    AttachmentRenderer renderer(m_repository.get());
    // Fills the cache with two pictures and with a miss for "later", which has no record yet and
    // so gives an empty file name.
    QVERIFY(!renderer.resolve(address("small")).image.isNull());
    QVERIFY(!renderer.resolve(address("exact")).image.isNull());
    QCOMPARE(renderer.resolve(address("later")).fileName, QString());

    // Files deleted and a record arriving after the first lookup change nothing yet.
    QVERIFY(QFile::remove(AttachmentRepository::filePath(QStringLiteral("small"))));
    QVERIFY(QFile::remove(AttachmentRepository::filePath(QStringLiteral("exact"))));
    QVERIFY(addAttachment(QStringLiteral("later"), QStringLiteral("later.txt"),
                          QStringLiteral("text/plain"), "x"));
    // Still served from the cache although its file was deleted.
    QVERIFY(!renderer.resolve(address("small")).image.isNull());
    // The cached miss also holds, even though the record now exists.
    QCOMPARE(renderer.resolve(address("later")).fileName, QString());

    // invalidate drops only the entry for "small"; the next lookup reads again, finds the record
    // but not the file, so the image is null while the file name is known.
    renderer.invalidate(QStringLiteral("small"));
    const AttachmentRenderer::Resolved small = renderer.resolve(address("small"));
    QVERIFY(small.image.isNull());
    QCOMPARE(small.fileName, QStringLiteral("small.png"));
    // "exact" keeps its cached picture, although its file is gone too.
    QVERIFY(!renderer.resolve(address("exact")).image.isNull());

    // clearCache drops every entry: "exact" now resolves without its file and "later" finds its
    // new record.
    renderer.clearCache();
    QVERIFY(renderer.resolve(address("exact")).image.isNull());
    QCOMPARE(renderer.resolve(address("later")).fileName, QStringLiteral("later.txt"));
}

void TestAttachmentRenderer::drawsThePictureOrAChip()
{
    // A 20×10 picture in a colour distinct from the red default, so its pixels can be told apart
    // on the canvas.
    QVERIFY(addAttachment(QStringLiteral("blue"), QStringLiteral("blue.png"),
                          QStringLiteral("image/png"), pngOf(20, 10, Qt::blue)));
    AttachmentRenderer renderer(m_repository.get());

    QImage canvas(300, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The rect is 20×14 while the picture is 20×10.
    renderer.drawObject(&painter, QRectF(5, 5, 20, 14), nullptr, 0,
                        attachmentFormat(address("blue")));
    // A non-image attachment drawn in a rect of the narrowest chip size, 200×36.
    renderer.drawObject(&painter, QRectF(50, 10, 200, 36), nullptr, 0,
                        attachmentFormat(address("doc")));
    // The painter must be ended before the canvas pixels are read.
    painter.end();

    // The picture is drawn at its own size from the rect's top-left, covering x 5–24 and y 5–14,
    // so (24,14) is its last pixel and (25,15) just past both edges stays transparent.
    QCOMPARE(canvas.pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(canvas.pixelColor(24, 14), QColor(Qt::blue));
    QCOMPARE(canvas.pixelColor(25, 15).alpha(), 0);
    // The chip: its fill inside, and the two pixels under it left free.
    QCOMPARE(canvas.pixelColor(240, 20), ChipPainter::fillColor());
    QCOMPARE(canvas.pixelColor(150, 45).alpha(), 0);
}

// QTEST_MAIN creates the application object that the font metrics and painting above depend on,
// then runs every private slot.
QTEST_MAIN(TestAttachmentRenderer)
#include "tst_attachmentrenderer.moc"
