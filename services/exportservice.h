// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * Turns note bodies into the text of an export format. Stateless: static
 * functions that run on the caller's thread and never fail.
 */
class ExportService
{
public:
    /// The export format a window asks for. Any other value is plain text.
    enum Format {
        Markdown = 0,
        Html = 1,
        Pdf = 2, ///< HTML, printed to a PDF file
        PlainText = 3,
    };

    /**
     * The body (Delta JSON) as Markdown, HTML (also for Pdf) or plain text. An
     * empty body gives an empty text; a body that is not a JSON array, such as
     * plain text, comes back unchanged whatever the format.
     */
    static QString convertBody(const QString &body, ExportService::Format format);
};
