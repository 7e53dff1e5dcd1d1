// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QColor;
class QPainter;
class QRectF;
QT_END_NAMESPACE

/**
 * The glyphs of the sidebar rows, drawn as vector figures (all but the plus in a 24-unit
 * design grid mapped onto the target square): a list for "All Notes", a folder for a
 * notebook (with three dots when it is shared), a bin for "Trash" and a plus for "New
 * Notebook…". Each leaves the painter as it found it.
 */
namespace SidebarGlyphs {

void paintListGlyph(QPainter *painter, const QRectF &rect, const QColor &color);
void paintFolderGlyph(QPainter *painter, const QRectF &rect, const QColor &color);
void paintSharedFolderGlyph(QPainter *painter, const QRectF &rect, const QColor &color);
void paintTrashGlyph(QPainter *painter, const QRectF &rect, const QColor &color);
void paintPlusGlyph(QPainter *painter, const QRectF &rect, const QColor &color);

} // namespace SidebarGlyphs
