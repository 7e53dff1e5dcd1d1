// SPDX-License-Identifier: MIT
// Leaving the program while an import runs, in a process of its own: the process ends
// normally with exit code 0, the store holds whole batches of the import and exactly as
// many notes as the message said, and the note window open at Quit reopens next time.

#include "tests/support/tarwriter.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int ArchiveNotes = 1200;
constexpr int BatchSize = 500;

/// The first column of the first row of a query on the store of a data directory; -1
/// when there is none.
QString queryText(const QString &dataDir, const QString &sql)
{
    const QStringList databases =
        QDir(dataDir).entryList({QStringLiteral("zentrio_notes_*.db")}, QDir::Files);
    if (databases.isEmpty())
        return QStringLiteral("no store");
    QString text = QStringLiteral("no row");
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("quit-test"));
        db.setDatabaseName(QDir(dataDir).filePath(databases.first()));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                text = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("quit-test"));
    return text;
}

} // namespace

class TestApplicationQuit : public QObject
{
    Q_OBJECT

private slots:
    void leavingDuringAnImportEndsCleanly_data();
    void leavingDuringAnImportEndsCleanly();
};

void TestApplicationQuit::leavingDuringAnImportEndsCleanly_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Quit, stopping the import") << "quit"
                                               << "stop";
    QTest::newRow("Quit, waiting for the import") << "quit"
                                                  << "wait";
    QTest::newRow("main window closed, stopping the import") << "close"
                                                             << "stop";
}

void TestApplicationQuit::leavingDuringAnImportEndsCleanly()
{
    QFETCH(QString, way);
    QFETCH(QString, answer);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    NotesTest::TarWriter archive;
    for (int i = 1; i <= ArchiveNotes; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        archive.addFile(id + QLatin1String(".md"),
                        QStringLiteral("Imported %1\n\nText\n\nid: %2\nparent_id: \ntype_: 1")
                            .arg(i)
                            .arg(id)
                            .toUtf8());
    }
    const QString path = root.filePath(QStringLiteral("notes.jex"));
    QVERIFY(archive.write(path));
    const QString dataDir = root.filePath(QStringLiteral("data"));
    const QString runtimeDir = root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtimeDir));
    QVERIFY(
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTES_DATA_DIR"), dataDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No keychain, and no network: tokens in memory, every request refused at once.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(QUIT_DRIVER), {path, way, answer});
    QVERIFY(process.waitForStarted(10000));
    const bool ended = process.waitForFinished(120000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    QVERIFY2(ended, qPrintable(output));
    // Ended by itself, normally: no crash, no abort.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(errors.right(3000)));
    QCOMPARE(process.exitCode(), 0);

    static const QRegularExpression outcomeLine(QStringLiteral("^outcome:(.*)$"),
                                                QRegularExpression::MultilineOption);
    const QString outcome = outcomeLine.match(output).captured(1);
    const int imported =
        queryText(dataDir, QStringLiteral("SELECT COUNT(*) FROM notes WHERE body LIKE "
                                          "'%Imported %'"))
            .toInt();
    if (answer == QLatin1String("stop")) {
        QVERIFY2(imported % BatchSize == 0 && imported < ArchiveNotes,
                 qPrintable(QString::number(imported)));
        QCOMPARE(outcome, QStringLiteral("Imported %L1 of %L2 notes; the import was stopped.")
                              .arg(imported)
                              .arg(ArchiveNotes));
    } else {
        QCOMPARE(imported, ArchiveNotes);
        QCOMPARE(outcome, QStringLiteral("Imported %L1 notes.").arg(ArchiveNotes));
    }
    // The store is whole, and the note window open at Quit reopens at the next start.
    QCOMPARE(queryText(dataDir, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    if (way == QLatin1String("quit")) {
        static const QRegularExpression windowLine(QStringLiteral("^note-window:(.*)$"),
                                                   QRegularExpression::MultilineOption);
        const QString noteId = windowLine.match(output).captured(1);
        QVERIFY(!noteId.isEmpty());
        QCOMPARE(queryText(dataDir, QStringLiteral("SELECT value FROM preferences WHERE key = "
                                                   "'restore_note_windows'")),
                 noteId);
    }
}

QTEST_GUILESS_MAIN(TestApplicationQuit)
#include "tst_application_quit.moc"
