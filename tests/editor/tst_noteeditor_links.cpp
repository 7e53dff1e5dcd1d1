// SPDX-License-Identifier: MIT
// Links: finding them, the Insert and Edit Link dialog, removing them, and
// opening them (at once for web and mail addresses, after asking otherwise).
#include "editor/noteeditor.h"
#include "tests/editor/editortesting.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace EditorTesting;

namespace {

/// Catches the addresses handed to the desktop services.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Registers this object as the handler for each given scheme, so QDesktopServices::openUrl
    // calls for those schemes reach the open slot instead of the system, and nothing leaves the
    // test machine.
    explicit UrlCatcher(const QStringList &schemes) : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Removes every handler this object installed, so a later test or the system gets the default
    // handling back and the desktop services keep no pointer to a destroyed object.
    ~UrlCatcher() override
    {
        for (const QString &scheme : std::as_const(m_schemes))
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Every address received, in arrival order; the tests count it and read its entries to see
    // what the editor opened.
    QList<QUrl> opened;

public slots:
    // Called by name through setUrlHandler, so it must stay a slot called open that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

/// Fills the link dialog's fields (null leaves a field as it is) and presses a button.
void answerLinkDialog(const QString *text, const QString *url, bool accept,
                      QString *seenText = nullptr, QString *seenUrl = nullptr,
                      QString *focused = nullptr)
{
    // The closure is queued before the editor call that shows the dialog, as every test here does;
    // the pointers are copied into it, so the strings they point to must live until that call
    // returns.
    answerNextDialog([=](QDialog *dialog) {
        // Takes the first line edit found as the link text and the second as the address; fewer
        // than two fields would make at() assert.
        const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
        QLineEdit *textField = fields.at(0);
        QLineEdit *urlField = fields.at(1);
        if (seenText)
            *seenText = textField->text();
        if (seenUrl)
            *seenUrl = urlField->text();
        // Sums up where the focus starts: "text", "url", "url selected" when the address text is
        // selected, or "other".
        if (focused) {
            QWidget *focus = dialog->focusWidget();
            *focused = focus == textField ? QStringLiteral("text")
                       : focus == urlField
                           ? QStringLiteral("url%1").arg(urlField->hasSelectedText()
                                                             ? QStringLiteral(" selected")
                                                             : QString())
                           : QStringLiteral("other");
        }
        // The fields are read before they are written, so the seen values show what the dialog was
        // filled with, not what the test typed.
        if (text)
            textField->setText(*text);
        if (url)
            urlField->setText(*url);
        // Accepting applies the fields; rejecting must leave the note unchanged, which
        // cancelChangesNothing checks.
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

} // namespace

// Each private slot is one test case, run in turn by QTest.
class TestNoteEditorLinks : public QObject
{
    Q_OBJECT

private slots:
    void linkSpanAtBoundaries();
    void splitLinkIsFoundByFragment();
    void insertLinkOnSelection();
    void insertLinkWithChangedText();
    void insertLinkWithoutSelection();
    void blankAddressChangesNothing();
    void cancelChangesNothing();
    void twoParagraphsInTheDialog();
    void editLinkAddressOnly();
    void editLinkText();
    void removeLinkGivesPlainText();
    void openAddsHttpsToBareAddresses();
    void webAndMailAddressesOpenAtOnce();
    void otherSchemesAskFirst();
    void controlClickOpensTheLink();
};

// Lookup follows the character before the position, except at a line start. With "go " at 0..3,
// "here" at 3..7 and " now" at 7..11: at 3 the character before is a space, so there is no link;
// at 7 it is the final "e", so the link is found; at 8 it is a space again.
void TestNoteEditorLinks::linkSpanAtBoundaries()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("go ")),
                          text(QStringLiteral("here"), attrs("link", "https://a.org")),
                          text(QStringLiteral(" now")), lineEnd(),
                          text(QStringLiteral("top"), attrs("link", "https://b.org")), lineEnd()}),
                    false);
    // "go " is 0..3, the link 3..7.
    QVERIFY(!editor.linkSpanAt(3)); // the boundary belongs to "go "
    const auto inside = editor.linkSpanAt(5);
    QVERIFY(inside);
    QCOMPARE(inside->start, 3);
    QCOMPARE(inside->end, 7);
    QCOMPARE(inside->href, QStringLiteral("https://a.org"));
    QVERIFY(editor.linkSpanAt(7)); // the end belongs to the link
    QVERIFY(!editor.linkSpanAt(8));
    // A link at the start of its line is found at the line start.
    const int second = editor.document()->findBlockByNumber(1).position();
    // The result is dereferenced unchecked, so a missing span here crashes the test instead of
    // failing it.
    QCOMPARE(editor.linkSpanAt(second)->href, QStringLiteral("https://b.org"));
    // A position past the end of the document gives no span rather than an error.
    QVERIFY(!editor.linkSpanAt(10000));
}

