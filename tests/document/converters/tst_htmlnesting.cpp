// SPDX-License-Identifier: MIT
#include "document/converters/htmlnesting.h"

#include <QTest>

// Checks HtmlNesting::limit. It removes the tags of elements opened deeper than an allowed depth
// and keeps their text. It also breaks lists that have too many items into several lists.
class TestHtmlNesting : public QObject
{
    Q_OBJECT

private slots:
    void limitsDepth_data();
    void limitsDepth();
    void deepNestingIsCutInOnePass();
    void longListsGoOnAsNewLists();
};

// Each row gives the allowed depth, the input and the exact output expected. Depth counts the
// elements open at once, so depth 3 allows b, i and u but not an s inside them.
void TestHtmlNesting::limitsDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("limited");

    QTest::newRow("no deeper than the limit: unchanged") << 3 << "<b><i><u>x</u></i></b><s>y</s>"
                                                         << "<b><i><u>x</u></i></b><s>y</s>";
    // Depth 3: the s inside b, i and u would be the fourth open element, so both its tags go and x
    // joins y. The later s is at depth 1 and stays.
    QTest::newRow("one level too deep: its tags go, its text stays")
        << 3 << "<b><i><u><s>x</s>y</u></i></b><s>z</s>"
        << "<b><i><u>xy</u></i></b><s>z</s>";
    // Depth 2: div and b fit, but i and u would be third and fourth, so their tags go. No closing
    // tags are added for the elements left open.
    QTest::newRow("elements never closed") << 2 << "<div><b>a<i>b<u>c"
                                           << "<div><b>abc";
    // Names match in any letter case: </i> closes <I>, so it goes with it, and </b> stays as it
    // was written.
    QTest::newRow("letter case of names") << 1 << "<B><I>x</i></b>"
                                          << "<B>x</b>";
    // The closers that match nothing leave the depth at zero. So b opens at depth 1, and i, at
    // depth 2, is dropped.
    QTest::newRow("a closing tag that matches nothing is left as it is") << 1 << "</b></i><b><i>x"
                                                                         << "</b></i><b>x";
    // At depth 2 the </b> ends i as well, so u and s open at depths 1 and 2 and nothing is cut.
    QTest::newRow("a closing tag ends the elements inside its element too")
        << 2 << "<b><i>a</b><u><s>b</s></u>"
        << "<b><i>a</b><u><s>b</s></u>";

    // What the reader ends before it places an element does not count.
    QTest::newRow("paragraphs never closed") << 1 << "<p>a<p>b<p>c"
                                             << "<p>a<p>b<p>c";
    // Each new p ends the p before it and that p's b, so the depth never goes past 2.
    QTest::newRow("a paragraph ends the inline elements of the one before")
        << 2 << "<p><b>a<p><b>b<p><b>c"
        << "<p><b>a<p><b>b<p><b>c";
    // The div between them keeps the second p from ending the first. That p would be at depth 4,
    // so its tag goes.
    QTest::newRow("a paragraph inside a block inside a paragraph nests")
        << 3 << "<div><p>a<div><p>b"
        << "<div><p>a<div>b";
    QTest::newRow("list items never closed") << 2 << "<ul><li>a<li>b<li>c</ul>"
                                             << "<ul><li>a<li>b<li>c</ul>";
    // The b between the items keeps the second li from ending the first. It would sit at depth 4
    // under ul, li and b, so its tag goes and a and b run together.
    QTest::newRow("a list item inside an inline element of an item nests")
        << 3 << "<ul><li><b>a<li>b"
        << "<ul><li><b>ab";
    // Each td ends the cell before it and each tr ends the row before it, so the depth stays at 3.
    // Only the b, at depth 4, is dropped.
    QTest::newRow("table rows and cells never closed")
        << 3 << "<table><tr><td>a<td><b>b<tr><td>c</table>"
        << "<table><tr><td>a<td>b<tr><td>c</table>";
    QTest::newRow("definition terms never closed") << 2 << "<dl><dt>a<dd>b<dt>c<dd>d</dl>"
                                                   << "<dl><dt>a<dd>b<dt>c<dd>d</dl>";
    // The void elements and the self-closed i add no depth, so everything stays at depth 1.
    QTest::newRow("elements that hold nothing, and elements closed in their tag")
        << 1 << "<b><br><img src=x><hr><meta name=a><i/>x</b>"
        << "<b><br><img src=x><hr><meta name=a><i/>x</b>";

    // Tags are read as the reader reads them.
    QTest::newRow("a tag in a quoted attribute value is part of the value")
        << 1 << R"(<b title="<i>" alt='<u>'><s>x</s></b>)"
        << R"(<b title="<i>" alt='<u>'>x</b>)";
    // The comment and the <!x> declaration add no depth, so only the i is dropped.
    QTest::newRow("tags in a comment do not count") << 1 << "<!-- <b><i> --><b><!x><i>y"
                                                    << "<!-- <b><i> --><b><!x>y";
    // "< b >" counts as depth 1 and "< i >" is cut. "</ i >" and "</ b >" match nothing and are
    // kept.
    QTest::newRow("space after the bracket of an opening tag; a closing tag whose name "
                  "follows a space matches nothing")
        << 1 << "< b >< i >x</ i ></ b >"
        << "< b >x</ i ></ b >";
}

