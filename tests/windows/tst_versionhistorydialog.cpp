// SPDX-License-Identifier: MIT
#include "windows/history/versionhistorydialog.h"

#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "storage/snapshotrepository.h"
#include "tests/support/contrast.h"
#include "tests/support/eventloop.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"
#include "theme/thememanager.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <memory>

using NotesTest::StateFixture;

namespace {

/**
 * Answers the message boxes that come up one after another with the buttons
 * given, in order, and keeps the title and text of each.
 */
class MessageBoxAnswers
{
public:
    // Every answer becomes one action of the sequence. titles and texts are declared before
    // m_sequence, so they already exist when actionsFor builds the actions in m_sequence's
    // initializer.
    explicit MessageBoxAnswers(const QList<QMessageBox::StandardButton> &answers)
        : m_sequence(actionsFor(answers))
    {}

    QStringList titles;
    QStringList texts;

private:
    QList<ModalSequence::Action> actionsFor(const QList<QMessageBox::StandardButton> &answers)
    {
        QList<ModalSequence::Action> actions;
        for (const QMessageBox::StandardButton answer : answers) {
            // Each action captures this and writes to this object's lists. An action that meets
            // something other than a QMessageBox returns without answering it or recording
            // anything.
            actions << [this, answer](QWidget *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                if (!box)
                    return;
                titles << box->windowTitle();
                texts << box->text();
                // The box has to offer the given button; otherwise button() returns null.
                box->button(answer)->click();
            };
        }
        return actions;
    }

