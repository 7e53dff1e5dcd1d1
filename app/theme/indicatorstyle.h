// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

/**
 * The application's widget style: Qt's own style, with the frames of check
 * boxes and radio buttons drawn so that they stand out on a dark palette too.
 * The base style draws those frames a shade darker than the window colour,
 * which on our dark window is next to black on a near-black field.
 */
class IndicatorStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit IndicatorStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    /// Installs the style on the running application, once.
    static void install();
};
