// SPDX-License-Identifier: MIT
#pragma once

#include "tests/app/mainwindow/mainwindowfixture.h"

#include <QObject>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

class NoteEditor;
class OfflineBanner;
class SyncEngine;

namespace SyncFake {
class FakeSyncService;
} // namespace SyncFake

namespace NotesTest {

/// The account the fake account server's tokens name.
inline const QString Me = QStringLiteral("u-1");

/**
 * What the main window's sync tests share: each test case gets a fake notes sync
 * service on 127.0.0.1 (and the fake account server for the sign-in), and a main
 * window on an application state that syncs with it.
 */
class MainWindowSyncTestCase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    /// Starts the fake sync service and the state (signed in when asked) with one
    /// note of the user's, and shows the window on it; the note's id.
    QString startWithNote(bool signedIn, const QString &text = QStringLiteral("Shopping"));
    /// As startWithNote, signed in, once the note reached the service and no sync runs.
    QString startSynced(const QString &text);
    /// Waits until no sync runs or waits for its pause.
    bool waitForQuiet(int timeoutMs = 10000) const;
    /// Once no sync runs, runs one to its end; true when it reached it. A sync the
    /// changes it made ask for may follow.
    bool syncOnce();

    SyncEngine *engine() const;
    SyncFake::FakeSyncService *service() const;
    NoteEditor *editor() const;
    QLabel *syncLabel() const;
    OfflineBanner *banner() const;

    std::unique_ptr<MainWindowFixture> m_fixture;
};

} // namespace NotesTest
