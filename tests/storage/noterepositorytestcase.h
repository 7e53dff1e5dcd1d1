// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class NoteRepository;

namespace StorageTest {

class StorageFixture;

/// A stored body (Delta JSON) of plain text; "\n" starts a new line.
QString body(const QString &text);
/// A note of that text, updated `minutesAgo` before a fixed time and created a day before.
Note makeNote(const QString &id, const QString &text, const QString &notebookId = QString(),
              int minutesAgo = 0);

/// The ids of the records, in their order.
template<typename Record>
QStringList ids(const QList<Record> &records)
{
    QStringList result;
    for (const Record &record : records)
        result << record.id;
    return result;
}

QStringList sorted(QStringList list);

/**
 * What the note repository tests share: each test case gets a fresh migrated database and a
 * note repository over it.
 */
class NoteRepositoryTestCase : public QObject
{
    Q_OBJECT

public:
    NoteRepositoryTestCase();
    ~NoteRepositoryTestCase() override;

protected slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<StorageFixture> m_fixture;
    std::unique_ptr<NoteRepository> m_notes;
};

} // namespace StorageTest
