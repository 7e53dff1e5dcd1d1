// SPDX-License-Identifier: MIT
// The plain text of note bodies and the title, preview and emptiness made from it.

#include "storage/bodytext.h"
#include "storage/note.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The plain text exactly as it is defined, with Qt's JSON reader: the quick reader of
// BodyText must always agree with it.
QString referencePlainText(const QString &body)
{
    // An empty body is returned as empty text at once, without going to the JSON reader.
    if (body.isEmpty())
        return QString();
    // Qt's reader defines the rule: any parse error makes the body its own text, unchanged, and so
    // does a whole document that is not an array. For example `{"insert":"x"}` stays as it is, and
    // so does an array followed by stray characters.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return body;
    QString text;
    const QJsonArray operations = document.array();
    // Only elements that are objects with a string "insert" add text. Numbers, nulls, other ops
    // and embeds such as an image or a table add nothing. Which of two duplicate keys counts is
    // left to Qt's reader.
    for (const QJsonValue &operation : operations) {
        const QJsonValue insert = operation.toObject().value(QLatin1String("insert"));
        if (operation.isObject() && insert.isString())
            text += insert.toString();
    }
    return text;
}

// The title is the first line, trimmed, or the whole text when there is no line feed. For example
// "   Spaced title  \n\n  body  \n" gives "Spaced title".
QString referenceTitle(const QString &plain)
{
    const qsizetype lineFeed = plain.indexOf(u'\n');
    return (lineFeed < 0 ? plain : plain.left(lineFeed)).trimmed();
}

// The preview is what follows the first line feed. Text with no line feed has no preview.
QString referencePreview(const QString &plain)
{
    const qsizetype lineFeed = plain.indexOf(u'\n');
    if (lineFeed < 0)
        return QString();
    // The rest is trimmed before its line feeds become spaces. Trailing line feeds therefore
    // vanish and inner ones become single spaces: "milk\neggs\n" gives "milk eggs".
    QString rest = plain.mid(lineFeed + 1).trimmed();
    rest.replace(u'\n', u' ');
    // The length is counted in UTF-16 units: up to 120 is shown whole, and more is cut and ends in
    // "...".
    if (rest.size() <= 120)
        return rest;
    // When the 120th unit (index 119) is the first half of a surrogate pair, cutting at 120 would
    // split the pair, so the whole pair is left out. With 118 'a' before an emoji, index 119 is
    // the pair's second half and the cut at 120 keeps it.
    const qsizetype cut = rest.at(119).isHighSurrogate() ? 119 : 120;
    return rest.left(cut) + QStringLiteral("...");
}

// Builds a one-op body with Qt's writer in compact form, so Qt itself escapes line feeds and
// quotes in the text.
QString textBody(const QString &text)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("insert"), text}}})
            .toJson(QJsonDocument::Compact));
}

} // namespace

// Checks BodyText's views against fixed expectations, and against the reference functions above on
// hand-picked and randomly damaged bodies.
class TestBodyText : public QObject
{
    Q_OBJECT

private slots:
    void views_data();
    void views();
    void previewLength_data();
    void previewLength();
    void quickReaderAgreesWithQt_data();
    void quickReaderAgreesWithQt();
    void quickReaderAgreesWithQtOnDamagedBodies();
    void searchText_data();
    void searchText();
    void noteUsesTheViews();
};

