// SPDX-License-Identifier: MIT
#pragma once

#include "storage/syncstatus.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

/** One notebook: a row of table `notebooks`. A plain value. */
struct Notebook
{
    QString id;
    QString name;
    bool isDefault = false; ///< flag of older databases; such notebooks are migrated away
    bool isShared = false;
    QString ownerId; ///< owner of a notebook shared with this user
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> deletedAt;
    qint64 version = 1;
    SyncStatus syncStatus = SyncStatus::Pending;

    bool isDeleted() const { return deletedAt.has_value(); }
};

Q_DECLARE_METATYPE(Notebook)