    ModalSequence m_sequence;
};

// Returns the first push button in the dialog whose text matches exactly, or nullptr when none
// does.
QPushButton *pushButton(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

/**
 * The version history of one note: the list and its hint, the preview, Save
 * Snapshot Now and Restore Selected, each driven through the dialog's widgets
 * on an application state of its own.
 */
class TestVersionHistoryDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noSnapshotsShowsAHintThatCannotBeChosen();
    void hintReadsInEitherTheme_data();
    void hintReadsInEitherTheme();
    void rowsListNewestVersionFirst();
    void choosingARowPreviewsItReadOnly();
    void saveSnapshotNow_data();
    void saveSnapshotNow();
    void saveTwiceAtOneVersionKeepsTheLaterSnapshot();
    void restore_data();
    void restore();
    void noteDeletedForGood();
    void refusedWritesAreShown_data();
    void refusedWritesAreShown();
    void listFollowsSnapshotsTakenElsewhere();

private:
    /// A stored snapshot of the note at that version; its id.
    QString addSnapshot(const QString &noteId, int version, const QString &text,
                        const QDateTime &createdAt = QDateTime::currentDateTimeUtc());
    /// Sets the stored note's version (and body, when given) without announcing it.
    void setStoredNote(const QString &noteId, int version, const QString &text = QString());
    /// A shown dialog for the note; deleted in cleanup.
    VersionHistoryDialog *open(const QString &noteId);
    // Both helpers take the first matching child of the open dialog, so a dialog must have been
    // opened first.
    QListWidget *list() const { return m_dialog->findChild<QListWidget *>(); }
    NoteEditor *preview() const { return m_dialog->findChild<NoteEditor *>(); }
    void chooseRow(int row);

    // The fixture owns the state the dialog is built on, so cleanup destroys the dialog before the
    // fixture.
    std::unique_ptr<StateFixture> m_fixture;
    AppState *m_state = nullptr;
    std::unique_ptr<VersionHistoryDialog> m_dialog;
};

void TestVersionHistoryDialog::init()
{
    m_fixture = std::make_unique<StateFixture>();
    m_state = m_fixture->state();
    QVERIFY(m_state);
}

void TestVersionHistoryDialog::cleanup()
{
    m_dialog.reset();
    // The next case starts from the palette the platform gave.
    QApplication::setPalette(QPalette());
    m_fixture.reset();
    m_state = nullptr;
}

QString TestVersionHistoryDialog::addSnapshot(const QString &noteId, int version,
                                              const QString &text, const QDateTime &createdAt)
{
    NoteSnapshot snapshot;
    // The id is built from the first eight characters of the note id and the version. For example,
    // note "abcdefgh-12" at version 7 gives "snapshot-abcdefgh-7", so one note and one version
    // always give the same id. An empty string means the insert failed.
    snapshot.id = QStringLiteral("snapshot-%1-%2").arg(noteId.left(8)).arg(version);
    snapshot.noteId = noteId;
    snapshot.version = version;
    snapshot.body = StateFixture::bodyOf(text);
    snapshot.createdAt = createdAt;
    return m_state->snapshots()->insert(snapshot) ? snapshot.id : QString();
}

void TestVersionHistoryDialog::setStoredNote(const QString &noteId, int version,
                                             const QString &text)
{
    Note note = m_fixture->note(noteId);
    note.version = version;
    // A null text leaves the body alone. An empty but non-null text still replaces it.
    if (!text.isNull())
        note.body = StateFixture::bodyOf(text);
    // Blocks the repository's signals while it updates, so an open dialog does not hear about the
    // change.
    const QSignalBlocker quiet(m_state->notes());
    QVERIFY(m_state->notes()->update(note));
}

VersionHistoryDialog *TestVersionHistoryDialog::open(const QString &noteId)
{
    m_dialog = std::make_unique<VersionHistoryDialog>(m_state, noteId);
    m_dialog->show();
    // QVERIFY cannot be used in a function that returns a pointer, so a dialog that is not exposed
    // is only warned about.
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        qWarning("the dialog was not exposed");
    return m_dialog.get();
}

void TestVersionHistoryDialog::chooseRow(int row)
{
    QListWidget *rows = list();
    // Clicks the centre of the item on the viewport, the same way a user's mouse would, so the
    // list's own selection handling runs.
    const QRect rect = rows->visualItemRect(rows->item(row));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestVersionHistoryDialog::noSnapshotsShowsAHintThatCannotBeChosen()
{
    const QString id = m_fixture->addNote(QStringLiteral("Fresh"));
    VersionHistoryDialog *dialog = open(id);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Version History"));
    QCOMPARE(dialog->size(), QSize(800, 500));
    QVERIFY(dialog->findChild<QSplitter *>());
    // The only row is the hint, and it carries no snapshot id in UserRole.
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->item(0)->text(),
             QStringLiteral("No snapshots yet. Press Ctrl+S to save one."));
    QVERIFY(list()->item(0)->data(Qt::UserRole).isNull());

    QPushButton *restore = pushButton(dialog, QStringLiteral("Restore Selected"));
    QVERIFY(!restore->isEnabled());
    // The hint is clicked and then Down is pressed on it. Neither of these may count as choosing a
    // version.
    chooseRow(0);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Down);
    // A hint is not a version: nothing to restore, nothing shown.
    QVERIFY(!restore->isEnabled());
    QVERIFY(preview()->toPlainText().isEmpty());
    QVERIFY(preview()->isReadOnly());
}

void TestVersionHistoryDialog::hintReadsInEitherTheme_data()
{
    QTest::addColumn<ThemeManager::Theme>("theme");
    QTest::newRow("light") << ThemeManager::Light;
    QTest::newRow("dark") << ThemeManager::Dark;
}

// The hint is text to read: its darkest (or lightest) pixel stands out from the list's
// background as much as body text must, 4.5:1, also after the theme changed under it.
void TestVersionHistoryDialog::hintReadsInEitherTheme()
{
    QFETCH(ThemeManager::Theme, theme);
    ThemeManager themes(nullptr);
    const ThemeManager::Theme other =
        theme == ThemeManager::Dark ? ThemeManager::Light : ThemeManager::Dark;
    // The dialog is built under the other theme and the theme is switched afterwards, so the hint
    // has to follow a palette change made after it was created.
    themes.applyTheme(other);
    const QString id = m_fixture->addNote(QStringLiteral("Fresh"));
    open(id);
    themes.applyTheme(theme);
    // Lets the palette change reach the widgets before they are grabbed.
    QCoreApplication::processEvents();

    QListWidget *rows = list();
    const QColor background = rows->palette().color(QPalette::Base);
    // Only the hint row's own rectangle is grabbed, so pixels outside it do not count.
    const QImage image = rows->viewport()->grab(rows->visualItemRect(rows->item(0))).toImage();
    // Starts at 1, the ratio between identical colours, and keeps the largest ratio of any pixel
    // against the Base colour.
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            strongest =
                std::max(strongest, NotesTest::contrastRatio(image.pixelColor(x, y), background));
    }
    QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest, 'f', 2)));
}

