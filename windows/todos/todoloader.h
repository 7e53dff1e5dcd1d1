// SPDX-License-Identifier: MIT
#pragma once

#include "windows/todos/todolistmodel.h"

#include <QObject>
#include <QThreadPool>

#include <memory>

class Database;

/**
 * Reads the to-dos of every note (TodoStore::all()) without holding up the window's thread,
 * for the to-do list of a large store: start() hands the reading to a thread of its own,
 * which reads on a connection of its own to the database file (ReadConnection), so in one
 * state of the store, and makes the notes ready to be shown there too
 * (TodoListModel::prepare()); finished() brings them to this object's thread. Where the
 * database is no file of its own (one in memory), the reading runs on the store's
 * connection, on this thread, before finished() comes.
 *
 * A reading started while another is under way replaces it: only the latest is answered.
 */
class TodoLoader : public QObject
{
    Q_OBJECT

public:
    explicit TodoLoader(const Database *database, QObject *parent = nullptr);
    /// Waits for a reading under way, whose answer is dropped.
    ~TodoLoader() override;

    /// Starts reading, for the list to show as `view` says.
    void start(const TodoListModel::View &view);
    /// Drops a reading under way: it is never answered.
    void cancel();
    bool isRunning() const { return m_running; }
    /// The answer of the latest reading, once finished() has come; taken once.
    TodoListModel::Contents takeResult() { return std::move(m_result); }

signals:
    void finished();

private:
    struct Reading;
    void answer(const std::shared_ptr<Reading> &reading);

    const Database *m_database;
    QThreadPool m_pool;
    quint64 m_latest = 0;
    bool m_running = false;
    TodoListModel::Contents m_result;
};
