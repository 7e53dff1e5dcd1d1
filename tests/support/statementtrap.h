// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

struct sqlite3;

namespace NotesTest {

/**
 * For a second process that a test kills on its way: counts the statements SQLite starts
 * on a connection, trigger programs included, from 1, and kills this process (SIGKILL, as
 * a user's kill or a power cut would end it, with no chance to tidy up) just before the
 * statement given; 0 kills at none. One trap at a time in a process.
 */
class StatementTrap
{
public:
    explicit StatementTrap(qint64 statementToDieAt);
    ~StatementTrap();

    StatementTrap(const StatementTrap &) = delete;
    StatementTrap &operator=(const StatementTrap &) = delete;

    /// Starts counting on the connection; false when there is none (Qt's driver runs on
    /// another SQLite library than this process, so the statements cannot be counted).
    bool attach(sqlite3 *handle);
    /// Stops counting.
    void detach();

    /// The statements started since attach().
    qint64 statementsStarted() const;

private:
    sqlite3 *m_handle = nullptr;
};

} // namespace NotesTest
