// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

/**
 * The application's widget style: Qt's own style, with the frames of check
 * boxes and radio buttons drawn so that they stand out on a dark palette too.
 * The base style draws those frames a shade darker than the window colour,
 * which on our dark window is next to black on a near-black field.
 *
 * Dialog buttons carry their text alone, push buttons keep some room between
 * their text and their edges, and message boxes show a flat disc with a mark
 * in the program's colours and font instead of the platform's clip-art.
 */
class IndicatorStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit IndicatorStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    /// Installs the style on the running application, once.
    static void install();
};
