// SPDX-License-Identifier: MIT
// A program killed while it writes notes: the to-dos stored for the to-do list are those of
// the bodies stored, whatever statement it died at.

#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/todolines.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestInterruptedWrite : public QObject
{
    Q_OBJECT

private slots:
    void killedWriteLeavesTodosInStepWithBodies();

private:
    /// Every note's stored to-dos against those of its body; false (with the note) when one
    /// differs or is missing.
    static bool todosAgreeWithBodies(Database &database, QString *differing);
};

bool TestInterruptedWrite::todosAgreeWithBodies(Database &database, QString *differing)
{
    QSqlQuery bodies(database.db());
    if (!bodies.exec(QStringLiteral("SELECT rowid, id, body, rowid IN "
                                    "(SELECT note_rowid FROM note_todo_scans) FROM notes")))
        return false;
    while (bodies.next()) {
        *differing = bodies.value(1).toString();
        // An unscanned note fails even when its body has no to-dos, since its zero stored rows
        // would otherwise match the empty expected list.
        if (!bodies.value(3).toBool())
            return false;
        QStringList expected;
        for (const TodoLine &todo : TodoLines::read(bodies.value(2).toString())) {
            expected << QStringLiteral("%1 %2 %3 %4")
                            .arg(todo.lineIndex)
                            .arg(todo.source)
                            .arg(todo.isCompleted)
                            .arg(todo.text);
        }
        QStringList stored;
        QSqlQuery todos(database.db());
        todos.prepare(QStringLiteral("SELECT line_index, source, is_completed, text FROM "
                                     "note_todos WHERE note_rowid = ? ORDER BY line_index"));
        todos.addBindValue(bodies.value(0));
        if (!todos.exec())
            return false;
        while (todos.next()) {
            stored << QStringLiteral("%1 %2 %3 %4")
                          .arg(todos.value(0).toInt())
                          .arg(todos.value(1).toInt())
                          .arg(todos.value(2).toBool())
                          .arg(todos.value(3).toString());
        }
        // List equality needs the same count and order: stored rows come sorted by line_index, so
        // expected must list the same lines in that order.
        if (stored != expected)
            return false;
    }
    differing->clear();
    // Rows left behind for a deleted note pass the per-note loop unnoticed, so they are counted
    // here and must be zero.
    QSqlQuery orphans(database.db());
    return orphans.exec(QStringLiteral("SELECT count(*) FROM note_todos WHERE note_rowid NOT IN "
                                       "(SELECT rowid FROM notes)")) &&
           orphans.next() && orphans.value(0).toInt() == 0;
}

// The writer is killed before each statement of its writes in turn (and inside the triggers
// they set off); every time, the store's to-dos agree with the bodies it holds.
void TestInterruptedWrite::killedWriteLeavesTodosInStepWithBodies()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString seed = folder.filePath("seed.db");
    const QString path = folder.filePath("interrupted.db");
    {
        // The seed gets the current schema and two notes with to-do-looking lines. The block ends
        // before any copy, and each run starts from a fresh copy of this seed.
        Database database;
        QVERIFY(database.open(seed));
        QVERIFY(database.runMigrations());
        NoteRepository notes(&database);
        Note note;
        note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
        note.id = QStringLiteral("seeded");
        note.body = QStringLiteral(R"([{"insert":"Seeded\n- [ ] first\n"}])");
        QVERIFY(notes.insert(note));
        note.id = QStringLiteral("plain");
        note.body = QStringLiteral(R"([{"insert":"Plain\nTODO: purge me\n"}])");
        QVERIFY(notes.insert(note));
    }
    const auto startFromSeed = [&] {
        // The -wal and -shm files left by an earlier kill are removed too, so SQLite can't replay
        // an old journal onto the fresh copy.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        return QFile::copy(seed, path);
    };
    const auto runHelper = [&](qint64 killAt, QProcess &helper) {
        helper.start(QStringLiteral(INTERRUPTED_WRITE), {path, QString::number(killAt)});
        // Waits up to 60 seconds; a hung helper makes this false and fails the test instead of
        // blocking it.
        return helper.waitForFinished(60000);
    };

    QVERIFY(startFromSeed());
    QProcess whole;
    // With killAt 0 the helper runs to the end and prints "statements N". N is read after the
    // 11-character prefix, so "statements 57" gives 57 kill points.
    QVERIFY(runHelper(0, whole));
    if (whole.exitStatus() == QProcess::NormalExit && whole.exitCode() == 4)
        QSKIP("Qt's SQLite driver runs on another SQLite library than the tests");
    QCOMPARE(whole.exitCode(), 0);
    const QByteArray report = whole.readAllStandardOutput().trimmed();
    QVERIFY2(report.startsWith("statements "), report.constData());
    const qint64 statements = report.mid(11).toLongLong();
    // A short count such as "statements 5" fails here.
    QVERIFY(statements > 20);

    for (qint64 killAt = 1; killAt <= statements; ++killAt) {
        const QByteArray where =
            QStringLiteral("killed before statement %1 of %2").arg(killAt).arg(statements).toUtf8();
        QVERIFY(startFromSeed());
        QProcess killed;
        QVERIFY(runHelper(killAt, killed));
        // Every numbered kill must end in a crash; a normal exit would mean the helper finished
        // before reaching that statement.
        QVERIFY2(killed.exitStatus() == QProcess::CrashExit, where.constData());

        Database restarted;
        QVERIFY2(restarted.open(path), where.constData());
        // Reopening and migrating again stands for the program's next start, which must succeed
        // before the to-dos are compared.
        QVERIFY2(restarted.runMigrations(), where.constData());
        QString differing;
        QVERIFY2(todosAgreeWithBodies(restarted, &differing),
                 (where + " at the note " + differing.toUtf8()).constData());
    }
}

QTEST_GUILESS_MAIN(TestInterruptedWrite)
#include "tst_interruptedwrite.moc"
