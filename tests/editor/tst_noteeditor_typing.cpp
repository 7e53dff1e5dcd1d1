// SPDX-License-Identifier: MIT
// Typing around structure: Return at the end of a heading, text typed at the
// ends of a link, and bold inside a heading, each shown as it is stored.
#include "document/deltaformatproperty.h"
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QSignalSpy>
#include <QTest>

using namespace EditorTesting;

namespace {

/// The weight and the link of every character as the editor draws it.
QStringList shownFormats(const QTextDocument *document)
{
    // Walks every block and, inside it, every fragment in document order, and emits one entry per
    // character, so two documents with the same text give lists that line up entry by entry. Any
    // difference in weight or link on any single character makes the lists unequal.
    QStringList shown;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (const QChar c : fragment.text()) {
                // Each entry is the character, its font weight and its link address joined by
                // colons. For example, an unlinked character gets an empty last field, so a link
                // that spreads onto typed text shows up as a changed field.
                shown << QStringLiteral("%1:%2:%3")
                             .arg(c)
                             .arg(fragment.charFormat().fontWeight())
                             .arg(fragment.charFormat().anchorHref());
            }
        }
    }
    return shown;
}

/// What the editor shows equals what a fresh editor shows for the body it saves.
void verifyShownAsStored(NoteEditor &editor)
{
    // Reloading the saved body into a second editor gives what the note looks like when opened
    // again. If the live editor draws a format that the delta does not keep, such as a heading
    // weight or a link carried onto new text, the two lists differ.
    NoteEditor reopened;
    reopened.loadNote(QStringLiteral("n"), editor.saveToDelta(), false);
    QCOMPARE(shownFormats(editor.document()), shownFormats(reopened.document()));
}

// Builds the attribute object for a link run by passing the address under the "link" key to attrs.
QJsonObject link(const QString &address)
{
    return attrs(QStringLiteral("link"), address);
}

} // namespace

class TestNoteEditorTyping : public QObject
{
    Q_OBJECT

private slots:
    void returnAtTheEndOfAHeadingStartsAPlainLine_data();
    void returnAtTheEndOfAHeadingStartsAPlainLine();
    void returnInsideAHeadingSplitsIt();
    void typingAtTheEndsOfALinkIsPlainText_data();
    void typingAtTheEndsOfALinkIsPlainText();
    void typingInsideALinkExtendsIt();
    void boldInAHeadingIsShownAsStored_data();
    void boldInAHeadingIsShownAsStored();
};

// Each level is reached two ways: loaded from a stored body with the caret placed after it, or
// made with setHeading on an empty line and then typed. Both routes must leave the caret in the
// same state.
void TestNoteEditorTyping::returnAtTheEndOfAHeadingStartsAPlainLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("heading 1 loaded from a body") << 1 << true;
    QTest::newRow("heading 2 loaded from a body") << 2 << true;
    QTest::newRow("heading 2 made with the command") << 2 << false;
    QTest::newRow("heading 6 made with the command") << 6 << false;
}

void TestNoteEditorTyping::returnAtTheEndOfAHeadingStartsAPlainLine()
{
    QFETCH(int, level);
    QFETCH(bool, loaded);

    NoteEditor editor;
    const QJsonObject heading = attrs(QStringLiteral("header"), level);
    if (loaded) {
        // The body is "Trip" followed by a heading line end, and caret position 4 is the end of
        // "Trip", where Return is pressed.
        editor.loadNote(QStringLiteral("n"), body({text(QStringLiteral("Trip")), lineEnd(heading)}),
                        false);
        placeCaret(editor, 4);
    } else {
        // This starts from one empty plain line. Typing "Trip" after setHeading also leaves the
        // caret at position 4.
        editor.loadNote(QStringLiteral("n"), plainBody({QString()}), false);
        editor.setHeading(level);
        QTest::keyClicks(&editor, QStringLiteral("Trip"));
    }
    // The spy is created only after setup, so it records just the signals caused by Return and
    // what follows.
    QSignalSpy state(&editor, &NoteEditor::formatStateChanged);

    QTest::keyClick(&editor, Qt::Key_Return);
    // At least one emission must exist before state.last() can be read.
    QVERIFY(!state.isEmpty());
    QCOMPARE(state.last().at(5).toInt(), 0); // the style box shows a plain line
    QTest::keyClicks(&editor, QStringLiteral("Passport"));
    // This turns only the "Passport" line into a bullet. The next Return must carry the bullet on,
    // giving "Charger" the same list attribute.
    editor.toggleBulletList();
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("Charger"));

    const QJsonObject bullet = attrs(QStringLiteral("list"), QStringLiteral("bullet"));
    // Only "Trip" keeps the header attribute. The heading must not leak onto the line Return
    // opened, nor onto the list built after it.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("Trip")), lineEnd(heading), text(QStringLiteral("Passport")),
                   lineEnd(bullet), text(QStringLiteral("Charger")), lineEnd(bullet)}));
    verifyShownAsStored(editor);
}

