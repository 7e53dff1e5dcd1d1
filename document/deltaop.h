// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

/**
 * One operation of a note body as read: an insert of a run of text or of one
 * embedded object, with its attributes. Bodies from other writers may also hold
 * "retain" and "delete" operations, which are read and then ignored by every
 * consumer.
 */
struct DeltaOp
{
    enum Type {
        InsertText = 0,
        InsertEmbed = 1,
        Retain = 2,
        Delete = 3,
    };

    Type type = InsertText;
    /// The inserted text of an InsertText operation.
    QString text;
    /// The inserted object of an InsertEmbed operation.
    QJsonObject embed;
    /// The "attributes" object; empty when absent or not an object.
    QJsonObject attributes;
    /// The count of a Retain or Delete operation.
    int length = 0;

    bool isInsert() const { return type == InsertText || type == InsertEmbed; }

    /// The kind of an embed: its first key in ascending order, or empty.
    QString embedKey() const;

    /// Reads one operation; never fails (an unknown shape is an empty text insert).
    static DeltaOp fromJson(const QJsonObject &object);
};
