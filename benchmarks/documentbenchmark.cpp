// SPDX-License-Identifier: MIT
// Document: a long note (20,000 lines, a little over 1 MB of body, with lists,
// headings, code, formatting, attachments and a table) opened into the editor's
// document and saved back from it.

#include "benchmarks/benchmark.h"

#include "document/deltadocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextDocument>

namespace {

using Benchmark::measure;
using Benchmark::print;
using Benchmark::report;

const QStringList Words = {
    QStringLiteral("the"),      QStringLiteral("meeting"), QStringLiteral("notes"),
    QStringLiteral("for"),      QStringLiteral("project"), QStringLiteral("and"),
    QStringLiteral("budget"),   QStringLiteral("review"),  QStringLiteral("with"),
    QStringLiteral("team"),     QStringLiteral("Grüße"),   QStringLiteral("call"),
    QStringLiteral("tomorrow"), QStringLiteral("draft"),   QStringLiteral("résumé"),
    QStringLiteral("list"),     QStringLiteral("of"),      QStringLiteral("ideas"),
};

QJsonObject textOp(const QString &text, const QJsonObject &attributes = QJsonObject())
{
    QJsonObject op{{QStringLiteral("insert"), text}};
    // Leaving out an empty attributes object matters: the round trip at the end compares saved and
    // loaded bodies exactly, so an op must look the same as the document would write it.
    if (!attributes.isEmpty())
        op.insert(QStringLiteral("attributes"), attributes);
    return op;
}

QString words(QRandomGenerator &random, int count)
{
    // Each word is drawn on its own with replacement, so one word may repeat; a count of 0 gives
    // an empty string.
    QStringList chosen;
    for (int i = 0; i < count; ++i)
        chosen << Words.at(random.bounded(int(Words.size())));
    return chosen.join(QLatin1Char(' '));
}

QString tableText(int rows, int columns)
{
    QJsonArray cells;
    for (int r = 0; r < rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < columns; ++c) {
            const QString text = QStringLiteral("r%1 c%2").arg(r).arg(c);
            row.append(
                QJsonArray{r == 0 ? textOp(text, {{QStringLiteral("bold"), true}}) : textOp(text)});
        }
        cells.append(row);
    }
    const QJsonObject table{{QStringLiteral("cells"), cells}, {QStringLiteral("hasHeader"), true}};
    // The table goes into its insert as a compact JSON string, not as a nested object.
    return QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact));
}

/// A body in the written form with `lineCount` lines: paragraphs, empty lines,
/// bulleted, numbered and check lists, headings, code and quoted lines, bold,
/// inline code and link runs, a few attachments and one table in the middle.
QString longBody(int lineCount)
{
    // A fixed seed makes every run build the same body, so figures from different runs compare.
    QRandomGenerator random(20240601);
    QJsonArray ops;
    for (int lines = 0; lines < lineCount; ++lines) {
        // Kinds 0 to 13 start with one or two plain words; kinds 14 to 19 have no plain text, so
        // about 6 lines in 20 are empty.
        const int kind = random.bounded(20);
        // For kind 15 no plain text comes first, so the trailing space is never added and the line
        // holds just the bold word.
        const bool formatted = kind == 0 || kind == 5 || kind == 9 || kind == 15;
        QJsonArray line;
        // Empty lines between paragraphs, as in most long notes.
        if (kind < 14) {
            QString text = words(random, 1 + random.bounded(2));
            if (formatted)
                text += QLatin1Char(' ');
            line.append(textOp(text));
        }
        if (kind == 0 || kind == 15) {
            line.append(textOp(words(random, 1), {{QStringLiteral("bold"), true}}));
        } else if (kind == 5) {
            line.append(textOp(QStringLiteral("run()"), {{QStringLiteral("code"), true}}));
        } else if (kind == 9) {
            line.append(textOp(QStringLiteral("link"),
                               {{QStringLiteral("link"), QStringLiteral("https://example.com")}}));
        } else if (kind == 13) {
            // An attachment is an insert of an object, not of text; the suffix makes each
            // attachment's value unique.
            line.append(QJsonObject{
                {QStringLiteral("insert"),
                 QJsonObject{{QStringLiteral("zentrio-notes-attachment"),
                              QStringLiteral("zentrio-notes://attachment/a%1").arg(lines)}}}});
        }
        QJsonObject lineAttributes;
        // Kind 4 gives a checked line and kind 5 an unchecked one with its inline code run; kinds
        // 9 to 19 end with a plain newline.
        if (kind < 3)
            lineAttributes.insert(QStringLiteral("list"), QStringLiteral("bullet"));
        else if (kind == 3)
            lineAttributes.insert(QStringLiteral("list"), QStringLiteral("ordered"));
        else if (kind < 6)
            lineAttributes.insert(QStringLiteral("list"), kind == 4 ? QStringLiteral("checked")
                                                                    : QStringLiteral("unchecked"));
        else if (kind == 6)
            lineAttributes.insert(QStringLiteral("header"), 2);
        else if (kind == 7)
            lineAttributes.insert(QStringLiteral("code-block"), true);
        else if (kind == 8)
            lineAttributes.insert(QStringLiteral("blockquote"), true);
        // Line formats sit on the newline that ends the line, as in the delta form the document
        // reads.
        line.append(textOp(QStringLiteral("\n"), lineAttributes));

        if (lines == lineCount / 2) {
            line.append(QJsonObject{{QStringLiteral("insert"),
                                     QJsonObject{{QStringLiteral("table"), tableText(30, 5)}}}});
            line.append(textOp(QStringLiteral("\n")));
        }
        // as_const keeps the range loop from detaching the shared QJsonArray.
        for (const QJsonValue &op : std::as_const(line))
            ops.append(op);
    }
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

bool runDocument(const Benchmark::Options &options)
{
    const int lines = 20000;
    const QString body = longBody(lines);
    print(QStringLiteral("  body: %1 MB (%2 bytes), %3 lines and a table of 30 x 5 cells")
              .arg(body.toUtf8().size() / 1e6, 0, 'f', 2)
              .arg(body.toUtf8().size())
              .arg(lines));

    DeltaDocument document;
    // The same document is loaded on each repeat, so each load replaces the last one's content.
    const Benchmark::Samples load =
        measure(options.repeats, [&document, &body] { document.loadFromDelta(body); });
    report(QStringLiteral("open the body (build + layout)"), load, 500);

    QString saved;
    const Benchmark::Samples save =
        measure(options.repeats, [&document, &saved] { saved = document.toDeltaString(); });
    report(QStringLiteral("save the body (serialize)"), save, 300);

    // A plain string comparison, so saving must give the same compact JSON byte for byte, down to
    // key order and omitted attributes.
    const bool identical = saved == body;
    print(QStringLiteral("  blocks in the document: %1; saved body identical to the loaded one: %2")
              .arg(document.textDocument()->blockCount())
              .arg(identical ? QStringLiteral("yes") : QStringLiteral("NO")));
    // The section passes only when the round trip is exact, whatever the timings.
    return identical;
}

const Benchmark::Registration
    registration("document", "open and save a 20,000-line (1.2 MB) note in the editor's document",
                 runDocument);

} // namespace
