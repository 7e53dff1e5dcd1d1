// SPDX-License-Identifier: MIT
#include "windows/common/notecontroller.h"

#include "editor/editortoolbar.h"
#include "editor/noteeditor.h"
#include "editor/noteheaderbar.h"
#include "state/appstate.h"
#include "storage/dateutil.h"
#include "storage/noterepository.h"
#include "storage/notesnapshot.h"
#include "storage/snapshotrepository.h"
#include "sync/syncengine.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/notecontrollerhost.h"
#include "tests/windows/statefixture.h"
#include "widgets/printing/noteprinter.h"
#include "widgets/statusbar/statusbar.h"
#include "windows/history/versionhistorydialog.h"

#include <ZentAccount/sharemembersdialog.h>

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using NotesTest::messageBox;
using NotesTest::NoteControllerHost;
using NotesTest::StateFixture;
using NotesTest::typeAtEnd;

namespace {

/// Chooses the format by its radio button's text and accepts the export dialog.
ModalSequence::Action chooseFormat(const QString &radioText)
{
    // Every radio button whose text matches exactly is checked, then the first button box's Ok is
    // clicked; if no text matches, the dialog's default choice stays.
    return [radioText](QWidget *dialog) {
        for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
            if (button->text() == radioText)
                button->setChecked(true);
        }
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
}

/// Types the path into the save-file dialog and accepts it, keeping the name it proposed.
ModalSequence::Action savePathAs(const QString &path, QString *proposed)
{
    return [path, proposed](QWidget *dialog) {
        // QVERIFY returns from the action on failure, so a dialog of another type ends the action
        // without touching it.
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(fileDialog);
        // The name field is looked up by the object name Qt gives it in its widget-based file
        // dialog.
        auto *nameField = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameField);
        // proposed may be null when the caller does not need the suggested name.
        if (proposed)
            *proposed = nameField->text();
        nameField->setText(path);
        // Accepting the dialog with the typed path stands in for the user pressing Save.
        static_cast<QDialog *>(fileDialog)->accept();
    };
}

ModalSequence::Action reject()
{
    return [](QWidget *dialog) {
        // Rejecting whichever dialog comes next cancels that step of the command.
        qobject_cast<QDialog *>(dialog)->reject();
    };
}

/// The open version history dialogs of the window.
QList<VersionHistoryDialog *> historyDialogs(QWidget *window)
{
    // Only dialogs parented to the window are found, including ones that are hidden but not yet
    // deleted.
    return window->findChildren<VersionHistoryDialog *>();
}

} // namespace

/**
 * The note controller's commands that open dialogs: sharing, export and the
 * version history. Each case has its own data directory and application
 * state; the controller sits in a bare host window.
 */
class TestNoteControllerDialogs : public NotesTest::NoteControllerTestCase
{
    Q_OBJECT

private slots:
    void shareOpensTheShareDialog();
    void exportNote_data();
    void exportNote();
    void exportCancelled_data();
    void exportCancelled();
    void exportFailureIsShown();
    void versionHistory();
};