// Two runs carry the same address but differ in bold, so they are separate document fragments, and
// the span found is just the fragment under the position: 0..2 at 1, 2..4 at 3, not one span 0..4.
void TestNoteEditorLinks::splitLinkIsFoundByFragment()
{
    NoteEditor editor;
    editor.loadNote(
        QStringLiteral("n"),
        body({text(QStringLiteral("ab"), attrs("link", "x")),
              text(QStringLiteral("cd"), QJsonObject{{QStringLiteral("link"), QStringLiteral("x")},
                                                     {QStringLiteral("bold"), true}}),
              lineEnd()}),
        false);
    QCOMPARE(editor.linkSpanAt(1)->end, 2);
    QCOMPARE(editor.linkSpanAt(3)->start, 2);
}

void TestNoteEditorLinks::insertLinkOnSelection()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("a ")),
                          text(QStringLiteral("word"), attrs("bold", true)), lineEnd()}),
                    false);
    placeCaret(editor, 2, 6);
    const QString address = QStringLiteral("example.com/page");
    QString seenText, seenUrl, focused;
    answerLinkDialog(nullptr, &address, true, &seenText, &seenUrl, &focused);
    editor.promptInsertLink();
    QCOMPARE(seenText, QStringLiteral("word"));
    QCOMPARE(seenUrl, QStringLiteral("https://"));
    QCOMPARE(focused, QStringLiteral("url selected"));
    // The word keeps its bold and links to the address as typed.
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a ")),
                   text(QStringLiteral("word"), QJsonObject{{QStringLiteral("bold"), true},
                                                            {QStringLiteral("link"), address}}),
                   lineEnd()}));
}

// A changed text replaces the selection and alone takes the link; the text on both sides stays
// plain.
void TestNoteEditorLinks::insertLinkWithChangedText()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("a word here")}), false);
    placeCaret(editor, 2, 6);
    const QString newText = QStringLiteral("site");
    const QString address = QStringLiteral("https://x.org");
    answerLinkDialog(&newText, &address, true);
    editor.promptInsertLink();
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a ")), text(newText, attrs("link", address)),
                   text(QStringLiteral(" here")), lineEnd()}));
}

// With only a caret, the focus starts on the text field. Leaving that field alone inserts the
// address as the link text, and the blanks around the address are trimmed from both the text and
// the link.
void TestNoteEditorLinks::insertLinkWithoutSelection()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("ab")}), false);
    placeCaret(editor, 1);
    const QString address = QStringLiteral("  https://x.org  ");
    QString focused;
    answerLinkDialog(nullptr, &address, true, nullptr, nullptr, &focused);
    editor.promptInsertLink();
    QCOMPARE(focused, QStringLiteral("text"));
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("a")),
                   text(QStringLiteral("https://x.org"), attrs("link", "https://x.org")),
                   text(QStringLiteral("b")), lineEnd()}));
    // Undo takes the insertion back in one step.
    editor.undo();
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("ab")}));
}

// An address of only blanks counts as empty, so even an accepted dialog leaves the note as it was.
void TestNoteEditorLinks::blankAddressChangesNothing()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("a word")});
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, 2, 6);
    const QString blank = QStringLiteral("   ");
    answerLinkDialog(nullptr, &blank, true);
    editor.promptInsertLink();
    QCOMPARE(editor.saveToDelta(), note);
}

