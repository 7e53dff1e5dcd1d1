// SPDX-License-Identifier: MIT
#include "tests/windows/todosscreentestcase.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "tests/windows/statefixture.h"
#include "windows/notewindow/notewindows.h"
#include "windows/todos/todosscreen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace NotesTest {

QJsonObject text(const QString &insert)
{
    // A plain text op: no attributes and no line feed added.
    return QJsonObject{{QStringLiteral("insert"), insert}};
}

QJsonObject lineEnd(const QJsonObject &attributes)
{
    // In a Delta body, a line's attributes sit on the line feed op that ends the line.
    return QJsonObject{{QStringLiteral("insert"), QStringLiteral("\n")},
                       {QStringLiteral("attributes"), attributes}};
}

QJsonObject checklistEnd(bool done)
{
    return lineEnd(
        {{QStringLiteral("list"), done ? QStringLiteral("checked") : QStringLiteral("unchecked")}});
}

QJsonObject imageEmbed()
{
    // An image embed's insert is an object, not text. listAttributeOfLine reads it as empty text,
    // so it ends no line.
    return QJsonObject{
        {QStringLiteral("insert"),
         QJsonObject{{QStringLiteral("image"), QStringLiteral("https://example.org/a.png")}}}};
}

QString compact(const QJsonArray &ops)
{
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

QString checklistBody(const QString &title, const QStringList &items)
{
    QJsonArray ops;
    ops.append(text(title + QLatin1Char('\n')));
    for (const QString &item : items) {
        // Only one leading '+' is removed, so "++a" becomes the done item "+a".
        const bool done = item.startsWith(QLatin1Char('+'));
        ops.append(text(done ? item.mid(1) : item));
        ops.append(checklistEnd(done));
    }
    return compact(ops);
}

QString listAttributeOfLine(const QString &body, int lineIndex)
{
    int line = 0;
    const QJsonArray ops = QJsonDocument::fromJson(body.toUtf8()).array();
    for (const QJsonValue &value : ops) {
        const QJsonObject op = value.toObject();
        const QString insert = op.value(QLatin1String("insert")).toString();
        for (const QChar c : insert) {
            if (c != QLatin1Char('\n'))
                continue;
            if (line == lineIndex)
                return op.value(QLatin1String("attributes"))
                    .toObject()
                    .value(QLatin1String("list"))
                    .toString();
            ++line;
        }
    }
    // The result is empty when the body has fewer lines or is not a JSON array, since fromJson
    // then yields an empty array.
    return QString();
}

TodosScreenTestCase::TodosScreenTestCase() = default;
TodosScreenTestCase::~TodosScreenTestCase() = default;

void TodosScreenTestCase::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    // Only the notes a test stores: the welcome notes of the first start go.
    for (const Note &note : m_fixture->state()->notes()->getAll())
        QVERIFY(m_fixture->state()->notes()->hardDelete(note.id));
    // The screen is made after the deletions, so it starts with no notes.
    m_screen = std::make_unique<TodosScreen>(m_fixture->state(), m_fixture->noteWindows());
    // findChild returns the first child of each type. The checks need each control to be found.
    m_sortBox = m_screen->findChild<QComboBox *>();
    m_showCompleted = m_screen->findChild<QCheckBox *>();
    m_filter = m_screen->findChild<QLineEdit *>();
    m_list = m_screen->findChild<QListView *>();
    QVERIFY(m_sortBox && m_showCompleted && m_filter && m_list);
}

void TodosScreenTestCase::cleanup()
{
    // The screen goes before the note windows and the state it was built on.
    m_screen.reset();
    m_fixture->noteWindows()->closeAll();
    // The closed note windows are deleted before the fixture resets, while their state still
    // lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
}

QStringList TodosScreenTestCase::shownTexts() const
{
    QStringList texts;
    for (int i = 0; i < rowCount(); ++i)
        texts << row(i).data().toString();
    return texts;
}

int TodosScreenTestCase::rowCount() const
{
    return m_list->model()->rowCount();
}

QModelIndex TodosScreenTestCase::row(int row) const
{
    // Only column 0 of the list's model is used.
    return m_list->model()->index(row, 0);
}

QModelIndex TodosScreenTestCase::rowStartingWith(const QString &prefix) const
{
    for (int i = 0; i < rowCount(); ++i) {
        // Rows are searched top to bottom, and the first match is returned.
        if (row(i).data().toString().startsWith(prefix))
            return row(i);
    }
    return QModelIndex();
}

} // namespace NotesTest
