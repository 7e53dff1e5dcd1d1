// SPDX-License-Identifier: MIT
#include "windows/export/noteexportcommand.h"

#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/noterepository.h"
#include "tests/support/eventloop.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using NotesTest::StateFixture;

namespace {

/// What the save-file dialog offered.
struct SaveDialogSeen
{
    // The file name the save dialog proposed, read by asFileDialog; each data row compares it,
    // such as "Trip tickets.zip" when attachments are ticked.
    QString proposedName;
    QStringList filters;
};

/// Chooses the format by its radio button's text, ticks the attachments box when asked,
/// and accepts the export dialog.
ModalSequence::Action chooseExport(const QString &format, bool attachments)
{
    // Captures by value so the action still holds its arguments when the sequence runs it later. A
    // format text that matches no radio button leaves the dialog's own choice, and the first check
    // box found is set either way.
    return [format, attachments](QWidget *dialog) {
        for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
            if (button->text() == format)
                button->setChecked(true);
        }
        dialog->findChild<QCheckBox *>()->setChecked(attachments);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
}

/// Records what the save-file dialog offered and saves at `path`.
ModalSequence::Action saveAt(const QString &path, SaveDialogSeen *seen)
{
    // The `seen` pointer must stay valid until the sequence has run this action. If no file dialog
    // is found, QVERIFY leaves the action before the filters are recorded or anything is saved.
    return [path, seen](QWidget *dialog) {
        QFileDialog *fileDialog = asFileDialog(dialog, &seen->proposedName);
        QVERIFY(fileDialog);
        seen->filters = fileDialog->nameFilters();
        acceptFileDialog(fileDialog, path);
    };
}

/// The member names of a ZIP archive, as `unzip` lists them.
QStringList zipMembers(const QString &path)
{
    // `unzip -Z1` prints one member name per line; a timeout after 30 seconds or a nonzero exit
    // gives an empty list, which no expected row equals.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    QStringList members = QString::fromUtf8(unzip.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted so the archive's own order does not matter; the expected lists are already sorted,
    // with "Trip tickets.md" before "attachments/" because uppercase letters sort first.
    members.sort();
    return members;
}

} // namespace

/**
 * The export command of the main window and the note windows, driven through its
 * dialogs against the export service: the proposed file, the ZIP bundle with the
 * note's attachments under their names, and a failure shown as such.
 */
class TestNoteExportCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportsTheStoredNote_data();
    void exportsTheStoredNote();
    void failureIsShownAndNothingConfirmed();
    void nothingForANoteThatIsNotStored();

private:
    /// A stored note "Trip tickets" that shows an attachment "ticket.pdf"; its id.
    QString noteWithAttachment();

    // Made fresh in init and released in cleanup, so no test sees another's notes, files or
    // window.
    std::unique_ptr<StateFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<QWidget> m_window;
    // A child of m_window, which deletes it; it is only valid between init and cleanup.
    QStatusBar *m_statusBar = nullptr;
};

void TestNoteExportCommand::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    m_files = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<QWidget>();
    m_statusBar = new QStatusBar(m_window.get());
    // The window is shown and waited on until exposed, so each test starts with a visible parent
    // for the export dialogs.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestNoteExportCommand::cleanup()
{
    // The window, and with it the status bar, goes before the state it was used with.
    m_window.reset();
    m_files.reset();
    m_fixture.reset();
}

QString TestNoteExportCommand::noteWithAttachment()
{
    // The note's title, taken from its first line, is the base of the proposed file name.
    const QString noteId = m_fixture->addNote(QStringLiteral("Trip tickets"));
    Attachment attachment;
    attachment.id = QStringLiteral("5b7d1c2e-0000-4000-8000-0000000000a1");
    attachment.noteId = noteId;
    attachment.filename = QStringLiteral("ticket.pdf");
    attachment.mimeType = QStringLiteral("application/pdf");
    // Matches the 11 bytes of "%PDF-ticket" saved below.
    attachment.sizeBytes = 11;
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    AttachmentRepository *attachments = m_fixture->state()->attachments();
    // Any failed step gives an empty id rather than a half-made note.
    if (!attachments->insert(attachment) || !attachments->saveFile(attachment.id, "%PDF-ticket"))
        return QString();
    Note note = m_fixture->note(noteId);
    // The body embeds the attachment by its id through %1, which is how the note "shows" it.
    note.body = QString::fromUtf8(R"([{"insert":"Trip tickets\n"},)"
                                  R"({"insert":{"zentrio-notes-attachment":)"
                                  R"("zentrio-notes://attachment/%1"}},{"insert":"\n"}])")
                    .arg(attachment.id);
    return m_fixture->state()->notes()->update(note) ? noteId : QString();
}

void TestNoteExportCommand::exportsTheStoredNote_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("attachments");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<bool>("zipFilter");
    // An empty list means a plain file, whose content must start with the note's title.
    QTest::addColumn<QStringList>("members"); // empty: not a ZIP archive
    QTest::newRow("Markdown") << "Markdown (.md)" << false << "Trip tickets.md" << false
                              << QStringList();
    QTest::newRow("Markdown with attachments")
        << "Markdown (.md)" << true << "Trip tickets.zip" << true
        << QStringList{"Trip tickets.md", "attachments/", "attachments/ticket.pdf"};
    QTest::newRow("HTML with attachments")
        << "HTML (.html)" << true << "Trip tickets.zip" << true
        << QStringList{"Trip tickets.html", "attachments/", "attachments/ticket.pdf"};
}

