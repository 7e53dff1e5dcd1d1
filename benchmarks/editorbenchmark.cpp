// SPDX-License-Identifier: MIT
// Editor: typing into a note of 1 MB shown in the note editor. One keystroke
// covers the key handling, the document change and its layout, the change
// signals (unsaved state, autosave timer) and the word count; it has to stay
// well under one frame (16 ms). Then opening big bodies that can arrive from
// other members through sharing: large tables and long lists must not hold
// the window for more than a second.

#include "benchmarks/benchmark.h"
#include "benchmarks/inputprobe.h"
#include "benchmarks/notecorpus.h"

#include "editor/noteeditor.h"
#include "editor/wordcounter.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>

namespace {

using Benchmark::InputProbe;
using Benchmark::print;
using Benchmark::report;

constexpr double FrameMilliseconds = 16;
/// No body may hold the window longer than this while it opens.
constexpr double OpenMilliseconds = 1000;
/// What a big body should hold the window at most.
constexpr double AimMilliseconds = 200;

void sendKey(NoteEditor &editor, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&editor, &release);
}

/// Times `count` keystrokes one by one; with `paint`, each also waits for the
/// repaint it causes.
Benchmark::Samples typeKeys(NoteEditor &editor, int count, int key, const QString &text, bool paint)
{
    Benchmark::Samples samples;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        sendKey(editor, key, text);
        if (paint)
            QCoreApplication::processEvents();
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        samples.add(milliseconds, milliseconds);
    }
    return samples;
}

QString microseconds(const Benchmark::Samples &samples)
{
    return QStringLiteral("median %1 µs").arg(samples.median() * 1000, 0, 'f', 0);
}

void placeCaretMidway(NoteEditor &editor)
{
    const QTextBlock middle =
        editor.document()->findBlockByNumber(editor.document()->blockCount() / 2);
    QTextCursor cursor(middle);
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
}

QString compactJson(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

/// A body of one line, a rows × columns table with a header row, and one line.
QString tableBody(int rows, int columns)
{
    QJsonArray cells;
    for (int r = 0; r < rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < columns; ++c) {
            QJsonObject run{{QStringLiteral("insert"), QStringLiteral("r%1c%2").arg(r).arg(c)}};
            if (r == 0)
                run.insert(QStringLiteral("attributes"),
                           QJsonObject{{QStringLiteral("bold"), true}});
            row.append(QJsonArray{run});
        }
        cells.append(row);
    }
    const QJsonObject table{{QStringLiteral("cells"), cells}, {QStringLiteral("hasHeader"), true}};
    const QJsonObject lineEnd{{QStringLiteral("insert"), QStringLiteral("\n")}};
    const QJsonArray ops{
        QJsonObject{{QStringLiteral("insert"), QStringLiteral("before")}},
        lineEnd,
        QJsonObject{{QStringLiteral("insert"),
                     QJsonObject{{QStringLiteral("table"), compactJson(QJsonDocument(table))}}}},
        lineEnd,
        QJsonObject{{QStringLiteral("insert"), QStringLiteral("after")}},
        lineEnd,
    };
    return compactJson(QJsonDocument(ops));
}

/// A body of `lines` list items of one kind.
QString listBody(int lines, const QString &kind)
{
    QJsonArray ops;
    const QJsonObject lineEnd{
        {QStringLiteral("insert"), QStringLiteral("\n")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("list"), kind}}}};
    for (int i = 0; i < lines; ++i) {
        ops.append(QJsonObject{{QStringLiteral("insert"), QStringLiteral("item %1").arg(i)}});
        ops.append(lineEnd);
    }
    return compactJson(QJsonDocument(ops));
}

/**
 * The longest freeze of the window from the start of `action` until it answers input with the
 * result painted: a probe is posted as the action starts, and again each time the last one is
 * answered, until a probe posted after a paint is answered. A freeze lasts from the post of a
 * probe until its answer, so the first one holds the action itself.
 */
double longestFreeze(NoteEditor &editor, const std::function<void()> &action)
{
    InputProbe probe;
    probe.post();
    action();
    while (!probe.isAnswered())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    double longest = probe.waitedMs();
    // The window answers with the result laid out and painted.
    probe.post();
    editor.viewport()->repaint();
    while (!probe.isAnswered())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return std::max(longest, probe.waitedMs());
}

/// Times opening a body in a shown editor, until the window answers input with the whole
/// body built; checks that the body comes back unchanged.
bool reportOpening(NoteEditor &editor, const QString &label, const QString &body, int repeats)
{
    Benchmark::Samples freezes;
    for (int i = 0; i < repeats; ++i) {
        editor.clearNote();
        QCoreApplication::processEvents();
        const double freeze = longestFreeze(
            editor, [&editor, &body] { editor.loadNote(QStringLiteral("big"), body, true); });
        freezes.add(freeze, freeze);
    }
    const bool unchanged = editor.saveToDelta() == body;
    report(label, freezes, OpenMilliseconds,
           unchanged ? QStringLiteral("longest freeze")
                     : QStringLiteral("longest freeze; body CHANGED on save"));
    return unchanged;
}

