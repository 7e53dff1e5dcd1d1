// SPDX-License-Identifier: MIT
#include "document/editortheme.h"

#include "document/deltaformatproperty.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QTextDocument>

namespace {

// Installs an application palette with the given window and base colours and a fixed alternate
// base. The colour test shows that theme colours are read from this palette each time they are
// asked for.
void setWindowColour(const QColor &window, const QColor &base = Qt::white)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF7, 0xFA));
    QGuiApplication::setPalette(palette);
}

} // namespace

class TestEditorTheme : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bodyPixelSize_data();
    void bodyPixelSize();
    void headingFormats_data();
    void headingFormats();
    void blockStyleFollowsTheFirstKindThatApplies_data();
    void blockStyleFollowsTheFirstKindThatApplies();
    void blockStyleKeepsOtherProperties();
    void coloursFollowThePaletteWhenBuilt();
    void tableFormats();
    void codeFormats();
    void documentDefaults();
};

// Each test starts on a light window colour.
void TestEditorTheme::init()
{
    setWindowColour(QColor(0xFA, 0xFA, 0xFA));
}

void TestEditorTheme::cleanup()
{
    // Resets the body size to 0, so the next test sees the default of 16 pixels.
    EditorTheme::setBodyPixelSize(0);
}

void TestEditorTheme::bodyPixelSize_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");
    // A size of 0 or below falls back to 16 pixels; a positive size is used as given.
    QTest::newRow("nothing set") << 0 << 16;
    QTest::newRow("negative") << -4 << 16;
    QTest::newRow("set") << 20 << 20;
}

void TestEditorTheme::bodyPixelSize()
{
    QFETCH(int, set);
    QFETCH(int, expected);
    EditorTheme::setBodyPixelSize(set);
    QCOMPARE(EditorTheme::bodyPixelSize(), expected);
    // The body font and the paragraph character format follow the same size.
    QCOMPARE(EditorTheme::bodyFont().pixelSize(), expected);
    QCOMPARE(EditorTheme::paragraphCharFormat().font().pixelSize(), expected);
}

void TestEditorTheme::headingFormats_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("muted");
    // Levels 0 and 7 lie outside 1 to 6 and get body text at weight 400.
    QTest::newRow("level 0 is body text") << 18 << 0 << 18 << 400 << false;
    QTest::newRow("level 1 at the default size") << 16 << 1 << 28 << 700 << false;
    QTest::newRow("level 3 at the default size") << 16 << 3 << 18 << 600 << false;
    QTest::newRow("level 6 is muted") << 16 << 6 << 13 << 600 << true;
    QTest::newRow("level 7 is body text") << 18 << 7 << 18 << 400 << false;
    // Headings scale with the body: at 24 pixels (18 pt) level 3 stays above the body.
    QTest::newRow("level 1 scales with the body") << 24 << 1 << 42 << 700 << false;
    QTest::newRow("level 3 scales with the body") << 24 << 3 << 27 << 600 << false;
    QTest::newRow("level 6 scales with the body") << 24 << 6 << 20 << 600 << true;
    QTest::newRow("a small body makes small headings") << 12 << 2 << 17 << 700 << false;
}

void TestEditorTheme::headingFormats()
{
    QFETCH(int, bodySize);
    QFETCH(int, level);
    QFETCH(int, pixelSize);
    QFETCH(int, weight);
    QFETCH(bool, muted);
    EditorTheme::setBodyPixelSize(bodySize);
    const QTextCharFormat format = EditorTheme::headerCharFormat(level);
    QCOMPARE(format.font().pixelSize(), pixelSize);
    QCOMPARE(format.fontWeight(), weight);
    // Only a muted level sets a foreground brush, and that brush is the theme's muted colour.
    QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush), muted);
    if (muted)
        QCOMPARE(format.foreground().color(), EditorTheme::mutedTextColor());
}

