// SPDX-License-Identifier: MIT
#include "services/archiveprogram.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace {

// How long a killed program may take to go before we stop waiting for it.
constexpr int KillWaitMs = 5000;
// How often a wait looks whether its thread was asked to stop.
constexpr int StopPollMs = 100;

} // namespace

ArchiveProgram::Outcome ArchiveProgram::run(const QString &program, const QStringList &arguments,
                                            const QString &workingDirectory, int timeoutMs)
{
    Outcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // ReadWrite opens the write channel so that it can be closed right after the start.
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs)) {
        outcome.reason =
            QStringLiteral("%1 could not be started (%2)").arg(program, process.errorString());
        return outcome;
    }
    process.closeWriteChannel();

    const QDeadlineTimer deadline(timeoutMs);
    // Each wait lasts at most 100 ms so an interruption is seen promptly, and remainingTime()
    // shortens the last slice to what is left, such as 40 ms when 40 ms remain.
    while (!process.waitForFinished(int(std::min<qint64>(deadline.remainingTime(), StopPollMs)))) {
        // waitForFinished also returns false for a process that has already ended; breaking here
        // lets its exit be read below instead of being taken as a timeout.
        if (process.state() == QProcess::NotRunning)
            break;
        const bool stopped = QThread::currentThread()->isInterruptionRequested();
        if (!stopped && !deadline.hasExpired())
            continue;
        process.kill();
        // A killed program gets a bounded wait, and the outcome is a failure whether or not it
        // ends within it.
        process.waitForFinished(KillWaitMs);
        // A stop request takes priority in the wording over an expired deadline, and a 60000 ms
        // limit reads as "60 seconds".
        outcome.reason = stopped ? QStringLiteral("%1 was stopped").arg(program)
                                 : QStringLiteral("%1 did not finish within %2 seconds")
                                       .arg(program)
                                       .arg(timeoutMs / 1000.0);
        return outcome;
    }
    const QByteArray standardError = process.readAllStandardError();
    if (process.exitStatus() == QProcess::CrashExit) {
        outcome.reason = QStringLiteral("%1 stopped unexpectedly").arg(program);
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    if (outcome.exitCode != 0) {
        outcome.exitedWithError = true;
        // The program's own error output, trimmed, becomes the reason, and the exit code is named
        // only when it wrote nothing.
        outcome.reason = QString::fromUtf8(standardError).trimmed();
        if (outcome.reason.isEmpty())
            outcome.reason =
                QStringLiteral("%1 ended with exit code %2").arg(program).arg(outcome.exitCode);
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

QString ArchiveProgram::zipFolder(const QString &folder, const QString &archive, int timeoutMs)
{
    // Running inside the folder with "." keeps member names relative to it, so they do not carry
    // the folder's own path.
    const Outcome zip =
        run(QStringLiteral("zip"), {QStringLiteral("-r"), archive, QStringLiteral(".")}, folder,
            timeoutMs);
    if (!zip.succeeded)
        return zip.reason;
    // A zero exit alone is not enough; the archive file must also exist.
    if (!QFileInfo(archive).isFile())
        return QStringLiteral("zip wrote no archive");
    return QString();
}
