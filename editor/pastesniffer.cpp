// SPDX-License-Identifier: MIT
#include "editor/pastesniffer.h"

#include <QList>
#include <QRegularExpression>

bool PasteSniffer::looksLikeHtml(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Surrounding white space is trimmed first, so an indented paste still counts; text that does
    // not then open with "<" is never HTML, whatever tags follow.
    if (trimmed.isEmpty() || !trimmed.startsWith(QLatin1Char('<')))
        return false;
    // Anchored to the start of the trimmed text, as in "<!DOCTYPE html>"; the \b keeps "<header>"
    // from matching as "<head".
    static const QRegularExpression documentStart(
        QStringLiteral(R"(^<(!doctype\s+html|html\b|body\b|head\b))"),
        QRegularExpression::CaseInsensitiveOption);
    // Matched anywhere in the text; the trailing \b lets "<pre>" through by its own alternative
    // but refuses "<path>".
    static const QRegularExpression element(
        QStringLiteral(R"(<(p|div|span|h[1-6]|ul|ol|li|a|strong|em|b|i|table|tr|td|th|br|hr|img|)"
                       R"(pre|code|blockquote|article|section|main|nav|header|footer|aside|)"
                       R"(figure|figcaption|dl|dt|dd)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return documentStart.match(trimmed).hasMatch() || element.match(trimmed).hasMatch();
}

bool PasteSniffer::looksLikeMarkdown(const QString &text)
{
    // Nothing is trimmed here: the line patterns allow up to three leading spaces themselves.
    if (text.isEmpty())
        return false;
    static const QList<QRegularExpression> patterns = [] {
        const auto lines = QRegularExpression::MultilineOption;
        return QList<QRegularExpression>{
            QRegularExpression(QStringLiteral(R"(^\s{0,3}#{1,6}\s+\S)"), lines),
            QRegularExpression(QStringLiteral(R"(^\s{0,3}[-*+]\s+\S)"), lines),
            QRegularExpression(QStringLiteral(R"(^\s{0,3}\d+\.\s+\S)"), lines),
            QRegularExpression(QStringLiteral(R"(^\s{0,3}>\s+\S)"), lines),
            QRegularExpression(QStringLiteral(R"(^\s{0,3}```)"), lines),
            QRegularExpression(QStringLiteral(R"(^\s*\|.*\|\s*$)"), lines),
            QRegularExpression(QStringLiteral(R"(\[[^\]]+\]\([^)]+\))")),
            QRegularExpression(QStringLiteral(R"(^\s*[-=]{3,}\s*$)"), lines),
        };
    }();
    // Any single match decides; e.g. "see [docs](x)" passes by its inline link, while "a - b" does
    // not, since a list marker must open a line.
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(text).hasMatch())
            return true;
    }
    return false;
}