void TestBodyText::views_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("isBlank");

    // The plain text keeps every line feed. The preview loses the trailing one to trimming, and
    // only the middle one becomes a space.
    QTest::newRow("lines in one insert: the last line feed is trimmed, the other is a space")
        << R"([{"insert":"Groceries\nmilk\neggs\n"}])"
        << "Groceries\nmilk\neggs\n"
        << "Groceries"
        << "milk eggs" << false;
    QTest::newRow("no line feed: all title, no preview") << R"([{"insert":"Just one line"}])"
                                                         << "Just one line"
                                                         << "Just one line"
                                                         << "" << false;
    QTest::newRow("not JSON: the body is its own text") << "First line\nsecond line\nthird"
                                                        << "First line\nsecond line\nthird"
                                                        << "First line"
                                                        << "second line third" << false;
    QTest::newRow("a JSON object is not a body: shown as text") << R"({"insert":"x"})"
                                                                << R"({"insert":"x"})"
                                                                << R"({"insert":"x"})"
                                                                << "" << false;
    QTest::newRow("garbage after the array: shown as text") << R"([{"insert":"a\n"}] x)"
                                                            << R"([{"insert":"a\n"}] x)"
                                                            << R"([{"insert":"a\n"}] x)"
                                                            << "" << false;
    // The image embed adds no text, leaving "\n\n". Title and preview trim to empty, and the body
    // counts as blank.
    QTest::newRow("only an image and line feeds: blank")
        << R"([{"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/a1"}},)"
           R"({"insert":"\n"},{"insert":"\n"}])"
        << "\n\n"
        << ""
        << "" << true;
    QTest::newRow("empty body") << ""
                                << ""
                                << ""
                                << "" << true;
    QTest::newRow("empty array") << "[]"
                                 << ""
                                 << ""
                                 << "" << true;
    // Text that is not JSON is kept as it is, yet white space alone still counts as blank.
    QTest::newRow("white space only, not JSON") << " \n \t"
                                                << " \n \t"
                                                << ""
                                                << "" << true;
    QTest::newRow("formatted runs join; attributes add nothing")
        << R"([{"insert":"Hello "},{"attributes":{"bold":true},"insert":"world"},)"
           R"({"attributes":{"header":1},"insert":"\n"},{"insert":"item"},)"
           R"({"attributes":{"list":"checked"},"insert":"\n"}])"
        << "Hello world\nitem\n"
        << "Hello world"
        << "item" << false;
    // Of these seven elements only the object with the string insert "Title\n" adds text.
    QTest::newRow("elements that are not objects, and other ops, add nothing")
        << R"([1,"loose",null,{"retain":3},{"insert":"Title\n"},{"insert":5},{"delete":1}])"
        << "Title\n"
        << "Title"
        << "" << false;
    QTest::newRow("escapes are decoded")
        << R"([{"insert":"Tab\there \"quoted\" \\ \/ \u00e9\u4e2d\n"}])"
        << "Tab\there \"quoted\" \\ / \u00e9\u4e2d\n"
        << "Tab\there \"quoted\" \\ / \u00e9\u4e2d"
        << "" << false;
    QTest::newRow("title and preview trimmed")
        << R"([{"insert":"   Spaced title  \n\n  body  \n"}])"
        << "   Spaced title  \n\n  body  \n"
        << "Spaced title"
        << "body" << false;
    // The table's cells are text inside a JSON string, so the plain text ignores them; only
    // searchText reads them.
    QTest::newRow("a table embed adds nothing")
        << R"([{"insert":"Plan\n"},{"insert":{"table":"{\"cells\":[[[{\"insert\":\"cell\"}]]]}"}},)"
           R"({"insert":"\n"}])"
        << "Plan\n\n"
        << "Plan"
        << "" << false;
}

void TestBodyText::views()
{
    QFETCH(QString, body);
    QFETCH(QString, plainText);
    QFETCH(QString, title);
    QFETCH(QString, preview);
    QFETCH(bool, isBlank);

    // Each view computed on its own must match the same field of summarize.
    QCOMPARE(BodyText::plainText(body), plainText);
    QCOMPARE(BodyText::title(body), title);
    QCOMPARE(BodyText::preview(body), preview);
    QCOMPARE(BodyText::isBlank(body), isBlank);

    const BodyText::Summary summary = BodyText::summarize(body);
    QCOMPARE(summary.plainText, plainText);
    QCOMPARE(summary.title, title);
    QCOMPARE(summary.preview, preview);
    // Summary fields must be non-null even where they are empty, as in the empty-body rows.
    QVERIFY(!summary.plainText.isNull() && !summary.title.isNull() && !summary.preview.isNull());
}