void TestVersionHistoryDialog::rowsListNewestVersionFirst()
{
    const QString id = m_fixture->addNote(QStringLiteral("Story"));
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5), Qt::UTC);
    // All three snapshots share one time and are inserted as 5, 2, 7, so only the version can put
    // the rows in the order v7, v5, v2.
    const QString v5 = addSnapshot(id, 5, QStringLiteral("five"), when);
    const QString v2 = addSnapshot(id, 2, QStringLiteral("two"), when);
    const QString v7 = addSnapshot(id, 7, QStringLiteral("seven"), when);
    // Another note's snapshots are not listed.
    addSnapshot(m_fixture->addNote(QStringLiteral("Other")), 3, QStringLiteral("other"));
    open(id);

    const QString date = when.toLocalTime().toString(QStringLiteral("MMM d, yyyy h:mm AP"));
    QStringList texts;
    QStringList ids;
    for (int row = 0; row < list()->count(); ++row) {
        texts << list()->item(row)->text();
        ids << list()->item(row)->data(Qt::UserRole).toString();
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("v7 — ") + date, QStringLiteral("v5 — ") + date,
                                 QStringLiteral("v2 — ") + date}));
    QCOMPARE(ids, (QStringList{v7, v5, v2}));
}

void TestVersionHistoryDialog::choosingARowPreviewsItReadOnly()
{
    const QString id = m_fixture->addNote(QStringLiteral("Now"));
    addSnapshot(id, 2, QStringLiteral("Then"));
    VersionHistoryDialog *dialog = open(id);
    chooseRow(0);
    QVERIFY(pushButton(dialog, QStringLiteral("Restore Selected"))->isEnabled());
    QCOMPARE(preview()->toPlainText(), QStringLiteral("Then"));
    QVERIFY(preview()->isReadOnly());
    preview()->setFocus();
    // The typed keys are dropped, because the preview is read-only.
    QTest::keyClicks(preview(), QStringLiteral("typed"));
    QCOMPARE(preview()->toPlainText(), QStringLiteral("Then"));
}

void TestVersionHistoryDialog::saveSnapshotNow_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("button") << false;
    QTest::newRow("Ctrl+S, as the hint says") << true;
}

void TestVersionHistoryDialog::saveSnapshotNow()
{
    QFETCH(bool, byKey);
    const QString id = m_fixture->addNote(QStringLiteral("Stored text"));
    // Sets the stored version to 4 and keeps the body, so the snapshot has to take both from the
    // stored note.
    setStoredNote(id, 4);
    VersionHistoryDialog *dialog = open(id);
    if (byKey) {
        // The dialog has to be the active window for its Ctrl+S shortcut to reach it.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keySequence(dialog, QKeySequence::Save);
        // A button's key clicks it after a short animation.
        QTRY_COMPARE(m_state->snapshots()->getByNoteId(id).size(), 1);
    } else {
        pushButton(dialog, QStringLiteral("Save Snapshot Now"))->click();
    }

    const QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 1);
    // The snapshot takes the note's current version and body.
    QCOMPARE(snapshots.first().version, 4);
    QCOMPARE(snapshots.first().body, m_fixture->note(id).body);
    QCOMPARE(list()->count(), 1);
    QVERIFY(list()->item(0)->text().startsWith(QStringLiteral("v4 — ")));
    QCOMPARE(list()->item(0)->data(Qt::UserRole).toString(), snapshots.first().id);
}

void TestVersionHistoryDialog::saveTwiceAtOneVersionKeepsTheLaterSnapshot()
{
    const QString id = m_fixture->addNote(QStringLiteral("Same version"));
    VersionHistoryDialog *dialog = open(id);
    QPushButton *save = pushButton(dialog, QStringLiteral("Save Snapshot Now"));
    // Both saves are made at the note's one version, and the second one replaces the first: there
    // is still one snapshot, with a new id, and the list shows that new id.
    save->click();
    const QString first = m_state->snapshots()->getByNoteId(id).first().id;
    save->click();
    const QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    QCOMPARE(snapshots.size(), 1);
    QVERIFY(snapshots.first().id != first);
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->item(0)->data(Qt::UserRole).toString(), snapshots.first().id);
}

