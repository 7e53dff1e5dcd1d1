// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class ArchiveJobs;

/**
 * What the main window does about the archive jobs still running (ArchiveJobs)
 * before the program ends, by Quit or by closing the window: it asks the user
 * whether to stop them or wait for them. Stopped, a job ends after the batch it
 * is writing and keeps what it stored; waited for, it runs to its end. Either
 * way a window shows the jobs' progress until they have ended, and then a
 * message says what each did. The user may also choose to go on working.
 */
class JobsBeforeQuit
{
    Q_DECLARE_TR_FUNCTIONS(JobsBeforeQuit)

public:
    /// How the program is being left: the words of the question follow it.
    enum class Ending {
        Quit,
        CloseWindow,
    };

    /// The name of the window that shows the jobs' progress while they end.
    static const char WaitDialogName[];

    /**
     * True once no job runs (at once when none did). False when the user chose to go
     * on working: the jobs then run on as before.
     */
    static bool settle(QWidget *parent, ArchiveJobs *jobs, Ending ending);
};
