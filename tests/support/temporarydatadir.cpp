// SPDX-License-Identifier: MIT
#include "tests/support/temporarydatadir.h"

#include <QList>
#include <QtGlobal>

namespace NotesTest {

namespace {

// The data folders alive, the latest last: NOTES_DATA_DIR names the latest. A test that
// replaces a store with a new one makes the new folder before the old one goes.
QList<const TemporaryDataDir *> &liveFolders()
{
    static QList<const TemporaryDataDir *> folders;
    return folders;
}

// NOTES_DATA_DIR as it was before the first of them.
QByteArray previousValue;
bool hadPreviousValue = false;

} // namespace

TemporaryDataDir::TemporaryDataDir()
{
    if (liveFolders().isEmpty()) {
        previousValue = qgetenv("NOTES_DATA_DIR");
        hadPreviousValue = qEnvironmentVariableIsSet("NOTES_DATA_DIR");
    }
    liveFolders().append(this);
    qputenv("NOTES_DATA_DIR", m_dir.path().toUtf8());
}

TemporaryDataDir::~TemporaryDataDir()
{
    liveFolders().removeOne(this);
    if (!liveFolders().isEmpty())
        qputenv("NOTES_DATA_DIR", liveFolders().constLast()->path().toUtf8());
    else if (hadPreviousValue)
        qputenv("NOTES_DATA_DIR", previousValue);
    else
        qunsetenv("NOTES_DATA_DIR");
}

} // namespace NotesTest
