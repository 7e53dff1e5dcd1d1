// SPDX-License-Identifier: MIT
#include "document/converters/deltawalk.h"

#include <algorithm>
#include <cmath>

namespace DeltaWalk {

// Returns the attachment key's value, passed through DeltaEmbed::attachmentAddress, in preference
// to an image key. The image value comes back as is. A text segment has an empty embed, so it gets
// an empty address.
QString embedAddress(const Segment &segment)
{
    if (segment.embed.contains(DeltaEmbed::AttachmentKey))
        return DeltaEmbed::attachmentAddress(
            segment.embed.value(DeltaEmbed::AttachmentKey).toString());
    return segment.embed.value(DeltaEmbed::ImageKey).toString();
}

bool isTrue(const QJsonObject &attributes, QLatin1String key)
{
    const QJsonValue value = attributes.value(key);
    // Only a JSON true counts: the string "true" or the number 1 leaves the attribute off.
    return value.isBool() && value.toBool();
}

QString linkTarget(const QJsonObject &attributes)
{
    return attributes.value(LinkKey).toString();
}

int headingLevel(const QJsonObject &lineAttributes)
{
    const QJsonValue value = lineAttributes.value(HeaderKey);
    if (!value.isDouble())
        return 0;
    const double level = value.toDouble();
    // A number outside 1 to 6 or with a fraction makes no heading: 2.5 gives 0, 7 gives 0, 3.0
    // gives 3.
    if (level < 1 || level > 6 || level != std::floor(level))
        return 0;
    return int(level);
}

int listIndent(const QJsonObject &lineAttributes)
{
    const QJsonValue value = lineAttributes.value(IndentKey);
    if (!value.isDouble())
        return 0;
    const double indent = value.toDouble();
    // Deeper than any list is written.
    constexpr double Deepest = 100;
    // Zero, negatives and fractions give the outermost level, and 250 is capped to 100.
    if (indent < 1 || indent != std::floor(indent))
        return 0;
    return int(std::min(indent, Deepest));
}

QList<Segment> cellRuns(const QJsonValue &cell)
{
    QList<Segment> runs;
    // A cell that is not an array yields an empty array and so no runs.
    for (const DeltaOp &op : DeltaParser::parse(cell.toArray())) {
        if (op.type == DeltaOp::InsertText && !op.text.isEmpty())
            runs.append({op.text, op.attributes, {}});
    }
    return runs;
}

} // namespace DeltaWalk
