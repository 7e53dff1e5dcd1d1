// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

namespace AccountTest {

/**
 * Stands in for the default web browser: while it lives, addresses that the
 * library opens through QDesktopServices are recorded here instead of
 * starting a browser. visit() then plays the browser: it loads an address
 * and follows its redirects, as a browser does after a sign-in.
 */
class BrowserStub : public QObject
{
    Q_OBJECT

public:
    explicit BrowserStub(QObject *parent = nullptr);
    ~BrowserStub() override;

    QList<QUrl> openedUrls() const { return m_opened; }
    QUrl lastOpened() const { return m_opened.isEmpty() ? QUrl() : m_opened.last(); }

    struct Page
    {
        int status = 0;
        QByteArray body;
        QString error; // empty when a page arrived
    };
    /** Loads `url`, following redirects, and waits (up to 5 s) for the page. */
    Page visit(const QUrl &url);

public Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    QList<QUrl> m_opened;
    QNetworkAccessManager m_network;
};

} // namespace AccountTest
