// SPDX-License-Identifier: MIT
#include "tests/support/temporarydatadir.h"

#include <QtGlobal>

namespace NotesTest {

TemporaryDataDir::TemporaryDataDir()
    : m_previous(qgetenv("NOTES_DATA_DIR"))
    , m_hadPrevious(qEnvironmentVariableIsSet("NOTES_DATA_DIR"))
{
    qputenv("NOTES_DATA_DIR", m_dir.path().toUtf8());
}

TemporaryDataDir::~TemporaryDataDir()
{
    if (m_hadPrevious)
        qputenv("NOTES_DATA_DIR", m_previous);
    else
        qunsetenv("NOTES_DATA_DIR");
}

} // namespace NotesTest
