// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace UpdateTest {

/**
 * Stands in for the default browser and applications: while it lives, every
 * address QDesktopServices::openUrl is given in one of its schemes lands in
 * urls instead of leaving the test.
 */
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QStringList &schemes = defaultSchemes());
    ~UrlCatcher() override;

    static QStringList defaultSchemes();

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url);

private:
    QStringList m_schemes;
};

} // namespace UpdateTest
