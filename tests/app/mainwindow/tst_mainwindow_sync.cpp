// SPDX-License-Identifier: MIT
#include "tests/app/mainwindow/mainwindowsynctestcase.h"

#include "app/mainwindow/offlinebanner.h"
#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/sync/support/fakesyncservice.h"
#include "widgets/sidebar/notebooklistwidget.h"
#include "windows/notewindow/notewindows.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/sharemembersdialog.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <memory>

using AccountTest::FakeAccountServer;
using NotesTest::MainWindowFixture;
using NotesTest::MainWindowSyncTestCase;
using NotesTest::Me;
using SyncFake::FakeSyncService;
using SyncFake::StoredNote;

namespace {

/// Another member of the user's group.
const QString Grace = QStringLiteral("u-2");

/// The user's group: the user (as the account service knows them) and Grace.
QJsonObject groupWithGrace()
{
    // There are two members: the signed-in user as owner, with the account service's email, and
    // Grace as a plain member.
    const QJsonArray members{
        QJsonObject{{QStringLiteral("account_id"), QStringLiteral("acc-1")},
                    {QStringLiteral("email"), FakeAccountServer::userEmail()},
                    {QStringLiteral("display_name"), QStringLiteral("Ada Lovelace")},
                    {QStringLiteral("role"), QStringLiteral("owner")}},
        QJsonObject{{QStringLiteral("account_id"), Grace},
                    {QStringLiteral("email"), QStringLiteral("grace@example.com")},
                    {QStringLiteral("display_name"), QStringLiteral("Grace Hopper")},
                    {QStringLiteral("role"), QStringLiteral("member")}}};
    // "g-1" is the same group id that the tests give to setClaims.
    return {{QStringLiteral("id"), QStringLiteral("g-1")},
            {QStringLiteral("name"), QStringLiteral("Family")},
            {QStringLiteral("members"), members}};
}

} // namespace

/**
 * The main window with its application state syncing against a fake notes sync
 * service on 127.0.0.1 (and the fake account server for the sign-in): the sync
 * state, progress and failures in the status bar, the offline banner, edits and
 * pulls reaching the other side, Sync Now, and sharing through the real sharing
 * service.
 */
class TestMainWindowSync : public MainWindowSyncTestCase
{
    Q_OBJECT

private slots:
    void signingInStartsASync_data();
    void signingInStartsASync();
    void editReachesTheServiceAfterAPause();
    void pullReloadsTheShownNote_data();
    void pullReloadsTheShownNote();
    void arrivedAttachmentsRedrawWithoutLosingEdits_data();
    void arrivedAttachmentsRedrawWithoutLosingEdits();
    void arrivedAttachmentsKeepEditsTheStoreRefused();
    void shareNoteThroughTheSyncService();
    void shareNotebookFromTheSidebar_data();
    void shareNotebookFromTheSidebar();
    void syncAfterWindowsAndDialogsClosed();

private:
    /// Clicks the share dialog's Share button for that member.
    static bool shareWith(ZentAccount::ShareMembersDialog *dialog, const QString &accountId);
    // Returns the header bar's tool button whose tooltip is "Share note", or null when there is
    // none, so callers check it before use.
    QToolButton *shareButton() const;
};

bool TestMainWindowSync::shareWith(ZentAccount::ShareMembersDialog *dialog,
                                   const QString &accountId)
{
    // The first combo box in the dialog is taken as the member picker.
    auto *picker = dialog->findChild<QComboBox *>();
    // The picker is filled and enabled only after the dialog's request is answered.
    // QTest::qWaitFor polls for that, and it returns false if the member never appears.
    if (!QTest::qWaitFor([&] { return picker->isEnabled() && picker->findData(accountId) >= 0; }))
        return false;
    // The member is chosen by the account id stored as the item's data, not by its shown text.
    picker->setCurrentIndex(picker->findData(accountId));
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == QLatin1String("Share")) {
            // This is a real mouse click, so the button goes through the same signal path a user's
            // click would.
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    // Without a "Share" button, no share is attempted and false is returned.
    return false;
}

QToolButton *TestMainWindowSync::shareButton() const
{
    const auto buttons = m_fixture->part<QWidget>("headerBar")->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->toolTip() == QLatin1String("Share note"))
            return button;
    }
    return nullptr;
}

