// SPDX-License-Identifier: MIT
#include "document/embedchiprenderer.h"

#include "document/chippainter.h"
#include "document/deltadocument.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Builds the char format an embed object carries: the object type picks the layout handler, and
// the key and value properties are what the renderer reads to label the chip.
QTextCharFormat embedFormat(int type, const QString &key, const QString &value)
{
    QTextCharFormat format;
    format.setObjectType(type);
    format.setProperty(DeltaFormatProperty::EmbedKey, key);
    format.setProperty(DeltaFormatProperty::EmbedValue, value);
    return format;
}

// Counts pixels with any alpha in the area; QRect's right() and bottom() are inclusive, hence the
// <= bounds, so QRect(0, 29, 200, 11) covers rows 29 to 39.
int paintedPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

} // namespace

class TestEmbedChipRenderer : public QObject
{
    Q_OBJECT

private slots:
    void labelNamesTheEmbed_data();
    void labelNamesTheEmbed();
    void sizeFollowsTheLabel();
    void drawsAChip();
    void iconsAreDrawnWithoutAFont_data();
    void iconsAreDrawnWithoutAFont();
    void documentsDrawKeptEmbeds();
};

// Label rules the rows pin down: key "image" becomes "Image: value", any other key gives "key:
// value", an empty value leaves the key alone, no key and no value gives "Embed", and a table
// object is labelled "Table" whatever its value holds.
void TestEmbedChipRenderer::labelNamesTheEmbed_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    const int unknown = DeltaObjectType::UnknownEmbedObject;
    QTest::newRow("outside image") << unknown << "image"
                                   << "https://e.com/a.png"
                                   << "Image: https://e.com/a.png";
    QTest::newRow("other kind") << unknown << "video"
                                << "v.mp4"
                                << "video: v.mp4";
    QTest::newRow("value that is not text") << unknown << "mention"
                                            << ""
                                            << "mention";
    QTest::newRow("empty embed") << unknown << ""
                                 << ""
                                 << "Embed";
    QTest::newRow("table in a line") << int(DeltaObjectType::TableObject) << "table"
                                     << R"({"cells":[]})"
                                     << "Table";
}

// label() is static, so it is checked straight on a format, with no renderer or document.
void TestEmbedChipRenderer::labelNamesTheEmbed()
{
    QFETCH(int, type);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QCOMPARE(EmbedChipRenderer::label(embedFormat(type, key, value)), label);
}

void TestEmbedChipRenderer::sizeFollowsTheLabel()
{
    EmbedChipRenderer renderer;
    const QTextCharFormat shortFormat = embedFormat(DeltaObjectType::UnknownEmbedObject,
                                                    QStringLiteral("video"), QStringLiteral("v"));
    // With no document the label is measured in the application font; the height is a fixed 28
    // whatever the text.
    const QSizeF small = renderer.intrinsicSize(nullptr, 0, shortFormat);
    QCOMPARE(small.height(), 28.0);
    const qreal advance =
        QFontMetricsF(QGuiApplication::font()).horizontalAdvance(QStringLiteral("video: v"));
    // Expected width is the label's advance rounded up plus a fixed 48, e.g. an advance of 41.3
    // gives 42 + 48 = 90.
    QCOMPARE(small.width(), std::ceil(advance) + 48);

    const QTextCharFormat longFormat =
        embedFormat(DeltaObjectType::UnknownEmbedObject, QStringLiteral("image"),
                    QStringLiteral("https://example.com/") + QString(500, QLatin1Char('a')));
    // A label over 500 characters long is capped: its text part counts as 320, giving 368 in all.
    QCOMPARE(renderer.intrinsicSize(nullptr, 0, longFormat).width(), 320.0 + 48);

    // In a document, the label is measured in the font it is drawn in: the
    // document's (the editor's body text is larger than the application's).
    QTextDocument document;
    QFont large = QGuiApplication::font();
    large.setPixelSize(40);
    document.setDefaultFont(large);
    const qreal largeAdvance = QFontMetricsF(large).horizontalAdvance(QStringLiteral("video: v"));
    QVERIFY(largeAdvance > advance);
    // Same label and same formula as above, only measured in the document's 40-pixel default font.
    QCOMPARE(renderer.intrinsicSize(&document, 0, shortFormat).width(),
             std::ceil(largeAdvance) + 48);
}

void TestEmbedChipRenderer::drawsAChip()
{
    EmbedChipRenderer renderer;
    // A 40-pixel-tall canvas for a 30-pixel chip rect, so paint that spills below the rect would
    // show up.
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.drawObject(&painter, QRectF(0, 0, 200, 30), nullptr, 0,
                        embedFormat(DeltaObjectType::UnknownEmbedObject, QStringLiteral("video"),
                                    QStringLiteral("v")));
    painter.end();
    // Sampling the middle of the chip rect checks that its body carries exactly the fill colour,
    // unblended.
    QCOMPARE(image.pixelColor(100, 14), ChipPainter::fillColor());
    // The chip leaves the two pixels at its bottom free.
    QCOMPARE(paintedPixels(image, QRect(0, 29, 200, 11)), 0);
}

void TestEmbedChipRenderer::iconsAreDrawnWithoutAFont_data()
{
    QTest::addColumn<int>("icon");
    // Each row feeds one Icon value to drawIcon, cast through int because the data column is int.
    QTest::newRow("paperclip") << int(ChipPainter::Icon::Paperclip);
    QTest::newRow("image") << int(ChipPainter::Icon::Image);
    QTest::newRow("table") << int(ChipPainter::Icon::Table);
    QTest::newRow("embed") << int(ChipPainter::Icon::Embed);
}

void TestEmbedChipRenderer::iconsAreDrawnWithoutAFont()
{
    QFETCH(int, icon);
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A font with no glyphs at all: an icon drawn as a character would be empty or a box.
    painter.setFont(QFont(QStringLiteral("no such family")));
    // The icon rect spans columns and rows 8 to 23.
    ChipPainter::drawIcon(&painter, QRectF(8, 8, 16, 16), ChipPainter::Icon(icon), Qt::black);
    painter.end();
    // More than 20 painted pixels shows a shape was drawn although the font has no glyphs; nothing
    // in columns 30 to 47 shows the icon stays near its rect.
    QVERIFY(paintedPixels(image, QRect(8, 8, 16, 16)) > 20);
    QCOMPARE(paintedPixels(image, QRect(30, 0, 18, 48)), 0);
}

void TestEmbedChipRenderer::documentsDrawKeptEmbeds()
{
    DeltaDocument document;
    QAbstractTextDocumentLayout *layout = document.textDocument()->documentLayout();
    // A DeltaDocument's layout has handlers for unknown embeds and tables but not for attachment
    // objects.
    QVERIFY(layout->handlerForObject(DeltaObjectType::UnknownEmbedObject));
    QVERIFY(layout->handlerForObject(DeltaObjectType::TableObject));
    QVERIFY(!layout->handlerForObject(DeltaObjectType::AttachmentObject));

    // One image embed followed by its line end, which the chip renderer draws as an unknown embed.
    document.loadFromDelta(QStringLiteral(
        "[{\"insert\":{\"image\":\"https://example.com/a.png\"}},{\"insert\":\"\\n\"}]"));
    const QRectF line = layout->blockBoundingRect(document.textDocument()->begin());
    // The line must be at least as tall as the 28-pixel chip, showing the handler's intrinsic size
    // reached the layout.
    QVERIFY(line.height() >= 28);
}

QTEST_MAIN(TestEmbedChipRenderer)
#include "tst_embedchiprenderer.moc"
