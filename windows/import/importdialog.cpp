// SPDX-License-Identifier: MIT
#include "windows/import/importdialog.h"

#include "services/archivejobs.h"
#include "services/archiveworker.h"
#include "services/importtypes.h"
#include "services/joplinimportservice.h"
#include "services/notestationimportservice.h"
#include "state/appstate.h"
#include "theme/style.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/import/archivejobtexts.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

/// The pause between entering the progress page and the start of the import, so that
/// the page is drawn before the first report of progress.
constexpr int StartDelayMs = 100;
/// How often, at most, the progress of one stage is drawn.
constexpr int ProgressIntervalMs = 50;

/// A path that a word-wrapped label may break after each folder.
QString breakableAfterFolders(const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return text;
}

/**
 * A page's own header, as the pages of the Preferences window open: the title in the
 * page-title font over a muted description. The wizard's built-in header is not used,
 * so that every page looks the same whether it has a description or not.
 */
QLabel *addPageHeader(QVBoxLayout *layout, const QString &title, const QString &description)
{
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setFont(Style::Font::pageTitle());
    layout->addWidget(titleLabel);
    if (!description.isEmpty()) {
        auto *descriptionLabel = new QLabel(description);
        descriptionLabel->setObjectName(QStringLiteral("pageDescription"));
        descriptionLabel->setWordWrap(true);
        descriptionLabel->setFont(Style::Font::pageDescription());
        descriptionLabel->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(descriptionLabel);
    }
    layout->addSpacing(12);
    return titleLabel;
}

} // namespace

ImportDialog::ImportDialog(AppState *state, ArchiveJobs *jobs, QWidget *parent)
    : QWizard(parent), m_state(state)
{
    setWindowTitle(tr("Import Notes"));
    setMinimumWidth(450);
    // No header banner, and Back and Next without arrows, as the other windows' buttons.
    setWizardStyle(QWizard::ClassicStyle);
    setButtonText(QWizard::BackButton, tr("Back"));
    setButtonText(QWizard::NextButton, tr("Next"));

    addPage(createFormatPage());
    addPage(createFilePage());
    addPage(createProgressPage());
    addPage(createResultPage());

    // Made with the wizard, so that whoever follows its progress can connect before it runs.
    m_worker = new ArchiveWorker(m_state->store(), this);
    m_worker->setObjectName(QStringLiteral("importWorker"));
    if (jobs)
        jobs->track(m_worker, ArchiveJobs::Kind::Import);
    connect(m_worker, &ArchiveWorker::progress, this, &ImportDialog::showProgress);
    // Once a stop is asked for, the label says how many notes the import keeps.
    connect(m_worker, &ArchiveWorker::batchStored, this, [this] {
        if (m_worker->isStopping())
            m_statusLabel->setText(
                ArchiveJobTexts::stopping(ArchiveJobs::Kind::Import, m_worker->stored()));
    });
    connect(m_worker, &ArchiveWorker::finished, this,
            [this](const ImportResult &result) { finishRun(titleOf(result), summaryOf(result)); });

    // Emitted once the wizard has set its buttons for the new page.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == ProgressPage)
            holdButtons();
    });
}

QWizardPage *ImportDialog::createFormatPage()
{
    auto *page = new QWizardPage(this);
    auto *layout = new QVBoxLayout(page);
    addPageHeader(layout, tr("Select Format"),
                  tr("Choose the format of the file you want to import."));
    m_joplinButton = new QRadioButton(tr("Joplin Export (.jex)"), page);
    m_noteStationButton = new QRadioButton(tr("Synology NoteStation (.nsx)"), page);
    m_joplinButton->setChecked(true);
    layout->addWidget(m_joplinButton);
    layout->addWidget(m_noteStationButton);
    layout->addStretch();
    return page;
}

