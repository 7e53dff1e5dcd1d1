// SPDX-License-Identifier: MIT
#include "app/mainwindow/offlinebanner.h"

#include "theme/style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// The colours for one palette: paintEvent uses the background and border, and applyTextColour
// gives the text colour to the label.
struct BannerColours
{
    QColor background;
    QColor border;
    QColor text;
};

// Chosen afresh on each call from Style::Color::isDark(), so both painting and a palette change
// pick up the palette in force at that moment.
BannerColours colours()
{
    if (Style::Color::isDark())
        return {QColor(0x3A, 0x2F, 0x1D), QColor(0x5C, 0x48, 0x26), QColor(0xF2, 0xDB, 0xB4)};
    return {QColor(0xFF, 0xF4, 0xE0), QColor(0xF5, 0xD7, 0x9E), QColor(0x6B, 0x4A, 0x14)};
}

} // namespace

OfflineBanner::OfflineBanner(QWidget *parent) : QFrame(parent), m_label(new QLabel(this))
{
    setFrameShape(QFrame::NoFrame);
    m_label->setObjectName(QStringLiteral("offlineBannerText"));
    // Plain text, so the label never reads its string as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setText(tr("You're offline. Your notes are safe on this computer and will sync "
                        "when the service can be reached."));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 7, 14, 8);
    layout->addWidget(m_label, 1);
    // Sets the text colour once here; after that, changeEvent re-applies it on each PaletteChange.
    applyTextColour();
}

QString OfflineBanner::text() const
{
    return m_label->text();
}

void OfflineBanner::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    const BannerColours scheme = colours();
    QPainter painter(this);
    painter.fillRect(rect(), scheme.background);
    // The border is a one-pixel line along the bottom edge: for a banner 40 pixels high it fills
    // row 39.
    painter.fillRect(QRect(0, height() - 1, width(), 1), scheme.border);
}

void OfflineBanner::changeEvent(QEvent *event)
{
    // The label's colour is its own palette's, so setting it sends no change here.
    if (event->type() == QEvent::PaletteChange)
        applyTextColour();
    QFrame::changeEvent(event);
}

void OfflineBanner::applyTextColour()
{
    // Starts from the label's own palette so only WindowText changes and its other roles stay as
    // they were.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, colours().text);
    m_label->setPalette(palette);
}
