// SPDX-License-Identifier: MIT
#include "benchmarks/screengrab.h"

#include <QHash>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

// Connects and walks to the screen the display names; on any failure m_connection stays null, so
// isConnected() is false and grab() returns null images.
ScreenGrab::ScreenGrab(const QString &display)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // xcb_connect sets screenNumber from the display string, so ":18" gives screen 0, the first
    // root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    // grab() copies 4 bytes a pixel, so screens shallower than 24 bits are turned away here rather
    // than read wrongly later.
    if (screens.rem <= 0 || screens.data->root_depth < 24) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;
}

ScreenGrab::~ScreenGrab()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QImage ScreenGrab::grab(const QRect &area) const
{
    if (!m_connection || area.isEmpty())
        return QImage();
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()),
                      qint16(area.y()), quint16(area.width()), quint16(area.height()), ~0u);
    // The reply is allocated by xcb and must be released with std::free, which happens below on
    // every path past this check.
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
    if (!reply)
        return QImage();
    // A screen of depth 24 gives 32 bits a pixel, in the order of QImage::Format_RGB32.
    QImage picture;
    const int length = xcb_get_image_data_length(reply);
    // A 100×50 area needs at least 20,000 bytes.
    if (reply->depth >= 24 && length >= area.width() * area.height() * 4) {
        picture = QImage(area.size(), QImage::Format_RGB32);
        const uint8_t *data = xcb_get_image_data(reply);
        // The server may pad each row, so the stride is taken from the data's length rather than
        // from the width.
        const int bytesPerLine = length / area.height();
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(picture.scanLine(y), data + y * bytesPerLine, size_t(area.width()) * 4);
    }
    std::free(reply);
    return picture;
}

int ScreenGrab::textBands(const QImage &picture)
{
    if (picture.isNull())
        return 0;
    QHash<QRgb, int> counts;
    // The background is sampled from every fourth pixel in each direction, which is enough to find
    // the dominant colour at a sixteenth of the cost.
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4)
            ++counts[picture.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        if (count.value() > most) {
            most = count.value();
            background = count.key();
        }
    }
    int bands = 0;
    int run = 0;
    // The loop runs one row past the end, where no pixel is read and inked stays false, so a band
    // touching the bottom edge is still counted.
    for (int y = 0; y <= picture.height(); ++y) {
        bool inked = false;
        for (int x = 0; y < picture.height() && x < picture.width() && !inked; ++x)
            inked = picture.pixel(x, y) != background;
        if (inked) {
            ++run;
            continue;
        }
        // Runs under three rows, such as a thin rule or a separator, are not counted as text.
        bands += run >= 3 ? 1 : 0;
        run = 0;
    }
    return bands;
}