QWizardPage *ImportDialog::createFilePage()
{
    auto *page = new QWizardPage(this);
    auto *layout = new QVBoxLayout(page);
    addPageHeader(layout, tr("Select File"), tr("Choose the file to import."));
    m_fileLabel = new QLabel(tr("No file selected"), page);
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_fileLabel->setTextFormat(Qt::PlainText);
    m_fileLabel->setWordWrap(true);
    auto *browseButton = new QPushButton(tr("Browse..."), page);
    connect(browseButton, &QPushButton::clicked, this, &ImportDialog::browse);
    layout->addWidget(m_fileLabel);
    layout->addWidget(browseButton, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWizardPage *ImportDialog::createProgressPage()
{
    auto *page = new QWizardPage(this);
    page->setCommitPage(true);
    // The import moves on by itself; the button waiting beside Back reads as it does on
    // the other pages.
    page->setButtonText(QWizard::CommitButton, buttonText(QWizard::NextButton));
    auto *layout = new QVBoxLayout(page);
    addPageHeader(layout, tr("Importing..."), tr("Please wait while your notes are imported."));
    m_progressBar = new QProgressBar(page);
    m_progressBar->setRange(0, 0);
    m_statusLabel = new QLabel(tr("Starting import..."), page);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_statusLabel);
    layout->addStretch();
    return page;
}

QWizardPage *ImportDialog::createResultPage()
{
    auto *page = new QWizardPage(this);
    page->setFinalPage(true);
    auto *layout = new QVBoxLayout(page);
    m_resultTitle = addPageHeader(layout, tr("Import Complete"), QString());
    m_resultLabel = new QLabel(page);
    m_resultLabel->setObjectName(QStringLiteral("resultLabel"));
    // The importer's failure text may quote names from the archive.
    m_resultLabel->setTextFormat(Qt::PlainText);
    m_resultLabel->setWordWrap(true);
    layout->addWidget(m_resultLabel);
    layout->addStretch();
    return page;
}

void ImportDialog::initializePage(int id)
{
    QWizard::initializePage(id);
    if (id != ProgressPage || m_runState != RunState::Idle)
        return;
    m_runState = RunState::Scheduled;
    QTimer::singleShot(StartDelayMs, this, &ImportDialog::runImport);
}

void ImportDialog::browse()
{
    const QString filter = m_joplinButton->isChecked()
                               ? tr("Joplin Export (*.jex);;All Files (*)")
                               : tr("NoteStation Export (*.nsx);;All Files (*)");
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Select Import File"), QString(), filter);
    if (path.isEmpty())
        return;
    m_filePath = path;
    m_fileLabel->setText(breakableAfterFolders(path));
    m_fileLabel->setToolTip(path);
}

void ImportDialog::runImport()
{
    if (m_runState != RunState::Scheduled)
        return;
    // Closed, hidden or somehow left before the import began: nothing is imported, and
    // entering the progress page again schedules it afresh.
    if (!isVisible() || currentId() != ProgressPage) {
        m_runState = RunState::Idle;
        return;
    }
    m_runState = RunState::Running;
    holdButtons();

    if (m_filePath.isEmpty()) {
        finishRun(tr("Nothing Imported"), tr("No file was selected, so nothing was imported."));
        return;
    }

    m_statusLabel->setText(tr("Starting import of %1...").arg(QFileInfo(m_filePath).fileName()));
    const QString path = m_filePath;
    const bool joplin = m_joplinButton->isChecked();
    m_worker->start([path, joplin](NoteStore *store, const ImportProgressCallback &progress) {
        return joplin ? JoplinImportService::import(path, store, progress)
                      : NoteStationImportService::import(path, store, progress);
    });
}

void ImportDialog::reject()
{
    // A running import is never cut off: it stops between batches, and the wizard stays
    // until it has, to say how far it got.
    if (m_runState == RunState::Running) {
        offerToStop();
        return;
    }
    QWizard::reject();
}

void ImportDialog::closeEvent(QCloseEvent *event)
{
    if (m_runState == RunState::Running) {
        event->ignore();
        offerToStop();
        return;
    }
    QWizard::closeEvent(event);
}

void ImportDialog::offerToStop()
{
    if (m_worker->isStopping())
        return;
    QMessageBox box(QMessageBox::Question, tr("Stop Import"), tr("Stop the import?"),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(tr("The notes imported so far are kept; the rest of the archive is "
                              "not imported."));
    QPushButton *stop = box.addButton(tr("Stop Import"), QMessageBox::DestructiveRole);
    QPushButton *goOn = box.addButton(tr("Continue Import"), QMessageBox::RejectRole);
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    PlainMessageBox::keepTitleWhole(box);
    // An import that ends while the question is open leaves nothing to ask: the question
    // goes, and the result page shows.
    connect(m_worker, &ArchiveWorker::finished, &box, [&box] { box.done(QDialog::Rejected); });
    box.exec();
    if (box.clickedButton() != stop || m_runState != RunState::Running)
        return;
    m_worker->requestStop();
    m_statusLabel->setText(
        ArchiveJobTexts::stopping(ArchiveJobs::Kind::Import, m_worker->stored()));
    button(QWizard::CancelButton)->setEnabled(false);
}

QString ImportDialog::titleOf(const ImportResult &result)
{
    if (!result.error.isEmpty() || (result.imported == 0 && result.errors > 0))
        return tr("Import Failed");
    if (result.stopped)
        return tr("Import Stopped");
    if (result.imported == 0)
        return tr("Nothing Imported");
    return tr("Import Complete");
}

QString ImportDialog::summaryOf(const ImportResult &result)
{
    const bool failed = !result.error.isEmpty() || result.errors > 0;
    if (result.imported == 0 && !failed && result.attachments == 0 && !result.stopped)
        return tr("The file holds no notes to import.");
    QString summary = result.stopped ? ArchiveJobTexts::outcome(ArchiveJobs::Kind::Import, result)
                      : result.imported == 0
                          ? tr("No notes were imported.")
                          : tr("Imported: %1 notes").arg(ArchiveJobTexts::number(result.imported));
    if (result.attachments > 0)
        summary += tr("\nAttachments: %1").arg(ArchiveJobTexts::number(result.attachments));
    if (result.skipped > 0)
        summary += tr("\nSkipped: %1").arg(ArchiveJobTexts::number(result.skipped));
    if (result.errors > 0)
        summary += tr("\nErrors: %1").arg(ArchiveJobTexts::number(result.errors));
    if (!result.error.isEmpty())
        summary += QLatin1String("\n\n") + result.error;
    return summary;
}

void ImportDialog::finishRun(const QString &title, const QString &summary)
{
    m_runState = RunState::Finished;
    m_resultTitle->setText(title);
    m_resultLabel->setText(summary);
    button(QWizard::CancelButton)->setEnabled(true);
    // The result page follows the commit page: the wizard offers no way back from it.
    if (currentId() == ProgressPage)
        next();
}

void ImportDialog::showProgress(int current, int total, const QString &message)
{
    const bool newStage = total != m_shownTotal;
    const bool stageEnds = total > 0 && current >= total;
    if (!newStage && !stageEnds && m_sinceShown.isValid() &&
        m_sinceShown.elapsed() < ProgressIntervalMs) {
        return;
    }
    m_shownTotal = total;
    m_sinceShown.start();

    if (total < 1) {
        m_progressBar->setRange(0, 0);
    } else {
        m_progressBar->setRange(0, total);
        m_progressBar->setValue(current);
    }
    // Once a stop is asked for, the label says so until the import has ended.
    if (!m_worker->isStopping())
        m_statusLabel->setText(message);
    holdButtons();
}

void ImportDialog::holdButtons()
{
    if (m_runState == RunState::Finished)
        return;
    button(QWizard::BackButton)->setEnabled(false);
    button(QWizard::CommitButton)->setEnabled(false);
    button(QWizard::NextButton)->setEnabled(false);
    // Cancel offers to stop a running import; once stopping, there is nothing more to ask.
    if (m_runState == RunState::Running && m_worker->isStopping())
        button(QWizard::CancelButton)->setEnabled(false);
}
