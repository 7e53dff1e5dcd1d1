// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QJsonDocument;
class QTextBlockFormat;
class QTextCharFormat;
class QTextDocument;
class QTextTable;
class QTextTableCell;
QT_END_NAMESPACE

/**
 * Writes an editor document back as a note body (Delta JSON), the inverse of
 * DeltaDocument's builder. The output is deterministic (compact JSON, keys in
 * ascending order, neighbouring runs with equal attributes joined), so an
 * unchanged document always gives the same body text and bodies can be
 * compared as text.
 */
class DeltaSerializer
{
public:
    static QJsonArray serialize(const QTextDocument *document);
    /// The stored body: serialize() as compact JSON.
    static QString serializeToString(const QTextDocument *document);
    /// The inline attributes of one character format, as on an ordinary line.
    static QJsonObject charFormatToAttrs(const QTextCharFormat &format);
    /// The inline attributes of a run on a line of the given format: the bold
    /// font of a heading and the fixed-pitch font of a code line are the
    /// line's, not the run's.
    static QJsonObject runAttributes(const QTextCharFormat &format,
                                     const QTextBlockFormat &lineFormat);
    /// The operations of one table cell: text runs, with a bare line feed
    /// between two paragraphs; no line attributes, no embeds.
    static QJsonArray serializeCell(const QTextTableCell &cell);
    /// The JSON text that a table embed holds: {"cells": rows of serializeCell(),
    /// "hasHeader": hasHeader}, compact, the same for the same table.
    static QString serializeTable(const QTextTable *table, bool hasHeader);
    /**
     * JSON as bodies and table texts are written: compact, UTF-8 characters as
     * they are, except U+FEFF, which is written escaped so that every reader
     * (Qt's drops it at the start of a string otherwise) reads the same text.
     */
    static QString toJsonText(const QJsonDocument &json);
};
