// SPDX-License-Identifier: MIT
#include "tests/sync/support/multipartform.h"

namespace SyncFake {

namespace {

// A parameter of a header value: name=token or name="quoted \"string\"".
std::optional<QByteArray> headerParameter(const QByteArray &value, const QByteArray &name)
{
    // Matching runs on a lowercased copy so the parameter name is case-insensitive, while the
    // value is read from the original to keep its case.
    const QByteArray lower = value.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name + '=', at)) >= 0) {
        // A match must start a parameter: looking for name in form-data; filename="a"; name="b"
        // skips the match inside filename and takes the one after the space.
        const bool startsWord = at == 0 || lower.at(at - 1) == ';' || lower.at(at - 1) == ' ';
        at += name.size() + 1;
        if (!startsWord)
            continue;
        QByteArray result;
        if (at < value.size() && value.at(at) == '"') {
            for (++at; at < value.size() && value.at(at) != '"'; ++at) {
                // A backslash takes the next byte literally; a quote left open runs to the end of
                // the value.
                if (value.at(at) == '\\' && at + 1 < value.size())
                    ++at;
                result += value.at(at);
            }
            return result;
        }
        // An unquoted value runs to the next semicolon and is trimmed.
        while (at < value.size() && value.at(at) != ';')
            result += value.at(at++);
        return result.trimmed();
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<FormPart>> parseForm(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const std::optional<QByteArray> boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    QList<FormPart> parts;
    // Anything before the first delimiter is skipped as preamble.
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    for (;;) {
        at += delimiter.size();
        // A delimiter followed by -- closes the body; a form with no parts before it gives an
        // empty list, not nothing.
        if (body.mid(at, 2) == "--")
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return std::nullopt;
        FormPart part;
        // Header lines are split on LF and trimmed, which also drops their CR; lines without a
        // colon are ignored.
        const QList<QByteArray> lines = body.mid(at, headersEnd - at).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name").value_or(QByteArray());
                if (const auto fileName = headerParameter(value, "filename"))
                    part.fileName = QString::fromUtf8(*fileName);
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype contentStart = headersEnd + 4;
        // A part's content ends at the CRLF before the next delimiter, and that CRLF is not kept
        // in the body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, contentStart);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(contentStart, next - contentStart);
        parts.append(part);
        // Skips only the CRLF so the next pass starts on the delimiter itself.
        at = next + 2;
    }
}

} // namespace SyncFake
