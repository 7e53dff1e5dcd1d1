// SPDX-License-Identifier: MIT
// Attachments and the context menu: inserting files, opening, saving and
// copying attachments through the private temporary folder, removing the
// object that was hit, tool tips, and the menus of a read-only editor.
#include "editor/attachmentfiles.h"
#include "editor/attachmenttempfolder.h"
#include "editor/imagelightbox.h"
#include "editor/noteeditor.h"
#include "storage/database.h"
#include "storage/platform.h"
#include "tests/editor/editortesting.h"
#include "tests/support/fulldisk.h"
#include "tests/support/storefileways.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QToolTip>
#include <QUrl>

using namespace EditorTesting;

namespace {

// Every editor in these tests loads its note under this id, and inserted records are looked up
// again through it with getByNoteId.
const QString NoteId = QStringLiteral("note-1");

// Registers itself with QDesktopServices as the handler for file URLs, so opening an attachment
// records the URL instead of starting another program. The destructor drops the handler again, so
// each catcher only covers the scope it lives in.
class FileCatcher : public QObject
{
    Q_OBJECT

public:
    FileCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Every URL handed to the handler, in call order; tests compare its size to count how many
    // opens reached the system.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Each separator becomes "|", so an expected list can show where one group of entries ends and the
// next begins.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Returns the first action whose text matches exactly, or null when there is none; tests rely on
// the null to prove that an entry is absent.
QAction *menuAction(const QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Walks the blocks from the start and returns the table of the first block that lies inside one,
// or null when the document has no table.
QTextTable *firstTable(NoteEditor *editor)
{
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        if (QTextTable *table = QTextCursor(block).currentTable())
            return table;
    }
    return nullptr;
}

// An unopenable file gives an empty array, so comparing it with the expected bytes fails the check
// instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init builds a fresh store for every test function, and each test builds its editor through
// showEditor. cleanup tears both down before the next test.
class TestNoteEditorAttachments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void attachmentsAreDrawn();
    void insertStoresRecordAndObject();
    void insertRefusesWhatItCannotStore();
    void insertWhileTheStoreIsHeldSaysSoAndKeepsNoFile();
    void insertInTheMiddleOfALine();
    void insertInATableGoesBelowIt();
    void openCopiesToThePrivateFolder();
    void openRefusesALinkedFolder();
    void openTwiceOverwrites();
    void saveCopyWritesTheBytes();
    void saveCopyOnAFullDiskFailsAndKeepsTheOldFile();
    void saveCopyOntoAStoreFileIsRefused_data();
    void saveCopyOntoAStoreFileIsRefused();
    void copyFilePutsAFileUrlOnTheClipboard();
    void doubleClickOpensImagesAndFiles();
    void toolTipNamesFileAndSize_data();
    void toolTipNamesFileAndSize();
    void pointerIsAHandOverAttachments();
    void contextMenus();
    void contextMenuDropsTheSelection();
    void missingRecordFallsBackToOtherMenus();
    void removeTakesTheObjectThatWasHit();
    void removeKeepsRecordAndFileForUndo();
    void readOnlyMenusOfferOnlyReading();

private:
    NoteEditor *showEditor(const QString &note);