void TestNoteControllerDialogs::shareOpensTheShareDialog()
{
    const QString noteId = m_fixture->addNote(QStringLiteral("Plans"));
    NoteControllerHost *window = open(noteId);
    // The share button is shown only while sharing is available, so the signal is emitted by hand
    // to make it visible.
    emit m_state->canShareChanged(true);
    QToolButton *share = nullptr;
    // The share button is found by its tooltip text.
    for (QToolButton *button : window->headerBar()->findChildren<QToolButton *>()) {
        if (button->toolTip() == QLatin1String("Share note"))
            share = button;
    }
    QVERIFY(share && share->isVisible());

    // Each request opens a dialog of its own, on the note's sharing service.
    share->click();
    share->click();
    const QList<ZentAccount::ShareMembersDialog *> dialogs =
        window->findChildren<ZentAccount::ShareMembersDialog *>();
    QCOMPARE(dialogs.size(), 2);
    ZentAccount::ShareMembersDialog *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    // Each dialog is non-modal and deletes itself on close, so it does not block the window.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Share Note"));
    // The heading names the note by its title.
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("headingLabel"))->text(),
             QStringLiteral("Sharing: Plans"));

    // A change of the note's shares asks the sync engine for a sync.
    QVERIFY(!m_state->syncEngine()->isRunning());
    emit dialog->sharingChanged();
    QVERIFY(m_state->syncEngine()->isRunning());
    // The wait lets the sync finish, up to ten seconds, so it does not outlive the case.
    QVERIFY(QTest::qWaitFor([this] { return !m_state->syncEngine()->isRunning(); }, 10000));

    // A note that is gone has nothing to share.
    for (ZentAccount::ShareMembersDialog *open : dialogs)
        open->close();
    // Deletion on close is deferred, so the test waits for both dialogs to be destroyed.
    QTRY_VERIFY(window->findChildren<ZentAccount::ShareMembersDialog *>().isEmpty());
    // Once the note is hard-deleted, a share request finds nothing to open.
    QVERIFY(m_state->notes()->hardDelete(noteId));
    emit window->headerBar()->shareRequested();
    QVERIFY(window->findChildren<ZentAccount::ShareMembersDialog *>().isEmpty());
}

void TestNoteControllerDialogs::exportNote_data()
{
    // command chooses between the header bar's signal and a direct controller call, proposed is
    // the file name the save dialog suggests (title plus extension), and fileStart is the first
    // bytes of the written file.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QByteArray>("fileStart");
    QTest::newRow("header bar, Markdown") << "header"
                                          << "Markdown (.md)"
                                          << "Trip notes.md" << QByteArray("Trip notes");
    QTest::newRow("command, HTML") << "command"
                                   << "HTML (.html)"
                                   << "Trip notes.html" << QByteArray("<!DOCTYPE html>");
    QTest::newRow("command, PDF") << "command"
                                  << "PDF (.pdf)"
                                  << "Trip notes.pdf" << QByteArray("%PDF");
}