void TestEditorTheme::blockStyleFollowsTheFirstKindThatApplies_data()
{
    QTest::addColumn<QVariant>("heading");
    QTest::addColumn<QVariant>("codeBlock");
    QTest::addColumn<QVariant>("quote");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("left");
    QTest::addColumn<qreal>("lineHeight");

    // Precedence is heading, then code block, then quote, then paragraph. Each style is identified
    // by its top margin, left margin and proportional line height.
    QTest::newRow("heading 2 before code block")
        << QVariant(2) << QVariant(true) << QVariant() << 20.0 << 0.0 << 130.0;
    // A code block holding false still counts as a code block, as it does in the serializer.
    QTest::newRow("code block holding false")
        << QVariant() << QVariant(false) << QVariant() << 8.0 << 12.0 << 100.0;
    QTest::newRow("code block before quote")
        << QVariant() << QVariant("sh") << QVariant(true) << 8.0 << 12.0 << 100.0;
    QTest::newRow("quote") << QVariant() << QVariant() << QVariant(true) << 0.0 << 16.0 << 150.0;
    // Heading level 8 gives no heading style, so the line falls through to the plain paragraph
    // values.
    QTest::newRow("heading 8 is a paragraph")
        << QVariant(8) << QVariant() << QVariant(false) << 0.0 << 0.0 << 150.0;
}

void TestEditorTheme::blockStyleFollowsTheFirstKindThatApplies()
{
    QFETCH(QVariant, heading);
    QFETCH(QVariant, codeBlock);
    QFETCH(QVariant, quote);
    QFETCH(qreal, top);
    QFETCH(qreal, left);
    QFETCH(qreal, lineHeight);

    QTextBlockFormat format;
    if (heading.isValid())
        format.setProperty(DeltaFormatProperty::HeadingLevel, heading);
    if (codeBlock.isValid())
        format.setProperty(DeltaFormatProperty::CodeBlock, codeBlock);
    if (quote.isValid())
        format.setProperty(DeltaFormatProperty::Blockquote, quote);
    // A red background is set first. Afterwards, only the code-block style has a background brush,
    // and every other style has none.
    format.setBackground(Qt::red);
    EditorTheme::applyBlockStyleForProperties(format);
    QCOMPARE(format.topMargin(), top);
    QCOMPARE(format.leftMargin(), left);
    QCOMPARE(format.lineHeight(), lineHeight);
    QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    // A left margin of 12 only occurs in the code-block rows.
    const bool code = left == 12.0;
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), code);
}

void TestEditorTheme::blockStyleKeepsOtherProperties()
{
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignRight);
    format.setProperty(DeltaFormatProperty::ListType, QStringLiteral("bullet"));
    format.setIndent(2);
    // Applying the code-block style must leave alignment, list type and indent untouched.
    EditorTheme::applyCodeBlockStyle(format);
    QCOMPARE(format.alignment(), Qt::AlignRight);
    QCOMPARE(format.stringProperty(DeltaFormatProperty::ListType), QStringLiteral("bullet"));
    QCOMPARE(format.indent(), 2);
}

void TestEditorTheme::coloursFollowThePaletteWhenBuilt()
{
    // Dark window and base. Each colour below is computed from the palette at the moment of the
    // call.
    setWindowColour(QColor(0x1E, 0x1E, 0x1E), QColor(0x25, 0x25, 0x25));
    const QTextCharFormat darkCode = EditorTheme::inlineCodeCharFormat();
    QCOMPARE(darkCode.foreground().color(), QColor(0xD6, 0xE3, 0xF7));
    QCOMPARE(darkCode.background().color(), QColor(0x33, 0x44, 0x5C));
    QCOMPARE(EditorTheme::codeBlockBgColor(), QColor(0x2A, 0x2D, 0x31));
    QCOMPARE(EditorTheme::mutedTextColor(), QColor(0xC4, 0xC6, 0xCF));
    // On a dark base, the table border is the base colour lightened.
    QCOMPARE(EditorTheme::tableBorderColor(), QColor(0x25, 0x25, 0x25).lighter(220));

    setWindowColour(QColor(0xFA, 0xFA, 0xFA), QColor(Qt::white));
    // A format built while dark keeps its dark colours.
    QCOMPARE(darkCode.background().color(), QColor(0x33, 0x44, 0x5C));
    QCOMPARE(EditorTheme::inlineCodeCharFormat().background().color(), QColor(0xDC, 0xE6, 0xF4));
    QCOMPARE(EditorTheme::inlineCodeFgColor(), QColor(0x0E, 0x1B, 0x2C));
    QCOMPARE(EditorTheme::codeBlockBgColor(), QColor(0xEC, 0xEE, 0xF1));
    QCOMPARE(EditorTheme::mutedTextColor(), QColor(0x44, 0x47, 0x4E));
    // On a light base, the table border is the base colour darkened instead.
    QCOMPARE(EditorTheme::tableBorderColor(), QColor(Qt::white).darker(150));
    // The header background is the palette's alternate base colour set in the helper.
    QCOMPARE(EditorTheme::tableHeaderBackground(), QColor(0xF5, 0xF7, 0xFA));
}