    // Owns the repository whose raw pointer is handed to the editor, so it must outlive m_editor.
    std::unique_ptr<Storage> m_storage;
    std::unique_ptr<NoteEditor> m_editor;
    // Holds the source files that tests write for inserting and the targets for saved copies;
    // QTemporaryDir removes it when the test object goes away.
    QTemporaryDir m_files;
};

// Seeds three records: an image with a plain name, a PDF whose stored name carries parent-folder
// parts, and a record with an empty name. The open, copy and menu tests use these ids.
void TestNoteEditorAttachments::init()
{
    m_storage = std::make_unique<Storage>();
    QVERIFY(m_storage->addAttachment(QStringLiteral("img"), QStringLiteral("photo.png"),
                                     QStringLiteral("image/png"), png(30, 20)));
    QVERIFY(m_storage->addAttachment(QStringLiteral("doc"), QStringLiteral("../../etc/report.pdf"),
                                     QStringLiteral("application/pdf"), QByteArray("%PDF-1.4")));
    QVERIFY(m_storage->addAttachment(QStringLiteral("noname"), QStringLiteral(""),
                                     QStringLiteral("application/octet-stream"),
                                     QByteArray("xyz")));
}

void TestNoteEditorAttachments::cleanup()
{
    // The editor goes first because it holds the repository pointer taken from m_storage.
    m_editor.reset();
    m_storage.reset();
}

// Sets the repository, shows the editor at a fixed size and waits until the window is exposed, so
// layout positions and pointOf coordinates are real before the note is loaded. It returns null
// when the window never appears.
NoteEditor *TestNoteEditorAttachments::showEditor(const QString &note)
{
    m_editor = std::make_unique<NoteEditor>();
    m_editor->setAttachmentRepository(m_storage->repository.get());
    m_editor->resize(700, 500);
    m_editor->show();
    if (!QTest::qWaitForWindowExposed(m_editor.get()))
        return nullptr;
    m_editor->loadNote(NoteId, note, false);
    return m_editor.get();
}

void TestNoteEditorAttachments::attachmentsAreDrawn()
{
    NoteEditor *editor = showEditor(body({attachment(QStringLiteral("img")), lineEnd(),
                                          attachment(QStringLiteral("doc")), lineEnd()}));
    // Block heights show how each object is laid out: a picture keeps its own height, and a file
    // gets a fixed chip height.
    QAbstractTextDocumentLayout *layout = editor->document()->documentLayout();
    // The picture at its own size (20 high, plus 4), the file as a 36-high chip.
    QVERIFY(layout->blockBoundingRect(editor->document()->firstBlock()).height() >= 24);
    QVERIFY(layout->blockBoundingRect(editor->document()->findBlockByNumber(1)).height() >= 36);
    // Saving gives back the same delta, so drawing the objects changes nothing in the stored note.
    QCOMPARE(editor->saveToDelta(), body({attachment(QStringLiteral("img")), lineEnd(),
                                          attachment(QStringLiteral("doc")), lineEnd()}));
}

void TestNoteEditorAttachments::insertStoresRecordAndObject()
{
    NoteEditor *editor = showEditor(plainBody({QString()}));
    // Three bytes, so the record's size must come out as 3.
    const QString path = writeFile(m_files, QStringLiteral("notes.txt"), "abc");
    QVERIFY(editor->insertAttachmentFromPath(path));

    // The record is found by its name rather than by its position, because the order of the
    // returned list is not relied on.
    const QList<Attachment> records = m_storage->repository->getByNoteId(NoteId);
    const auto inserted = std::find_if(records.cbegin(), records.cend(), [](const Attachment &a) {
        return a.filename == QLatin1String("notes.txt");
    });
    QVERIFY(inserted != records.cend());
    QCOMPARE(inserted->sizeBytes, 3);
    QCOMPARE(inserted->mimeType, QStringLiteral("text/plain"));
    QCOMPARE(inserted->syncStatus, SyncStatus::Pending);
    QCOMPARE(m_storage->repository->loadFile(inserted->id), QByteArray("abc"));
    // The object takes the first line, and a new empty line follows it, which is where the caret
    // ends up.
    QCOMPARE(editor->saveToDelta(), body({attachment(inserted->id), lineEnd(), lineEnd()}));
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QVERIFY(editor->isModified());
    // A single undo takes away the object and the added line together.
    editor->undo();
    QCOMPARE(editor->saveToDelta(), plainBody({QString()}));
}

void TestNoteEditorAttachments::insertRefusesWhatItCannotStore()
{
    NoteEditor *editor = showEditor(plainBody({QString()}));
    // The record count before the attempts; none of the four refused inserts may add to it.
    const int before = m_storage->repository->getAll().size();
    // An empty file is refused without a warning.
    QVERIFY(!editor->insertAttachmentFromPath(writeFile(m_files, QStringLiteral("empty"), "")));
    // ignoreMessage has to be registered before the call that warns.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^insertAttachmentFromPath: can't open"));
    QVERIFY(!editor->insertAttachmentFromPath(m_files.filePath(QStringLiteral("absent"))));

    // An editor without a loaded note has nothing to attach to, and one without a repository has
    // nowhere to store the bytes; both must refuse.
    NoteEditor withoutNote;
    withoutNote.setAttachmentRepository(m_storage->repository.get());
    QVERIFY(!withoutNote.insertAttachmentFromPath(writeFile(m_files, QStringLiteral("a"), "1")));
    NoteEditor withoutRepository;
    withoutRepository.loadNote(NoteId, plainBody({QString()}), false);
    QVERIFY(
        !withoutRepository.insertAttachmentFromPath(writeFile(m_files, QStringLiteral("b"), "1")));

    QCOMPARE(m_storage->repository->getAll().size(), before);
    QCOMPARE(editor->saveToDelta(), plainBody({QString()}));
}

// Another program holds the database: the file is not attached, the user is told, and
// the bytes copied into the attachments folder are removed at once.
void TestNoteEditorAttachments::insertWhileTheStoreIsHeldSaysSoAndKeepsNoFile()
{
    NoteEditor *editor = showEditor(plainBody({QStringLiteral("Text")}));
    const QString before = editor->saveToDelta();
    // Lists the attachment files that exist now, so the check after the failed insert shows that
    // the copied bytes were deleted again.
    const QStringList stored = QDir(Platform::attachmentsDir()).entryList(QDir::Files);
    // A second connection to the same database file; BEGIN IMMEDIATE takes SQLite's write lock, so
    // the editor's insert of the record cannot be written.
    Database otherProgram;
    QVERIFY(otherProgram.open(Platform::databasePath()));
    QSqlQuery hold(otherProgram.db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QSignalSpy failed(editor, &NoteEditor::attachmentFailed);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("insert failed"));
    QVERIFY(
        !editor->insertAttachmentFromPath(writeFile(m_files, QStringLiteral("plan.txt"), "abc")));
    // The lock is released right after the call, before any check can return early while it is
    // still held.
    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(failed.count(), 1);
    // The first signal argument is the title and the second is the message, which starts with the
    // quoted file name.
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Attachment Not Added"));
    QVERIFY(failed.at(0).at(1).toString().startsWith(
        QStringLiteral("\"plan.txt\" could not be added to the note.")));
    // An unchanged listing proves that the bytes copied before the failed insert are not left
    // behind.
    QCOMPARE(QDir(Platform::attachmentsDir()).entryList(QDir::Files), stored);
    QCOMPARE(editor->saveToDelta(), before);
}

void TestNoteEditorAttachments::insertInTheMiddleOfALine()
{
    NoteEditor *editor =
        showEditor(body({text(QStringLiteral("left right")), lineEnd(attrs("list", "bullet"))}));
    // Position 5 lies after "left ", so the object goes between the space and "right".
    placeCaret(*editor, 5);
    QVERIFY(editor->insertAttachmentFromPath(writeFile(m_files, QStringLiteral("x.bin"), "1")));
    const QString id = m_storage->repository->getByNoteId(NoteId).last().id;
    // The first line ends right after the object and keeps the bullet attribute, while "right"
    // moves to a new line that has plain attributes.
    QCOMPARE(editor->saveToDelta(),
             body({text(QStringLiteral("left ")), attachment(id), lineEnd(attrs("list", "bullet")),
                   text(QStringLiteral("right")), lineEnd()}));
    // The caret lands at the start of the line that now holds "right".
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
}

void TestNoteEditorAttachments::insertInATableGoesBelowIt()
{
    // A cell holds only text; an object there would be lost on saving.
    NoteEditor *editor =
        showEditor(body({table({{QStringLiteral("a"), QStringLiteral("b")}}, false), lineEnd(),
                         text(QStringLiteral("after")), lineEnd()}));
    // The block after the first one belongs to the first cell, and +1 moves past "a"; the check on
    // the next line makes sure that the position really is inside the table.
    QTextCursor inCell(editor->document());
    inCell.setPosition(editor->document()->firstBlock().next().position() + 1);
    QVERIFY(inCell.currentTable());
    editor->setTextCursor(inCell);
    QVERIFY(editor->insertAttachmentFromPath(writeFile(m_files, QStringLiteral("x.bin"), "1")));
    const QString id = m_storage->repository->getByNoteId(NoteId).last().id;
    // The object gets its own line between the table and "after", and the cells keep only their
    // text.
    QCOMPARE(editor->saveToDelta(),
             body({table({{QStringLiteral("a"), QStringLiteral("b")}}, false), lineEnd(),
                   attachment(id), lineEnd(), text(QStringLiteral("after")), lineEnd()}));
}

void TestNoteEditorAttachments::openCopiesToThePrivateFolder()
{
    // Created before the editor opens anything, so the file URL goes to the catcher.
    FileCatcher catcher;
    NoteEditor *editor = showEditor(plainBody({QString()}));
    // The stored name's folder parts are dropped.
    QVERIFY(editor->openAttachmentWithSystemHandler(QStringLiteral("doc"),
                                                    QStringLiteral("../../etc/report.pdf")));
    // The private folder sits under the store's runtime path, and each attachment gets a subfolder
    // named by its id.
    const QString folder = m_storage->runtimePath() + QStringLiteral("/zentrio-notes");
    // Only the last part of "../../etc/report.pdf" survives, which gives doc/report.pdf.
    const QString expected = folder + QStringLiteral("/doc/report.pdf");
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl::fromLocalFile(expected)}));
    QCOMPARE(readAll(expected), QByteArray("%PDF-1.4"));
    // The user bits are masked out, and what remains must be exactly the owner bits: read, write
    // and execute for the owner with nothing for group or others, on both the folder and the id
    // subfolder.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QCOMPARE(QFileInfo(folder).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             ownerOnly);
    QCOMPARE(QFileInfo(folder + QStringLiteral("/doc")).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             ownerOnly);

    // No name: the id with ".bin"; no bytes or no repository: nothing.
    QVERIFY(editor->openAttachmentWithSystemHandler(QStringLiteral("noname"), QString()));
    QCOMPARE(catcher.opened.last(),
             QUrl::fromLocalFile(folder + QStringLiteral("/noname/noname.bin")));
    // An id without stored bytes fails, and so does an editor without a repository.
    QVERIFY(
        !editor->openAttachmentWithSystemHandler(QStringLiteral("absent"), QStringLiteral("a")));
    NoteEditor bare;
    QVERIFY(!bare.openAttachmentWithSystemHandler(QStringLiteral("doc"), QStringLiteral("a.pdf")));
    // Only the two opens that succeeded reached the handler.
    QCOMPARE(catcher.opened.size(), 2);
}

