// SPDX-License-Identifier: MIT
// A note dragged from the note list onto the sidebar: the sidebar takes the drop as a move
// of the note, and the list keeps the note's row.

#include "widgets/notelist/notelistwidget.h"
#include "widgets/sidebar/notebooklistwidget.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

Note makeNote(const QString &id)
{
    Note note;
    note.id = id;
    note.body = QString::fromUtf8(
        QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("insert"), id + QLatin1String("\n")}}})
            .toJson(QJsonDocument::Compact));
    return note;
}

/**
 * The note list with the platform's drag replaced by one that carries the dragged data
 * straight to a drop position on another widget, as a user's drag would. (The offscreen
 * platform ends every drag at once without a drop.)
 */
class DraggingNoteList : public NoteListWidget
{
public:
    QWidget *dropTarget = nullptr;
    QPoint dropPosition;
    Qt::DropAction preferred = Qt::IgnoreAction;
    Qt::DropActions supported;
    QStringList formats;
    Qt::DropAction taken = Qt::IgnoreAction; ///< what the target answered

protected:
    Qt::DropAction execDrag(QDrag *drag, Qt::DropActions supportedActions,
                            Qt::DropAction preferredAction) override
    {
        preferred = preferredAction;
        supported = supportedActions;
        const QMimeData *data = drag->mimeData();
        formats = data->formats();
        // Without modifier keys the platform proposes the drag's preferred action.
        const Qt::DropActions proposed(preferredAction);
        QDragEnterEvent enter(dropPosition, proposed, data, Qt::LeftButton, {});
        QApplication::sendEvent(dropTarget, &enter);
        QDragMoveEvent move(dropPosition, proposed, data, Qt::LeftButton, {});
        QApplication::sendEvent(dropTarget, &move);
        QDropEvent drop(QPointF(dropPosition), proposed, data, Qt::LeftButton, {});
        QApplication::sendEvent(dropTarget, &drop);
        drag->deleteLater();
        taken = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        return taken;
    }
};

} // namespace

class TestNoteDrag : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void droppedNoteKeepsItsRow_data();
    void droppedNoteKeepsItsRow();

private:
    std::unique_ptr<QWidget> m_window;
    DraggingNoteList *m_notes = nullptr;
    NotebookListWidget *m_sidebar = nullptr;
};

void TestNoteDrag::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(m_window.get());
    m_sidebar = new NotebookListWidget;
    m_notes = new DraggingNoteList;
    layout->addWidget(m_sidebar);
    layout->addWidget(m_notes);
    m_window->resize(700, 500);

    Notebook work;
    work.id = QStringLiteral("work");
    work.name = QStringLiteral("Work");
    m_sidebar->setNotebooks({work}, {{QString(), 3}}, QString(), 0);
    m_notes->setNotes({makeNote(QStringLiteral("a")), makeNote(QStringLiteral("b")),
                       makeNote(QStringLiteral("c"))});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestNoteDrag::cleanup()
{
    m_window.reset();
}

void TestNoteDrag::droppedNoteKeepsItsRow_data()
{
    QTest::addColumn<int>("sidebarRow");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("notebookId");
    QTest::newRow("onto a notebook") << 1 << true << "work";
    QTest::newRow("onto All Notes") << 0 << true << "";
    QTest::newRow("onto Trash: refused") << 2 << false << "";
}

void TestNoteDrag::droppedNoteKeepsItsRow()
{
    QFETCH(int, sidebarRow);
    QFETCH(bool, taken);
    QFETCH(QString, notebookId);
    QSignalSpy dropped(m_sidebar, &NotebookListWidget::noteDroppedOnNotebook);
    m_notes->selectNote(QStringLiteral("b"));
    m_notes->dropTarget = m_sidebar->viewport();
    m_notes->dropPosition = m_sidebar->visualItemRect(m_sidebar->item(sidebarRow)).center();

    // Press on the row of note b and pull it further than the drag distance.
    QWidget *source = m_notes->viewport();
    const QPoint start = m_notes->rowRect(1).center();
    QTest::mousePress(source, Qt::LeftButton, {}, start);
    QTest::mouseMove(source, start + QPoint(QApplication::startDragDistance() + 5, 0));
    QTest::mouseMove(source, start + QPoint(2 * QApplication::startDragDistance() + 10, 0));
    QTest::mouseRelease(source, Qt::LeftButton, {}, start);

    QCOMPARE(m_notes->preferred, Qt::MoveAction);
    QVERIFY(m_notes->supported.testFlag(Qt::MoveAction));
    // The sidebar takes the note as a move: the very answer that must leave the row alone.
    QCOMPARE(m_notes->taken, taken ? Qt::MoveAction : Qt::IgnoreAction);
    QCOMPARE(m_notes->formats, QStringList{"application/x-zentrio-note-id"});
    QCOMPARE(dropped.count(), taken ? 1 : 0);
    if (taken) {
        QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("b"));
        QCOMPARE(dropped.at(0).at(1).toString(), notebookId);
    }
    // Only the note's notebook is to change: its row stays in the list, still selected.
    QCOMPARE(m_notes->count(), 3);
    QCOMPARE(m_notes->noteIdAt(1), QStringLiteral("b"));
    QCOMPARE(m_notes->selectedNoteId(), QStringLiteral("b"));
}

QTEST_MAIN(TestNoteDrag)
#include "tst_notedrag.moc"