// This covers a user signed in before the window exists and one who signs in later.
void TestMainWindowSync::signingInStartsASync_data()
{
    QTest::addColumn<bool>("atStartUp");
    QTest::newRow("signed in at start-up") << true;
    QTest::newRow("signing in while the window is open") << false;
}

void TestMainWindowSync::signingInStartsASync()
{
    QFETCH(bool, atStartUp);
    const QString noteId = startWithNote(atStartUp);
    QVERIFY(!noteId.isEmpty());
    // Signed out, no sync is scheduled and the service has received no request.
    if (!atStartUp) {
        // Signed out, nothing syncs by itself.
        QVERIFY(!engine()->isAutoSyncActive());
        QVERIFY(!engine()->isChangeSyncPending());
        QCOMPARE(service()->requests().size(), 0);
        QCOMPARE(syncLabel()->text(), QStringLiteral("Not signed in"));
        QVERIFY(m_fixture->signIn());
    }
    QVERIFY(engine()->isAutoSyncActive());
    QCOMPARE(engine()->accountId(), Me);
    // After the sign-in there is at least one pull, and the status label then reads "Synced".
    QTRY_VERIFY(service()->count("GET", QStringLiteral("/sync/pull")) >= 1);
    QTRY_COMPARE(syncLabel()->text(), QStringLiteral("Synced"));
    // The note written before went along.
    QTRY_VERIFY(service()->note(Me, noteId).has_value());
    // The pushed body must equal the local body exactly.
    QCOMPARE(service()->note(Me, noteId)->body, m_fixture->note(noteId).body);
    // The service keeps the note before it answers; the note is marked once the answer is in.
    QTRY_COMPARE(m_fixture->note(noteId).syncStatus, SyncStatus::Synced);
}

// A typed edit is saved after the editor's pause, and it reaches the service only after a further
// wait, not at once.
void TestMainWindowSync::editReachesTheServiceAfterAPause()
{
    const QString noteId = startSynced(QStringLiteral("Shopping"));
    QVERIFY(!noteId.isEmpty());

    // The time of the save (the editor's pause) and of the push that carries it.
    QElapsedTimer clock;
    // −1 marks "not seen yet". Each handler records only the first event, so later saves or pushes
    // cannot move the times.
    qint64 savedAt = -1;
    qint64 pushedAt = -1;
    QObject watching;
    // The repository's first change after typing is the save that the pause triggers.
    connect(m_fixture->state()->notes(), &NoteRepository::changed, &watching, [&] {
        if (savedAt < 0)
            savedAt = clock.elapsed();
    });
    connect(service(), &FakeSyncService::requestReceived, &watching,
            [&](const SyncFake::SyncRequest &request) {
                if (request.route == QLatin1String("/sync/push") && pushedAt < 0)
                    pushedAt = clock.elapsed();
            });
    clock.start();
    m_fixture->typeAtEnd(QStringLiteral(" and milk"));

    // A plain QTRY waits five seconds by default, which is too short for two pauses in a row, so
    // ten seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(service()->note(Me, noteId)->body.contains(QLatin1String("and milk")),
                             10000);
    QVERIFY(savedAt >= 0);
    QVERIFY(pushedAt >= 0);
    // One sync follows the save after its pause of two seconds (timers may fire a
    // little early), not at once.
    QVERIFY2(pushedAt - savedAt >= 1900, qPrintable(QString::number(pushedAt - savedAt)));
    // Once the sync is over, the local note must be marked synced with the same version the
    // service holds.
    QVERIFY(waitForQuiet());
    const Note stored = m_fixture->note(noteId);
    QCOMPARE(stored.syncStatus, SyncStatus::Synced);
    QCOMPARE(service()->note(Me, noteId)->version, stored.version);
}

void TestMainWindowSync::pullReloadsTheShownNote_data()
{
    QTest::addColumn<bool>("typing");
    QTest::newRow("nothing unsaved: the pulled text shows") << false;
    QTest::newRow("unsaved typing stays in the editor") << true;
}

