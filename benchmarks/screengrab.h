// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

struct xcb_connection_t;

/**
 * Takes pictures of an area of the screen of an X display, as the user sees it, straight
 * from the X server: quick enough to catch the screen the moment a program says it has
 * painted.
 */
class ScreenGrab
{
public:
    /// Connects to `display` (such as ":18").
    explicit ScreenGrab(const QString &display);
    ~ScreenGrab();

    ScreenGrab(const ScreenGrab &) = delete;
    ScreenGrab &operator=(const ScreenGrab &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    /// The pixels of `area` of the screen; a null image when they cannot be had.
    QImage grab(const QRect &area) const;

    /**
     * The bands of text in a picture of a list: runs of pixel rows that hold pixels other
     * than the background (the colour most of the picture has), each at least three rows
     * high, as a line of text is.
     */
    static int textBands(const QImage &picture);

private:
    xcb_connection_t *m_connection = nullptr;
    unsigned int m_root = 0;
};
