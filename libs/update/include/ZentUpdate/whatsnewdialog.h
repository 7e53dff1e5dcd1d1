// SPDX-License-Identifier: MIT
#pragma once

#include <ZentUpdate/zentupdate_export.h>

#include <QDialog>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTextBrowser;
QT_END_NAMESPACE

namespace ZentUpdate {

/**
 * Shows the release notes of one version, and offers that version's download
 * when a download address is given.
 */
class ZENTUPDATE_EXPORT WhatsNewDialog : public QDialog
{
    Q_OBJECT

public:
    WhatsNewDialog(const QString &markdown, const QString &version, const QString &currentVersion,
                   const QString &appName, QWidget *parent = nullptr,
                   const QUrl &downloadUrl = QUrl());
    ~WhatsNewDialog() override;

private:
    QTextBrowser *m_notesBrowser = nullptr;
    // Empty when the dialog offers no download.
    QUrl m_downloadUrl;
};

} // namespace ZentUpdate