// A note changed on the service is pulled into the store. The editor shows the new text unless it
// holds unsaved typing, which it then keeps.
void TestMainWindowSync::pullReloadsTheShownNote()
{
    QFETCH(bool, typing);
    const QString noteId = startSynced(QStringLiteral("Before"));
    QVERIFY(!noteId.isEmpty());

    // Another device of the user's changed the note.
    StoredNote changed = *service()->note(Me, noteId);
    changed.body = MainWindowFixture::bodyOf({QStringLiteral("From the other device")});
    ++changed.version;
    service()->putNote(Me, changed);

    if (typing)
        m_fixture->typeAtEnd(QStringLiteral(" typing"));
    // Whether the editor held unsaved typing when the pull was stored.
    bool unsavedAtPull = false;
    QObject watching;
    // The flag records the editor's state at the moment the pulled note is stored, not after the
    // sync.
    connect(m_fixture->state(), &AppState::notesChanged, &watching,
            [&] { unsavedAtPull = editor()->isModified(); });
    QVERIFY(syncOnce());

    QCOMPARE(m_fixture->note(noteId).body, changed.body);
    QCOMPARE(unsavedAtPull, typing);
    if (typing) {
        // With typing, the store holds the pulled body while the editor keeps "Before" plus the
        // typing, still marked modified.
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Before typing"));
        QVERIFY(editor()->isModified());
    } else {
        QCOMPARE(editor()->toPlainText(), QStringLiteral("From the other device"));
        QVERIFY(!editor()->isModified());
    }
}

void TestMainWindowSync::arrivedAttachmentsRedrawWithoutLosingEdits_data()
{
    QTest::addColumn<bool>("typing");
    QTest::newRow("nothing unsaved") << false;
    QTest::newRow("unsaved typing") << true;
}

// An attachment arriving through a pull redraws the note without dropping unsaved typing. The
// typing is saved rather than overwritten.
void TestMainWindowSync::arrivedAttachmentsRedrawWithoutLosingEdits()
{
    QFETCH(bool, typing);
    const QString noteId = startSynced(QStringLiteral("Photo"));
    QVERIFY(!noteId.isEmpty());

    // A file of the note's, uploaded by another device.
    SyncFake::StoredAttachment attachment;
    // A fresh UUID without braces gives each run an attachment id of its own.
    attachment.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    attachment.noteId = noteId;
    attachment.filename = QStringLiteral("notes.txt");
    attachment.mimeType = QStringLiteral("text/plain");
    attachment.bytes = "kept";
    service()->putAttachment(Me, attachment);

    if (typing)
        m_fixture->typeAtEnd(QStringLiteral(" typing"));
    QSignalSpy arrived(engine(), &SyncEngine::attachmentsChanged);
    QVERIFY(syncOnce());
    // The sync reports the new attachment exactly once.
    QCOMPARE(arrived.count(), 1);

    // The editor shows what was typed, and the store holds it.
    QCOMPARE(editor()->toPlainText(),
             typing ? QStringLiteral("Photo typing") : QStringLiteral("Photo"));
    // With typing, the stored body must equal the editor's own delta, which proves the typing was
    // saved and not replaced.
    QCOMPARE(m_fixture->note(noteId).body,
             typing ? editor()->saveToDelta() : MainWindowFixture::bodyOf({"Photo"}));
}

// Past the typing pause the editor counts its edits as handed over, even when the
// store refused them: files arriving then must not load the stored text over them.
void TestMainWindowSync::arrivedAttachmentsKeepEditsTheStoreRefused()
{
    const QString noteId = startSynced(QStringLiteral("Photo"));
    QVERIFY(!noteId.isEmpty());
    QSqlQuery refuse(m_fixture->state()->notes()->database()->db());
    // A temporary trigger makes every update of a note's body fail, so the editor's save is
    // refused.
    QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bodies BEFORE UPDATE OF body "
                                       "ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    m_fixture->typeAtEnd(QStringLiteral(" typing"));
    QSignalSpy pauseOver(editor(), &NoteEditor::noteModified);
    // noteModified marks the end of the typing pause.
    QVERIFY(pauseOver.wait());
    // The title is unchanged, so the refused save left the stored note as it was.
    QCOMPARE(m_fixture->note(noteId).title(), QStringLiteral("Photo"));

    // The engine's signal is emitted by hand, as a pull bringing files would emit it.
    emit engine()->attachmentsChanged();
    QCOMPARE(editor()->toPlainText(), QStringLiteral("Photo typing"));

    // Once the trigger is dropped, the editor's text does reach the store, so the check retries
    // until the title shows it.
    QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_bodies")));
    QTRY_COMPARE(m_fixture->note(noteId).title(), QStringLiteral("Photo typing"));
}

