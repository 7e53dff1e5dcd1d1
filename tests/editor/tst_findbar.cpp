// SPDX-License-Identifier: MIT
#include "editor/findbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shared editor text for every test. "two" in any case starts at 4, 12 and 20, "one" in any case
// at 0, 8 and 16, and the newline sits at 11.
const QString Text = QStringLiteral("one Two one\ntwo ONE two");

} // namespace

/**
 * The find bar over an editor: opening and closing, find as you type, next
 * and previous with wrap-around, match case, and a selection taken as the
 * search text.
 */
class TestFindBar : public QObject
{
    Q_OBJECT

private slots:
    // init builds a new window for each test, with the bar above the editor and the bar attached
    // to the editor before the window is shown; cleanup deletes it all again.
    void init();
    void cleanup();

    void opensWithFocusAndEscapeCloses();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void typingSearchesFromTheCurrentMatch();
    void matchCase();
    void noMatchesIsSaidAndChangesNothing();
    void selectionBecomesTheSearchText_data();
    void selectionBecomesTheSearchText();
    void buttonsAndReadOnlyEditors();
    void findsInsideTables();

private:
    // Each helper takes the bar's child of that type through findChild, so the tests assume the
    // bar has one line edit (the search field) and one label (the no-matches notice).
    QLineEdit *field() const { return m_bar->findChild<QLineEdit *>(); }
    QLabel *noMatches() const { return m_bar->findChild<QLabel *>(); }
    /// Where the editor's selection starts and what it holds.
    QPair<int, QString> selection() const
    {
        // The start says which occurrence is selected, since the same word occurs several times;
        // the text shows how much of it is selected.
        const QTextCursor cursor = m_editor->textCursor();
        return {cursor.selectionStart(), cursor.selectedText()};
    }
    // keyClicks sends one key press per character, so find-as-you-type runs again after every
    // letter, not once for the whole word.
    void type(const QString &text) { QTest::keyClicks(field(), text); }

    // The window owns the bar and the editor as Qt children; m_bar and m_editor are raw pointers
    // that dangle between cleanup and the next init.
    std::unique_ptr<QWidget> m_window;
    FindBar *m_bar = nullptr;
    QTextEdit *m_editor = nullptr;
};

void TestFindBar::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_bar = new FindBar(m_window.get());
    m_editor = new QTextEdit(m_window.get());
    m_editor->setPlainText(Text);
    m_bar->setEditor(m_editor);
    layout->addWidget(m_bar);
    layout->addWidget(m_editor);
    m_window->resize(600, 300);
    m_window->show();
    // Focus checks later on need an active window; a failed QVERIFY here fails the test function
    // before it runs.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestFindBar::cleanup()
{
    m_window.reset();
}

void TestFindBar::opensWithFocusAndEscapeCloses()
{
    // The bar starts hidden, so openBar is what shows it.
    QVERIFY(m_bar->isHidden());
    m_bar->openBar();
    QVERIFY(m_bar->isVisible());
    // QTRY_VERIFY polls, because focus moves through the event loop and not at once.
    QTRY_VERIFY(field()->hasFocus());
    type(QStringLiteral("two"));
    // Matching ignores case by default, so "two" first selects the capitalised "Two" at 4.
    QCOMPARE(selection(), qMakePair(4, QStringLiteral("Two")));

    QTest::keyClick(field(), Qt::Key_Escape);
    QVERIFY(m_bar->isHidden());
    // Escape hands focus back to the editor as well as hiding the bar.
    QTRY_VERIFY(m_editor->hasFocus());
    // The match stays selected; opening again offers the text to change.
    QCOMPARE(selection(), qMakePair(4, QStringLiteral("Two")));
    m_bar->openBar();
    // Reopening with "Two" still selected puts it in the field, selected, so typing replaces it.
    QCOMPARE(field()->selectedText(), QStringLiteral("Two"));
}

