// SPDX-License-Identifier: MIT
#pragma once

#include "document/task.h"

#include <QList>

class QDateTime;
class QString;

/**
 * Finds the to-dos of a note body: checklist lines, check-box lines written as
 * text ("- [ ] call back", "- [x] done") and lines starting with "TODO:".
 */
class TaskExtractor
{
public:
    /// The items of one body in line order; a body that is not a Delta JSON
    /// array has none. Text after the body's last line feed is not examined.
    static QList<Task> extract(const QString &noteId, const QString &body,
                               const QDateTime &noteUpdatedAt);
};