void TestMainWindowSync::shareNoteThroughTheSyncService()
{
    // The user owns group "g-1" with Grace in it, and Grace is known to the sync service, so
    // sharing becomes possible.
    m_fixture->server()->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_fixture->server()->setGroup(groupWithGrace());
    service()->addAccount(Grace, QStringLiteral("grace@example.com"),
                          QStringLiteral("Grace Hopper"));
    const QString noteId = startSynced(QStringLiteral("Plans"));
    QVERIFY(!noteId.isEmpty());
    // canShare turns true only after the group has been loaded, so the check retries.
    QTRY_VERIFY(m_fixture->state()->canShare());
    QToolButton *share = shareButton();
    QVERIFY(share);
    QTRY_VERIFY(share->isVisible() && share->isEnabled());

    share->click();
    auto *dialog = m_fixture->window()->findChild<ZentAccount::ShareMembersDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The dialog deletes itself when closed.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Share Note"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("headingLabel"))->text(),
             QStringLiteral("Sharing: Plans"));

    // The share goes through the sharing service, then a sync brings it home.
    QSignalSpy changed(dialog, &ZentAccount::ShareMembersDialog::sharingChanged);
    // The number of pulls so far is taken, so the test can show that a new pull follows the share.
    const int pulls = service()->count("GET", QStringLiteral("/sync/pull"));
    QVERIFY(shareWith(dialog, Grace));
    QTRY_COMPARE(changed.count(), 1);
    const QList<SyncFake::StoredShare> shares = service()->shares(Me);
    QCOMPARE(shares.size(), 1);
    QCOMPARE(shares.first().itemKind, QStringLiteral("note"));
    QCOMPARE(shares.first().itemId, noteId);
    QCOMPARE(shares.first().accountId, Grace);
    QCOMPARE(shares.first().permission, QStringLiteral("edit"));
    // Only a pull after the share makes the local note shared.
    QTRY_VERIFY(service()->count("GET", QStringLiteral("/sync/pull")) > pulls);
    QTRY_VERIFY(m_fixture->note(noteId).isShared);

    // The dialog lists the share it made, once its reload ("Loading...") is over.
    auto *list = dialog->findChild<QListWidget *>();
    const auto listed = [list] {
        QStringList rows;
        for (int row = 0; row < list->count(); ++row)
            rows.append(list->item(row)->text());
        return rows;
    };
    // The list is reloaded after the share, so the check retries until Grace's row replaces any
    // interim rows.
    QTRY_COMPARE(listed(), QStringList{QStringLiteral("Grace Hopper (grace@example.com)")});
}

void TestMainWindowSync::shareNotebookFromTheSidebar_data()
{
    QTest::addColumn<bool>("canShare");
    QTest::newRow("with someone to share with") << true;
    QTest::newRow("alone in the group: not offered") << false;
}