void TestNoteControllerDialogs::exportNote()
{
    QFETCH(QString, command);
    QFETCH(QString, format);
    QFETCH(QString, proposed);
    QFETCH(QByteArray, fileStart);
    const QString id = m_fixture->addNote(QStringLiteral("Trip"));
    NoteControllerHost *window = open(id);
    // Typed within the pause: the export saves first and holds it.
    typeAtEnd(window->editor(), QStringLiteral(" notes"));

    QTemporaryDir folder;
    // The typed path has no extension, and the file is expected at exactly this path.
    const QString path = folder.filePath(QStringLiteral("exported"));
    QString proposedName;
    // A third dialog would be a second export of the same command.
    ModalSequence dialogs({chooseFormat(format), savePathAs(path, &proposedName), reject()});
    if (command == QLatin1String("header"))
        emit window->headerBar()->exportRequested();
    else
        window->controller()->exportNote();

    // Only two ran, so the command showed the format choice and the file dialog once each.
    QCOMPARE(dialogs.ran(), 2);
    QCOMPARE(proposedName, proposed);
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("Trip notes"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's first bytes identify the format, for example "%PDF" for a PDF.
    QVERIFY2(file.readAll().startsWith(fileStart), qPrintable(path));
    // The status bar names the full path that was written.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exported to ") + path);
}

void TestNoteControllerDialogs::exportCancelled_data()
{
    QTest::addColumn<bool>("atFormat");
    QTest::newRow("format dialog cancelled") << true;
    QTest::newRow("file dialog cancelled") << false;
}

void TestNoteControllerDialogs::exportCancelled()
{
    QFETCH(bool, atFormat);
    NoteControllerHost *window = open(m_fixture->addNote(QStringLiteral("Stay")));
    QTemporaryDir folder;
    // When the format dialog is cancelled there is only one step; when the file dialog is
    // cancelled, a format is chosen first.
    ModalSequence dialogs(atFormat ? QList<ModalSequence::Action>{reject()}
                                   : QList<ModalSequence::Action>{
                                         chooseFormat(QStringLiteral("Markdown (.md)")), reject()});
    emit window->headerBar()->exportRequested();
    // A cancelled format dialog means no file dialog is ever shown.
    QCOMPARE(dialogs.ran(), atFormat ? 1 : 2);
    // Nothing is written to the folder, and no status message is shown.
    QVERIFY(QDir(folder.path()).isEmpty());
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void TestNoteControllerDialogs::exportFailureIsShown()
{
    NoteControllerHost *window = open(m_fixture->addNote(QStringLiteral("Nowhere")));
    QTemporaryDir folder;
    // A folder that does not exist; its name would be markup if read as such.
    const QString path = folder.filePath(QStringLiteral("<b>missing</b>/note.md"));
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // Three steps: choose Markdown, give the bad path, then read and close the error box.
    ModalSequence dialogs({chooseFormat(QStringLiteral("Markdown (.md)")),
                           savePathAs(path, nullptr), [&](QWidget *dialog) {
                               QMessageBox *box = messageBox(dialog);
                               title = box->windowTitle();
                               text = box->text();
                               format = box->textFormat();
                               box->button(QMessageBox::Ok)->click();
                           }});
    emit window->headerBar()->exportRequested();
    QCOMPARE(dialogs.ran(), 3);
    QCOMPARE(title, QStringLiteral("Export Failed"));
    QVERIFY2(text.startsWith(QStringLiteral("Failed to write file: ")), qPrintable(text));
    // The error is shown as plain text, so the path's tags appear literally.
    QCOMPARE(format, Qt::PlainText);
    // A failed export reports only through the box and leaves the status bar empty.
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void TestNoteControllerDialogs::versionHistory()
{
    const QString id = m_fixture->addNote(QStringLiteral("History"));
    NoteControllerHost *window = open(id);
    // The typing is still pending when history is requested.
    typeAtEnd(window->editor(), QStringLiteral(" lesson"));

    emit window->headerBar()->historyRequested();
    QList<VersionHistoryDialog *> dialogs = historyDialogs(window);
    QCOMPARE(dialogs.size(), 1);
    VersionHistoryDialog *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    // The history dialog is non-modal and deletes itself on close, like the share dialog.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // What was typed is stored first, so the history works on it.
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("History lesson"));

    // Each request opens a further dialog.
    emit window->headerBar()->historyRequested();
    // A second request adds another dialog instead of reusing the first.
    QCOMPARE(historyDialogs(window).size(), 2);

    // The dialog's Ctrl+S keeps the note; Restore writes it back into the
    // window, which reloads.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Save Snapshot Now"))
            button->click();
    }
    // Typing more and saving makes the stored note differ from that snapshot, so a restore has a
    // visible effect.
    typeAtEnd(window->editor(), QStringLiteral(" learned"));
    window->controller()->save();
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("History lesson learned"));
    auto *list = dialog->findChild<QListWidget *>();
    // Row 0 is the snapshot just kept, as the restored text below shows.
    list->setCurrentRow(0);
    // The restore asks for confirmation (Yes) and then reports the result (Ok).
    ModalSequence answers({[](QWidget *box) { messageBox(box)->button(QMessageBox::Yes)->click(); },
                           [](QWidget *box) {
                               messageBox(box)->button(QMessageBox::Ok)->click();
                           }});
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Restore Selected"))
            button->click();
    }
    // Both boxes appeared, in that order.
    QCOMPARE(answers.ran(), 2);
    // The window reloaded the restored body, so the editor and the store both read "History
    // lesson" again.
    QCOMPARE(window->editor()->toPlainText(), QStringLiteral("History lesson"));
    QCOMPARE(m_fixture->note(id).title(), QStringLiteral("History lesson"));
}

QTEST_MAIN(TestNoteControllerDialogs)
#include "tst_notecontroller_dialogs.moc"
