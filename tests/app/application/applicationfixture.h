// SPDX-License-Identifier: MIT
#pragma once

#include "app/application/application.h"
#include "tests/support/runtimedir.h"
#include "tests/support/temporarydatadir.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace ApplicationTest {

/// The program's application object with the tokens in memory and a command line the
/// test chooses.
class TestingApplication : public Application
{
public:
    using Application::Application;

    QStringList commandLine{QStringLiteral("notes")};

protected:
    AppState *createState() override;
    QStringList launchArguments() const override { return commandLine; }
};

TestingApplication *app();

/// The release-notes fetchers still asking.
int fetchersUnderWay();

/**
 * What the in-process application tests share: each test case runs in a data directory
 * and a runtime folder of its own, and what start() built goes after it.
 */
class ApplicationFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    /// start() on the command line given; false when it did not get to the event loop.
    bool start(const QStringList &arguments = {});
    /// Stores a note before start-up, as an earlier run left it; its id, empty on failure.
    QString storeNote(const QString &text);
    /// Stores a preference before start-up, as an earlier run left it; false on failure.
    bool storePreference(const QString &key, const QString &value);

    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<NotesTest::RuntimeDir> m_runtimeDir;
};

} // namespace ApplicationTest
