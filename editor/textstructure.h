// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

QT_BEGIN_NAMESPACE
class QTextBlock;
class QTextBlockFormat;
class QTextDocument;
class QTextTable;
QT_END_NAMESPACE

/**
 * Questions about the structure of an editor document that several of the
 * editor's rules ask: which container (the document's body, a frame or one
 * table cell) holds a position, whether a block is a list item and of which
 * kind, and whether a block carries line attributes of a note body.
 */
namespace TextStructure {

/// Whether two positions lie in the same container: the same innermost frame
/// and, inside a table, the same cell. An edit that spans two containers is
/// widened by the text document across table boundaries.
bool sameContainer(const QTextDocument *document, int first, int second);

/// Whether every position from start to end lies in the container of start:
/// no table or cell boundary lies between them.
bool rangeInOneContainer(const QTextDocument *document, int start, int end);

/// The innermost table holding the position, or null.
QTextTable *tableAt(const QTextDocument *document, int position);

/// The list kind a block format stands for: "checked" or "unchecked" by its
/// check-box marker, otherwise DeltaFormatProperty::ListType (empty for none).
QString listTypeOf(const QTextBlockFormat &format);

/// A block in a text list, or one with a check-box marker.
bool isListItem(const QTextBlock &block);

/// Whether a block format carries anything a note body writes on the line end
/// (heading, list, code block, quote, alignment other than left, carried
/// attributes).
bool hasLineAttributes(const QTextBlockFormat &format);

/// An empty paragraph made next to a table, which a body leaves out.
bool isEmptyFramingBlock(const QTextBlock &block);

} // namespace TextStructure
