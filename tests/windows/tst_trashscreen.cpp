// SPDX-License-Identifier: MIT
#include "windows/trash/trashscreen.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "tests/support/eventloop.h"
#include "tests/widgets/notelist/notelisttesting.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using NotesTest::listedIds;
using NotesTest::StateFixture;

namespace {

/// What a message box showed.
struct MessageBoxSeen
{
    // Stays false until a driver callback fills the whole struct, so a test can tell whether any
    // box came up at all; the format starts as AutoText, so a box that set PlainText is told apart
    // from one that set nothing.
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Searches every QPushButton below the screen and returns the first whose text matches exactly, or
// nullptr when none does; init checks the result before any test uses it.
QPushButton *button(QWidget *screen, const QString &text)
{
    for (QPushButton *candidate : screen->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

/**
 * The trash screen: its list, its buttons' states, and restore, permanent
 * delete and empty trash with their questions.
 */
class TestTrashScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTrashMostRecentFirst();
    void selectionEnablesButtons();
    void currentRowWithoutSelectionChoosesNothing();
    void restoreSelected();
    void deletePermanently_data();
    void deletePermanently();
    void refusedActionIsReported_data();
    void refusedActionIsReported();
    void emptyTrash_data();
    void emptyTrash();
    void emptyTrashWithNothingAsksNothing();
    void emptyTrashSaysSo();

private:
    /// Stores notes and moves them to the trash in the order given; their ids.
    QStringList trash(const QStringList &titles);

    // Owns the application state that the screen is built on, so it has to outlive m_screen;
    // cleanup relies on this order.
    std::unique_ptr<StateFixture> m_fixture;
    std::unique_ptr<TrashScreen> m_screen;
    // These four point into the screen's own widget tree: init looks them up, and they dangle once
    // cleanup resets m_screen.
    NoteListWidget *m_list = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_empty = nullptr;
};

void TestTrashScreen::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    // Each test function gets a new store and a new screen, so trash left by one case never shows
    // up in the next.
    m_screen = std::make_unique<TrashScreen>(m_fixture->state());
    m_list = m_screen->findChild<NoteListWidget *>();
    m_restore = button(m_screen.get(), QStringLiteral("Restore"));
    m_delete = button(m_screen.get(), QStringLiteral("Delete Permanently"));
    m_empty = button(m_screen.get(), QStringLiteral("Empty Trash"));
    // QVERIFY returns from init on failure, so the lines below never dereference a missing widget.
    QVERIFY(m_list && m_restore && m_delete && m_empty);
    // Restore and delete start disabled before any refresh or selection; every test starts from
    // that state.
    QVERIFY(!m_restore->isEnabled());
    QVERIFY(!m_delete->isEnabled());
    // The screen is shown and exposed so that focus changes and key clicks in the tests reach
    // real, visible widgets.
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
}

void TestTrashScreen::cleanup()
{
    // The screen is destroyed first because it holds the state pointer that the fixture owns.
    m_screen.reset();
    m_fixture.reset();
}

// Each title becomes a stored note that is soft-deleted at once, and the ids come back in trashing
// order, so ids.at(0) is the oldest. The screen is not refreshed here, so callers call refresh()
// themselves.
QStringList TestTrashScreen::trash(const QStringList &titles)
{
    QStringList ids;
    for (const QString &title : titles) {
        const QString id = m_fixture->addNote(title);
        m_fixture->state()->notes()->softDelete(id);
        ids << id;
        // Trash times are kept to the millisecond: keep the order unambiguous.
        NotesTest::nextMillisecond();
    }
    return ids;
}

void TestTrashScreen::listsTrashMostRecentFirst()
{
    // First is trashed a millisecond before Second, so the newest-first list reads {Second,
    // First}. The note that was never trashed must not appear.
    const QStringList ids = trash({QStringLiteral("First"), QStringLiteral("Second")});
    m_fixture->addNote(QStringLiteral("Not trashed"));
    m_screen->refresh();
    QCOMPARE(listedIds(*m_list), (QStringList{ids.at(1), ids.at(0)}));
    // Empty Trash depends only on whether the trash has notes. Restore and delete still wait for a
    // selected row.
    QVERIFY(m_empty->isEnabled());
    QVERIFY(!m_restore->isEnabled());
    QVERIFY(!m_delete->isEnabled());
}

void TestTrashScreen::selectionEnablesButtons()
{
    trash({QStringLiteral("Old"), QStringLiteral("Older")});
    m_screen->refresh();
    // Row 1 is the older note. Setting it as current also selects it, and that enables both
    // buttons.
    m_list->setCurrentRow(1);
    QVERIFY(m_restore->isEnabled());
    QVERIFY(m_delete->isEnabled());
    // A refresh leaves them waiting for a new selection, and the same row
    // can give it again.
    m_screen->refresh();
    QVERIFY(!m_restore->isEnabled());
    // Selecting the same row index again after the refresh must enable the buttons again, even
    // though the row number did not change.
    m_list->setCurrentRow(1);
    QVERIFY(m_restore->isEnabled());
    QVERIFY(m_delete->isEnabled());
}

void TestTrashScreen::currentRowWithoutSelectionChoosesNothing()
{
    // Shown again, the list takes the focus and makes its first row current
    // without selecting it: nothing is chosen until the user selects a row.
    const QStringList ids = trash({QStringLiteral("Kept"), QStringLiteral("Also kept")});
    // The screen is hidden while it refreshes and then shown again, which is the path on which the
    // list gets the focus again.
    m_screen->hide();
    m_screen->refresh();
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_list->setFocus(Qt::TabFocusReason);
    // What the view does when it gets the focus without a current row.
    m_list->selectionModel()->setCurrentIndex(m_list->model()->index(0, 0),
                                              QItemSelectionModel::NoUpdate);
    QCOMPARE(m_list->currentRow(), 0);
    QVERIFY(m_list->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!m_restore->isEnabled());
    QVERIFY(!m_delete->isEnabled());

    // Enter on the list chooses nothing either, and a press that reaches the
    // buttons anyway does nothing.
    QTest::keyClick(m_list, Qt::Key_Return);
    QVERIFY(!m_delete->isEnabled());
    // Rejects any dialog that might open. If driver.ran() stays false, no question was ever asked.
    ModalDriver driver([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    // Calling the signal through invokeMethod reaches the connected slots even though the button
    // is disabled, which click() would not do. The slots themselves must therefore refuse to act
    // when nothing is selected.
    QMetaObject::invokeMethod(m_delete, "clicked", Q_ARG(bool, false));
    QMetaObject::invokeMethod(m_restore, "clicked", Q_ARG(bool, false));
    QVERIFY(!driver.ran());
    // Both notes are still soft-deleted, so neither invoked slot acted on the current row 0.
    QCOMPARE(m_fixture->state()->notes()->getDeleted().size(), 2);

    // A row the user selects is the one acted on.
    m_list->setCurrentRow(1);
    QVERIFY(m_restore->isEnabled());
    m_restore->click();
    QVERIFY(!m_fixture->note(ids.at(0)).isDeleted());
    QVERIFY(m_fixture->note(ids.at(1)).isDeleted());
}

void TestTrashScreen::restoreSelected()
{
    const QStringList ids = trash({QStringLiteral("Back again"), QStringLiteral("Stays")});
    m_screen->refresh();
    // Selects the row by note id rather than by row number, so the test does not depend on the
    // order of the rows.
    m_list->selectNote(ids.at(0));
    m_restore->click();
    QVERIFY(!m_fixture->note(ids.at(0)).isDeleted());
    // After the restore, only the note that was not selected is still listed, and with no
    // selection left both buttons go back to disabled.
    QCOMPARE(listedIds(*m_list), QStringList{ids.at(1)});
    QVERIFY(!m_restore->isEnabled());
    QVERIFY(!m_delete->isEnabled());
}

void TestTrashScreen::deletePermanently_data()
{
    // NoButton: the user presses Enter, which answers with the default button.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // title is the note's stored title, and named is how the question should quote it. An empty
    // title is quoted as "Untitled", and markup is quoted character for character.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("named");
    QTest::newRow("No changes nothing") << QMessageBox::No << "Doomed"
                                        << "Doomed";
    QTest::newRow("Yes deletes for good") << QMessageBox::Yes << "Doomed"
                                          << "Doomed";
    QTest::newRow("Enter answers No") << QMessageBox::NoButton << "Doomed"
                                      << "Doomed";
    QTest::newRow("untitled note") << QMessageBox::Yes << ""
                                   << "Untitled";
    QTest::newRow("title shown as written") << QMessageBox::Yes << "<b>bold</b> & co"
                                            << "<b>bold</b> & co";
}

// One row of the table: trash a single note, press Delete Permanently, answer the question as the
// row says, and then check both the question and what was left in the store.
void TestTrashScreen::deletePermanently()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, title);
    QFETCH(QString, named);
    const QStringList ids = trash({title});
    m_screen->refresh();
    m_list->selectNote(ids.at(0));
    MessageBoxSeen seen;
    // Stays NoButton unless the driver callback runs and reads the box's default button.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        seen = {true, box->windowTitle(), box->text(), box->textFormat()};
        defaultButton = box->standardButton(box->defaultButton());
        if (answer == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->button(answer)->click();
    });
    m_delete->click();
    QVERIFY(driver.ran());
    QCOMPARE(seen.title, QStringLiteral("Delete Permanently"));
    QCOMPARE(
        seen.text,
        QStringLiteral("\"%1\" will be permanently deleted. This cannot be undone.").arg(named));
    // Because the format is PlainText, a title such as "<b>bold</b> & co" is shown literally and
    // not rendered as markup.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(defaultButton, QMessageBox::No);

