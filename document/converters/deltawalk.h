// SPDX-License-Identifier: MIT
#pragma once

#include "document/deltaembed.h"
#include "document/deltaop.h"
#include "document/deltaparser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

/**
 * What the Markdown and HTML writers of DeltaConverter share: the attribute
 * keys they read, the segments a line is made of, and the walk over the
 * operations of a body that hands them its finished lines, dividers and tables.
 */
namespace DeltaWalk {

inline const QLatin1String BoldKey("bold");
inline const QLatin1String ItalicKey("italic");
inline const QLatin1String UnderlineKey("underline");
inline const QLatin1String StrikeKey("strike");
inline const QLatin1String CodeKey("code");
inline const QLatin1String LinkKey("link");
inline const QLatin1String HeaderKey("header");
inline const QLatin1String ListKey("list");
inline const QLatin1String CodeBlockKey("code-block");
inline const QLatin1String BlockquoteKey("blockquote");
inline const QLatin1String IndentKey("indent");
inline const QLatin1Char LineFeed('\n');

/// One piece of a line: a run of text with the inline attributes of its operation, or
/// an image or attachment standing in the line (`embed` not empty, `text` empty).
struct Segment
{
    QString text;
    QJsonObject attributes;
    QJsonObject embed;
};

/// The address an image or attachment segment shows; empty for text.
QString embedAddress(const Segment &segment);
bool isTrue(const QJsonObject &attributes, QLatin1String key);
/// The link target; empty when the value is not a string.
QString linkTarget(const QJsonObject &attributes);
/// The heading level 1 to 6 of a line, or 0: any other value, a fraction or
/// a value that is not a number makes no heading.
int headingLevel(const QJsonObject &lineAttributes);
/// The nesting level of a list line: 0 for the outermost list, 1 for a list inside its
/// item, and so on; 0 for any value that is not a whole number of at least 1.
int listIndent(const QJsonObject &lineAttributes);
/// The text runs of a table cell given as operations, each with its inline
/// attributes; embeds and empty runs add nothing.
QList<Segment> cellRuns(const QJsonValue &cell);

/**
 * Walks the operations of a body and hands every finished line, divider and
 * table to the writer. The text of a line waits as segments until its line
 * feed comes; the attributes of the operation holding that line feed are the
 * line's attributes. Images and attachments stand in their line as segments of
 * their own; embeds of other kinds add nothing and leave the line open. A divider or
 * table is a line of its own: the line end that follows it is part of it, and a divider
 * takes that line end's attributes (a quote) as its own.
 */
template<typename Writer>
void walkOps(const QJsonArray &ops, Writer &writer)
{
    const auto flushPending = [&writer] {
        if (!writer.segments.isEmpty())
            writer.writeLine(QJsonObject());
    };
    // A divider or table was written and its own line end is still to come: that line end
    // makes no empty line after it.
    bool embedLineOpen = false;
    // A divider waits for its line end, whose attributes say whether it stands in a quote.
    bool dividerWaiting = false;
    const auto writeWaitingDivider = [&](const QJsonObject &lineAttributes) {
        if (!dividerWaiting)
            return false;
        dividerWaiting = false;
        writer.writeDivider(lineAttributes);
        return true;
    };

    for (const DeltaOp &op : DeltaParser::parse(ops)) {
        if (op.type == DeltaOp::InsertText) {
            qsizetype start = 0;
            for (qsizetype end = op.text.indexOf(LineFeed); end >= 0;
                 end = op.text.indexOf(LineFeed, start)) {
                if (end > start) {
                    if (writeWaitingDivider(QJsonObject()))
                        embedLineOpen = true;
                    writer.segments.append({op.text.mid(start, end - start), op.attributes, {}});
                    embedLineOpen = false;
                }
                if (writeWaitingDivider(op.attributes))
                    embedLineOpen = false;
                else if (embedLineOpen && writer.segments.isEmpty())
                    embedLineOpen = false;
                else
                    writer.writeLine(op.attributes);
                start = end + 1;
            }
            if (start < op.text.size()) {
                writeWaitingDivider(QJsonObject());
                writer.segments.append({op.text.mid(start), op.attributes, {}});
                embedLineOpen = false;
            }
        } else if (op.type == DeltaOp::InsertEmbed) {
            const QString key = op.embedKey();
            if (key == DeltaEmbed::DividerKey) {
                writeWaitingDivider(QJsonObject());
                flushPending();
                dividerWaiting = true;
                embedLineOpen = false;
            } else if (key == DeltaEmbed::TableKey) {
                writeWaitingDivider(QJsonObject());
                flushPending();
                writer.writeTable(op.embed.value(DeltaEmbed::TableKey).toString());
                embedLineOpen = true;
            } else if (key == DeltaEmbed::AttachmentKey || key == DeltaEmbed::ImageKey) {
                Segment image{QString(), QJsonObject(), op.embed};
                if (!embedAddress(image).isEmpty()) {
                    writeWaitingDivider(QJsonObject());
                    writer.segments.append(image);
                    embedLineOpen = false;
                }
            }
        }
    }
    writeWaitingDivider(QJsonObject());
    flushPending();
}

} // namespace DeltaWalk
