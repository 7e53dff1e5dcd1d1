// SPDX-License-Identifier: MIT
#include "windows/common/noteactions.h"

#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QWidget>

#include <memory>

using NotesTest::StateFixture;

namespace {

/// What the warning box of a refused write showed; nothing when none came.
struct Report
{
    // Set only by recordReport's callback; it stays false when no box appears.
    bool shown = false;
    QString title;
    QString text;
};

/// Answers the warning box that comes next, remembering what it said.
std::function<void(QWidget *)> recordReport(Report *report)
{
    // The lambda captures the Report pointer, so the Report must outlive the driver. The test
    // fails if the modal is not a QMessageBox, and clicking Ok closes the box so the action's call
    // can return.
    return [report](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        *report = {true, box->windowTitle(), box->text()};
        box->button(QMessageBox::Ok)->click();
    };
}

} // namespace

/**
 * The note actions: what each changes, and that a write the store refuses (another
 * program holding the database) is said once, in a box over the window, with
 * nothing changed.
 */
class TestNoteActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedWriteIsReported_data();
    void refusedWriteIsReported();
    void movedThroughTheDialog();
    void trashAsksNamingTheNote();

private:
    /// Another program takes the database's write lock until release().
    bool holdStore();
    void releaseStore();

    // Made fresh by init() for each test; it gives the application state and the database the
    // actions write to.
    std::unique_ptr<StateFixture> m_fixture;
    // Parent window for the dialogs and boxes the actions open.
    std::unique_ptr<QWidget> m_window;
    // A second connection to the same database file; it is set only while holdStore() keeps the
    // write lock.
    std::unique_ptr<Database> m_otherProgram;
};

// Each test starts with new state and a new window, and fails early if the fixture has no state.
void TestNoteActions::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    m_window = std::make_unique<QWidget>();
}

void TestNoteActions::cleanup()
{
    // The lock is released before the fixture goes, so a test that fails while holding it leaves
    // no open transaction behind.
    releaseStore();
    m_window.reset();
    m_fixture.reset();
}

// BEGIN IMMEDIATE takes SQLite's write lock at once, so writes through the application's own
// connection are refused until the rollback. Returns false if the file cannot be opened or the
// lock cannot be taken.
bool TestNoteActions::holdStore()
{
    m_otherProgram = std::make_unique<Database>();
    if (!m_otherProgram->open(Platform::databasePath()))
        return false;
    QSqlQuery hold(m_otherProgram->db());
    return hold.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// Does nothing when no hold was taken, so cleanup can call it every time; the rollback ends the
// transaction before the connection closes.
void TestNoteActions::releaseStore()
{
    if (!m_otherProgram)
        return;
    QSqlQuery(m_otherProgram->db()).exec(QStringLiteral("ROLLBACK"));
    m_otherProgram.reset();
}

// Each refused row pairs an action with the title and text its box must show; rows with held false
// expect success and no box, hence their empty title and text.
void TestNoteActions::refusedWriteIsReported_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("create refused") << "create" << true << "Note Not Created"
                                    << "The new note could not be stored.";
    QTest::newRow("move refused")
        << "move" << true << "Note Not Moved"
        << "The note could not be moved to \"Work\". It stays where it was.";
    // "move out" moves to an empty notebook id, which the message names as "All Notes".
    QTest::newRow("move to no notebook refused")
        << "move out" << true << "Note Not Moved"
        << "The note could not be moved to \"All Notes\". It stays where it was.";
    QTest::newRow("trash refused") << "trash" << true << "Move to Trash"
                                   << "The note could not be moved to the trash.";
    QTest::newRow("restore refused") << "restore" << true << "Restore Failed"
                                     << "The note could not be restored. It stays in the trash.";
    QTest::newRow("move taken: nothing to say") << "move" << false << QString() << QString();
    QTest::newRow("trash taken: nothing to say") << "trash" << false << QString() << QString();
    QTest::newRow("create taken: nothing to say") << "create" << false << QString() << QString();
}

