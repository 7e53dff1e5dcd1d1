// SPDX-License-Identifier: MIT
#pragma once

#include <QTextFormat>

/**
 * The user properties that carry a note body's line attributes, inline
 * attributes and embeds inside an editor document (QTextDocument). The
 * document builder sets them, the serializer writes the body back from them,
 * the editor theme styles blocks by them and the editor's commands set, toggle
 * and test them.
 */
namespace DeltaFormatProperty {

enum Property : int {
    /// Block: heading level 1 to 6 (line attribute "header").
    HeadingLevel = QTextFormat::UserProperty + 1,
    /// Block: list kind as written in "list" ("bullet", "ordered", "checked",
    /// "unchecked" or any other text read from a body); empty means none.
    ListType = QTextFormat::UserProperty + 2,
    /// Block: line of a code block ("code-block"); true, or the text the body
    /// held. Its presence alone makes the block a code block, whatever its value.
    CodeBlock = QTextFormat::UserProperty + 3,
    /// Block: quoted line ("blockquote").
    Blockquote = QTextFormat::UserProperty + 4,
    /// Block: the paragraph was created next to a table when the table was
    /// inserted. While empty and directly before or after its table, it is
    /// left out of the body.
    TableFramingMarker = QTextFormat::UserProperty + 5,
    /// Block: line attributes without meaning here (JSON object), written back.
    ExtraLineAttributes = QTextFormat::UserProperty + 10,
    /// Character: inline attributes without meaning here (JSON object), written back.
    ExtraInlineAttributes = QTextFormat::UserProperty + 20,
    /// Character: the run is inline code by its own attribute, not merely set in
    /// the fixed-pitch font of a code-block line.
    ExplicitInlineCode = QTextFormat::UserProperty + 21,
    /// Character: the run is bold by its own attribute, not merely set in the
    /// bold font of a heading.
    ExplicitBold = QTextFormat::UserProperty + 22,
    /// Character of an object replacement character: a character of the body
    /// that a text document cannot hold as text (carriage return, paragraph
    /// separator, the frame markers U+FDD0 and U+FDD1, a literal U+FFFC). The
    /// object character stands for it and is written back as this text.
    LiteralText = QTextFormat::UserProperty + 23,
    /// Block: exists only while a table is being inserted.
    PendingTableAnchor = QTextFormat::UserProperty + 99,
    /// Character of an embed's object character: the embed's kind
    /// ("zentrio-notes-attachment", "image", "divider", "table", or another).
    EmbedKey = QTextFormat::UserProperty + 100,
    /// Character of an embed's object character: the embed's value as text
    /// (the attachment address, the divider value, the table's JSON text).
    EmbedValue = QTextFormat::UserProperty + 101,
    /// Character of an UnknownEmbedObject: the embed object exactly as read
    /// (JSON object), written back unchanged.
    EmbedData = QTextFormat::UserProperty + 102,
    /// Character of an embed's object character, or table format of a table
    /// read from a body: the "attributes" of the embed operation (JSON object),
    /// written back with it.
    EmbedAttributes = QTextFormat::UserProperty + 103,
};

} // namespace DeltaFormatProperty
