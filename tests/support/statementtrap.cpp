// SPDX-License-Identifier: MIT
#include "tests/support/statementtrap.h"

#include <sqlite3.h>

#include <csignal>

namespace NotesTest {

namespace {

// SQLite's trace callback takes no object of ours that outlives a raise(): plain counters.
qint64 dieAt = 0;
qint64 started = 0;

int countStatement(unsigned, void *, void *, void *)
{
    if (++started == dieAt)
        std::raise(SIGKILL);
    return 0;
}

} // namespace

StatementTrap::StatementTrap(qint64 statementToDieAt)
{
    dieAt = statementToDieAt;
    started = 0;
}

StatementTrap::~StatementTrap()
{
    detach();
}

bool StatementTrap::attach(sqlite3 *handle)
{
    if (!handle)
        return false;
    m_handle = handle;
    sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &countStatement, nullptr);
    return true;
}

void StatementTrap::detach()
{
    if (m_handle)
        sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    m_handle = nullptr;
}

qint64 StatementTrap::statementsStarted() const
{
    return started;
}

} // namespace NotesTest