// Unlike Return at the end, Return inside the heading at position 4 splits "TripPlan" into two
// lines that both keep the same header attribute.
void TestNoteEditorTyping::returnInsideAHeadingSplitsIt()
{
    NoteEditor editor;
    const QJsonObject heading = attrs(QStringLiteral("header"), 2);
    editor.loadNote(QStringLiteral("n"), body({text(QStringLiteral("TripPlan")), lineEnd(heading)}),
                    false);
    placeCaret(editor, 4);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.saveToDelta(), body({text(QStringLiteral("Trip")), lineEnd(heading),
                                         text(QStringLiteral("Plan")), lineEnd(heading)}));
}

void TestNoteEditorTyping::typingAtTheEndsOfALinkIsPlainText_data()
{
    // Each row gives a stored body, a caret position, the text typed there and the body expected
    // after typing.
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    const QString address = QStringLiteral("https://example.com/project");
    // "See the " is 8 characters and "project page" is 12, so caret 20 sits just after the link's
    // last character.
    QTest::newRow("after a link in a sentence")
        << body({text(QStringLiteral("See the ")),
                 text(QStringLiteral("project page"), link(address)), lineEnd()})
        << 20 << QStringLiteral(" for details.")
        << body({text(QStringLiteral("See the ")),
                 text(QStringLiteral("project page"), link(address)),
                 text(QStringLiteral(" for details.")), lineEnd()});
    // Caret 4 is the end of "page", just before the first line end. The typed "!" must stay on
    // that line, unlinked.
    QTest::newRow("after a link that ends its line")
        << body({text(QStringLiteral("page"), link(address)), lineEnd(), text(QStringLiteral("x")),
                 lineEnd()})
        << 4 << QStringLiteral("!")
        << body({text(QStringLiteral("page"), link(address)), text(QStringLiteral("!")), lineEnd(),
                 text(QStringLiteral("x")), lineEnd()});
    // Caret 0 is before the link's first character. Text typed there must not join the link.
    QTest::newRow("before a link that starts its line")
        << body({text(QStringLiteral("page"), link(address)), lineEnd()}) << 0
        << QStringLiteral("My ")
        << body({text(QStringLiteral("My ")), text(QStringLiteral("page"), link(address)),
                 lineEnd()});
    // Caret 1 lies on the boundary between two links with different addresses. The typed text must
    // belong to neither of them.
    QTest::newRow("between two links")
        << body({text(QStringLiteral("a"), link(QStringLiteral("https://a.example"))),
                 text(QStringLiteral("b"), link(QStringLiteral("https://b.example"))), lineEnd()})
        << 1 << QStringLiteral(" and ")
        << body({text(QStringLiteral("a"), link(QStringLiteral("https://a.example"))),
                 text(QStringLiteral(" and ")),
                 text(QStringLiteral("b"), link(QStringLiteral("https://b.example"))), lineEnd()});
}

void TestNoteEditorTyping::typingAtTheEndsOfALinkIsPlainText()
{
    QFETCH(QString, note);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, caret);
    // The text is typed key by key, so the editor's own handling of each keystroke decides the
    // format of every new character.
    QTest::keyClicks(&editor, typed);
    QCOMPARE(editor.saveToDelta(), expected);
    verifyShownAsStored(editor);
}

// The caret is placed at 1, between "p" and "ge", inside the link. The typed "a" takes the link,
// so the saved body holds one linked run "page" rather than three runs.
void TestNoteEditorTyping::typingInsideALinkExtendsIt()
{
    NoteEditor editor;
    const QJsonObject target = link(QStringLiteral("https://example.com"));
    editor.loadNote(QStringLiteral("n"), body({text(QStringLiteral("pge"), target), lineEnd()}),
                    false);
    placeCaret(editor, 1);
    QTest::keyClicks(&editor, QStringLiteral("a"));
    QCOMPARE(editor.saveToDelta(), body({text(QStringLiteral("page"), target), lineEnd()}));
}

void TestNoteEditorTyping::boldInAHeadingIsShownAsStored_data()
{
    QTest::addColumn<int>("level");
    // Going by the row names, one level draws as bold already and the other does not. In both, the
    // bold attribute must be stored and shown the same way after reopening.
    QTest::newRow("heading 1, bold by its own weight") << 1;
    QTest::newRow("heading 3, lighter than bold") << 3;
}

void TestNoteEditorTyping::boldInAHeadingIsShownAsStored()
{
    QFETCH(int, level);

    NoteEditor editor;
    const QJsonObject heading = attrs(QStringLiteral("header"), level);
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("Trip plan")), lineEnd(heading)}), false);
    // Positions 5 to 9 of "Trip plan" select the word "plan".
    placeCaret(editor, 5, 9);
    QSignalSpy state(&editor, &NoteEditor::formatStateChanged);

    editor.toggleBold();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("Trip ")),
                   text(QStringLiteral("plan"), attrs(QStringLiteral("bold"), true)),
                   lineEnd(heading)}));
    // Argument 0 of formatStateChanged reports bold for the selection, so after the first toggle
    // it must be true.
    QVERIFY(state.last().at(0).toBool());
    verifyShownAsStored(editor);

    // A second toggle on the same selection removes bold. The body goes back to one plain run, and
    // the reported state turns false.
    editor.toggleBold();
    QCOMPARE(editor.saveToDelta(), body({text(QStringLiteral("Trip plan")), lineEnd(heading)}));
    QVERIFY(!state.last().at(0).toBool());
    verifyShownAsStored(editor);
}

QTEST_MAIN(TestNoteEditorTyping)
#include "tst_noteeditor_typing.moc"