void TestFindBar::nextAndPrevious_data()
{
    QTest::addColumn<QString>("keys");
    // starts holds the selection start after each key, in order.
    QTest::addColumn<QList<int>>("starts");
    // Matches of "two" regardless of case start at 4, 12 and 20.
    QTest::newRow("Return goes forward and wraps to the top")
        << "nnnn" << QList<int>{12, 20, 4, 12};
    // From the match at 4, going back wraps to the last match at 20, then steps to 12 and 4.
    QTest::newRow("Shift+Return goes back and wraps to the end") << "ppp" << QList<int>{20, 12, 4};
    QTest::newRow("back and forth") << "npn" << QList<int>{12, 4, 12};
}

void TestFindBar::nextAndPrevious()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, starts);
    m_bar->openBar();
    type(QStringLiteral("two"));
    // Typing already selects the first match at 4, so the keys count from there.
    QCOMPARE(selection().first, 4);
    QList<int> seen;
    for (const QChar key : keys) {
        // Each 'p' in keys means Shift+Return and each other character plain Return.
        QTest::keyClick(field(), Qt::Key_Return,
                        key == QLatin1Char('p') ? Qt::ShiftModifier : Qt::NoModifier);
        seen << selection().first;
    }
    QCOMPARE(seen, starts);
    // Stepping through matches must not move focus out of the field.
    QVERIFY(field()->hasFocus());
}

void TestFindBar::typingSearchesFromTheCurrentMatch()
{
    QTextCursor caret(m_editor->document());
    // Position 5 lies inside "Two", after its "T" and before "wo".
    caret.setPosition(5);
    m_editor->setTextCursor(caret);
    m_bar->openBar();
    // From the caret on: the "one" at 8, not the one at 0.
    type(QStringLiteral("o"));
    // The first "o" at or after the caret at 5 is the one ending "Two", at 6.
    QCOMPARE(selection(), qMakePair(6, QStringLiteral("o")));
    type(QStringLiteral("n"));
    // "on" is searched from the current match at 6, so the next hit is 8, not the one at 0.
    QCOMPARE(selection(), qMakePair(8, QStringLiteral("on")));
    type(QStringLiteral("e"));
    QCOMPARE(selection(), qMakePair(8, QStringLiteral("one")));
    // Taking a letter back keeps the match where it is.
    QTest::keyClick(field(), Qt::Key_Backspace);
    // Although "on" also occurs at 0, the shorter text still matches at 8, so the selection just
    // shrinks.
    QCOMPARE(selection(), qMakePair(8, QStringLiteral("on")));
}

void TestFindBar::matchCase()
{
    m_bar->openBar();
    type(QStringLiteral("one"));
    QCOMPARE(selection(), qMakePair(0, QStringLiteral("one")));
    QTest::keyClick(field(), Qt::Key_Return);
    // Without match case the search for "one" moves on from 0 to the next "one" at 8.
    QCOMPARE(selection().first, 8);

    auto *matchCase = m_bar->findChild<QCheckBox *>();
    QCOMPARE(matchCase->text(), QStringLiteral("Match case"));
    // Turning on match case searches again from 8, where a lowercase "one" already sits, so
    // nothing moves.
    matchCase->click();
    // Searched again from the current match, in the new case.
    QCOMPARE(selection(), qMakePair(8, QStringLiteral("one")));
    QTest::keyClick(field(), Qt::Key_Return);
    // With case now counted, Return skips "ONE" at 16 and wraps back to 0.
    QCOMPARE(selection(), qMakePair(0, QStringLiteral("one")));

    field()->clear();
    type(QStringLiteral("ONE"));
    // Only the capitalised "ONE" at 16 matches now; Return wraps around to that same single match.
    QCOMPARE(selection(), qMakePair(16, QStringLiteral("ONE")));
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(selection(), qMakePair(16, QStringLiteral("ONE")));
}

