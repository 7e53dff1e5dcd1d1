// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QColor;
class QPainter;
class QRectF;
QT_END_NAMESPACE

/**
 * The small badges of a note row, drawn as vector figures in a 24-unit design grid mapped
 * onto the target square: two people for a shared note, a crossed-out cloud for a note not
 * yet synced and a warning triangle for a note in conflict. Each leaves the painter as it
 * found it.
 */
namespace NoteBadges {

void paintSharedBadge(QPainter *painter, const QRectF &rect, const QColor &color);
void paintPendingBadge(QPainter *painter, const QRectF &rect, const QColor &color);
void paintConflictBadge(QPainter *painter, const QRectF &rect, const QColor &color);

} // namespace NoteBadges