void TestNoteEditorAttachments::openRefusesALinkedFolder()
{
    FileCatcher catcher;
    NoteEditor *editor = showEditor(plainBody({QString()}));
    QTemporaryDir elsewhere;
    // A link placed where the private folder should be, pointing at another temporary folder,
    // before any open has created the real folder.
    QVERIFY(
        QFile::link(elsewhere.path(), m_storage->runtimePath() + QStringLiteral("/zentrio-notes")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refusing folder"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^openAttachment: no private folder"));
    QVERIFY(!editor->openAttachmentWithSystemHandler(QStringLiteral("doc"),
                                                     QStringLiteral("report.pdf")));
    // No URL was handed out, and the link's target stays empty, so nothing was written through the
    // link.
    QVERIFY(catcher.opened.isEmpty());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestNoteEditorAttachments::openTwiceOverwrites()
{
    FileCatcher catcher;
    NoteEditor *editor = showEditor(plainBody({QString()}));
    QVERIFY(
        editor->openAttachmentWithSystemHandler(QStringLiteral("doc"), QStringLiteral("r.pdf")));
    const QString path = catcher.opened.first().toLocalFile();
    // Writing content longer than the attachment means the later check also shows that the file
    // was truncated, not just overwritten at its start.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale content that is longer");
    stale.close();
    QVERIFY(
        editor->openAttachmentWithSystemHandler(QStringLiteral("doc"), QStringLiteral("r.pdf")));
    // The second open reuses the same path.
    QCOMPARE(catcher.opened.last().toLocalFile(), path);
    QCOMPARE(readAll(path), QByteArray("%PDF-1.4"));
}

void TestNoteEditorAttachments::saveCopyWritesTheBytes()
{
    NoteEditor *editor = showEditor(plainBody({QString()}));
    const QString target = m_files.filePath(QStringLiteral("copy.png"));
    // saveCopy takes the id, the name used in messages, and the target path.
    AttachmentFiles *files = editor->attachmentFiles();
    QSignalSpy failed(editor, &NoteEditor::attachmentFailed);
    // A successful copy emits no failure signal.
    QVERIFY(files->saveCopy(QStringLiteral("img"), QStringLiteral("photo.png"), target));
    QCOMPARE(readAll(target), png(30, 20));
    QCOMPARE(failed.count(), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^saveAttachmentAs: empty/missing file for"));
    QVERIFY(!files->saveCopy(QStringLiteral("absent"), QStringLiteral("a.pdf"), target));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^saveAttachmentAs: write failed"));
    // A target whose parent folders don't exist fails with a write warning; saveCopy does not
    // create the folders.
    QVERIFY(!files->saveCopy(QStringLiteral("img"), QStringLiteral("photo.png"),
                             m_files.filePath(QStringLiteral("no/such/folder/x"))));
    // Each failure is said to the user.
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(1).toString(),
             QStringLiteral("\"a.pdf\" could not be saved: its file is missing."));
}

void TestNoteEditorAttachments::saveCopyOntoAStoreFileIsRefused_data()
{
    // One row for each way of naming a store file that storeFileWays yields, with each row named
    // "the <way>".
    QTest::addColumn<QString>("way");
    for (const QString &way : NotesTest::storeFileWays())
        QTest::addRow("the %s", qPrintable(way)) << way;
}

// A copy of an attachment never goes onto a file of the open store, however it is named.
void TestNoteEditorAttachments::saveCopyOntoAStoreFileIsRefused()
{
    QFETCH(QString, way);
    NoteEditor *editor = showEditor(plainBody({QString()}));
    const QString database = Platform::databasePath();
    // Builds a path that reaches a file of the open store in the way given by this row, using
    // m_files as its workspace; an empty path would make the row meaningless.
    const QString path = NotesTest::storeFilePath(way, database, m_files.path());
    QVERIFY(!path.isEmpty());
    // A snapshot of the store files, compared after the refused save to show they are untouched.
    const QString before = NotesTest::storeFilesState(database);

    QSignalSpy failed(editor, &NoteEditor::attachmentFailed);
    QVERIFY(!editor->attachmentFiles()->saveCopy(QStringLiteral("img"), QStringLiteral("photo.png"),
                                                 path));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Attachment Not Saved"));
    // This message contains the path exactly as it was given, whereas the full-disk message uses
    // native separators.
    QCOMPARE(failed.at(0).at(1).toString(),
             QStringLiteral("\"photo.png\" could not be saved: ") + path +
                 QStringLiteral(" is a file of the notes store in use; saving over it would "
                                "destroy the notes. Choose another file."));
    QCOMPARE(NotesTest::storeFilesState(database), before);
}

void TestNoteEditorAttachments::saveCopyOnAFullDiskFailsAndKeepsTheOldFile()
{
    NotesTest::FullDisk disk;
    // The test skips when no full disk can be mounted on this machine.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    NoteEditor *editor = showEditor(plainBody({QString()}));
    const QString target = disk.filePath(QStringLiteral("copy.png"));
    // A file that already exists on the disk, written before the disk is filled.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the copy saved before");
    old.close();
    QVERIFY(disk.fill());

    QSignalSpy failed(editor, &NoteEditor::attachmentFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^saveAttachmentAs: write failed"));
    QVERIFY(!editor->attachmentFiles()->saveCopy(QStringLiteral("img"), QStringLiteral("photo.png"),
                                                 target));
    // After the failed save the file still holds its earlier content, so a failed copy does not
    // leave a truncated file behind.
    QCOMPARE(readAll(target), QByteArray("the copy saved before"));
    // The user is told that it failed, where, and why.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Attachment Not Saved"));
    const QString message = failed.at(0).at(1).toString();
    // The message starts with the quoted name and the target in native separators; the reason
    // follows and must mention space.
    QVERIFY2(message.startsWith(QStringLiteral("\"photo.png\" could not be saved to %1: ")
                                    .arg(QDir::toNativeSeparators(target))),
             qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("space"), Qt::CaseInsensitive), qPrintable(message));
}

void TestNoteEditorAttachments::copyFilePutsAFileUrlOnTheClipboard()
{
    NoteEditor *editor = showEditor(plainBody({QString()}));
    QVERIFY(editor->copyAttachmentToClipboard(QStringLiteral("doc"),
                                              QStringLiteral("../../etc/report.pdf")));
    // After the copy, the clipboard's mime data carries exactly one URL.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls().size(), 1);
    const QString path = data->urls().first().toLocalFile();
    // The same private folder and stripped name as in the open test, and the file holds the stored
    // bytes.
    QCOMPARE(path, m_storage->runtimePath() + QStringLiteral("/zentrio-notes/doc/report.pdf"));
    QCOMPARE(readAll(path), QByteArray("%PDF-1.4"));
    // A record without a name cannot be copied as a file.
    QVERIFY(!editor->copyAttachmentToClipboard(QStringLiteral("noname"), QString()));
}

void TestNoteEditorAttachments::doubleClickOpensImagesAndFiles()
{
    FileCatcher catcher;
    // Three lines: the image, the PDF, and an object with no record ("gone") followed by " word".
    NoteEditor *editor = showEditor(body(
        {attachment(QStringLiteral("img")), lineEnd(), attachment(QStringLiteral("doc")), lineEnd(),
         attachment(QStringLiteral("gone")), text(QStringLiteral(" word")), lineEnd()}));
    // A double click on the image opens an ImageLightbox as a child of the editor.
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(*editor, 0));
    auto *viewer = editor->findChild<ImageLightbox *>();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    // The viewer deletes itself when it is closed, so closing it here frees it.
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));
    viewer->close();

    // A double click on the file object goes to the system handler, with the path in the private
    // folder.
    const int second = editor->document()->findBlockByNumber(1).position();
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier,
                       pointOf(*editor, second));
    QCOMPARE(catcher.opened.size(), 1);
    QVERIFY(catcher.opened.first().toLocalFile().endsWith(QStringLiteral("/doc/report.pdf")));

    // No record: the default double click (word selection).
    const int third = editor->document()->findBlockByNumber(2).position();
    // On the third line the object is at 0, the space at 1 and "word" at 2 to 5, so +3 falls
    // inside "word".
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier,
                       pointOf(*editor, third + 3));
    // No new open happened; the default double click selected the word instead.
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("word"));
}