void TestNoteExportCommand::exportsTheStoredNote()
{
    QFETCH(QString, format);
    QFETCH(bool, attachments);
    QFETCH(QString, proposed);
    QFETCH(bool, zipFilter);
    QFETCH(QStringList, members);
    const QString noteId = noteWithAttachment();
    QVERIFY(!noteId.isEmpty());

    // The chosen path has no extension, yet the file is written there as given and the status bar
    // names that exact path.
    const QString path = m_files->filePath(QStringLiteral("exported"));
    SaveDialogSeen seen;
    // The actions answer, in order, the export dialog and then the save dialog that run opens.
    ModalSequence dialogs({chooseExport(format, attachments), saveAt(path, &seen)});
    const NoteExportCommand::Outcome outcome =
        NoteExportCommand::run(m_window.get(), m_fixture->state(), noteId, m_statusBar);

    QCOMPARE(dialogs.ran(), 2);
    QCOMPARE(outcome, NoteExportCommand::Outcome::Exported);
    QCOMPARE(seen.proposedName, proposed);
    QCOMPARE(seen.filters.contains(QStringLiteral("ZIP Archive (*.zip)")), zipFilter);
    QCOMPARE(m_statusBar->currentMessage(), QStringLiteral("Exported to ") + path);
    QVERIFY(QFile::exists(path));
    if (members.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("Trip tickets"));
    } else {
        // The attachment goes along under its own name.
        QCOMPARE(zipMembers(path), members);
    }
}

void TestNoteExportCommand::failureIsShownAndNothingConfirmed()
{
    const QString noteId = noteWithAttachment();
    // A folder that does not exist, named like markup.
    const QString path = m_files->filePath(QStringLiteral("<b>gone/notes.zip"));
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::AutoText;
    SaveDialogSeen seen;
    // The third action answers the error box, recording its title, text and text format before
    // pressing Ok.
    ModalSequence dialogs({chooseExport(QStringLiteral("PDF (.pdf)"), true), saveAt(path, &seen),
                           [&](QWidget *dialog) {
                               auto *box = qobject_cast<QMessageBox *>(dialog);
                               QVERIFY(box);
                               title = box->windowTitle();
                               text = box->text();
                               textFormat = box->textFormat();
                               box->button(QMessageBox::Ok)->click();
                           }});
    const NoteExportCommand::Outcome outcome =
        NoteExportCommand::run(m_window.get(), m_fixture->state(), noteId, m_statusBar);
    QCOMPARE(dialogs.ran(), 3);
    QCOMPARE(outcome, NoteExportCommand::Outcome::Failed);
    QCOMPARE(title, QStringLiteral("Export Failed"));
    QVERIFY2(text.startsWith(QLatin1String("Failed to write file: ")), qPrintable(text));
    QCOMPARE(textFormat, Qt::PlainText);
    // A failure leaves the status bar empty, with no "Exported to" message.
    QVERIFY(m_statusBar->currentMessage().isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestNoteExportCommand::nothingForANoteThatIsNotStored()
{
    bool asked = false;
    // Answers any modal dialog by rejecting it, so a dialog opened wrongly cannot block the test;
    // `asked` records whether one appeared.
    ModalDriver driver([&asked](QWidget *dialog) {
        asked = true;
        static_cast<QDialog *>(dialog)->reject();
    });
    QCOMPARE(NoteExportCommand::run(m_window.get(), m_fixture->state(), QStringLiteral("missing"),
                                    m_statusBar),
             NoteExportCommand::Outcome::NoNote);
    // Lets pending events run, so a dialog posted for later would appear before the checks below.
    QVERIFY(NotesTest::eventLoopPassed());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!asked);
}

// Builds the application object and runs each private slot, with init before it and cleanup after
// it.
QTEST_MAIN(TestNoteExportCommand)
#include "tst_noteexportcommand.moc"