    // Only Yes removes the note. getById then finds nothing at all, which means the note was
    // deleted outright and not just left in the trash.
    const bool deleted = answer == QMessageBox::Yes;
    QCOMPARE(m_fixture->state()->notes()->getById(ids.at(0)).has_value(), !deleted);
    QCOMPARE(m_list->count(), deleted ? 0 : 1);
}

void TestTrashScreen::refusedActionIsReported_data()
{
    // trashed is how many notes go to the trash, and refused says whether writes are blocked.
    // title and text are the report expected, and both are null QStrings when no report should
    // appear.
    QTest::addColumn<QString>("action"); ///< the button's text
    QTest::addColumn<int>("trashed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("delete refused") << "Delete Permanently" << 1 << true << "Delete Failed"
                                    << "The note could not be deleted. It stays in the trash.";
    QTest::newRow("restore refused") << "Restore" << 1 << true << "Restore Failed"
                                     << "The note could not be restored. It stays in the trash.";
    QTest::newRow("empty trash, one refused")
        << "Empty Trash" << 1 << true << "Delete Failed"
        << "1 note could not be deleted. It stays in the trash.";
    // The report uses the plural form: "1 note … It stays" against "3 notes … They stay".
    QTest::newRow("empty trash, three refused")
        << "Empty Trash" << 3 << true << "Delete Failed"
        << "3 notes could not be deleted. They stay in the trash.";
    QTest::newRow("delete taken: nothing to report")
        << "Delete Permanently" << 1 << false << QString() << QString();
    QTest::newRow("empty trash taken: nothing to report")
        << "Empty Trash" << 2 << false << QString() << QString();
}

void TestTrashScreen::refusedActionIsReported()
{
    QFETCH(QString, action);
    QFETCH(int, trashed);
    QFETCH(bool, refused);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QStringList titles;
    for (int i = 0; i < trashed; ++i)
        titles << QStringLiteral("Sticky %1").arg(i);
    const QStringList ids = trash(titles);
    m_screen->refresh();
    // The oldest note is selected. Delete and Restore act on it, and Empty Trash ignores the
    // selection.
    m_list->selectNote(ids.at(0));
    // From here on every write to the store fails, so each action must report the failure and
    // leave the notes where they are.
    if (refused)
        QVERIFY(m_fixture->refuseWrites());

    // Restore asks nothing; the others ask first, and the report follows the answer.
    MessageBoxSeen report;
    std::unique_ptr<ModalDriver> reportDriver;
    // Records the report and closes it with Ok. If the box had no Ok button, button() would return
    // null here.
    auto recordReport = [&report](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        report = {true, box->windowTitle(), box->text(), box->textFormat()};
        box->button(QMessageBox::Ok)->click();
    };
    std::unique_ptr<ModalDriver> question;
    // Restore asks no question first, so the report driver is waiting before the click.
    if (action == QLatin1String("Restore")) {
        reportDriver = std::make_unique<ModalDriver>(recordReport);
    } else {
        // The report driver is created only while the question is being answered, so it is there
        // for the box that follows the question and not for the question itself.
        question = std::make_unique<ModalDriver>([&](QWidget *dialog) {
            reportDriver = std::make_unique<ModalDriver>(recordReport);
            qobject_cast<QMessageBox *>(dialog)->button(QMessageBox::Yes)->click();
        });
    }
    // Modal all the way: every question and report has been answered when it returns.
    button(m_screen.get(), action)->click();

    // In the rows where writes succeed, no box fills the report, so its null title and text match
    // the null columns.
    QCOMPARE(report.shown, refused);
    QCOMPARE(report.title, title);
    QCOMPARE(report.text, text);
    if (refused) {
        QCOMPARE(report.format, Qt::PlainText);
        // Nothing left the trash, and the buttons wait for a new selection.
        QCOMPARE(listedIds(*m_list), (QStringList(ids.crbegin(), ids.crend())));
        QCOMPARE(m_fixture->state()->notes()->getDeleted().size(), trashed);
        QVERIFY(!m_restore->isEnabled());
        QVERIFY(!m_delete->isEnabled());
        // Selecting a row again after the failure enables delete again.
        m_list->setCurrentRow(0);
        QVERIFY(m_delete->isEnabled());
    } else {
        // When writes succeed, both the single delete and the emptying of two notes leave the
        // trash with nothing in it.
        QCOMPARE(m_fixture->state()->notes()->getDeleted().size(), 0);
    }
}

void TestTrashScreen::emptyTrash_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("No keeps them") << QMessageBox::No << 3;
    QTest::newRow("Yes deletes all") << QMessageBox::Yes << 3;
    // Even with one note the question reads "all 1 notes", the same wording as for several.
    QTest::newRow("one note: the same text") << QMessageBox::Yes << 1;
}

void TestTrashScreen::emptyTrash()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, count);
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("Trashed %1").arg(i);
    trash(titles);
    // A note that was never trashed has to survive the emptying of the trash.
    const QString kept = m_fixture->addNote(QStringLiteral("Outside the trash"));
    m_screen->refresh();

    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    ModalDriver driver([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        text = box->text();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(answer)->click();
    });
    m_empty->click();
    QVERIFY(driver.ran());
    // No is the default, so pressing Enter on the question keeps the trash as it is.
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(text,
             QStringLiteral("Permanently delete all %1 notes in trash? This cannot be undone.")
                 .arg(count));

    const bool emptied = answer == QMessageBox::Yes;
    QCOMPARE(m_fixture->state()->notes()->getDeleted().size(), emptied ? 0 : count);
    QCOMPARE(m_list->count(), emptied ? 0 : count);
    // Empty Trash turns disabled once nothing is left, and stays enabled when the answer was No.
    QCOMPARE(m_empty->isEnabled(), !emptied);
    QVERIFY(m_fixture->state()->notes()->getById(kept).has_value());
}