void TestHtmlNesting::limitsDepth()
{
    QFETCH(int, depth);
    QFETCH(QString, html);
    QFETCH(QString, limited);
    QCOMPARE(HtmlNesting::limit(html, depth), limited);
}

// Elements a hundred thousand deep, opened and closed again: only the allowed depth stays,
// each element with its own closing tag.
void TestHtmlNesting::deepNestingIsCutInOnePass()
{
    // Without a depth argument, limit uses MaximumDepth. The trailing <i>y</i> must come through
    // unchanged, which shows the count falls back to zero after the hundred thousand closing tags.
    const int levels = 100000;
    const QString html = QStringLiteral("<b>").repeated(levels) + QStringLiteral("x") +
                         QStringLiteral("</b>").repeated(levels) + QStringLiteral("<i>y</i>");
    const QString expected =
        QStringLiteral("<b>").repeated(HtmlNesting::MaximumDepth) + QStringLiteral("x") +
        QStringLiteral("</b>").repeated(HtmlNesting::MaximumDepth) + QStringLiteral("<i>y</i>");
    QCOMPARE(HtmlNesting::limit(html), expected);
}

// A list of more items than the reader takes in reasonable time goes on as new lists opened
// by its own tag; a list inside an item counts its own items.
void TestHtmlNesting::longListsGoOnAsNewLists()
{
    const int most = HtmlNesting::MaximumListItems;
    const QString opening = QStringLiteral("<OL type=\"i\">");
    const QString item = QStringLiteral("<li>x</li>");
    const QString nested = QStringLiteral("<li>y<ul><li>z</ul></li>");
    // The nested item is item number most, and its inner ul counts only its own single item. After
    // it come most + 1 more items, so the list holds 2 × most + 1 items in all.
    const QString html = opening + item.repeated(most - 1) + nested + item.repeated(most + 1) +
                         QStringLiteral("</OL>");
    // After its first most items, the outer list is closed with a lowercase </ol> and reopened
    // with its own opening tag. It then holds most items, is closed and reopened again, and holds
    // the last item, ended by the input's own </OL>.
    const QString expected = opening + item.repeated(most - 1) + nested + QStringLiteral("</ol>") +
                             opening + item.repeated(most) + QStringLiteral("</ol>") + opening +
                             item + QStringLiteral("</OL>");
    QCOMPARE(HtmlNesting::limit(html), expected);
}

QTEST_GUILESS_MAIN(TestHtmlNesting)
#include "tst_htmlnesting.moc"
