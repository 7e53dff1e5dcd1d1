// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/artifact.h>
#include <ZentUpdate/zentupdate_export.h>

#include <QDialog>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTextBrowser;
QT_END_NAMESPACE

namespace ZentUpdate {

/**
 * "Update available": offers one build, shows its release notes when the
 * manifest names them, and opens its download address in the default
 * browser. Nothing is downloaded or run by the library itself.
 */
class ZENTUPDATE_EXPORT UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    /** Starts fetching the release notes at once when the artifact names them; the caller shows it.
     */
    UpdateDialog(const Artifact &artifact, const QString &currentVersion, const QString &appName,
                 QWidget *parent = nullptr);
    ~UpdateDialog() override;

public slots:
    /** Opens the download address in the browser, then closes the dialog as accepted. */
    void onDownloadClicked();
    void onNotesReady(const QString &markdown);

private:
    QUrl m_downloadUrl;
    // Null when the artifact names no usable release-notes address.
    QTextBrowser *m_notesBrowser = nullptr;
};

} // namespace ZentUpdate