void TestBodyText::previewLength_data()
{
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("preview");

    const QString x120(120, u'x');
    // One code point written as two UTF-16 units, which lets the rows test a cut that falls inside
    // a pair.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
    QTest::newRow("120 characters are shown whole") << x120 << x120;
    QTest::newRow("121 characters give 120 and ...")
        << x120 + QStringLiteral("y") << x120 + QStringLiteral("...");
    // The trim removes trailing white space before the length test, leaving exactly 120 units, so
    // nothing is cut.
    QTest::newRow("white space after 120 is trimmed, nothing is cut")
        << x120 + QStringLiteral("  \n \n  ") << x120;
    QTest::newRow("leading white space does not count") << QStringLiteral("\n   \n") + x120 << x120;
    // "a\nb\n" plus 120 x becomes "a b " plus 120 x, 124 units. The first 120 units are "a b " and
    // 116 x, followed by "...".
    QTest::newRow("line feeds become spaces before cutting")
        << QStringLiteral("a\nb\n") + x120 << QStringLiteral("a b ") + x120.left(116) + "...";
    QTest::newRow("a pair across the cut is left out whole")
        << QString(119, u'a') + smile + QStringLiteral("tail")
        << QString(119, u'a') + QStringLiteral("...");
    QTest::newRow("a pair that ends at the cut is kept")
        << QString(118, u'a') + smile + QStringLiteral("tail")
        << QString(118, u'a') + smile + QStringLiteral("...");
    QTest::newRow("a long rest of a long note")
        << QString(5000, u'z') << QString(120, u'z') + QStringLiteral("...");
}

void TestBodyText::previewLength()
{
    QFETCH(QString, rest);
    QFETCH(QString, preview);

    // "Title\n" takes the first line, so the rest becomes the preview. The final line feed is
    // trimmed away.
    const QString body = textBody(QStringLiteral("Title\n") + rest + QStringLiteral("\n"));
    QCOMPARE(BodyText::preview(body), preview);
    QCOMPARE(BodyText::summarize(body).preview, preview);
    // A body that is not JSON follows the same rule.
    QCOMPARE(BodyText::preview(QStringLiteral("Title\n") + rest), preview);
}

void TestBodyText::quickReaderAgreesWithQt_data()
{
    QTest::addColumn<QString>("body");

    // Each body probes a place where a quick reader could part from Qt's: duplicate or escaped
    // keys, raw control characters, surrogates, numbers Qt rejects or accepts, trailing commas,
    // extra brackets, a byte-order mark, surrounding white space, and truncated input.
    const char *const bodies[] = {
        R"([{"insert":"a","insert":"b\n"}])",               // duplicate key: the last wins
        R"([{"ins\u0065rt":"escaped key\n"}])",             // a key spelled with an escape
        "[{\"insert\":\"raw \x01 control\\n\"}]",           // Qt takes raw control chars
        R"([{"insert":"lone \ud800 surrogate\n"}])",        // escaped lone surrogate
        R"([{"insert":"pair \ud83d\ude00 escaped\n"}])",    // escaped surrogate pair
        R"([{"insert":"big\n","attributes":{"x":1e999}}])", // number Qt refuses
        R"([{"insert":"exp\n","attributes":{"x":1.5e3}}])", // number with an exponent
        R"([{"insert":"x\n","attributes":{"n":-0.25,"m":12345678901234567890}}])",
        R"([{"insert":"lead zero\n","attributes":{"x":01}}])", // not JSON
        R"([{"insert":"trailing comma\n"},])",                 // not JSON
        R"(  [ { "insert" : "spaced\n" } , { "insert" : "out\n" } ]  )",
        "\xEF\xBB\xBF[{\"insert\":\"after a byte-order mark\\n\"}]",
        R"([{"insert":"nested\n","attributes":{"a":[[[[{"b":[true,false,null]}]]]]}}])",
        R"([{"insert":"unterminated)",
        R"([{"insert":"bad escape \q"}])",
        R"([{"insert":"short \u12"}])",
        R"([{"insert":"ok\n"}]])",
        R"([{"insert":true},{"insert":null},{"insert":[1]},{"insert":"only this\n"}])",
        R"([{"attributes":{"bold":true}},{"insert":"x"}])",
        R"([{}])",
        R"(["\n"])",
        "[{\"insert\":\"tab\tinside\"}]",
        R"([{"insert":"a"} {"insert":"b"}])",
        R"(["unterminated string])",
        R"([truex])",
        "[{\"insert\":\"x\\n\"}]   \n",
        "plain text note",
        "{",
        "[",
        "  ",
    };
    // Each row is named by its own body text.
    for (const char *body : bodies)
        QTest::newRow(body) << QString::fromUtf8(body);
    // Characters outside the BMP, raw and unpaired, inside and outside strings.
    QTest::newRow("raw pair") << QStringLiteral("[{\"insert\":\"x") + QChar(0xD83D) +
                                     QChar(0xDE00) + QStringLiteral("y\\n\"}]");
    QTest::newRow("raw lone high surrogate")
        << QStringLiteral("[{\"insert\":\"x") + QChar(0xD83D) + QStringLiteral("y\\n\"}]");
    QTest::newRow("raw lone low surrogate")
        << QStringLiteral("[{\"insert\":\"x") + QChar(0xDE00) + QStringLiteral("y\\n\"}]");
    // A character outside ASCII before the bracket must not be read as the start of an array.
    QTest::newRow("non-ASCII before the array") << QStringLiteral("\u00e9[]");
}

