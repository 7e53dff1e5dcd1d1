// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QTextTable;
QT_END_NAMESPACE

/**
 * The "table" embed of a note body for a table of an editor document: the
 * compact JSON text of its cells and header flag, and the attributes carried
 * on the embed. DeltaDocument::insertNativeTable builds a table back from them.
 */
namespace TableJson {

QString text(const QTextTable *table);
QJsonObject attributes(const QTextTable *table);

} // namespace TableJson
