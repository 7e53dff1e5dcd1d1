// SPDX-License-Identifier: MIT
#include "theme/indicatorstyle.h"

#include "theme/style.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Lightness at and below which a palette counts as dark for the frames.
constexpr int DarkWindowLightness = 96;

// The base style frames an indicator with its window colour made darker by
// this factor; a window colour of this grey gives a mid-grey frame that reads
// on the dark fields.
const QColor FrameSourceOnDark(0xC8, 0xC8, 0xC8);

// Added on each side of a push button's text, beyond what the base style leaves.
constexpr int ButtonTextExtraPadding = 8;

// The message box marks: the disc's colour and the mark's, light and dark.
struct MarkColours
{
    const char *discLight;
    const char *discDark;
    const char *markLight;
    const char *markDark;
};

constexpr MarkColours AccentMark{"#1565C0", "#42A5F5", "#FFFFFF", "#1E1E1E"};
constexpr MarkColours WarningMark{"#F9A825", "#FFCA28", "#212121", "#1E1E1E"};
constexpr MarkColours CriticalMark{"#C62828", "#EF9A9A", "#FFFFFF", "#1E1E1E"};

// The clear button of the text fields: a grey disc with a cross, which reads on light and
// dark fields alike. Drawn here, at one and two device pixels a point: the base style reads
// its picture through the image plugins, loading every one of them while the first window
// is made.
QIcon clearIcon()
{
    constexpr int LogicalSize = 16;
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(LogicalSize * scale, LogicalSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x8A, 0x8A, 0x8A));
        painter.drawEllipse(QRectF(1, 1, LogicalSize - 2, LogicalSize - 2));
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A flat disc with one character on it, drawn at twice the logical size.
QIcon markIcon(int logicalSize, const MarkColours &colours, QChar mark)
{
    const bool dark = Style::Color::isDark();
    QPixmap pixmap(logicalSize * 2, logicalSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(dark ? colours.discDark : colours.discLight)));
    const QRectF disc(1, 1, logicalSize - 2, logicalSize - 2);
    painter.drawEllipse(disc);
    QFont font;
    font.setFamilies({Style::Font::SansFamily});
    font.setPixelSize(qRound(logicalSize * 0.62));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(QLatin1String(dark ? colours.markDark : colours.markLight)));
    painter.drawText(disc, Qt::AlignCenter, QString(mark));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

IndicatorStyle::IndicatorStyle(QStyle *base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !option ||
        option->palette.color(QPalette::Window).lightness() > DarkWindowLightness) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Only the frame follows the window colour; the field, the check mark and
    // the focus frame keep their own colours. The copy is of the option's own type, and
    // goes as that type: QStyleOption's destructor is not virtual, and through a pointer to
    // it the text and icon of a button's or view item's copy would never be released.
    const auto drawWithFrameColour = [&](auto copy) {
        copy.palette.setColor(QPalette::Window, FrameSourceOnDark);
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    };
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        drawWithFrameColour(*button);
    else if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
        drawWithFrameColour(*item);
    else
        drawWithFrameColour(*option);
}

QSize IndicatorStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                       const QSize &size, const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base style leaves a few pixels beside a button's text: a long label reads as
    // running into the frame.
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (type == CT_PushButton && button && !button->text.isEmpty() &&
        !button->features.testFlag(QStyleOptionButton::Flat)) {
        result.rwidth() += 2 * ButtonTextExtraPadding;
    }
    return result;
}

int IndicatorStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                              QStyleHintReturn *returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon IndicatorStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                   const QWidget *widget) const
{
    const int size = pixelMetric(PM_MessageBoxIconSize, option, widget);
    switch (standardIcon) {
    case SP_MessageBoxQuestion:
        return markIcon(size, AccentMark, QLatin1Char('?'));
    case SP_MessageBoxInformation:
        return markIcon(size, AccentMark, QLatin1Char('i'));
    case SP_MessageBoxWarning:
        return markIcon(size, WarningMark, QLatin1Char('!'));
    case SP_MessageBoxCritical:
        return markIcon(size, CriticalMark, QChar(0x00D7));
    case SP_LineEditClearButton:
        return clearIcon();
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

void IndicatorStyle::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<IndicatorStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new IndicatorStyle);
}
