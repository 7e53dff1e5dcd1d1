// SPDX-License-Identifier: MIT
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

/**
 * The program's folders are its layers. A file may include its own folder and
 * the folders below it, never one above: a lower layer that must reach a
 * higher one does so through a signal or a callback the higher one installs.
 * Includes of our own headers name their folder from the source root.
 */
class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void noIncludeClimbs();
};

namespace {

// The layers from the bottom up; folders on one level may not include each other.
const QHash<QString, int> &layerLevels()
{
    static const QHash<QString, int> levels{
        {QStringLiteral("storage"), 0},   {QStringLiteral("document"), 1},
        {QStringLiteral("editor"), 2},    {QStringLiteral("theme"), 3},
        {QStringLiteral("resources"), 3}, {QStringLiteral("services"), 4},
        {QStringLiteral("sync"), 4},      {QStringLiteral("state"), 5},
        {QStringLiteral("widgets"), 6},   {QStringLiteral("windows"), 7},
        {QStringLiteral("app"), 8},
    };
    return levels;
}

} // namespace

void TestLayers::noIncludeClimbs()
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    const QString root = QStringLiteral(NOTES_SOURCE_ROOT);
    QStringList faults;
    int filesRead = 0;
    for (auto it = layerLevels().cbegin(); it != layerLevels().cend(); ++it) {
        const QString folder = it.key();
        QDirIterator files(root + QLatin1Char('/') + folder,
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++filesRead;
            const QString text = QString::fromUtf8(file.readAll());
            const QString shown = path.mid(root.size() + 1);
            for (auto match = include.globalMatch(text); match.hasNext();) {
                const QString included = match.next().captured(1);
                if (included.endsWith(QLatin1String(".moc")))
                    continue;
                const QString top = included.section(QLatin1Char('/'), 0, 0);
                if (!included.contains(QLatin1Char('/'))) {
                    faults << QStringLiteral("%1 includes \"%2\" without its folder")
                                  .arg(shown, included);
                    continue;
                }
                if (!layerLevels().contains(top))
                    continue;
                const int from = it.value();
                const int to = layerLevels().value(top);
                if (top != folder && to >= from)
                    faults << QStringLiteral("%1 (%2) includes \"%3\" (%4)")
                                  .arg(shown, folder, included, top);
            }
        }
    }
    QVERIFY(filesRead > 100);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
