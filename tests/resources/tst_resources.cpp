// SPDX-License-Identifier: MIT
#include "resources/embeddedresources.h"

#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QTest>

/**
 * The resources compiled into every executable that links notes_resources,
 * found without any initialisation by hand: each font loads, and the icon is
 * an image.
 */
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void fontLoads_data();
    void fontLoads();
    void applicationIcon();
};

// One row per font. The three fontPaths are paired by index with the families below, and every
// extra font is expected to be IBM Plex Sans.
void TestResources::fontLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");

    // Kept in the same order as the paths checked next. Index i names the family of paths.at(i).
    const QStringList families = {QStringLiteral("IBM Plex Sans"), QStringLiteral("IBM Plex Sans"),
                                  QStringLiteral("IBM Plex Mono")};
    const QStringList paths = EmbeddedResources::fontPaths();
    // A QCOMPARE failing in a _data function stops the whole fontLoads test, not one row.
    QCOMPARE(paths, QStringList({QStringLiteral(":/fonts/IBMPlexSans.ttf"),
                                 QStringLiteral(":/fonts/IBMPlexSans-Italic.ttf"),
                                 QStringLiteral(":/fonts/IBMPlexMono-Medium.ttf")}));
    for (int i = 0; i < paths.size(); ++i)
        QTest::newRow(qPrintable(paths.at(i))) << paths.at(i) << families.at(i);
    for (const QString &path : EmbeddedResources::extraFontPaths())
        QTest::newRow(qPrintable(path)) << path << QStringLiteral("IBM Plex Sans");
}

void TestResources::fontLoads()
{
    QFETCH(QString, path);
    QFETCH(QString, family);
    QVERIFY(QFile::exists(path));
    // addApplicationFont returns -1 when the file cannot be loaded as a font. On a family
    // mismatch, the message lists the families that did load.
    const int id = QFontDatabase::addApplicationFont(path);
    QVERIFY(id != -1);
    QVERIFY2(QFontDatabase::applicationFontFamilies(id).contains(family),
             qPrintable(QFontDatabase::applicationFontFamilies(id).join(QLatin1String(", "))));
}

void TestResources::applicationIcon()
{
    QCOMPARE(EmbeddedResources::appIconPath(), QStringLiteral(":/icons/app-icon.png"));
    const QImage image(EmbeddedResources::appIconPath());
    QVERIFY(!image.isNull());
    QCOMPARE(image.width(), image.height());
    QVERIFY(image.width() >= 256);
    // The main icon must be square, at least 256 pixels wide, and carry transparency.
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(!QIcon(EmbeddedResources::appIconPath()).isNull());

    // The smaller ones, largest first, each the size its name says.
    int previous = image.width();
    for (const QString &path : EmbeddedResources::windowIconPaths()) {
        // The format is given explicitly as "png" instead of being guessed from the file's
        // contents.
        QImageReader reader(path, "png");
        const QImage small = reader.read();
        QVERIFY2(!small.isNull(), qPrintable(path));
        // The size comes from the text after the last '-' up to the first '.'. For example,
        // "app-icon-48.png" gives "48.png", then 48.
        const int size = path.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        QCOMPARE(small.size(), QSize(size, size));
        QVERIFY(small.hasAlphaChannel());
        // Sizes must strictly decrease, starting below the main icon's width. A duplicate size
        // fails this check.
        QVERIFY(size < previous);
        previous = size;
    }
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
