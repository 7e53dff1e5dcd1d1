// SPDX-License-Identifier: MIT
#include <ZentUpdate/whatsnewdialog.h>

#include "notesbrowser.h"
#include "webaddress.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ZentUpdate {

// The notes arrive already fetched. downloadUrl may be empty, in which case the dialog only shows
// them.
WhatsNewDialog::WhatsNewDialog(const QString &markdown, const QString &version,
                               const QString &currentVersion, const QString &appName,
                               QWidget *parent, const QUrl &downloadUrl)
    : QDialog(parent), m_downloadUrl(downloadUrl)
{
    setWindowTitle(tr("What's New in %1 %2").arg(appName, version));
    // A fixed starting size, since the notes browser has no natural height.
    resize(520, 420);

    auto *layout = new QVBoxLayout(this);

    auto *headline = new QLabel(tr("What's new in %1 %2").arg(appName, version), this);
    headline->setObjectName(QStringLiteral("headlineLabel"));
    headline->setTextFormat(Qt::PlainText);
    QFont headlineFont = headline->font();
    headlineFont.setBold(true);
    if (headlineFont.pointSizeF() > 0)
        headlineFont.setPointSizeF(headlineFont.pointSizeF() + 2);
    headline->setFont(headlineFont);
    layout->addWidget(headline);

    m_notesBrowser = new QTextBrowser(this);
    m_notesBrowser->setObjectName(QStringLiteral("notesBrowser"));
    // Link handling is restricted before the markdown is loaded, so every link in the notes is
    // judged by restrictNotesLinks.
    restrictNotesLinks(m_notesBrowser);
    m_notesBrowser->setMarkdown(markdown);
    layout->addWidget(m_notesBrowser);

    auto *footer = new QHBoxLayout;
    auto *running = new QLabel(tr("You are running version %1").arg(currentVersion), this);
    running->setObjectName(QStringLiteral("runningLabel"));
    running->setTextFormat(Qt::PlainText);
    // Shows the running version in small gray text, beside the buttons.
    running->setStyleSheet(QStringLiteral("color: gray; font-size: 11px;"));
    footer->addWidget(running);
    footer->addStretch();

    auto *buttons = new QDialogButtonBox(this);
    // Computed once and captured by the accepted handler, so the button and the action always
    // agree.
    const bool offersDownload = m_downloadUrl.isValid() && isAllowedWebAddress(m_downloadUrl);
    if (offersDownload)
        buttons->addButton(tr("Download %1").arg(version), QDialogButtonBox::AcceptRole);
    // Close has the reject role, so it emits rejected. Only the download button emits accepted.
    buttons->addButton(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::accepted, this, [this, offersDownload] {
        // The result of openUrl is not checked here. The dialog closes either way.
        if (offersDownload)
            QDesktopServices::openUrl(m_downloadUrl);
        accept();
    });
    // Closing is no refusal: the notes were shown either way.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    // After the stretch, so the buttons sit at the right end of the footer.
    footer->addWidget(buttons);
    layout->addLayout(footer);
}

WhatsNewDialog::~WhatsNewDialog() = default;

} // namespace ZentUpdate
