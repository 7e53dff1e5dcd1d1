// SPDX-License-Identifier: MIT
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

/**
 * The program's folders are its layers. A file may include its own folder and
 * the folders below it, never one above: a lower layer that must reach a
 * higher one does so through a signal or a callback the higher one installs.
 * Includes of our own headers name their folder from the source root, in
 * quotes or in angle brackets alike.
 *
 * What a file may include at all is what its target links: the build gives
 * every target only the headers of itself and of the libraries it links
 * (cmake/NotesCompiler.cmake), so any other include fails to compile. This
 * test keeps the ways around that closed: a header found beside the including
 * file, and the source root on an include path.
 */
class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void noIncludeClimbs();
    void includesGoThroughTheIncludePaths();
    void noTargetSeesTheWholeTree();
    void noFoldersIncludeEachOther();
};

namespace {

// The layers from the bottom up; folders on one level may not include each other. The
// shared libraries in libs/ lie below them all.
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

constexpr int LibsLevel = -1;

struct Include
{
    QString path;
    bool quoted = false;
};

struct SourceFile
{
    QString path; ///< from the source root
    QString top;  ///< its first folder
    QList<Include> includes;
};

QString sourceRoot()
{
    return QStringLiteral(NOTES_SOURCE_ROOT);
}

/// Our sources and headers in `folders`, with their includes.
QList<SourceFile> sourceFiles(const QStringList &folders)
{
    static const QRegularExpression include(
        QStringLiteral(R"re(^\s*#\s*include\s*([<"])([^">]+)[">])re"),
        QRegularExpression::MultilineOption);
    const QString root = sourceRoot();
    QList<SourceFile> files;
    for (const QString &folder : folders) {
        QDirIterator found(root + QLatin1Char('/') + folder,
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString path = found.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            SourceFile source;
            source.path = path.mid(root.size() + 1);
            source.top = folder;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = include.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch next = match.next();
                source.includes.append({next.captured(2), next.captured(1) == QLatin1String("\"")});
            }
            files.append(source);
        }
    }
    return files;
}

QStringList layerFolders()
{
    QStringList folders = layerLevels().keys();
    folders.sort();
    return folders;
}

} // namespace

void TestLayers::noIncludeClimbs()
{
    QStringList folders = layerFolders();
    folders << QStringLiteral("libs");
    const QList<SourceFile> files = sourceFiles(folders);
    QVERIFY(files.size() > 100);

    QStringList faults;
    for (const SourceFile &file : files) {
        const int from = layerLevels().value(file.top, LibsLevel);
        for (const Include &include : file.includes) {
            if (include.path.endsWith(QLatin1String(".moc")))
                continue;
            if (from != LibsLevel && include.quoted && !include.path.contains(QLatin1Char('/'))) {
                faults << QStringLiteral("%1 includes \"%2\" without its folder")
                              .arg(file.path, include.path);
                continue;
            }
            const QString top = include.path.section(QLatin1Char('/'), 0, 0);
            if (!include.path.contains(QLatin1Char('/')) || !layerLevels().contains(top))
                continue;
            // From libs/ a program folder is reached only beside the including file (below).
            if (from == LibsLevel &&
                QFileInfo::exists(sourceRoot() + QLatin1Char('/') + include.path))
                faults << QStringLiteral("%1 (libs) includes %2 of the program")
                              .arg(file.path, include.path);
            else if (from != LibsLevel && top != file.top && layerLevels().value(top) >= from)
                faults << QStringLiteral("%1 (%2) includes %3 (%4)")
                              .arg(file.path, file.top, include.path, top);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

/*
 * A header in quotes is looked for beside the including file before the include paths, so
 * "converters/deltaconverter.h" from a file in document/ would reach a library that the
 * document's library does not link. Headers are named from an include path instead; one
 * beside the file is named alone, and ".." never appears.
 */
void TestLayers::includesGoThroughTheIncludePaths()
{
    QStringList folders = layerFolders();
    folders << QStringLiteral("libs") << QStringLiteral("tests") << QStringLiteral("benchmarks");
    QStringList faults;
    for (const SourceFile &file : sourceFiles(folders)) {
        const QString beside =
            QFileInfo(sourceRoot() + QLatin1Char('/') + file.path).absolutePath() +
            QLatin1Char('/');
        for (const Include &include : file.includes) {
            if (include.path.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
                faults << QStringLiteral("%1 includes %2").arg(file.path, include.path);
                continue;
            }
            if (include.quoted && include.path.contains(QLatin1Char('/')) &&
                QFileInfo::exists(beside + include.path))
                faults << QStringLiteral("%1 includes \"%2\" from beside itself")
                              .arg(file.path, include.path);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The source root, or a folder of the program's, on an include path would let a target
// include every header below it, whatever it links.
void TestLayers::noTargetSeesTheWholeTree()
{
    QFile file(QStringLiteral(NOTES_BUILD_ROOT "/compile_commands.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QJsonArray commands = QJsonDocument::fromJson(file.readAll()).array();
    QVERIFY(commands.size() > 100);

    QStringList forbidden{QDir::cleanPath(sourceRoot())};
    for (const QString &folder : layerFolders() + QStringList{QStringLiteral("tests")})
        forbidden << QDir::cleanPath(sourceRoot() + QLatin1Char('/') + folder);
    static const QRegularExpression includePath(
        QStringLiteral(R"re((?:^|\s)-(?:I|isystem|iquote|idirafter)\s*(\S+))re"));
    QStringList faults;
    for (const QJsonValue &entry : commands) {
        const QString command = entry.toObject().value(QLatin1String("command")).toString();
        for (auto match = includePath.globalMatch(command); match.hasNext();) {
            const QString path = QDir::cleanPath(match.next().captured(1));
            if (forbidden.contains(path))
                faults << QStringLiteral("%1 is compiled with %2 on its include path")
                              .arg(entry.toObject().value(QLatin1String("file")).toString(), path);
        }
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Inside a layer the folders form layers of their own: two folders that include each other,
// directly or through others, are one piece of work split in two.
void TestLayers::noFoldersIncludeEachOther()
{
    QHash<QString, QSet<QString>> edges;
    for (const SourceFile &file : sourceFiles(layerFolders())) {
        const QString from = QFileInfo(file.path).path();
        for (const Include &include : file.includes) {
            const QString to = QFileInfo(include.path).path();
            if (to != from && layerLevels().contains(include.path.section(QLatin1Char('/'), 0, 0)))
                edges[from].insert(to);
        }
    }

    // A folder that reaches itself again through the folders it includes is in a cycle.
    QStringList faults;
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        QHash<QString, QString> cameFrom;
        QStringList queue(it.key());
        while (!queue.isEmpty() && !cameFrom.contains(it.key())) {
            const QString folder = queue.takeFirst();
            for (const QString &next : edges.value(folder)) {
                if (cameFrom.contains(next))
                    continue;
                cameFrom.insert(next, folder);
                queue.append(next);
            }
        }
        if (!cameFrom.contains(it.key()))
            continue;
        QStringList cycle(it.key());
        for (QString folder = cameFrom.value(it.key()); folder != it.key();
             folder = cameFrom.value(folder))
            cycle.prepend(folder);
        cycle.prepend(it.key());
        faults << cycle.join(QStringLiteral(" -> "));
    }
    faults.sort();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
