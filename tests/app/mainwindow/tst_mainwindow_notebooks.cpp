// SPDX-License-Identifier: MIT
// The main window's commands on whole notebooks: create, rename and delete, and the
// notebook rows' context menu.

#include "mainwindowfixture.h"

#include "appstate.h"
#include "notebookrepository.h"
#include "noterepository.h"
#include "sidebar/notebooklistwidget.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <memory>

using NotesTest::MainWindowFixture;
using NotesTest::MessageBoxSeen;

class TestMainWindowNotebooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newNotebook();
    void newNotebookCancelled();
    void rename_data();
    void rename();
    void deleteNotebook_data();
    void deleteNotebook();
    void contextMenu();

private:
    NotebookListWidget *sidebar() const
    {
        return m_fixture->part<NotebookListWidget>("notebookList");
    }
    /// Answers the next name dialog with `name`, or cancels it when `name` is null.
    static void answerNameDialog(const QString &name, QString *title = nullptr,
                                 QString *shownName = nullptr);
    QStringList statusTexts() const;

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestMainWindowNotebooks::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    QVERIFY(m_fixture->startEmptyState());
}

void TestMainWindowNotebooks::cleanup()
{
    m_fixture.reset();
}

void TestMainWindowNotebooks::answerNameDialog(const QString &name, QString *title,
                                               QString *shownName)
{
    NotesTest::onNextModal([name, title, shownName](QWidget *widget) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        auto *field = widget->findChild<QLineEdit *>();
        if (!dialog || !field)
            return;
        if (title)
            *title = dialog->windowTitle();
        if (shownName)
            *shownName = field->text();
        if (name.isNull()) {
            dialog->reject();
            return;
        }
        field->setText(name);
        dialog->accept();
    });
}

QStringList TestMainWindowNotebooks::statusTexts() const
{
    QStringList texts;
    for (QLabel *label : m_fixture->window()->statusBar()->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

void TestMainWindowNotebooks::newNotebook()
{
    m_fixture->addNote({QStringLiteral("Loose")});
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);

    QString title;
    answerNameDialog(QStringLiteral("  Travel  "), &title);
    emit sidebar()->newNotebookRequested();
    QCOMPARE(title, QStringLiteral("New Notebook"));

    const QList<Notebook> notebooks = m_fixture->state()->notebooks()->getAll();
    QCOMPARE(notebooks.size(), 1);
    const Notebook created = notebooks.first();
    QCOMPARE(created.name, QStringLiteral("Travel"));
    QCOMPARE(created.createdAt, created.updatedAt);
    QCOMPARE(created.version, 1);
    QCOMPARE(created.syncStatus, SyncStatus::Pending);
    // The new notebook is shown, empty, and marked in the sidebar.
    QCOMPARE(m_fixture->state()->currentNotebookId(), created.id);
    QVERIFY(m_fixture->listedIds().isEmpty());
    QVERIFY(statusTexts().contains(QStringLiteral("Travel (0 notes)")));
    QCOMPARE(sidebar()->selectedNotebookId(), created.id);
}

void TestMainWindowNotebooks::newNotebookCancelled()
{
    QVERIFY(m_fixture->showWindow());
    answerNameDialog(QString());
    emit sidebar()->newNotebookRequested();
    QVERIFY(m_fixture->state()->notebooks()->getAll().isEmpty());
    QVERIFY(m_fixture->state()->currentNotebookId().isEmpty());
}

void TestMainWindowNotebooks::rename_data()
{
    QTest::addColumn<QString>("answer"); ///< null: cancelled
    QTest::addColumn<bool>("written");
    QTest::newRow("new name: written") << "Office" << true;
    QTest::newRow("same name: nothing written") << "Work" << false;
    QTest::newRow("cancelled: nothing written") << QString() << false;
}

void TestMainWindowNotebooks::rename()
{
    QFETCH(QString, answer);
    QFETCH(bool, written);
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    Notebook synced = *m_fixture->state()->notebooks()->getById(notebookId);
    synced.syncStatus = SyncStatus::Synced;
    QVERIFY(m_fixture->state()->notebooks()->update(synced));
    const Notebook before = *m_fixture->state()->notebooks()->getById(notebookId);
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);

    QString title;
    QString shownName;
    answerNameDialog(answer, &title, &shownName);
    window->renameNotebook(notebookId);
    QCOMPARE(title, QStringLiteral("Rename Notebook"));
    QCOMPARE(shownName, QStringLiteral("Work"));

    const Notebook after = *m_fixture->state()->notebooks()->getById(notebookId);
    if (!written) {
        QCOMPARE(after.name, before.name);
        QCOMPARE(after.version, before.version);
        QCOMPARE(after.syncStatus, SyncStatus::Synced);
        QCOMPARE(after.updatedAt, before.updatedAt);
        return;
    }
    QCOMPARE(after.name, answer);
    QCOMPARE(after.version, before.version + 1);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QVERIFY(after.updatedAt >= before.updatedAt);
    QCOMPARE(after.createdAt, before.createdAt);
}