void TestNoteActions::refusedWriteIsReported()
{
    QFETCH(QString, action);
    QFETCH(bool, held);
    QFETCH(QString, title);
    QFETCH(QString, text);
    NoteRepository *notes = m_fixture->state()->notes();
    const QString home = m_fixture->addNotebook(QStringLiteral("Home"));
    const QString work = m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote(QStringLiteral("Groceries"), home);
    // A note must be in the trash before it can be restored.
    if (action == QLatin1String("restore"))
        QVERIFY(notes->softDelete(id));
    // The count under the empty-string key is compared after a create to see whether a note was
    // added.
    const int countBefore = notes->countByNotebook().value(QString());
    if (held)
        QVERIFY(holdStore());

    Report report;
    ModalDriver driver(recordReport(&report));
    NoteActions actions(m_fixture->state(), m_window.get());
    bool done = false;
    if (action == QLatin1String("create"))
        done = !actions.createNote(work).isEmpty();
    else if (action == QLatin1String("move"))
        done = actions.moveToNotebook(id, work);
    else if (action == QLatin1String("move out"))
        done = actions.moveToNotebook(id, QString());
    else if (action == QLatin1String("trash"))
        done = actions.trash(id);
    else if (action == QLatin1String("restore"))
        done = actions.restore(id);
    // The lock is dropped only after the box has been seen, so the action ran while the store was
    // held.
    QTRY_COMPARE(report.shown, held);
    releaseStore();

    QCOMPARE(done, !held);
    QCOMPARE(report.title, title);
    QCOMPARE(report.text, text);
    // A refused write changed nothing.
    const Note note = m_fixture->note(id);
    // When held, the note stays in "home"; when taken, "move" leaves it in "work" and "move out"
    // in no notebook. For example, held false with "move out" expects an empty notebookId.
    if (action.startsWith(QLatin1String("move")))
        QCOMPARE(note.notebookId,
                 held ? home : (action == QLatin1String("move") ? work : QString()));
    if (action == QLatin1String("trash"))
        QCOMPARE(note.isDeleted(), !held);
    if (action == QLatin1String("restore"))
        QCOMPARE(note.isDeleted(), held);
    // A refused create leaves the count at countBefore; a create that goes through adds 1.
    if (action == QLatin1String("create"))
        QCOMPARE(notes->countByNotebook().value(QString()), countBefore + (held ? 0 : 1));
}

// The Move to Notebook dialog's choice is moved; when the store refuses it, the user is
// told so instead of the move being taken for done.
void TestNoteActions::movedThroughTheDialog()
{
    const QString home = m_fixture->addNotebook(QStringLiteral("Home"));
    m_fixture->addNotebook(QStringLiteral("Work"));
    const QString id = m_fixture->addNote(QStringLiteral("Groceries"), home);
    QVERIFY(holdStore());

    Report report;
    // ModalSequence answers the two modals in order: first the Move to Notebook dialog, choosing
    // "Work" and accepting, then the warning box. dialogs.ran() of 2 shows that both came.
    ModalSequence dialogs(
        {[](QWidget *dialog) {
             auto *list = dialog->findChild<QListWidget *>();
             QVERIFY(list);
             QListWidgetItem *work =
                 list->findItems(QStringLiteral("Work"), Qt::MatchExactly).value(0);
             QVERIFY(work);
             list->setCurrentItem(work);
             static_cast<QDialog *>(dialog)->accept();
         },
         recordReport(&report)});
    NoteActions actions(m_fixture->state(), m_window.get());
    // Returns false because the store refused the move, even though the dialog was accepted.
    QVERIFY(!actions.chooseNotebookAndMove(id));
    QCOMPARE(dialogs.ran(), 2);
    QCOMPARE(report.title, QStringLiteral("Note Not Moved"));
    releaseStore();
    QCOMPARE(m_fixture->note(id).notebookId, home);
}

void TestNoteActions::trashAsksNamingTheNote()
{
    // The markup in the title checks that the question shows it as plain text, not formatted.
    const QString id = m_fixture->addNote(QStringLiteral("<b>Plans</b>"));
    QString asked;
    ModalDriver driver([&asked](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        asked = box->text();
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // No is the default button, so Return alone would not trash the note; answering No leaves
        // it out of the trash.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        box->button(QMessageBox::No)->click();
    });
    NoteActions actions(m_fixture->state(), m_window.get());
    QVERIFY(!actions.confirmTrash(id));
    QCOMPARE(asked, QStringLiteral("Move \"<b>Plans</b>\" to Trash?"));
    QVERIFY(!m_fixture->note(id).isDeleted());
}

QTEST_MAIN(TestNoteActions)
#include "tst_noteactions.moc"
