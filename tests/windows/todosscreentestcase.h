// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TodosScreen;

namespace NotesTest {

class StateFixture;

/// A text op of a Delta body.
QJsonObject text(const QString &insert);
/// The line feed that ends a line, with the line's attributes.
QJsonObject lineEnd(const QJsonObject &attributes);
/// The line feed that ends a checklist line, done or open.
QJsonObject checklistEnd(bool done);
/// An image embed op.
QJsonObject imageEmbed();
/// The ops as a stored body (compact JSON).
QString compact(const QJsonArray &ops);
/// A body: a title line, then one checklist line per item ("+" in front: done).
QString checklistBody(const QString &title, const QStringList &items);
/// The "list" attribute of the line feed that ends line `lineIndex`; empty when none.
QString listAttributeOfLine(const QString &body, int lineIndex);

/**
 * What the to-do screen tests share: each test case gets an application state
 * that holds only the notes it stores, and a to-do screen on it with its
 * controls found.
 */
class TodosScreenTestCase : public QObject
{
    Q_OBJECT

public:
    TodosScreenTestCase();
    ~TodosScreenTestCase() override;

private slots:
    void init();
    void cleanup();

protected:
    /// The list's row texts, top to bottom.
    QStringList shownTexts() const;
    /// The number of rows the list shows.
    int rowCount() const;
    /// The list's row `row`.
    QModelIndex row(int row) const;
    /// The row whose text starts with `prefix`; invalid when there is none.
    QModelIndex rowStartingWith(const QString &prefix) const;

    std::unique_ptr<StateFixture> m_fixture;
    std::unique_ptr<TodosScreen> m_screen;
    QComboBox *m_sortBox = nullptr;
    QCheckBox *m_showCompleted = nullptr;
    QLineEdit *m_filter = nullptr;
    QListView *m_list = nullptr;
};

} // namespace NotesTest
