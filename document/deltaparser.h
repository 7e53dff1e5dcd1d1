// SPDX-License-Identifier: MIT
#pragma once

#include "document/deltaop.h"

#include <QList>

class QJsonArray;
class QString;

/**
 * Reads note bodies (Delta JSON: an array of operations) into DeltaOp values.
 * Stateless; malformed input never fails, it just yields fewer operations: a
 * text that is not JSON, or JSON that is not an array, has none, and elements
 * of the array that are not objects are skipped.
 */
class DeltaParser
{
public:
    static QList<DeltaOp> parse(const QJsonArray &ops);
    static QList<DeltaOp> parse(const QString &body);
};
