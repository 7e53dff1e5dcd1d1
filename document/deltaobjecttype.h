// SPDX-License-Identifier: MIT
#pragma once

#include <QTextFormat>

/**
 * Object types of the object replacement characters (U+FFFC) that stand for
 * a note body's embeds inside an editor document.
 */
namespace DeltaObjectType {

enum Type : int {
    /// An attachment embed, or an "image" embed with an attachment address;
    /// drawn by AttachmentRenderer.
    AttachmentObject = QTextFormat::UserObject + 1,
    /// A divider embed.
    DividerObject = QTextFormat::UserObject + 2,
    /// A table embed that shares its line with other content, or whose table
    /// text gives no table; written back as the same table embed.
    TableObject = QTextFormat::UserObject + 3,
    /// An embed this program does not model (an "image" with an outside
    /// address, another kind, an object with several keys); kept as read in
    /// DeltaFormatProperty::EmbedData and written back unchanged.
    UnknownEmbedObject = QTextFormat::UserObject + 4,
};

} // namespace DeltaObjectType