/// About 1 MB of HTML as a web page gives it: paragraphs with formatting and links, lists.
QString htmlPage()
{
    const QString section = QStringLiteral(
        "<h2>Meeting notes</h2><p>The <b>budget</b> review with the <i>team</i> is "
        "<a href=\"https://example.com\">here</a>, tomorrow at ten, in the room by the stairs "
        "where the light is good and the chairs are not.</p>"
        "<ul><li>draft the plan</li><li>call the office</li></ul>");
    QString page = QStringLiteral("<html><body>");
    while (page.size() < 1024 * 1024)
        page += section;
    return page + QStringLiteral("</body></html>");
}

/// Pasting 1 MB of HTML at the end of an empty note, until the window answers input with the
/// pasted text in place.
void reportPaste(NoteEditor &editor, int repeats)
{
    const QString html = htmlPage();
    Benchmark::Samples freezes;
    int blocks = 0;
    for (int i = 0; i < repeats; ++i) {
        editor.loadNote(QStringLiteral("paste"), QString(), true);
        QCoreApplication::processEvents();
        auto *mime = new QMimeData;
        mime->setHtml(html);
        QGuiApplication::clipboard()->setMimeData(mime);
        const double freeze = longestFreeze(editor, [&editor] { editor.paste(); });
        freezes.add(freeze, freeze);
        blocks = editor.document()->blockCount();
    }
    report(QStringLiteral("paste 1 MB of HTML"), freezes, OpenMilliseconds,
           QStringLiteral("longest freeze, %1 lines pasted").arg(blocks));
}

bool runBigBodies(const Benchmark::Options &options)
{
    NoteEditor editor;
    editor.resize(900, 700);
    editor.show();
    QCoreApplication::processEvents();
    // Opened as many times as the other figures are measured; the median counts.
    const int repeats = options.repeats;
    print(QStringLiteral("  a freeze lasts until the window answers input again; "
                         "target %1 ms, aim %2 ms")
              .arg(OpenMilliseconds)
              .arg(AimMilliseconds));
    bool ok = true;
    ok &= reportOpening(editor, QStringLiteral("open a 100 × 50 table (5,000 cells)"),
                        tableBody(100, 50), repeats);
    ok &= reportOpening(editor,
                        QStringLiteral("open a 100 × 20 table (the largest the dialog makes)"),
                        tableBody(100, 20), repeats);
    ok &= reportOpening(editor, QStringLiteral("open a 200 × 200 table"), tableBody(200, 200),
                        repeats);
    ok &= reportOpening(editor, QStringLiteral("open a 300 × 300 table"), tableBody(300, 300),
                        repeats);
    ok &= reportOpening(editor, QStringLiteral("open 8,000 bulleted lines"),
                        listBody(8000, QStringLiteral("bullet")), repeats);
    ok &= reportOpening(editor, QStringLiteral("open 16,000 bulleted lines"),
                        listBody(16000, QStringLiteral("bullet")), repeats);
    ok &= reportOpening(editor, QStringLiteral("open 16,000 check-box lines"),
                        listBody(16000, QStringLiteral("unchecked")), repeats);
    ok &= reportOpening(editor, QStringLiteral("open 16,000 numbered lines"),
                        listBody(16000, QStringLiteral("ordered")), repeats);
    reportPaste(editor, repeats);
    return ok;
}

