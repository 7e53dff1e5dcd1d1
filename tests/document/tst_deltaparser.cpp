// SPDX-License-Identifier: MIT
#include "document/deltaparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Qt Test runs each private slot as one test; a slot named X_data supplies the rows that slot X
// reads with QFETCH, so each pair of names must match.
class TestDeltaParser : public QObject
{
    Q_OBJECT

private slots:
    void bodiesWithoutOperations_data();
    void bodiesWithoutOperations();
    void skipsElementsThatAreNotObjects();
    void readsOperation_data();
    void readsOperation();
    void readsNonAsciiTextAsUtf8();
    void arrayAndTextGiveTheSameOperations();
    void embedKeyIsTheSmallestKey();
};

void TestDeltaParser::bodiesWithoutOperations_data()
{
    // Every row is a body that must give no operations at all: no text, an array with no elements,
    // JSON that is valid but not an array, text that is not JSON, and an array that is never
    // closed and so fails to parse. The object row shows that a lone operation object is not read
    // as a one-element delta.
    QTest::addColumn<QString>("body");
    QTest::newRow("empty text") << QString();
    QTest::newRow("empty array") << QStringLiteral("[]");
    QTest::newRow("JSON object") << QStringLiteral(R"({"insert":"a\n"})");
    QTest::newRow("JSON number") << QStringLiteral("42");
    QTest::newRow("not JSON") << QStringLiteral("Shopping list\nmilk");
    QTest::newRow("truncated array") << QStringLiteral(R"([{"insert":"a"})");
}

void TestDeltaParser::bodiesWithoutOperations()
{
    QFETCH(QString, body);
    // parse is given text here; arrayAndTextGiveTheSameOperations also calls the overload that
    // takes an already parsed QJsonArray.
    QVERIFY(DeltaParser::parse(body).isEmpty());
}

void TestDeltaParser::skipsElementsThatAreNotObjects()
{
    // Of the five elements only the last is an object; the number, string, null and nested array
    // are dropped without failing the whole parse, so exactly one operation remains.
    const QList<DeltaOp> ops =
        DeltaParser::parse(QStringLiteral(R"([1,"text",null,[],{"insert":"kept"}])"));
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.first().type, DeltaOp::InsertText);
    QCOMPARE(ops.first().text, QStringLiteral("kept"));
}

void TestDeltaParser::readsOperation_data()
{
    // The type column is an int because the enum value is stored as int. The embed and attributes
    // columns hold JSON text that readsOperation parses, where "{}" stands for an empty object.
    // The length column holds the retain or delete count.
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("embed");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("length");

    QTest::newRow("text with attributes")
        << R"({"insert":"Hi","attributes":{"bold":true}})" << int(DeltaOp::InsertText) << "Hi"
        << "{}"
        << R"({"bold":true})" << 0;
    QTest::newRow("embed") << R"({"insert":{"divider":"hr"}})" << int(DeltaOp::InsertEmbed) << ""
                           << R"({"divider":"hr"})"
                           << "{}" << 0;
    // insert is taken only when it is a string or an object, so a numeric insert is passed over
    // and the retain key decides the type, giving Retain with length 3.
    QTest::newRow("numeric insert falls through to retain")
        << R"({"insert":5,"retain":3})" << int(DeltaOp::Retain) << ""
        << "{}"
        << "{}" << 3;
    QTest::newRow("delete") << R"({"delete":2})" << int(DeltaOp::Delete) << ""
                            << "{}"
                            << "{}" << 2;
    // The presence of the retain key picks the type even when its value is not a number; the
    // length then stays 0.
    QTest::newRow("retain that is not a number")
        << R"({"retain":"x"})" << int(DeltaOp::Retain) << ""
        << "{}"
        << "{}" << 0;
    // With both keys present retain is chosen, so the length is 1, taken from retain, not 4 from
    // delete.
    QTest::newRow("retain wins over delete")
        << R"({"delete":4,"retain":1})" << int(DeltaOp::Retain) << ""
        << "{}"
        << "{}" << 1;
    // An object with no known key is not skipped: it still yields one operation, an InsertText
    // with empty text.
    QTest::newRow("nothing known is an empty text insert")
        << R"({"foo":1})" << int(DeltaOp::InsertText) << ""
        << "{}"
        << "{}" << 0;
    // attributes are kept only when they are a JSON object; a string value leaves them empty.
    QTest::newRow("attributes that are a string are empty")
        << R"({"insert":"a","attributes":"bold"})" << int(DeltaOp::InsertText) << "a"
        << "{}"
        << "{}" << 0;
    // Attributes are read for every operation type, not only for inserts.
    QTest::newRow("attributes on a retain are kept")
        << R"({"retain":2,"attributes":{"italic":true}})" << int(DeltaOp::Retain) << ""
        << "{}"
        << R"({"italic":true})" << 2;
}