void TestTrashScreen::emptyTrashWithNothingAsksNothing()
{
    m_screen->refresh();
    // A refresh with no trashed notes disables Empty Trash.
    QVERIFY(!m_empty->isEnabled());

    // Emptied elsewhere after the last refresh: the button still shows, but
    // no question comes.
    const QStringList ids = trash({QStringLiteral("Briefly")});
    m_screen->refresh();
    // The only trashed note is deleted behind the screen's back after its refresh, so the button
    // is still enabled while the store's trash is already empty.
    QVERIFY(m_fixture->state()->notes()->hardDelete(ids.at(0)));
    ModalDriver driver([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    m_empty->click();
    // The event loop is run once so that any question that had been queued would have come up by
    // now.
    QVERIFY(NotesTest::eventLoopPassed());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!driver.ran());
}

void TestTrashScreen::emptyTrashSaysSo()
{
    // This is the placeholder text the list shows while it has no rows. When the list has rows,
    // emptyText() is an empty string.
    const QString nothing = QStringLiteral("Trash is empty");
    m_screen->refresh();
    QCOMPARE(m_list->emptyText(), nothing);

    const QStringList ids = trash({QStringLiteral("Trashed")});
    m_screen->refresh();
    QVERIFY(m_list->emptyText().isEmpty());

    // Restoring the last note leaves the trash empty again, and it says so.
    m_list->setCurrentRow(0);
    // Restoring the one remaining note leaves zero rows, and the placeholder comes back without
    // any explicit refresh.
    m_restore->click();
    QCOMPARE(m_list->count(), 0);
    QCOMPARE(m_list->emptyText(), nothing);
}

QTEST_MAIN(TestTrashScreen)
#include "tst_trashscreen.moc"
