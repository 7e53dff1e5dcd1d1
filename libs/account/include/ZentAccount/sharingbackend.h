// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/sharemember.h>
#include <ZentAccount/zentaccount_export.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace ZentAccount {

/**
 * What the share dialog needs of whoever stores an item's shares. The program
 * implements it for its own items; the library never knows what an item is.
 *
 * Every completion is called exactly once, at once or later, on the GUI thread.
 */
class ZENTACCOUNT_EXPORT SharingBackend : public QObject
{
    Q_OBJECT

public:
    explicit SharingBackend(QObject *parent = nullptr);
    ~SharingBackend() override;

    /// The item's shares; an empty list also when they could not be read.
    virtual void listMembers(const QString &itemId,
                             std::function<void(QList<ShareMember>)> done) = 0;
    /// Success, and on failure a message for the user (may be empty).
    virtual void shareWith(const QString &itemId, const QString &accountId,
                           const QString &permission, std::function<void(bool, QString)> done) = 0;
    virtual void removeShare(const QString &itemId, const QString &shareId,
                             std::function<void(bool)> done) = 0;
};

} // namespace ZentAccount
