// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * Runs one of the outside archive programs (`zip`, `unzip`) from the search
 * path, with an argument list and never through a shell, and waits for it.
 * Only a program that started, ended on its own within the time limit and
 * exited with code 0 has succeeded: a program that cannot be started, crashes
 * or runs too long (it is then killed) has failed, and so has one that exits
 * with any other code. On a thread asked to stop (QThread::requestInterruption)
 * the program is killed and has failed.
 */
class ArchiveProgram
{
public:
    struct Outcome
    {
        bool succeeded = false;
        /// The program ran to its end and exited with a code other than 0.
        bool exitedWithError = false;
        int exitCode = -1;
        /// Why the program failed, in words for the user: its error output when it exited
        /// with an error, otherwise what went wrong with running it. Empty on success.
        QString reason;
    };

    /**
     * Runs `program` with `arguments` in `workingDirectory` (the current one when empty)
     * and waits at most `timeoutMs` for it to finish. Its standard input is closed at once,
     * so a program that asks a question gets no answer instead of waiting for one.
     */
    static Outcome run(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory, int timeoutMs);

    /**
     * Packs everything in `folder` into the new ZIP archive `archive`, which lies
     * outside it, with `zip`. Empty when the archive is there; otherwise why not, in
     * words for the user.
     */
    static QString zipFolder(const QString &folder, const QString &archive, int timeoutMs);
};