void TestBodyText::quickReaderAgreesWithQt()
{
    QFETCH(QString, body);
    const QString plain = referencePlainText(body);
    QCOMPARE(BodyText::plainText(body), plain);
    QCOMPARE(BodyText::title(body), referenceTitle(plain));
    QCOMPARE(BodyText::preview(body), referencePreview(plain));
    // Blank is defined here as reference plain text that trims to empty.
    QCOMPARE(BodyText::isBlank(body), plain.trimmed().isEmpty());
}

// Realistic bodies, cut, doubled and scrambled at random places: whatever the damage, the
// views are those that Qt's reader gives.
void TestBodyText::quickReaderAgreesWithQtOnDamagedBodies()
{
    // The fixed seed makes all 4000 rounds the same on every run, so a failing body can be
    // reproduced.
    QRandomGenerator random(1234);
    const QStringList pieces = {
        QStringLiteral("{\"insert\":\"Title line\\n\"}"),
        QStringLiteral("{\"attributes\":{\"header\":1},\"insert\":\"\\n\"}"),
        QStringLiteral("{\"insert\":\"word \\\"quoted\\\" caf\u00e9 \\u00e9\"}"),
        QStringLiteral("{\"attributes\":{\"bold\":true,\"link\":\"https://x.test/?a=1\"},"
                       "\"insert\":\"link text\"}"),
        QStringLiteral("{\"attributes\":{\"list\":\"unchecked\"},\"insert\":\"\\n\"}"),
        QStringLiteral(
            "{\"insert\":{\"zentrio-notes-attachment\":\"zentrio-notes://attachment/9\"}}"),
        QStringLiteral("{\"insert\":{\"divider\":true}}"),
        QStringLiteral("{\"insert\":\"") + QString(150, u'l') + QStringLiteral("\\n\"}"),
        QStringLiteral("{\"insert\":\"   \\n\\n  \"}"),
        QStringLiteral("{\"insert\":\"emoji ") + QChar(0xD83D) + QChar(0xDE00) +
            QStringLiteral("\\n\"}"),
        QStringLiteral("{\"retain\":2}"),
        QStringLiteral("42"),
    };
    // The noise is mostly characters of JSON syntax and escapes, so damaged bodies often stay
    // close to valid JSON, where a reader is most likely to slip.
    const QString noise = QStringLiteral("[]{}\",:\\ \nux0e-1.");
    for (int round = 0; round < 4000; ++round) {
        QStringList ops;
        // Between 0 and 11 pieces are drawn; a count of 0 gives "[]".
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            ops << pieces.at(random.bounded(int(pieces.size())));
        QString body = QLatin1Char('[') + ops.join(QLatin1Char(',')) + QLatin1Char(']');
        // Up to three damages are applied. The isEmpty check stops further damage once removals
        // have emptied the body, since bounded(0) would be asked of an empty range.
        const int damage = random.bounded(4);
        for (int i = 0; i < damage && !body.isEmpty(); ++i) {
            const int at = random.bounded(int(body.size()));
            switch (random.bounded(3)) {
            case 0:
                // Removes 1 to 3 characters; QString::remove clips a count that runs past the end.
                body.remove(at, 1 + random.bounded(3));
                break;
            case 1:
                body.insert(at, noise.at(random.bounded(int(noise.size()))));
                break;
            default:
                // Doubles a stretch of up to 19 characters in place. A length of 0 inserts
                // nothing.
                body.insert(at, body.mid(at, random.bounded(20)));
                break;
            }
        }
        const QString plain = referencePlainText(body);
        QCOMPARE(BodyText::plainText(body), plain);
        QCOMPARE(BodyText::title(body), referenceTitle(plain));
        QCOMPARE(BodyText::preview(body), referencePreview(plain));
        QCOMPARE(BodyText::isBlank(body), plain.trimmed().isEmpty());
    }
}