void TestFindBar::noMatchesIsSaidAndChangesNothing()
{
    m_bar->openBar();
    QVERIFY(noMatches()->isHidden());
    type(QStringLiteral("two"));
    // "twox" occurs nowhere, so the notice shows while the earlier "Two" stays selected.
    type(QStringLiteral("x"));
    QCOMPARE(noMatches()->text(), QStringLiteral("No matches"));
    QVERIFY(noMatches()->isVisible());
    QCOMPARE(selection(), qMakePair(4, QStringLiteral("Two")));
    QTest::keyClick(field(), Qt::Key_Return);
    // Return with no match leaves both the selection and the text alone.
    QCOMPARE(selection(), qMakePair(4, QStringLiteral("Two")));
    QCOMPARE(m_editor->toPlainText(), Text);

    field()->clear();
    // An empty search text hides the notice again.
    QVERIFY(noMatches()->isHidden());
    type(QStringLiteral("zz"));
    QVERIFY(noMatches()->isVisible());
    m_bar->closeBar();
    m_bar->openBar();
    // Closing and reopening clears the notice even though the field was left with a failing text.
    QVERIFY(noMatches()->isHidden());
}

void TestFindBar::selectionBecomesTheSearchText_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("searched");
    // Selecting 4 to 7 covers exactly "Two".
    QTest::newRow("a word") << 4 << 7 << "Two";
    // Selecting 8 to 15 crosses the newline at 11, so the field keeps the text typed before.
    QTest::newRow("across lines: not a search text") << 8 << 15 << "earlier";
    QTest::newRow("no selection keeps the last text") << 3 << 3 << "earlier";
}

void TestFindBar::selectionBecomesTheSearchText()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, searched);
    m_bar->openBar();
    // A known earlier text lets each row tell whether opening replaced the field's text.
    type(QStringLiteral("earlier"));
    m_bar->closeBar();

    QTextCursor cursor(m_editor->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_bar->openBar();
    QCOMPARE(m_bar->searchText(), searched);
    // The field's text comes selected, so typing straight away replaces it.
    QCOMPARE(field()->selectedText(), searched);
    // The selection in the editor is left as it was.
    QCOMPARE(m_editor->textCursor().selectionStart(), from);
    QCOMPARE(m_editor->textCursor().selectionEnd(), to);
}

void TestFindBar::buttonsAndReadOnlyEditors()
{
    // Searching must still work when the editor can't be edited.
    m_editor->setReadOnly(true);
    m_bar->openBar();
    type(QStringLiteral("ONE"));
    // "ONE" matches without regard to case, so the first hit is "one" at 0.
    QCOMPARE(selection().first, 0);
    QToolButton *previous = nullptr;
    QToolButton *next = nullptr;
    QToolButton *close = nullptr;
    // The three buttons are told apart only by the start of their tool tips.
    for (QToolButton *button : m_bar->findChildren<QToolButton *>()) {
        if (button->toolTip().startsWith(QStringLiteral("Previous")))
            previous = button;
        else if (button->toolTip().startsWith(QStringLiteral("Next")))
            next = button;
        else if (button->toolTip().startsWith(QStringLiteral("Close")))
            close = button;
    }
    QVERIFY(previous && next && close);
    next->click();
    // Next steps 0, 8, 16; Previous then goes 8, 0 and wraps around to 16.
    QCOMPARE(selection().first, 8);
    next->click();
    QCOMPARE(selection().first, 16);
    previous->click();
    QCOMPARE(selection().first, 8);
    previous->click();
    previous->click();
    QCOMPARE(selection().first, 16);
    // Stepping through the matches never changes the document.
    QCOMPARE(m_editor->toPlainText(), Text);
    close->click();
    QVERIFY(m_bar->isHidden());
}

void TestFindBar::findsInsideTables()
{
    m_editor->clear();
    QTextCursor cursor(m_editor->document());
    cursor.insertText(QStringLiteral("Before"));
    // insertTable puts a 2 by 2 table after "Before"; the cell at row 1, column 1 is its last
    // cell.
    QTextTable *table = cursor.insertTable(2, 2);
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("needle"));
    m_bar->openBar();
    type(QStringLiteral("needle"));
    QCOMPARE(selection().second, QStringLiteral("needle"));
    // A cursor inside the table shows that the search reached the text in the table's cell.
    QVERIFY(m_editor->textCursor().currentTable());
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