// The notebook's context menu offers sharing only when the group has someone else in it.
void TestMainWindowSync::shareNotebookFromTheSidebar()
{
    QFETCH(bool, canShare);
    m_fixture->server()->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    QJsonObject group = groupWithGrace();
    if (!canShare)
        group.insert(QStringLiteral("members"), QJsonArray{group.value("members").toArray().at(0)});
    m_fixture->server()->setGroup(group);
    service()->addAccount(Grace);
    QVERIFY(!startWithNote(true).isEmpty());
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Trips & Plans"));
    // Notebook changes wait for the next sync.
    QVERIFY(syncOnce());
    QVERIFY(service()->notebook(Me, notebookId).has_value());
    QTRY_COMPARE(m_fixture->state()->canShare(), canShare);

    auto *sidebar = m_fixture->part<NotebookListWidget>("notebookList");
    QStringList offered;
    // The callback runs on the next popup menu. It records the items, with "---" for separators,
    // and asks for "Share Notebook…".
    NotesTest::onNextPopup([&offered](QMenu *menu) {
        for (QAction *action : menu->actions())
            offered << (action->isSeparator() ? QStringLiteral("---") : action->text());
        NotesTest::triggerMenuItem(menu, QStringLiteral("Share Notebook…"));
    });
    // The sidebar's context-menu signal is emitted directly, as a right-click on the notebook
    // would emit it.
    emit sidebar->notebookContextMenuRequested(notebookId, QPoint(10, 10));
    if (!canShare) {
        QCOMPARE(offered, (QStringList{"Rename Notebook…", "---", "Delete Notebook"}));
        QVERIFY(!m_fixture->window()->findChild<ZentAccount::ShareMembersDialog *>());
        return;
    }
    QCOMPARE(offered,
             (QStringList{"Rename Notebook…", "Share Notebook…", "---", "Delete Notebook"}));
    auto *dialog = m_fixture->window()->findChild<ZentAccount::ShareMembersDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Share Notebook"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("headingLabel"))->text(),
             QStringLiteral("Sharing: Trips & Plans"));
    QVERIFY(shareWith(dialog, Grace));
    QTRY_COMPARE(service()->shares(Me).size(), 1);
    QCOMPARE(service()->shares(Me).first().itemKind, QStringLiteral("notebook"));
    // The sync that follows brings the shared notebook home; the sidebar shows it.
    QTRY_VERIFY(m_fixture->state()->notebooks()->getById(notebookId)->isShared);
    QVERIFY(waitForQuiet());
    // The sidebar is refilled once after a burst of changes, a little after the last.
    const auto sharedRow = [sidebar, &notebookId] {
        for (int row = 0; row < sidebar->count(); ++row) {
            QListWidgetItem *item = sidebar->item(row);
            if (item->data(NotebookListWidget::NotebookIdRole).toString() == notebookId)
                return item->data(NotebookListWidget::IsSharedRole).toBool();
        }
        return false;
    };
    QTRY_VERIFY(sharedRow());
}

// Share dialogs and a note window closed with requests still on their way must leave the sync
// engine able to run on alone.
void TestMainWindowSync::syncAfterWindowsAndDialogsClosed()
{
    m_fixture->server()->setClaims(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_fixture->server()->setGroup(groupWithGrace());
    const QString noteId = startWithNote(true);
    QVERIFY(!noteId.isEmpty());
    QVERIFY(waitForQuiet());
    QTRY_VERIFY(m_fixture->state()->canShare());

    // A share dialog of the main window and a note window with its own, each
    // closed while its requests are on their way.
    service()->delayNext(QByteArray(), QStringLiteral("/shares/notes/*"), 300, 4);
    shareButton()->click();
    auto *dialog = m_fixture->window()->findChild<ZentAccount::ShareMembersDialog *>();
    QVERIFY(dialog);
    // The QPointer becomes null once the dialog is deleted, which WA_DeleteOnClose does after
    // close().
    const QPointer<ZentAccount::ShareMembersDialog> guard(dialog);
    dialog->close();
    QTRY_VERIFY(!guard);
    m_fixture->noteWindows()->open(noteId);
    QTRY_VERIFY(m_fixture->noteWindows()->isOpen(noteId));
    QMainWindow *noteWindow = nullptr;
    // The note window is the visible QMainWindow that is not the main window.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != m_fixture->window() && qobject_cast<QMainWindow *>(widget) &&
            widget->isVisible())
            noteWindow = static_cast<QMainWindow *>(widget);
    }
    QVERIFY(noteWindow);
    QToolButton *noteShare = nullptr;
    for (QToolButton *button : noteWindow->findChildren<QToolButton *>()) {
        if (button->toolTip() == QLatin1String("Share note"))
            noteShare = button;
    }
    QVERIFY(noteShare && noteShare->isVisible());
    noteShare->click();
    QVERIFY(noteWindow->findChild<ZentAccount::ShareMembersDialog *>());
    // All note windows and the main window are gone before the delayed answers arrive.
    m_fixture->noteWindows()->closeAll();
    m_fixture->destroyWindow();

    // The engine goes on alone.
    QVERIFY(syncOnce());
    // Every held-back answer has been delivered, though no dialog is left to take it.
    QTRY_COMPARE(service()->pendingAnswers(), 0);
    // A second sync must still succeed after those answers came in.
    QVERIFY(syncOnce());
}

QTEST_MAIN(TestMainWindowSync)
#include "tst_mainwindow_sync.moc"
