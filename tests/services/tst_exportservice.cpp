// SPDX-License-Identifier: MIT
#include "exportservice.h"

#include <QTest>

namespace {

const QString DeltaBody = QStringLiteral(
    R"([{"insert":"Gr\u00fc\u00dfe"},{"attributes":{"header":1},"insert":"\n"},)"
    R"({"insert":"Hello "},{"attributes":{"bold":true},"insert":"world"},{"insert":"\n"}])");

} // namespace

/** Note bodies turned into the text of each export format. */
class TestExportService : public QObject
{
    Q_OBJECT

private slots:
    void convertBody_data();
    void convertBody();
};

void TestExportService::convertBody_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    const QString html = QStringLiteral("<html><body>\n<h1>Grüße</h1>\n"
                                        "<p>Hello <strong>world</strong></p>\n</body></html>");

    QTest::newRow("Delta to Markdown") << DeltaBody << int(ExportService::Markdown)
                                       << QStringLiteral("# Grüße\n\nHello **world**\n");
    QTest::newRow("Delta to HTML") << DeltaBody << int(ExportService::Html) << html;
    QTest::newRow("Delta to PDF is its HTML") << DeltaBody << int(ExportService::Pdf) << html;
    QTest::newRow("Delta to plain text")
        << DeltaBody << int(ExportService::PlainText) << QStringLiteral("Grüße\nHello world\n");
    QTest::newRow("unknown format is plain text")
        << DeltaBody << 7 << QStringLiteral("Grüße\nHello world\n");
    QTest::newRow("empty array") << "[]" << int(ExportService::Html)
                                 << QStringLiteral("<html><body>\n</body></html>");

    for (int format = ExportService::Markdown; format <= ExportService::PlainText; ++format) {
        QTest::addRow("empty body, format %d", format) << QString() << format << QString();
        QTest::addRow("plain text body unchanged, format %d", format)
            << "Just <b>words</b>, not JSON" << format << "Just <b>words</b>, not JSON";
        QTest::addRow("JSON object unchanged, format %d", format)
            << R"({"insert":"x"})" << format << R"({"insert":"x"})";
        QTest::addRow("broken JSON array unchanged, format %d", format)
            << R"([{"insert":"x"})" << format << R"([{"insert":"x"})";
    }
}

void TestExportService::convertBody()
{
    QFETCH(QString, body);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(ExportService::convertBody(body, ExportService::Format(format)), expected);
}

QTEST_GUILESS_MAIN(TestExportService)
#include "tst_exportservice.moc"
