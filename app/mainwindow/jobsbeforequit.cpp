// SPDX-License-Identifier: MIT
#include "app/mainwindow/jobsbeforequit.h"

#include "services/archivejobs.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/import/archivejobtexts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

// Given to WaitDialog as its object name in the dialog's constructor.
const char JobsBeforeQuit::WaitDialogName[] = "jobsWaitDialog";

namespace {

/// How often, at most, the progress of the jobs is drawn.
constexpr int ProgressIntervalMs = 50;

/**
 * Shows the progress of the running jobs until none runs, then closes. Its Stop button,
 * Escape and the close button ask the jobs to stop; the window stays until they have.
 */
class WaitDialog : public QDialog
{
public:
    // With `stopping` true the user has already chosen Stop: the Stop button starts disabled and
    // each job's line says what it keeps. A change in the running jobs or a stored batch redraws
    // at once; plain progress reports go through the throttle in refresh(false).
    WaitDialog(QWidget *parent, ArchiveJobs *jobs, const QString &title, bool stopping)
        : QDialog(parent), m_jobs(jobs), m_stopping(stopping)
    {
        setObjectName(QLatin1String(JobsBeforeQuit::WaitDialogName));
        setWindowTitle(title);
        setModal(true);
        setMinimumWidth(420);
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel;
        m_label->setObjectName(QStringLiteral("jobsLabel"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_bar = new QProgressBar;
        auto *buttons = new QDialogButtonBox;
        m_stopButton = buttons->addButton(JobsBeforeQuit::tr("Stop"), QDialogButtonBox::RejectRole);
        m_stopButton->setObjectName(QStringLiteral("stopButton"));
        connect(m_stopButton, &QPushButton::clicked, this, [this] { stop(); });
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addWidget(buttons);

        connect(jobs, &ArchiveJobs::runningChanged, this, [this] { refresh(true); });
        for (ArchiveWorker *worker : jobs->running()) {
            connect(worker, &ArchiveWorker::progress, this, [this] { refresh(false); });
            connect(worker, &ArchiveWorker::batchStored, this, [this] { refresh(true); });
        }
        refresh(true);
    }

    // Escape and the title bar's close button come here instead of closing the window, so the
    // dialog ends only through accept() in refresh(), once no worker runs.
    void reject() override { stop(); }

private:
    // stopAll() is asked at most once; a second press or Escape only redraws.
    void stop()
    {
        if (!m_stopping) {
            m_stopping = true;
            m_jobs->stopAll();
        }
        refresh(true);
    }

    // Closes the dialog as soon as the running list is empty, whatever `now` is. Otherwise, with
    // `now` false, a report that comes 30 ms after the last drawing is skipped and one after 60 ms
    // is drawn, given ProgressIntervalMs of 50.
    void refresh(bool now)
    {
        const QList<ArchiveWorker *> workers = m_jobs->running();
        if (workers.isEmpty()) {
            accept();
            return;
        }
        if (!now && m_sinceShown.isValid() && m_sinceShown.elapsed() < ProgressIntervalMs)
            return;
        m_sinceShown.start();

        QStringList lines;
        for (ArchiveWorker *worker : workers) {
            const ArchiveJobs::Kind kind = m_jobs->kindOf(worker);
            lines << ArchiveJobTexts::running(kind, worker->lastProgress());
            // What each keeps: the notes gathered for a batch not yet begun are dropped.
            if (m_stopping)
                lines << ArchiveJobTexts::stopping(kind, worker->stored());
        }
        if (!m_stopping)
            lines << JobsBeforeQuit::tr("Waiting until it is done...");
        m_label->setText(lines.join(QLatin1Char('\n')));
        m_stopButton->setEnabled(!m_stopping);

        // The bar follows only the first running worker; a total of zero or less gives a range of
        // 0 to 0, which the bar shows as busy with no known end.
        const ArchiveWorker::Progress progress = workers.constFirst()->lastProgress();
        if (progress.total > 0) {
            m_bar->setRange(0, progress.total);
            m_bar->setValue(progress.current);
        } else {
            m_bar->setRange(0, 0);
        }
    }

    ArchiveJobs *m_jobs;
    bool m_stopping;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stopButton = nullptr;
    QElapsedTimer m_sinceShown;
};

} // namespace

// Returns at once when there is no job list or nothing runs. Otherwise it records each outcome,
// asks the question, and either returns false on Cancel or stops or waits for the jobs under
// WaitDialog, then reports what each did.
bool JobsBeforeQuit::settle(QWidget *parent, ArchiveJobs *jobs, Ending ending)
{
    if (!jobs || !jobs->isBusy())
        return true;

    // What each job did, as it ends: also a job that ends while the question is open.
    QList<std::pair<ArchiveJobs::Kind, ImportResult>> outcomes;
    // The lambdas write to the local `outcomes` by reference, so their connections are kept and
    // cut before every return; a job that finished later would otherwise write to a list that no
    // longer exists.
    QList<QMetaObject::Connection> connections;
    for (ArchiveWorker *worker : jobs->running()) {
        const ArchiveJobs::Kind kind = jobs->kindOf(worker);
        connections << QObject::connect(worker, &ArchiveWorker::finished, worker,
                                        [&outcomes, kind](const ImportResult &result) {
                                            outcomes.append({kind, result});
                                        });
    }
    const auto disconnectAll = [&connections] {
        for (const QMetaObject::Connection &connection : std::as_const(connections))
            QObject::disconnect(connection);
    };

    // Only the window title and button words depend on the Ending; both choices then follow the
    // same path.
    const bool quitting = ending == Ending::Quit;
    const QString title = quitting ? tr("Quit Zentrio Notes") : tr("Close Zentrio Notes");
    QMessageBox box(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *stop = box.addButton(quitting ? tr("Stop and Quit") : tr("Stop and Close"),
                                      QMessageBox::DestructiveRole);
    QPushButton *wait = box.addButton(quitting ? tr("Wait and Quit") : tr("Wait and Close"),
                                      QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(wait);
    box.setEscapeButton(cancel);

    // The question follows the jobs as they go: their progress, and which of them still
    // run. Once none runs there is nothing left to ask, and the way out goes on.
    bool ended = false;
    // When the jobs end while the question is open, this closes the box as accepted and sets
    // `ended`, which later counts as a choice to go on even though no button was clicked.
    const auto describe = [&box, &ended, jobs] {
        if (!jobs->isBusy()) {
            ended = true;
            box.done(QDialog::Accepted);
            return;
        }
        QStringList running;
        bool backups = false;
        bool writes = false;
        for (ArchiveWorker *worker : jobs->running()) {
            const ArchiveJobs::Kind kind = jobs->kindOf(worker);
            running << ArchiveJobTexts::running(kind, worker->lastProgress());
            (kind == ArchiveJobs::Kind::Backup ? backups : writes) = true;
        }
        box.setText(running.join(QLatin1Char('\n')));
        // An import or restore keeps the batches it wrote; a backup stopped saves nothing.
        if (writes && backups) {
            box.setInformativeText(tr("Stop them now, keeping what is already stored but saving "
                                      "no backup, or wait until they are done."));
        } else if (backups) {
            box.setInformativeText(tr("Stop it now, saving no backup, or wait until it is done."));
        } else {
            box.setInformativeText(tr("Stop it now, keeping what is already stored, or wait "
                                      "until it is done."));
        }
    };
    describe();
    // Progress is drawn at most every ProgressIntervalMs, the last report always.
    QTimer progressShown;
    // Single-shot: the first progress report starts it and later reports are folded in while it
    // runs. Its timeout redraws with the latest state, so the box redraws at most once per 50 ms
    // and the last report still shows within 50 ms.
    progressShown.setSingleShot(true);
    progressShown.setInterval(ProgressIntervalMs);
    QObject::connect(&progressShown, &QTimer::timeout, &box, describe);
    QObject::connect(jobs, &ArchiveJobs::runningChanged, &box, describe);
    for (ArchiveWorker *worker : jobs->running()) {
        QObject::connect(worker, &ArchiveWorker::progress, &box, [&progressShown] {
            if (!progressShown.isActive())
                progressShown.start();
        });
    }
    PlainMessageBox::keepTitleWhole(box);
    // Skipped when describe() already found the jobs ended, since exec() would otherwise wait on a
    // box that was already done.
    if (!ended)
        box.exec();
    progressShown.stop();
    // Cancel, Escape or the box's close button: the jobs keep running, and the outcome connections
    // are cut so nothing writes to the local list afterwards.
    if (!ended && box.clickedButton() != stop && box.clickedButton() != wait) {
        disconnectAll();
        return false;
    }

    // The jobs may have ended while the question was open; then no wait window is shown. Wait
    // leaves `stopping` false, so the jobs run to their end.
    if (jobs->isBusy()) {
        const bool stopping = box.clickedButton() == stop;
        if (stopping)
            jobs->stopAll();
        WaitDialog waiting(parent, jobs, title, stopping);
        waiting.exec();
    }
    disconnectAll();

    QStringList said;
    // Outcomes are in the order the jobs finished, including any that ended before the user
    // answered.
    for (const auto &[kind, result] : std::as_const(outcomes)) {
        said << ArchiveJobTexts::outcome(kind, result);
        // What went wrong on the way of a stopped job, its clean-up included, is said too.
        if (result.stopped && !result.error.isEmpty() && !result.archiveCutShort)
            said << result.error;
    }
    // No message when no outcome was recorded.
    if (!said.isEmpty())
        PlainMessageBox::show(parent, QMessageBox::Information, title,
                              said.join(QLatin1Char('\n')));
    return true;
}