void TestBodyText::searchText_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("searchText");

    QTest::newRow("no table: the plain text")
        << R"([{"insert":"Plan\n"},{"attributes":{"bold":true},"insert":"table"},)"
           R"({"insert":"\n"}])"
        << "Plan\ntable\n";
    // Expected: the table's place adds a line feed, and then each cell's runs are joined and
    // followed by a line feed. An empty cell adds a bare line feed, so the table here becomes
    // "\na1\nb1\n\none\ntwo\n".
    QTest::newRow("each cell on a line of its own, in place of the table")
        << R"([{"insert":"Plan\n"},{"insert":{"table":"{\"cells\":[[[{\"insert\":\"a1\"}],)"
           R"([{\"insert\":\"b\"},{\"attributes\":{\"bold\":true},\"insert\":\"1\"}]],)"
           R"([[],[{\"insert\":\"one\"},{\"insert\":\"\\n\"},{\"insert\":\"two\"}]]],)"
           R"(\"hasHeader\":false}"}},{"insert":"\nafter\n"}])"
        << "Plan\n\na1\nb1\n\none\ntwo\n\nafter\n";
    // "\n" for the table's place, then "x\n", "y\n" and "z\n". Rows of unequal length are read in
    // order.
    QTest::newRow("a cell given as text, rows of unequal length")
        << R"([{"insert":{"table":"{\"cells\":[[\"x\",\"y\"],[\"z\"]]}"}}])"
        << "\nx\ny\nz\n";
    // A table given as an object rather than a string adds nothing, not even its line feed, so
    // only "A\n" remains.
    QTest::newRow("a table value that is not text holds no table")
        << R"([{"insert":"A\n"},{"insert":{"table":{"cells":[[["hidden"]]]}}}])"
        << "A\n";
    // The embed's first key is not "table", so the whole op adds nothing.
    QTest::newRow("an embed of another kind first holds no table")
        << R"([{"insert":{"divider":"hr","table":"{\"cells\":[[\"hidden\"]]}"}}])"
        << "";
    // The table string is not JSON, so only the line feed for its place is added.
    QTest::newRow("a table text that is not JSON adds only its place")
        << R"([{"insert":"A\n"},{"insert":{"table":"not json"}}])"
        << "A\n\n";
    QTest::newRow("a key spelled with an escape is still a table")
        << R"([{"insert":{"\u0074able":"{\"cells\":[[\"seen\"]]}"}}])"
        << "\nseen\n";
    QTest::newRow("not JSON: the body itself") << "a table of contents\nx"
                                               << "a table of contents\nx";
    QTest::newRow("empty body") << ""
                                << "";
}

// The index also holds the text in tables, which the user sees; the views stay those of the
// plain text.
void TestBodyText::searchText()
{
    QFETCH(QString, body);
    QFETCH(QString, searchText);
    QCOMPARE(BodyText::searchText(body), searchText);
    const BodyText::Summary summary = BodyText::summarize(body);
    QCOMPARE(summary.searchText, searchText);
    // summarize's plain text, title and preview still ignore tables and must match the reference
    // views of the plain text.
    QCOMPARE(summary.plainText, referencePlainText(body));
    QCOMPARE(summary.title, referenceTitle(referencePlainText(body)));
    QCOMPARE(summary.preview, referencePreview(referencePlainText(body)));
}

void TestBodyText::noteUsesTheViews()
{
    Note note;
    // Note's title, preview and emptiness come from its body, through the same rules as BodyText.
    note.body = R"([{"insert":"Groceries\nmilk\neggs\n"}])";
    QCOMPARE(note.title(), QStringLiteral("Groceries"));
    QCOMPARE(note.preview(), QStringLiteral("milk eggs"));
    QVERIFY(!note.isEmpty());
    // A body holding only a line feed has an empty title and counts as empty.
    note.body = R"([{"insert":"\n"}])";
    QCOMPARE(note.title(), QString());
    QVERIFY(note.isEmpty());
}

QTEST_GUILESS_MAIN(TestBodyText)
#include "tst_bodytext.moc"