// Rejecting the dialog discards a valid address the test typed.
void TestNoteEditorLinks::cancelChangesNothing()
{
    NoteEditor editor;
    const QString note = plainBody({QStringLiteral("a word")});
    editor.loadNote(QStringLiteral("n"), note, false);
    placeCaret(editor, 2, 6);
    const QString address = QStringLiteral("https://x.org");
    answerLinkDialog(nullptr, &address, false);
    editor.promptInsertLink();
    QCOMPARE(editor.saveToDelta(), note);
}

// A selection over two lines shows in the dialog with a newline between them; the link is then set
// on each line's text, and the line break stays outside the link.
void TestNoteEditorLinks::twoParagraphsInTheDialog()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"), plainBody({QStringLiteral("one"), QStringLiteral("two")}),
                    false);
    editor.selectAll();
    const QString address = QStringLiteral("https://x.org");
    QString seenText;
    answerLinkDialog(nullptr, &address, true, &seenText);
    editor.promptInsertLink();
    QCOMPARE(seenText, QStringLiteral("one\ntwo"));
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("one"), attrs("link", address)), lineEnd(),
                   text(QStringLiteral("two"), attrs("link", address)), lineEnd()}));
}

// The dialog is filled from the span found at 2, showing its text and old address. Changing only
// the address keeps italic on the text and leaves the caret at 4.
void TestNoteEditorLinks::editLinkAddressOnly()
{
    NoteEditor editor;
    editor.loadNote(
        QStringLiteral("n"),
        body({text(QStringLiteral("site"),
                   QJsonObject{{QStringLiteral("link"), QStringLiteral("https://old.org")},
                               {QStringLiteral("italic"), true}}),
              lineEnd()}),
        false);
    placeCaret(editor, 4);
    const QString address = QStringLiteral("https://new.org");
    QString seenText, seenUrl;
    answerLinkDialog(nullptr, &address, true, &seenText, &seenUrl);
    editor.editLinkSpan(*editor.linkSpanAt(2));
    QCOMPARE(seenText, QStringLiteral("site"));
    QCOMPARE(seenUrl, QStringLiteral("https://old.org"));
    QCOMPARE(editor.saveToDelta(),
             body({text(QStringLiteral("site"), QJsonObject{{QStringLiteral("link"), address},
                                                            {QStringLiteral("italic"), true}}),
                   lineEnd()}));
    QCOMPARE(editor.textCursor().position(), 4); // the caret does not move
}

// Editing only the text keeps the old address on the new text, and the "!" after it stays
// unlinked.
void TestNoteEditorLinks::editLinkText()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("site"), attrs("link", "https://old.org")),
                          text(QStringLiteral("!")), lineEnd()}),
                    false);
    const QString newText = QStringLiteral("page");
    answerLinkDialog(&newText, nullptr, true);
    editor.editLinkSpan(*editor.linkSpanAt(2));
    QCOMPARE(editor.saveToDelta(), body({text(newText, attrs("link", "https://old.org")),
                                         text(QStringLiteral("!")), lineEnd()}));
}

// Removing a link also takes away how a link looks: the run has no underline and uses the
// palette's text colour, and no span is found there any more.
void TestNoteEditorLinks::removeLinkGivesPlainText()
{
    NoteEditor editor;
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("site"), attrs("link", "https://x.org")), lineEnd()}),
                    false);
    editor.removeLinkSpan(*editor.linkSpanAt(1));
    QCOMPARE(editor.saveToDelta(), plainBody({QStringLiteral("site")}));
    const QTextCharFormat format = editor.document()->firstBlock().begin().fragment().charFormat();
    QVERIFY(!format.fontUnderline());
    QCOMPARE(format.foreground().color(), editor.palette().color(QPalette::Text));
    QVERIFY(!editor.linkSpanAt(1));
}

// Only https is caught, so the bare address has to reach the handler as https with host
// example.com; the empty address opens nothing, leaving a count of 1.
void TestNoteEditorLinks::openAddsHttpsToBareAddresses()
{
    UrlCatcher catcher({QStringLiteral("https")});
    NoteEditor editor;
    editor.openLink(QStringLiteral("example.com/a b"));
    editor.openLink(QString());
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened.first().scheme(), QStringLiteral("https"));
    QCOMPARE(catcher.opened.first().host(), QStringLiteral("example.com"));
}

