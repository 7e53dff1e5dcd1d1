// SPDX-License-Identifier: MIT
#include "resources/embeddedresources.h"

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

QString EmbeddedResources::appIconPath()
{
    return QStringLiteral(":/icons/app-icon.png");
}