void TestEditorTheme::tableFormats()
{
    // With a header, the table has one header row, a collapsed 1-pixel solid border, 6 padding and
    // no spacing.
    const QTextTableFormat withHeader = EditorTheme::tableFormat(true);
    QCOMPARE(withHeader.headerRowCount(), 1);
    QCOMPARE(withHeader.border(), 1.0);
    QCOMPARE(withHeader.borderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QVERIFY(withHeader.borderCollapse());
    QCOMPARE(withHeader.cellPadding(), 6.0);
    QCOMPARE(withHeader.cellSpacing(), 0.0);
    QCOMPARE(EditorTheme::tableFormat(false).headerRowCount(), 0);
    QCOMPARE(EditorTheme::headerCellFormat().background().color(),
             EditorTheme::tableHeaderBackground());
}

void TestEditorTheme::codeFormats()
{
    const QFont mono = EditorTheme::monospaceFont(14);
    // The family list ends in the generic "monospace", backed by fixed pitch and the Monospace
    // style hint.
    QCOMPARE(mono.families(),
             QStringList({QStringLiteral("IBM Plex Mono"), QStringLiteral("monospace")}));
    QVERIFY(mono.fixedPitch());
    QCOMPARE(mono.styleHint(), QFont::Monospace);
    QCOMPARE(mono.pixelSize(), 14);

    const QTextCharFormat block = EditorTheme::codeBlockCharFormat();
    QVERIFY(block.fontFixedPitch());
    // At the default 16-pixel body, code is 14 pixels. At 24 pixels it is 21, the same 0.875 of
    // the body.
    QCOMPARE(block.font().pixelSize(), 14);
    QCOMPARE(EditorTheme::inlineCodeCharFormat().font().pixelSize(), 14);
    // Code scales with the body as headings do.
    EditorTheme::setBodyPixelSize(24);
    QCOMPARE(EditorTheme::codeBlockCharFormat().font().pixelSize(), 21);
    QCOMPARE(EditorTheme::inlineCodeCharFormat().font().pixelSize(), 21);
    // Resets the body size so later checks run at the default size.
    EditorTheme::setBodyPixelSize(0);
    QCOMPARE(block.foreground().color(), EditorTheme::mutedTextColor());
    // The code-block character format is muted and has no background of its own; the code-block
    // background comes from the block style.
    QVERIFY(!block.hasProperty(QTextFormat::BackgroundBrush));

    // The cleared format replaces the whole font, so it takes bold off too.
    QTextCharFormat text = EditorTheme::inlineCodeCharFormat();
    text.setFontWeight(700);
    text.merge(EditorTheme::clearedInlineCodeFormat());
    QVERIFY(!text.fontFixedPitch());
    QCOMPARE(text.fontWeight(), 400);
    // The cleared format also removes the code background, leaving it transparent.
    QCOMPARE(text.background().color(), QColor(Qt::transparent));
}

void TestEditorTheme::documentDefaults()
{
    EditorTheme::setBodyPixelSize(21);
    QTextDocument document;
    EditorTheme::applyDocumentDefaults(&document);
    // The document's default font takes the set body size, and its margin is 16.
    QCOMPARE(document.defaultFont().pixelSize(), 21);
    QCOMPARE(document.documentMargin(), 16.0);
    // A null document is passed to check that the call returns without failing.
    EditorTheme::applyDocumentDefaults(nullptr);
}

QTEST_MAIN(TestEditorTheme)
#include "tst_editortheme.moc"