// The confirmation counts its calls and would refuse; zero calls and three opened addresses show
// that http, https in capitals and mailto skip the question.
void TestNoteEditorLinks::webAndMailAddressesOpenAtOnce()
{
    UrlCatcher catcher({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
    NoteEditor editor;
    int asked = 0;
    editor.setLinkConfirmation([&asked](const QUrl &) {
        ++asked;
        return false;
    });
    editor.openLink(QStringLiteral("http://a.org"));
    editor.openLink(QStringLiteral("HTTPS://b.org"));
    editor.openLink(QStringLiteral("mailto:someone@example.com"));
    QCOMPARE(asked, 0);
    QCOMPARE(catcher.opened.size(), 3);
    QCOMPARE(catcher.opened.at(2).toString(), QStringLiteral("mailto:someone@example.com"));
}

// Schemes other than web and mail go through a question; ftp and zoommtg are caught here so an
// accepted question opens nothing real.
void TestNoteEditorLinks::otherSchemesAskFirst()
{
    UrlCatcher catcher({QStringLiteral("ftp"), QStringLiteral("zoommtg")});
    NoteEditor editor;

    // The question shows the address as plain text; Cancel opens nothing.
    QString question;
    // Starts as AutoText so that reading PlainText afterwards proves the box set that format.
    Qt::TextFormat format = Qt::AutoText;
    answerNextDialog([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        question = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Cancel)->click();
    });
    // The address contains tags; plain-text format makes the box show them as literal characters
    // instead of markup.
    editor.openLink(QStringLiteral("zoommtg://join?id=<b>1</b>"));
    QVERIFY(question.contains(QStringLiteral("zoommtg://join?id=")));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(catcher.opened.isEmpty());

    // Pressing Open on the same kind of question lets the address through unchanged.
    answerNextDialog([](QDialog *dialog) {
        qobject_cast<QMessageBox *>(dialog)->button(QMessageBox::Open)->click();
    });
    editor.openLink(QStringLiteral("ftp://files.example.com/x"));
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened.first().toString(), QStringLiteral("ftp://files.example.com/x"));

    // The question can be replaced; it gets the address.
    QUrl askedFor;
    // No dialog is queued now; the callback takes the place of the message box and gets the parsed
    // address, and returning true opens it.
    editor.setLinkConfirmation([&askedFor](const QUrl &url) {
        askedFor = url;
        return true;
    });
    editor.openLink(QStringLiteral("ftp://other.example.com"));
    QCOMPARE(askedFor.host(), QStringLiteral("other.example.com"));
    QCOMPARE(catcher.opened.size(), 2);
}

// The window must be shown and exposed so that the mouse positions map onto laid-out text.
void TestNoteEditorLinks::controlClickOpensTheLink()
{
    UrlCatcher catcher({QStringLiteral("https")});
    NoteEditor editor;
    editor.resize(500, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.loadNote(QStringLiteral("n"),
                    body({text(QStringLiteral("go ")),
                          text(QStringLiteral("here"), attrs("link", "https://a.org")), lineEnd()}),
                    false);
    const QPoint onLink = pointOf(editor, 4);
    // A plain click only moves the caret: nothing opens and the pointer stays an I-beam.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    QVERIFY(catcher.opened.isEmpty());
    QCOMPARE(editor.viewport()->cursor().shape(), Qt::IBeamCursor);
    // Holding Ctrl while clicking the same point opens the link once.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    QCOMPARE(catcher.opened.size(), 1);

    // With Ctrl held over a link the pointer is a hand.
    QMouseEvent move(QEvent::MouseMove, onLink, editor.viewport()->mapToGlobal(onLink),
                     Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    // A move event with Ctrl held and no button pressed is enough to switch the pointer over a
    // link.
    QCoreApplication::sendEvent(editor.viewport(), &move);
    QCOMPARE(editor.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

// Creates the application object and runs every test slot; the moc include is needed because
// classes with Q_OBJECT are defined in this file.
QTEST_MAIN(TestNoteEditorLinks)
#include "tst_noteeditor_links.moc"