void TestMainWindowNotebooks::deleteNotebook_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No changes nothing") << int(QMessageBox::No);
    QTest::newRow("Yes deletes") << int(QMessageBox::Yes);
}

void TestMainWindowNotebooks::deleteNotebook()
{
    QFETCH(int, answer);
    const bool deleting = answer == QMessageBox::Yes;
    // A name that reads as markup is shown as the text it is.
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("<i>Old</i> stuff"));
    const QStringList kept{m_fixture->addNote({QStringLiteral("One")}, notebookId),
                           m_fixture->addNote({QStringLiteral("Two")}, notebookId),
                           m_fixture->addNote({QStringLiteral("Three")}, notebookId)};
    const QString trashed = m_fixture->addNote({QStringLiteral("Trashed")}, notebookId);
    QVERIFY(m_fixture->state()->notes()->softDelete(trashed));
    MainWindow *window = m_fixture->showWindow();
    QVERIFY(window);
    window->switchNotebook(notebookId);

    QSignalSpy notesChanged(m_fixture->state(), &AppState::notesChanged);
    MessageBoxSeen seen;
    NotesTest::answerNextMessageBox(answer, &seen);
    window->deleteNotebook(notebookId);
    QCOMPARE(seen.title, QStringLiteral("Delete Notebook"));
    QCOMPARE(seen.text,
             QStringLiteral("Delete \"<i>Old</i> stuff\"? Its notes will move to All Notes."));
    QCOMPARE(seen.format, Qt::PlainText);

    const std::optional<Notebook> notebook = m_fixture->state()->notebooks()->getById(notebookId);
    QCOMPARE(notebook->isDeleted(), deleting);
    for (const QString &noteId : kept)
        QCOMPARE(m_fixture->note(noteId).notebookId, deleting ? QString() : notebookId);
    // A trashed note keeps the notebook it was in.
    QCOMPARE(m_fixture->note(trashed).notebookId, notebookId);
    if (!deleting) {
        QCOMPARE(m_fixture->state()->currentNotebookId(), notebookId);
        return;
    }
    // All Notes is shown, with the notes that were in the notebook.
    QVERIFY(m_fixture->state()->currentNotebookId().isEmpty());
    for (const QString &noteId : kept) {
        QVERIFY(m_fixture->listedIds().contains(noteId));
        QCOMPARE(m_fixture->note(noteId).syncStatus, SyncStatus::Pending);
    }
    // The moves are announced once, not once per note.
    QCOMPARE(notesChanged.count(), 1);
    for (int row = 0; row < sidebar()->count(); ++row)
        QVERIFY(sidebar()->item(row)->data(NotebookListWidget::NotebookIdRole).toString() !=
                notebookId);
}

void TestMainWindowNotebooks::contextMenu()
{
    const QString notebookId = m_fixture->addNotebook(QStringLiteral("Work"));
    QVERIFY(m_fixture->showWindow());

    QStringList items;
    NotesTest::onNextPopup([&items](QMenu *menu) {
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("---") : action->text());
        NotesTest::triggerMenuItem(menu, QStringLiteral("Rename Notebook…"));
    });
    // Cancel the rename the menu opens.
    answerNameDialog(QString());
    emit sidebar()->notebookContextMenuRequested(notebookId, QPoint(20, 20));
    // No sharing entry: sharing a notebook is not offered yet.
    QCOMPARE(items, (QStringList{"Rename Notebook…", "---", "Delete Notebook"}));

    NotesTest::onNextPopup(
        [](QMenu *menu) { NotesTest::triggerMenuItem(menu, QStringLiteral("Delete Notebook")); });
    NotesTest::answerNextMessageBox(QMessageBox::Yes);
    emit sidebar()->notebookContextMenuRequested(notebookId, QPoint(20, 20));
    QVERIFY(m_fixture->state()->notebooks()->getById(notebookId)->isDeleted());
}

QTEST_MAIN(TestMainWindowNotebooks)
#include "tst_mainwindow_notebooks.moc"