void TestNoteEditorAttachments::toolTipNamesFileAndSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sizeText");
    // 1536 / 1024 = 1.5 gives KB. 1048575 / 1024 is about 1023.999, which rounds to "1024.0" but
    // stays below the megabyte limit. 1048576 is exactly 1024 × 1024, so it shows as "1.0 MB".
    QTest::newRow("1536 bytes") << 1536 << QStringLiteral("1.5 KB");
    QTest::newRow("just under a megabyte") << 1048575 << QStringLiteral("1024.0 KB");
    QTest::newRow("a megabyte") << 1048576 << QStringLiteral("1.0 MB");
}

void TestNoteEditorAttachments::toolTipNamesFileAndSize()
{
    QFETCH(int, size);
    QFETCH(QString, sizeText);
    // A record of exactly `size` bytes is added for each row.
    QVERIFY(m_storage->addAttachment(QStringLiteral("sized"), QStringLiteral("a.pdf"),
                                     QStringLiteral("application/pdf"), QByteArray(size, 'x')));
    NoteEditor *editor =
        showEditor(body({attachment(QStringLiteral("sized")), lineEnd(),
                         text(QStringLiteral("link"), attrs("link", "https://a.org")), lineEnd(),
                         text(QStringLiteral("plain")), lineEnd()}));
    bool accepted = false;
    // The point under a document position is mapped from viewport coordinates to editor
    // coordinates, because the help event goes to the editor itself. The lambda records whether
    // the event was accepted and returns the visible tip's text, or an empty string.
    const auto tipAt = [editor, &accepted](int position) {
        const QPoint point = editor->viewport()->mapTo(editor, pointOf(*editor, position));
        QHelpEvent event(QEvent::ToolTip, point, editor->mapToGlobal(point));
        QCoreApplication::sendEvent(editor, &event);
        accepted = event.isAccepted();
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(
        tipAt(0),
        QStringLiteral("a.pdf (%1)\n(Double-click to open, right-click for more)").arg(sizeText));
    const int link = editor->document()->findBlockByNumber(1).position();
    // Over a link the tip shows the URL and how to open it, and the event is accepted.
    QCOMPARE(tipAt(link + 2), QStringLiteral("https://a.org\n(Ctrl+click to open)"));
    QVERIFY(accepted);
    // Over plain text a shown tip goes and the event is left unhandled.
    const int plain = editor->document()->findBlockByNumber(2).position();
    tipAt(plain + 2);
    QVERIFY(!accepted);
    // QTRY_VERIFY polls, because a shown tip need not be hidden at once.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestNoteEditorAttachments::pointerIsAHandOverAttachments()
{
    NoteEditor *editor = showEditor(body(
        {attachment(QStringLiteral("doc")), lineEnd(), text(QStringLiteral("text")), lineEnd()}));
    // Sends a move with no buttons pressed to the viewport and returns the cursor shape the
    // viewport shows afterwards.
    const auto moveTo = [editor](const QPoint &point) {
        QMouseEvent move(QEvent::MouseMove, point, editor->viewport()->mapToGlobal(point),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor->viewport(), &move);
        return editor->viewport()->cursor().shape();
    };
    QCOMPARE(moveTo(pointOf(*editor, 0)), Qt::PointingHandCursor);
    const int text = editor->document()->findBlockByNumber(1).position();
    // Over ordinary text the pointer goes back to the I-beam.
    QCOMPARE(moveTo(pointOf(*editor, text + 2)), Qt::IBeamCursor);
}

void TestNoteEditorAttachments::contextMenus()
{
    // Four kinds of line: an attachment, a link, a one-cell table and plain text, each getting its
    // own menu.
    NoteEditor *editor =
        showEditor(body({attachment(QStringLiteral("doc")), lineEnd(),
                         text(QStringLiteral("site"), attrs("link", "https://a.org")), lineEnd(),
                         table({{QStringLiteral("cell")}}, false), lineEnd(),
                         text(QStringLiteral("plain")), lineEnd()}));
    // The caller owns the menu, but its parent is the editor; the unique_ptr deletes each menu
    // before the next one replaces it.
    std::unique_ptr<QMenu> menu(editor->createContextMenu(pointOf(*editor, 0)));
    QCOMPARE(menuTexts(menu.get()), QStringList({QStringLiteral("Open"), QStringLiteral("Save As…"),
                                                 QStringLiteral("Copy File"), QStringLiteral("|"),
                                                 QStringLiteral("Remove Attachment")}));
    QCOMPARE(menu->parent(), editor);

    const int link = editor->document()->findBlockByNumber(1).position();
    menu.reset(editor->createContextMenu(pointOf(*editor, link + 2)));
    QCOMPARE(menuTexts(menu.get()),
             QStringList({QStringLiteral("Open Link"), QStringLiteral("Copy Link Address"),
                          QStringLiteral("|"), QStringLiteral("Edit Link…"),
                          QStringLiteral("Remove Link")}));
    menuAction(menu.get(), QStringLiteral("Copy Link Address"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://a.org"));
    // Removing the link leaves no link span at that position.
    menuAction(menu.get(), QStringLiteral("Remove Link"))->trigger();
    QVERIFY(!editor->linkSpanAt(link + 2));

    QTextTable *table = firstTable(editor);
    QVERIFY(table);
    // The cell's first position, plus 1, falls inside "cell".
    const int cell = table->cellAt(0, 0).firstPosition();
    menu.reset(editor->createContextMenu(pointOf(*editor, cell + 1)));
    QCOMPARE(menuTexts(menu.get()),
             QStringList({QStringLiteral("Insert Row Above"), QStringLiteral("Insert Row Below"),
                          QStringLiteral("|"), QStringLiteral("Insert Column Before"),
                          QStringLiteral("Insert Column After"), QStringLiteral("|"),
                          QStringLiteral("Delete Row"), QStringLiteral("Delete Column"),
                          QStringLiteral("|"), QStringLiteral("Delete Table")}));
    menuAction(menu.get(), QStringLiteral("Insert Row Below"))->trigger();
    // "Insert Row Below" on the one-row table gives two rows.
    QCOMPARE(table->rows(), 2);

    const int plain = editor->document()->lastBlock().position();
    menu.reset(editor->createContextMenu(pointOf(*editor, plain + 2)));
    QVERIFY(!menuAction(menu.get(), QStringLiteral("Open")));
    QVERIFY(!menuAction(menu.get(), QStringLiteral("Delete Table")));
    // Plain text gets none of the special entries, only the standard editing menu.
    QVERIFY(menu->actions().size() > 3); // the standard menu
}

void TestNoteEditorAttachments::contextMenuDropsTheSelection()
{
    NoteEditor *editor = showEditor(plainBody({QStringLiteral("select these words")}));
    // The test starts with a selection over the first 12 characters.
    placeCaret(*editor, 0, 12);
    // Building the menu at position 3 clears the selection and puts the caret at 3.
    std::unique_ptr<QMenu> menu(editor->createContextMenu(pointOf(*editor, 3)));
    QVERIFY(!editor->textCursor().hasSelection());
    QCOMPARE(editor->textCursor().position(), 3);
}

void TestNoteEditorAttachments::missingRecordFallsBackToOtherMenus()
{
    NoteEditor *editor = showEditor(body({attachment(QStringLiteral("gone")), lineEnd()}));
    std::unique_ptr<QMenu> menu(editor->createContextMenu(pointOf(*editor, 0)));
    // Without a record the object is not treated as an attachment, so no attachment entries
    // appear.
    QVERIFY(!menuAction(menu.get(), QStringLiteral("Remove Attachment")));
}

void TestNoteEditorAttachments::removeTakesTheObjectThatWasHit()
{
    // A duplicated attachment line: the character left of the second object
    // is the first line's end, right after the first object. That line end
    // stays, and so does the first object.
    const QString note =
        body({attachment(QStringLiteral("doc")), lineEnd(), attachment(QStringLiteral("doc")),
              lineEnd(), text(QStringLiteral("end")), lineEnd()});
    NoteEditor *editor = showEditor(note);
    // The start of the second line is where the second object sits.
    const int second = editor->document()->findBlockByNumber(1).position();
    std::unique_ptr<QMenu> menu(editor->createContextMenu(pointOf(*editor, second)));
    menuAction(menu.get(), QStringLiteral("Remove Attachment"))->trigger();
    QCOMPARE(editor->saveToDelta(), body({attachment(QStringLiteral("doc")), lineEnd(), lineEnd(),
                                          text(QStringLiteral("end")), lineEnd()}));

    // The other place still shows it: record and file stay.
    QVERIFY(m_storage->repository->getById(QStringLiteral("doc")));
    QCOMPARE(m_storage->repository->loadFile(QStringLiteral("doc")), QByteArray("%PDF-1.4"));

    // The object named must be the one at the position.
    QVERIFY(!editor->removeAttachmentObject(1, QStringLiteral("doc")));
    QVERIFY(!editor->removeAttachmentObject(0, QStringLiteral("img")));
    QVERIFY(editor->removeAttachmentObject(0, QStringLiteral("doc")));
    // With both objects gone, three lines remain: two empty ones and "end".
    QCOMPARE(editor->saveToDelta(), plainBody({QString(), QString(), QStringLiteral("end")}));
}

void TestNoteEditorAttachments::removeKeepsRecordAndFileForUndo()
{
    const QString note = body({attachment(QStringLiteral("img")), lineEnd()});
    NoteEditor *editor = showEditor(note);
    std::unique_ptr<QMenu> menu(editor->createContextMenu(pointOf(*editor, 0)));
    menuAction(menu.get(), QStringLiteral("Remove Attachment"))->trigger();
    QCOMPARE(editor->saveToDelta(), plainBody({QString()}));
    // The removal marks the note as modified.
    QVERIFY(editor->isModified());
    editor->undo();
    QCOMPARE(editor->saveToDelta(), note);
    // Record and file are still there after undo, so the restored object still resolves to its
    // bytes.
    QVERIFY(m_storage->repository->getById(QStringLiteral("img")));
    QCOMPARE(m_storage->repository->loadFile(QStringLiteral("img")), png(30, 20));
}

void TestNoteEditorAttachments::readOnlyMenusOfferOnlyReading()
{
    const QString note = body({attachment(QStringLiteral("doc")), lineEnd(),
                               text(QStringLiteral("site"), attrs("link", "https://a.org")),
                               lineEnd(), table({{QStringLiteral("cell")}}, false), lineEnd()});
    NoteEditor *editor = showEditor(note);
    // Read-only mode is switched on after loading, so the same note is shown but cannot be edited.
    editor->setReadOnly(true);

    std::unique_ptr<QMenu> menu(editor->createContextMenu(pointOf(*editor, 0)));
    // Only the three reading entries remain, without the separator or the removal entry.
    QCOMPARE(menuTexts(menu.get()), QStringList({QStringLiteral("Open"), QStringLiteral("Save As…"),
                                                 QStringLiteral("Copy File")}));
    QVERIFY(!editor->removeAttachmentObject(0, QStringLiteral("doc")));

    const int link = editor->document()->findBlockByNumber(1).position();
    menu.reset(editor->createContextMenu(pointOf(*editor, link + 2)));
    // The link menu keeps opening and copying, and drops editing and removing.
    QCOMPARE(menuTexts(menu.get()),
             QStringList({QStringLiteral("Open Link"), QStringLiteral("Copy Link Address")}));

    QTextTable *table = firstTable(editor);
    menu.reset(
        editor->createContextMenu(pointOf(*editor, table->cellAt(0, 0).firstPosition() + 1)));
    QVERIFY(!menuAction(menu.get(), QStringLiteral("Delete Table")));
    QVERIFY(!menuAction(menu.get(), QStringLiteral("Insert Row Above")));

    // The commands behind the menus change nothing either.
    editor->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    editor->insertRowAbove();
    editor->deleteCurrentTable();
    editor->removeLinkSpan(*editor->linkSpanAt(link + 2));
    QVERIFY(!editor->insertAttachmentFromPath(writeFile(m_files, QStringLiteral("f"), "1")));
    QCOMPARE(editor->saveToDelta(), note);
}

// QTEST_MAIN creates the application and runs every private slot as a test. The .moc include is
// needed because the Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(TestNoteEditorAttachments)
#include "tst_noteeditor_attachments.moc"
