// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWizard>

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QLabel;
class QProgressBar;
class QRadioButton;
QT_END_NAMESPACE

class AppState;
class ArchiveWorker;
struct ImportResult;

/**
 * Imports one archive exported by Joplin (.jex) or Synology NoteStation
 * (.nsx): the user picks the format and the file, watches the import run and
 * reads a summary. The import runs on a thread of its own (ArchiveWorker), so
 * the windows stay responsive; its progress reports come back to the wizard.
 *
 * The import starts once, 100 ms after the progress page opens: on that page
 * Back and Commit are never offered, Cancel only until the import starts, and
 * a wizard closed or hidden before then imports nothing. While the import runs
 * the wizard does not close. The notes reach the other windows batch by batch,
 * through the repositories' change signals.
 */
class ImportDialog : public QWizard
{
    Q_OBJECT

public:
    /// The pages, in the order they are shown.
    enum PageId {
        FormatPage = 0,
        FilePage = 1,
        ProgressPage = 2, ///< a commit page: the import runs here
        ResultPage = 3,
    };

    /// `state` is borrowed and handed on to the importer.
    explicit ImportDialog(AppState *state, QWidget *parent = nullptr);

    /// Entering the progress page schedules the import, once.
    void initializePage(int id) override;

    /**
     * Starts the scheduled import; once it has ended, fills the result page and moves on
     * to it. Does nothing once the import has started, and nothing while the wizard is
     * hidden or shows another page: the schedule then lapses.
     */
    void runImport();

    /// Refused while the import runs.
    void reject() override;

    /// The result page's title: whether the import failed, did nothing or completed.
    static QString titleOf(const ImportResult &result);

    /**
     * The result page's text: the imported count (or that no notes were imported),
     * then the attachments, skipped and errors counts when above 0, then the failure
     * of the whole run after a blank line. A file that held nothing says so.
     */
    static QString summaryOf(const ImportResult &result);

protected:
    /// Refused while the import runs.
    void closeEvent(QCloseEvent *event) override;

private:
    enum class RunState {
        Idle,      ///< nothing scheduled
        Scheduled, ///< the progress page is shown and the import starts shortly
        Running,
        Finished,
    };

    QWizardPage *createFormatPage();
    QWizardPage *createFilePage();
    QWizardPage *createProgressPage();
    QWizardPage *createResultPage();

    void browse();
    /// The importer's progress report: the bar and the status text.
    void showProgress(int current, int total, const QString &message);
    /// Keeps Back and Commit unavailable on the progress page, and Cancel while the
    /// import runs.
    void holdButtons();
    /// The title and summary on the result page, which then shows.
    void finishRun(const QString &title, const QString &summary);

    AppState *m_state;
    /// Runs the import; made when the first one starts.
    ArchiveWorker *m_worker = nullptr;
    QRadioButton *m_joplinButton = nullptr;
    QRadioButton *m_noteStationButton = nullptr;
    QLabel *m_fileLabel = nullptr;
    /// The chosen file's full path; empty until one was chosen.
    QString m_filePath;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_resultTitle = nullptr;
    QLabel *m_resultLabel = nullptr;
    RunState m_runState = RunState::Idle;
    /// Since the progress was last shown; a report within a stage shows only
    /// when enough time has passed, so that a large import spends its time importing.
    QElapsedTimer m_sinceShown;
    /// The total of the last report shown: a new total is a new stage, shown at once.
    int m_shownTotal = -1;
};
