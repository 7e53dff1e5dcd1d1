// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QLatin1String>
#include <QString>

#include <optional>

/**
 * The embed kinds of a note body and the attachment address scheme, as the
 * body format, the editor document and the converters name them.
 */
namespace DeltaEmbed {

/// Embed key of an attachment; its value is the attachment address.
inline constexpr QLatin1String AttachmentKey("zentrio-notes-attachment");
inline constexpr QLatin1String ImageKey("image");
inline constexpr QLatin1String DividerKey("divider");
inline constexpr QLatin1String TableKey("table");
/// An attachment address is this prefix followed by the attachment id.
inline constexpr QLatin1String AttachmentAddressPrefix("zentrio-notes://attachment/");
/// The divider value the editor writes.
inline constexpr QLatin1String DividerValue("hr");

/// The attachment id of an address; a text without the prefix is taken as the id.
QString attachmentId(const QString &address);
/// The address of an attachment given by its id or already by its address.
QString attachmentAddress(const QString &idOrAddress);
/// Whether the text is an attachment address (case-sensitive prefix test).
bool isAttachmentAddress(const QString &text);

/// What the JSON text of a table embed holds.
struct Table
{
    /// The rows, each an array of cells: a cell is a list of operations or a string.
    QJsonArray rows;
    /// Whether the first row is a header row; true when the text does not say.
    bool hasHeader = true;

    /// The number of cells in the longest row.
    qsizetype columnCount() const;
};
/// The table of a table embed's text; nothing when the text is not a JSON object or has
/// no rows.
std::optional<Table> readTable(const QString &text);

} // namespace DeltaEmbed
