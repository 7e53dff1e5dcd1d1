// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/noterepository.h"
#include "tests/storage/storagefixture.h"
#include "widgets/notelist/notelistwidget.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace NotesTest {

/// A body of one text operation holding `text`.
QString bodyOf(const QString &text);
/// A note with that id whose body is `text`, updated at a fixed time.
Note makeNote(const QString &id, const QString &text = QStringLiteral("Title\nPreview\n"));
/// Notes made by makeNote(), one per id, in that order.
QList<Note> notesWithIds(const QStringList &ids);
/// Every role of every row, as the view reads them.
QList<QVariantList> rowsOf(const NoteListWidget &list);

/// A store of notes titled "Note 0" … and their row ids, for the lists of row ids.
struct StoredNotes
{
    StorageTest::StorageFixture storage;
    std::unique_ptr<NoteRepository> repository;
    QStringList ids;
    std::vector<qint64> rows;

    bool fill(int count);
};

/**
 * What the note list tests share: each test case gets a list of its own, 360 by 600
 * pixels, and leaves the body text size as it found it.
 */
class NoteListTestCase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    std::unique_ptr<NoteListWidget> m_list;
};

} // namespace NotesTest
