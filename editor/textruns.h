// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

QT_BEGIN_NAMESPACE
class QTextCharFormat;
class QTextDocument;
QT_END_NAMESPACE

/**
 * Changes the character formats of the text in a range of an editor document
 * run by run. Object characters (attachments, dividers, tables kept as
 * objects, carried characters) are left alone: their formats say what they
 * are, and a format meant for text would turn them into nothing.
 */
namespace TextRuns {

/// Whether a character format is that of an object character.
bool isObject(const QTextCharFormat &format);

/// Gives each text run in [start, end) the format `reformat` makes from the
/// run's own; the changes are made after all runs were read.
void reformat(QTextDocument *document, int start, int end,
              const std::function<QTextCharFormat(const QTextCharFormat &)> &reformat);

} // namespace TextRuns
