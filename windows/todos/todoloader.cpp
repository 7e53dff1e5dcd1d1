// SPDX-License-Identifier: MIT
#include "windows/todos/todoloader.h"

#include "storage/readconnection.h"
#include "storage/todostore.h"

#include <QMetaObject>

/// One reading, from the thread that asks to the reading thread and back.
struct TodoLoader::Reading
{
    quint64 number = 0;
    bool wasRead = false; ///< false where the file could not be opened or read
    TodoListModel::View view;
    TodoListModel::Contents prepared;
};

TodoLoader::TodoLoader(const Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{
    m_pool.setMaxThreadCount(1);
}

TodoLoader::~TodoLoader()
{
    cancel();
    m_pool.waitForDone();
}

void TodoLoader::start(const TodoListModel::View &view)
{
    auto reading = std::make_shared<Reading>();
    reading->number = ++m_latest;
    reading->view = view;
    m_running = true;
    const ReadConnection::Source source = ReadConnection::sourceOf(m_database);
    m_pool.start([this, reading, source] {
        {
            const ReadConnection connection(source);
            if (connection.isOpen()) {
                std::vector<NoteTodos> notes = TodoStore(connection).all(&reading->wasRead);
                if (reading->wasRead)
                    reading->prepared = TodoListModel::prepare(std::move(notes), reading->view);
            }
        }
        // This object outlives the task (its destructor waits for it), and the answer is
        // dropped with the object when it goes first.
        QMetaObject::invokeMethod(
            this, [this, reading] { answer(reading); }, Qt::QueuedConnection);
    });
}

void TodoLoader::cancel()
{
    ++m_latest;
    m_running = false;
}

void TodoLoader::answer(const std::shared_ptr<Reading> &reading)
{
    if (reading->number != m_latest)
        return;
    if (!reading->wasRead)
        reading->prepared = TodoListModel::prepare(TodoStore(m_database).all(), reading->view);
    m_running = false;
    m_result = std::move(reading->prepared);
    emit finished();
}