void TestVersionHistoryDialog::restore_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes: kept, then restored") << true;
    QTest::newRow("No: nothing changes") << false;
}

void TestVersionHistoryDialog::restore()
{
    QFETCH(bool, yes);
    const QString id = m_fixture->addNote(QStringLiteral("Chapter"));
    // The note is stored at version 7, then marked as synced at that version, so a restore has to
    // set it back to Pending.
    setStoredNote(id, 7, QStringLiteral("Chapter seven"));
    QVERIFY(m_state->notes()->markSynced(id, 7));
    // Newest first, the rows are v7, v5, v2, so row 1 is "Chapter five".
    addSnapshot(id, 2, QStringLiteral("Chapter two"));
    addSnapshot(id, 5, QStringLiteral("Chapter five"));
    const QString oldSeven = addSnapshot(id, 7, QStringLiteral("Chapter seven, earlier"));
    const Note before = m_fixture->note(id);
    VersionHistoryDialog *dialog = open(id);
    chooseRow(1);
    QCOMPARE(preview()->toPlainText(), QStringLiteral("Chapter five"));

    QSignalSpy announced(m_state, &AppState::notesChanged);
    // A Yes answer leads to two boxes, the confirmation and then the result, which is answered
    // with Ok. A No answer leads only to the confirmation.
    MessageBoxAnswers answers(
        yes ? QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Ok}
            : QList<QMessageBox::StandardButton>{QMessageBox::No});
    pushButton(dialog, QStringLiteral("Restore Selected"))->click();
    QCOMPARE(answers.titles.value(0), QStringLiteral("Restore Snapshot"));
    QCOMPARE(answers.texts.value(0),
             QStringLiteral("Replace current content with this snapshot? A snapshot of the current "
                            "content will be saved first."));

    const Note after = m_fixture->note(id);
    const QList<NoteSnapshot> snapshots = m_state->snapshots()->getByNoteId(id);
    // There are three snapshots in both cases. After Yes, keeping the current content at version 7
    // replaces the older v7 snapshot rather than adding a fourth.
    QCOMPARE(snapshots.size(), 3);
    if (!yes) {
        QCOMPARE(answers.titles.size(), 1);
        QCOMPARE(after.body, before.body);
        QCOMPARE(after.version, 7);
        QCOMPARE(snapshots.first().id, oldSeven);
        QCOMPARE(announced.count(), 0);
        return;
    }
    QCOMPARE(answers.titles,
             (QStringList{QStringLiteral("Restore Snapshot"), QStringLiteral("Restored")}));
    QCOMPARE(answers.texts.value(1), QStringLiteral("Snapshot restored successfully."));
    // The content replaced was kept first, as the snapshot of version 7.
    QCOMPARE(snapshots.first().version, 7);
    QVERIFY(snapshots.first().id != oldSeven);
    QCOMPARE(snapshots.first().body, before.body);
    QCOMPARE(after.body, StateFixture::bodyOf(QStringLiteral("Chapter five")));
    // Restoring is a new edit, so the version goes from 7 to 8.
    QCOMPARE(after.version, 8);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QCOMPARE(after.modifiedAt, after.updatedAt);
    // The snapshot is no note: one change, the restored note's, made by the dialog.
    QCOMPARE(announced.count(), 1);
    // The first signal argument is a StoreChange. Its stored set names only the note, and its
    // writer is the dialog itself.
    const auto change = announced.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.stored, QSet<QString>({id}));
    QCOMPARE(change.writer, static_cast<const void *>(dialog));
    // The list was read again; the restored version stays chosen.
    QCOMPARE(list()->count(), 3);
    // The list is read again with three rows, and row 1 (v5) stays chosen.
    QCOMPARE(list()->currentRow(), 1);
}

