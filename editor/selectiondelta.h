// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>

QT_BEGIN_NAMESPACE
class QTextCursor;
QT_END_NAMESPACE

/**
 * The selection of an editor document as note-body operations, for the
 * editor's own clipboard format: every line with its line attributes, runs
 * with their inline attributes, attachments, dividers and whole tables, so
 * that a cut line pasted elsewhere comes back whole. The last line end is
 * included only when the selection holds it.
 */
class SelectionDelta
{
public:
    /// Empty for no selection and for a selection of table cells.
    static QJsonArray fromCursor(const QTextCursor &cursor);
};
