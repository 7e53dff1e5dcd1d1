// SPDX-License-Identifier: MIT
#include <ZentUpdate/updatedialog.h>

#include <ZentUpdate/releasenotesfetcher.h>

#include "notesbrowser.h"
#include "webaddress.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ZentUpdate {

// The download address is kept for onDownloadClicked, which runs after the constructor's locals
// are gone.
UpdateDialog::UpdateDialog(const Artifact &artifact, const QString &currentVersion,
                           const QString &appName, QWidget *parent)
    : QDialog(parent), m_downloadUrl(artifact.url)
{
    setWindowTitle(tr("Update available"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);

    auto *headline = new QLabel(tr("A new version of %1 is available.").arg(appName), this);
    headline->setObjectName(QStringLiteral("headlineLabel"));
    // Plain text, so an app name or version taken from the manifest is never rendered as markup.
    headline->setTextFormat(Qt::PlainText);
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    // pointSizeF() is -1 for a pixel-sized font. In that case the font is only made bold and keeps
    // its size.
    if (headlineFont.pointSizeF() > 0)
        headlineFont.setPointSizeF(headlineFont.pointSizeF() + 1);
    headline->setFont(headlineFont);
    layout->addWidget(headline);

    auto *versions = new QLabel(
        tr("You have version %1. The latest version is %2.").arg(currentVersion, artifact.version),
        this);
    versions->setObjectName(QStringLiteral("versionLabel"));
    versions->setTextFormat(Qt::PlainText);
    layout->addWidget(versions);

    // When the notes address is invalid or not an allowed web address, no browser is created.
    // m_notesBrowser is then null, and onNotesReady and the resize below skip it.
    if (artifact.releaseNotesUrl.isValid() && isAllowedWebAddress(artifact.releaseNotesUrl)) {
        m_notesBrowser = new QTextBrowser(this);
        m_notesBrowser->setObjectName(QStringLiteral("notesBrowser"));
        restrictNotesLinks(m_notesBrowser);
        m_notesBrowser->setPlaceholderText(tr("Loading release notes…"));
        m_notesBrowser->setMinimumHeight(150);
        layout->addWidget(m_notesBrowser);

        // The fetcher is a child of the dialog, so it is deleted together with the dialog.
        auto *fetcher = new ReleaseNotesFetcher(artifact.releaseNotesUrl,
                                                QStringLiteral("update-dialog"), this);
        connect(fetcher, &ReleaseNotesFetcher::notesReady, this, &UpdateDialog::onNotesReady);
        // The placeholder stays visible until one of the fetcher's two signals replaces it.
        connect(fetcher, &ReleaseNotesFetcher::notesUnavailable, this, [this] {
            m_notesBrowser->setMarkdown(tr("*Release notes are not available for this version.*"));
        });
        fetcher->fetch();
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *download = buttons->addButton(tr("Download"), QDialogButtonBox::AcceptRole);
    download->setDefault(true);
    // A mandatory update offers no Later button, only Download.
    if (!artifact.mandatory)
        buttons->addButton(tr("Later"), QDialogButtonBox::RejectRole);
    // Download goes through onDownloadClicked, which opens the address and then accepts the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &UpdateDialog::onDownloadClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The larger starting size is used only when the notes browser is shown. Otherwise the layout
    // decides the size.
    if (m_notesBrowser)
        resize(520, 420);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::onDownloadClicked()
{
    // The browser takes the download; the library never fetches or runs a build.
    if (m_downloadUrl.isValid() && isAllowedWebAddress(m_downloadUrl)) {
        if (!QDesktopServices::openUrl(m_downloadUrl))
            qWarning() << "ZentUpdate: QDesktopServices::openUrl failed for:" << m_downloadUrl;
    } else {
        qWarning() << "ZentUpdate: download URL is empty or invalid";
    }
    // The dialog is accepted even when the address was refused or the browser could not be opened.
    accept();
}

void UpdateDialog::onNotesReady(const QString &markdown)
{
    // Guards against a call when the dialog was built without a notes browser.
    if (m_notesBrowser)
        m_notesBrowser->setMarkdown(markdown);
}

} // namespace ZentUpdate