void TestVersionHistoryDialog::noteDeletedForGood()
{
    const QString id = m_fixture->addNote(QStringLiteral("Doomed"));
    addSnapshot(id, 1, QStringLiteral("Doomed once"));
    VersionHistoryDialog *dialog = open(id);
    chooseRow(0);
    // The note is deleted for good while the dialog is open and a row is still chosen.
    QVERIFY(m_state->notes()->hardDelete(id));

    // With the note gone, saving stores no snapshot.
    pushButton(dialog, QStringLiteral("Save Snapshot Now"))->click();
    QVERIFY(m_state->snapshots()->getByNoteId(id).isEmpty());

    // The chosen snapshot went with the note: Restore asks nothing and says nothing.
    MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
    pushButton(dialog, QStringLiteral("Restore Selected"))->click();
    // The event loop is run once so that any queued box would have come up by now. After that the
    // only modal widget allowed is the dialog itself, and only if it is modal.
    QVERIFY(NotesTest::eventLoopPassed());
    QCOMPARE(QApplication::activeModalWidget(), dialog->isModal() ? dialog : nullptr);
    QVERIFY(answers.titles.isEmpty());
    QVERIFY(!m_state->notes()->getById(id));
}

void TestVersionHistoryDialog::refusedWritesAreShown_data()
{
    // refused is the table whose writes a trigger blocks. command is the button that gets pressed,
    // and warning is the text of the last box shown.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("warning");
    QTest::newRow("snapshot refused: Save Snapshot Now") << "note_snapshots"
                                                         << "save"
                                                         << "The snapshot could not be saved.";
    QTest::newRow("snapshot refused: nothing is restored without the copy")
        << "note_snapshots"
        << "restore"
        << "The current content could not be kept as a snapshot, so nothing was restored.";
    QTest::newRow("note refused: restore reported as failed")
        << "notes"
        << "restore"
        << "The note could not be written. It is unchanged.";
}

void TestVersionHistoryDialog::refusedWritesAreShown()
{
    QFETCH(QString, refused);
    QFETCH(QString, command);
    QFETCH(QString, warning);
    const QString id = m_fixture->addNote(QStringLiteral("Precious"));
    addSnapshot(id, 1, QStringLiteral("Old"));
    const Note before = m_fixture->note(id);
    VersionHistoryDialog *dialog = open(id);
    chooseRow(0);
    // Blocking notes means blocking UPDATE, because the note already exists. Blocking
    // note_snapshots means blocking INSERT, because saving adds a snapshot.
    const QString operation = refused == QLatin1String("notes") ? "UPDATE" : "INSERT";
    QVERIFY(m_fixture->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(operation, refused)));

    std::unique_ptr<MessageBoxAnswers> answers;
    if (command == QLatin1String("save")) {
        answers = std::make_unique<MessageBoxAnswers>(
            QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        pushButton(dialog, QStringLiteral("Save Snapshot Now"))->click();
    } else {
        answers = std::make_unique<MessageBoxAnswers>(
            QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Ok});
        pushButton(dialog, QStringLiteral("Restore Selected"))->click();
    }
    // The warning is the last box. No "Restored" box appears, and the note's body and version are
    // unchanged.
    QCOMPARE(answers->texts.last(), warning);
    QVERIFY(!answers->titles.contains(QStringLiteral("Restored")));
    const Note after = m_fixture->note(id);
    QCOMPARE(after.body, before.body);
    QCOMPARE(after.version, before.version);
}

void TestVersionHistoryDialog::listFollowsSnapshotsTakenElsewhere()
{
    const QString id = m_fixture->addNote(QStringLiteral("Busy"));
    const QString first = addSnapshot(id, 1, QStringLiteral("Busy once"));
    VersionHistoryDialog *dialog = open(id);
    chooseRow(0);
    // A note window closing, or its Ctrl+S, keeps a snapshot meanwhile.
    addSnapshot(id, 2, QStringLiteral("Busy twice"));
    QCOMPARE(list()->count(), 1);

    // Sending a WindowActivate event makes the dialog read the list again: it now has two rows,
    // the first snapshot stays chosen by its id, and its preview is still shown.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(dialog, &activation);
    QCOMPARE(list()->count(), 2);
    QCOMPARE(list()->currentItem()->data(Qt::UserRole).toString(), first);
    QCOMPARE(preview()->toPlainText(), QStringLiteral("Busy once"));
}

QTEST_MAIN(TestVersionHistoryDialog)
#include "tst_versionhistorydialog.moc"
