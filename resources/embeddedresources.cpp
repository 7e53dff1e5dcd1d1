// SPDX-License-Identifier: MIT
#include "resources/embeddedresources.h"

#include <QResource>

QStringList EmbeddedResources::fontPaths()
{
    return {
        QStringLiteral(":/fonts/IBMPlexSans.ttf"),
        QStringLiteral(":/fonts/IBMPlexSans-Italic.ttf"),
        QStringLiteral(":/fonts/IBMPlexMono-Medium.ttf"),
    };
}

QStringList EmbeddedResources::extraFontPaths()
{
    return {
        QStringLiteral(":/fonts/IBMPlexSans-Medium.ttf"),
        QStringLiteral(":/fonts/IBMPlexSans-SemiBold.ttf"),
        QStringLiteral(":/fonts/IBMPlexSans-Bold.ttf"),
    };
}

QByteArray EmbeddedResources::fontData(const QString &path)
{
    const QResource resource(path);
    // A path with no compiled-in file yields an empty array, which callers can test with
    // isEmpty().
    if (!resource.isValid())
        return {};
    // Compressed data has to be inflated into a new array, because data() alone would hand out the
    // packed bytes.
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    // Uncompressed data is wrapped without a copy, which relies on compiled-in resources staying
    // in memory for the whole run.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                   qsizetype(resource.size()));
}

QString EmbeddedResources::appIconPath()
{
    return QStringLiteral(":/icons/app-icon.png");
}

QStringList EmbeddedResources::windowIconPaths()
{
    QStringList paths;
    // The sizes run largest first, and each one fills the placeholder, so 48 gives
    // ":/icons/app-icon-48.png".
    for (const int size : {128, 64, 48, 32, 24, 16})
        paths.append(QStringLiteral(":/icons/app-icon-%1.png").arg(size));
    return paths;
}