bool runEditor(const Benchmark::Options &options)
{
    NoteCorpus corpus(20240917);
    const QString body = corpus.bodyOfSize(1024 * 1024);
    const int keystrokes = std::max(20, options.repeats * 40);

    NoteEditor editor;
    editor.resize(900, 700);
    editor.show();
    QCoreApplication::processEvents();

    int wordCountSignals = 0;
    int savedStateSignals = 0;
    QObject::connect(&editor, &NoteEditor::wordCountChanged, &editor,
                     [&wordCountSignals](int) { ++wordCountSignals; });
    QObject::connect(&editor, &NoteEditor::savedStateChanged, &editor,
                     [&savedStateSignals](bool) { ++savedStateSignals; });

    const Benchmark::Samples load = Benchmark::measure(
        options.repeats, [&editor, &body] { editor.loadNote(QStringLiteral("n"), body, true); });
    QCoreApplication::processEvents();
    print(QStringLiteral("  body: %1 bytes, %2 lines, %3 words")
              .arg(body.toUtf8().size())
              .arg(editor.document()->blockCount())
              .arg(editor.wordCount()));
    report(QStringLiteral("open the note in the editor"), load, 500);

    // What the user feels: a thousand keystrokes as they come when writing (letters, now and
    // then a Return or a Backspace), each with its repaint; the slowest of them counts.
    placeCaretMidway(editor);
    Benchmark::Samples typing;
    for (int i = 0; i < 1000; ++i) {
        const bool lineBreak = i % 60 == 59;
        const bool erase = !lineBreak && i % 12 == 11;
        const int key = lineBreak ? Qt::Key_Return : erase ? Qt::Key_Backspace : Qt::Key_A + i % 26;
        const QString text = lineBreak ? QStringLiteral("\r")
                             : erase   ? QString()
                                       : QString(QChar(u'a' + i % 26));
        QElapsedTimer timer;
        timer.start();
        sendKey(editor, key, text);
        QCoreApplication::processEvents();
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        typing.add(milliseconds, milliseconds);
    }
    report(QStringLiteral("1,000 keystrokes with their repaint"), typing, FrameMilliseconds,
           QStringLiteral("letters, Return, Backspace mid-note; ") + microseconds(typing),
           Benchmark::Judged::ByWorst);

    placeCaretMidway(editor);
    wordCountSignals = savedStateSignals = 0;
    const Benchmark::Samples letter =
        typeKeys(editor, keystrokes, Qt::Key_A, QStringLiteral("a"), false);
    report(QStringLiteral("keystroke mid-note"), letter, FrameMilliseconds, microseconds(letter));
    const Benchmark::Samples space =
        typeKeys(editor, keystrokes, Qt::Key_Space, QStringLiteral(" "), false);
    report(QStringLiteral("space (new word) mid-note"), space, FrameMilliseconds,
           microseconds(space));
    const Benchmark::Samples lineBreak =
        typeKeys(editor, keystrokes / 4, Qt::Key_Return, QStringLiteral("\r"), false);
    report(QStringLiteral("Return (new line) mid-note"), lineBreak, FrameMilliseconds,
           microseconds(lineBreak));
    const Benchmark::Samples backspace =
        typeKeys(editor, keystrokes, Qt::Key_Backspace, QString(), false);
    report(QStringLiteral("Backspace mid-note"), backspace, FrameMilliseconds,
           microseconds(backspace));

    editor.moveCursor(QTextCursor::End);
    const Benchmark::Samples atEnd =
        typeKeys(editor, keystrokes, Qt::Key_B, QStringLiteral("b"), false);
    report(QStringLiteral("keystroke at the end"), atEnd, FrameMilliseconds, microseconds(atEnd));

    placeCaretMidway(editor);
    const Benchmark::Samples painted =
        typeKeys(editor, keystrokes, Qt::Key_C, QStringLiteral("c"), true);
    report(QStringLiteral("keystroke with its repaint"), painted, FrameMilliseconds,
           microseconds(painted));

    // Copying the whole note puts HTML, plain text and the editor's own format
    // on the clipboard; pasting it back reads the editor's own format.
    const Benchmark::Samples copyAll = Benchmark::measure(options.repeats, [&editor] {
        editor.selectAll();
        editor.copy();
    });
    report(QStringLiteral("copy the whole note"), copyAll, 1000);
    const Benchmark::Samples pasteAll = Benchmark::measure(1, [&editor] {
        editor.moveCursor(QTextCursor::End);
        editor.paste();
    });
    report(QStringLiteral("paste it at the end"), pasteAll, 1000);
    editor.undo();

    // The editor's own share of a keystroke: announcing the change (unsaved
    // state, autosave timer, word count) and reporting the format at the caret.
    // The rest of a keystroke is the text document's insertion and layout.
    Benchmark::Samples ownWork;
    for (int i = 0; i < keystrokes; ++i) {
        QElapsedTimer timer;
        timer.start();
        editor.onContentsChanged();
        editor.emitFormatState();
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        ownWork.add(milliseconds, milliseconds);
    }
    report(QStringLiteral("editor's own work per change"), ownWork, 0, microseconds(ownWork));

    // Every keystroke that changed the note announced it and its word count
    // (the direct calls above announced once each as well).
    const int changing = 6 * keystrokes + keystrokes / 4;
    print(QStringLiteral(
              "  change signals: %1 word counts and %2 unsaved states for %3 changing keys")
              .arg(wordCountSignals)
              .arg(savedStateSignals)
              .arg(changing));

    // The running count equals a count of the whole text.
    int recounted = 0;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
        recounted += WordCounter::countWords(block.text());
    const bool exact = recounted == editor.wordCount();
    print(QStringLiteral("  word count after typing: %1, recounted: %2 (%3)")
              .arg(editor.wordCount())
              .arg(recounted)
              .arg(exact ? QStringLiteral("exact") : QStringLiteral("DIFFERS")));
    const bool bigBodies = runBigBodies(options);
    return exact && wordCountSignals >= changing && savedStateSignals >= changing && bigBodies;
}

const Benchmark::Registration registration("editor", "type into a 1 MB note in the note editor",
                                           runEditor);

} // namespace