void TestDeltaParser::readsOperation()
{
    QFETCH(QString, json);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, embed);
    QFETCH(QString, attributes);
    QFETCH(int, length);

    // Each row holds one operation object, so wrapping it in brackets gives a one-element array
    // and exactly one expected operation.
    const QList<DeltaOp> ops = DeltaParser::parse(QLatin1Char('[') + json + QLatin1Char(']'));
    QCOMPARE(ops.size(), 1);
    const DeltaOp &op = ops.first();
    QCOMPARE(int(op.type), type);
    QCOMPARE(op.text, text);
    // fromJson of "{}" gives an empty QJsonObject, so rows with "{}" expect the field to be empty.
    QCOMPARE(op.embed, QJsonDocument::fromJson(embed.toUtf8()).object());
    QCOMPARE(op.attributes, QJsonDocument::fromJson(attributes.toUtf8()).object());
    QCOMPARE(op.length, length);
}

void TestDeltaParser::readsNonAsciiTextAsUtf8()
{
    // The text mixes accented Latin letters, CJK characters and an emoji outside the Basic
    // Multilingual Plane, which is a surrogate pair in QString, so a lossy text conversion inside
    // the parser would change the result.
    const QString text = QStringLiteral("Grüße 日本 \U0001F600");
    const QList<DeltaOp> ops =
        DeltaParser::parse(QStringLiteral(R"([{"insert":"%1\n"}])").arg(text));
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.first().text, text + QLatin1Char('\n'));
}

void TestDeltaParser::arrayAndTextGiveTheSameOperations()
{
    // Three operations: a text insert, an embed insert and a line feed with attributes, so all
    // three branches of the reader are compared.
    const QString body = QStringLiteral(
        R"([{"insert":"a"},{"insert":{"zentrio-notes-attachment":"x"}},{"insert":"\n","attributes":{"header":2}}])");
    const QList<DeltaOp> fromText = DeltaParser::parse(body);
    const QList<DeltaOp> fromArray =
        DeltaParser::parse(QJsonDocument::fromJson(body.toUtf8()).array());
    // The two results are compared field by field for type, text, embed and attributes; length is
    // not compared.
    QCOMPARE(fromText.size(), 3);
    QCOMPARE(fromArray.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(fromText.at(i).type, fromArray.at(i).type);
        QCOMPARE(fromText.at(i).text, fromArray.at(i).text);
        QCOMPARE(fromText.at(i).embed, fromArray.at(i).embed);
        QCOMPARE(fromText.at(i).attributes, fromArray.at(i).attributes);
    }
}

void TestDeltaParser::embedKeyIsTheSmallestKey()
{
    // The first embed has the keys "table" and "alt"; embedKey returns "alt", the smaller key,
    // even though "table" comes first in the text. Its value "{}" is a string, so nothing about it
    // is read as a table. The second embed has no keys, so embedKey is an empty QString.
    const QList<DeltaOp> ops = DeltaParser::parse(
        QStringLiteral(R"([{"insert":{"table":"{}","alt":"x"}},{"insert":{}}])"));
    QCOMPARE(ops.size(), 2);
    QCOMPARE(ops.at(0).embedKey(), QStringLiteral("alt"));
    QCOMPARE(ops.at(1).embedKey(), QString());
}

// Parsing needs no GUI, so the GUI-less test main is enough. The .moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDeltaParser)
#include "tst_deltaparser.moc"
