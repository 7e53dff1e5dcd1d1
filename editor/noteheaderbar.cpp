// SPDX-License-Identifier: MIT
#include "editor/noteheaderbar.h"

#include "document/bodystyle.h"
#include "editor/iconpainter.h"
#include "storage/dateutil.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

namespace {

// Side in pixels of the focus toggle's and the tool buttons' icons: each of those buttons uses it
// as its icon size and buttonIcon paints at it, so the painted pixmap and the shown size match.
constexpr int ButtonIconSize = 18;
constexpr int ChipIconSize = 14;

// The chip's three style-sheet colours; the text colour also tints the chip's folder icon in
// paintTheme.
struct ChipColors
{
    const char *background;
    const char *hover;
    const char *text;
};

// Picks one of two fixed sets by Style::Color::isDark(); paintTheme calls it again on every
// palette change, so the chip follows a theme switch.
ChipColors chipColors()
{
    if (Style::Color::isDark())
        return {"#2A2D31", "#34383D", "#D7DBE0"};
    return {"#EFF1F4", "#E4E7EC", "#2B3138"};
}

// The placeholders are filled in number order: %1 background, %2 hover background, %3 text colour,
// matching the three arg values.
QString chipStyleSheet(const ChipColors &colors)
{
    return QStringLiteral("QPushButton {"
                          "  background-color: %1;"
                          "  color: %3;"
                          "  border: none;"
                          "  border-radius: 10px;"
                          "  padding: 3px 10px 3px 8px;"
                          "  font-family: 'IBM Plex Sans';"
                          "  font-size: 12px;"
                          "  font-weight: 500;"
                          "  text-align: left;"
                          "}"
                          "QPushButton:hover { background-color: %2; }")
        .arg(QLatin1String(colors.background), QLatin1String(colors.hover),
             QLatin1String(colors.text));
}

// Button texts treat '&' as a mnemonic marker; a notebook name is shown as it
// is and must not grab an Alt shortcut.
QString literalButtonText(QString text)
{
    // Each '&' is doubled, so a notebook named "R&D" becomes "R&&D" and is shown as "R&D" with no
    // underlined D.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The icon drawings, on the 24-unit grid.

void drawChevron(QPainter *painter, const QRectF &rect, const QColor &color, bool pointsLeft)
{
    // Three points on the grid: with pointsLeft the open ends sit at x 15 and the tip at x 9,
    // giving (15,6) to (9,12) to (15,18), a '<'; otherwise x 9 and 15 swap for a '>'.
    const IconPainter::Grid grid(rect);
    IconPainter::setStroke(painter, color, 1.8);
    const qreal outer = pointsLeft ? 15 : 9;
    const qreal tip = pointsLeft ? 9 : 15;
    QPainterPath path(grid.point(outer, 6));
    path.lineTo(grid.point(tip, 12));
    path.lineTo(grid.point(outer, 18));
    painter->drawPath(path);
}

// Both wrappers can be passed where an IconPainter::Drawing is taken; drawChevronRight is shown
// while m_focusMode is on, drawChevronLeft otherwise (paintTheme, setFocusMode).
void drawChevronLeft(QPainter *painter, const QRectF &rect, const QColor &color)
{
    drawChevron(painter, rect, color, true);
}

void drawChevronRight(QPainter *painter, const QRectF &rect, const QColor &color)
{
    drawChevron(painter, rect, color, false);
}

// One outline traced from the lower right: bottom edge, left side, top edge with a step from (9,3)
// down to (11,6), then the right side back to (22,19); the cubic pieces round each corner by about
// one grid unit.
void drawFolder(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const IconPainter::Grid g(rect);
    IconPainter::setStroke(painter, color, 1.6);
    QPainterPath path(g.point(22, 19));
    path.cubicTo(g.point(22, 20.1), g.point(21.1, 21), g.point(20, 21));
    path.lineTo(g.point(4, 21));
    path.cubicTo(g.point(2.9, 21), g.point(2, 20.1), g.point(2, 19));
    path.lineTo(g.point(2, 5));
    path.cubicTo(g.point(2, 3.9), g.point(2.9, 3), g.point(4, 3));
    path.lineTo(g.point(9, 3));
    path.lineTo(g.point(11, 6));
    path.lineTo(g.point(20, 6));
    path.cubicTo(g.point(21.1, 6), g.point(22, 6.9), g.point(22, 8));
    path.lineTo(g.point(22, 19));
    painter->drawPath(path);
}

// A rounded 13-unit square from (9,9), plus an open path for the sheet behind it that stops at
// (5,15) and (15,5), just short of the front square's edges at 9, so the two outlines do not
// cross.
void drawCopy(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const IconPainter::Grid g(rect);
    IconPainter::setStroke(painter, color, 1.6);
    // The corner radius is scaled by the grid's unit sizes and passed as AbsoluteSize, so it stays
    // two grid units at any icon size.
    painter->drawRoundedRect(g.rect(9, 9, 13, 13), 2 * g.sx(), 2 * g.sy(), Qt::AbsoluteSize);
    QPainterPath path(g.point(5, 15));
    path.lineTo(g.point(4, 15));
    path.cubicTo(g.point(2.9, 15), g.point(2, 14.1), g.point(2, 13));
    path.lineTo(g.point(2, 4));
    path.cubicTo(g.point(2, 2.9), g.point(2.9, 2), g.point(4, 2));
    path.lineTo(g.point(13, 2));
    path.cubicTo(g.point(14.1, 2), g.point(15, 2.9), g.point(15, 4));
    path.lineTo(g.point(15, 5));
    painter->drawPath(path);
}

// Three circles of radius 3 units with two joining lines whose ends sit on the rims: (8.59,13.51)
// lies 2.59 across and 1.51 down from the centre (6,12), a distance of about 3.
void drawShare(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const IconPainter::Grid g(rect);
    IconPainter::setStroke(painter, color, 1.6);
    for (const QPointF &centre : {g.point(18, 5), g.point(6, 12), g.point(18, 19)})
        painter->drawEllipse(centre, 3 * g.sx(), 3 * g.sy());
    painter->drawLine(g.point(8.59, 13.51), g.point(15.42, 17.49));
    painter->drawLine(g.point(15.41, 6.51), g.point(8.59, 10.49));
}

void drawHistory(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const IconPainter::Grid g(rect);
    IconPainter::setStroke(painter, color, 1.6);
    // Angles in sixteenths of a degree: from 30° round 300°.
    painter->drawArc(g.rect(3, 3, 18, 18), 480, 4800);
    // The arc is centred at (12,12); an L from (3,3) down to (3,8) and across to (8,8) marks its
    // open end, and the two lines from (12,7) and to (15,14) meet at that centre.
    QPainterPath arrowHead(g.point(3, 3));
    arrowHead.lineTo(g.point(3, 8));
    arrowHead.lineTo(g.point(8, 8));
    painter->drawPath(arrowHead);
    painter->drawLine(g.point(12, 7), g.point(12, 12));
    painter->drawLine(g.point(12, 12), g.point(15, 14));
}

// Filled rather than stroked: no pen, the colour as brush, and three dots of 1.6 units at x 5, 12
// and 19 on the middle line.
void drawMore(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const IconPainter::Grid g(rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    for (const qreal x : {5.0, 12.0, 19.0})
        painter->drawEllipse(g.point(x, 12), 1.6 * g.sx(), 1.6 * g.sx());
}

// Every tool-button icon is painted in the window text colour; paintTheme calls this again, so a
// palette change recolours them.
QIcon buttonIcon(const IconPainter::Drawing &drawing)
{
    return IconPainter::paintIcon(ButtonIconSize, IconPainter::windowTextColor(), drawing);
}

/// The least width of the notebook chip in a narrow bar, where the meta text gives way
/// first: a short name whole, a longer one in part.
constexpr int ChipMinimumWidth = 120;

/**
 * The notebook chip: as wide as its name where the bar has room, narrower with the
 * name shortened by an ellipsis where it has not.
 */
class NotebookChip : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Only a chip narrower than its name needs is cut: sizes are whole pixels while the
        // name's advance has fractions, and eliding to the rounded room would cut a name
        // that fits.
        const int full = sizeHint().width();
        if (width() < full) {
            // Everything in the chip but the name (icon, padding, spacing) is its hint minus the
            // name's advance; with a hint of 180 and a name of 140 that is 40, so at a width of
            // 150 the name is elided to 110 pixels.
            const int frame = full - fontMetrics().horizontalAdvance(text());
            option.text = fontMetrics().elidedText(text(), Qt::ElideRight, width() - frame);
        }
        // Only option.text is changed, so the style sheet's background, radius and icon are drawn
        // as usual.
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

// Both setText and fitMeta join with this one separator, so the measured string is the string
// drawn.
const QString MetaSeparator = QStringLiteral(" \u00B7 ");

/**
 * The meta text: the first thing to give way in a narrow bar. It is made of parts, which are
 * left out whole, the first ones first, as the room shrinks (fitMeta); text() holds them all.
 */
class MetaLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // text() keeps all parts joined while painting may show fewer, so code reading the label still
    // gets the whole meta text.
    void setParts(const QStringList &parts)
    {
        m_parts = parts;
        setText(parts.join(MetaSeparator));
    }

protected:
    // Drawn by hand instead of by QLabel so parts drop whole; the colour comes from the foreground
    // role, which the constructor sets to the placeholder text colour.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         NoteHeaderBar::fitMeta(m_parts, fontMetrics(), area.width()));
    }

private:
    QStringList m_parts;
};

} // namespace

// The timer is a member parented to the bar; it calls refreshMeta every RelativeTimeRefreshMs but
// is started only in showEvent.
NoteHeaderBar::NoteHeaderBar(QWidget *parent) : QFrame(parent), m_relativeTimeClock(this)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    m_relativeTimeClock.setObjectName(QStringLiteral("relativeTimeClock"));
    m_relativeTimeClock.setInterval(RelativeTimeRefreshMs);
    connect(&m_relativeTimeClock, &QTimer::timeout, this, &NoteHeaderBar::refreshMeta);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 10, 6);
    layout->setSpacing(6);

    // NoFocus on this and the other header buttons keeps a click from moving keyboard focus.
    m_focusToggle = new QToolButton(this);
    m_focusToggle->setAutoRaise(true);
    m_focusToggle->setFixedSize(28, 28);
    m_focusToggle->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    m_focusToggle->setToolTip(tr("Toggle sidebars (Ctrl+\\)"));
    m_focusToggle->setCursor(Qt::PointingHandCursor);
    m_focusToggle->setFocusPolicy(Qt::NoFocus);
    connect(m_focusToggle, &QToolButton::clicked, this, &NoteHeaderBar::focusToggleClicked);
    layout->addWidget(m_focusToggle);

    m_notebookChip = new NotebookChip(tr("Unorganized"), this);
    m_notebookChip->setMinimumWidth(ChipMinimumWidth);
    m_notebookChip->setFlat(true);
    m_notebookChip->setIconSize(QSize(ChipIconSize, ChipIconSize));
    m_notebookChip->setToolTip(tr("Open this notebook"));
    m_notebookChip->setCursor(Qt::PointingHandCursor);
    m_notebookChip->setFocusPolicy(Qt::NoFocus);
    connect(m_notebookChip, &QPushButton::clicked, this, &NoteHeaderBar::notebookChipClicked);
    // Shown with the first note's notebook.
    m_notebookChip->hide();
    layout->addWidget(m_notebookChip);

    // The stretch pushes the meta text and the tool buttons to the bar's right end.
    layout->addStretch(1);

    // The meta text is written by the window (dates, counts); it is never
    // read as rich text.
    m_metaLabel = new MetaLabel(this);
    // A one-pixel minimum lets the layout shrink the label below its text width, so fitMeta drops
    // parts instead of the bar growing.
    m_metaLabel->setMinimumWidth(1);
    m_metaLabel->setTextFormat(Qt::PlainText);
    m_metaLabel->setForegroundRole(QPalette::PlaceholderText);
    QFont metaFont(QStringLiteral("IBM Plex Mono"));
    metaFont.setPixelSize(11);
    m_metaLabel->setFont(metaFont);
    m_metaLabel->setContentsMargins(0, 0, 10, 0);
    layout->addWidget(m_metaLabel);

    // Must run before the copy and more buttons are made: it creates m_copyMenu and m_moreMenu,
    // which they are given.
    buildMenus();

    m_copyButton = createToolButton(tr("Copy…"));
    m_copyButton->setMenu(m_copyMenu);
    m_copyButton->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(m_copyButton);

    m_shareButton = createToolButton(tr("Share note"));
    m_shareButton->hide();
    connect(m_shareButton, &QToolButton::clicked, this, &NoteHeaderBar::shareRequested);
    layout->addWidget(m_shareButton);

    m_historyButton = createToolButton(tr("Version history"));
    connect(m_historyButton, &QToolButton::clicked, this, &NoteHeaderBar::historyRequested);
    layout->addWidget(m_historyButton);

    m_moreButton = createToolButton(tr("More actions"));
    m_moreButton->setMenu(m_moreMenu);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(m_moreButton);

    // paintTheme needs every button to exist, as it sets each one's icon; setEditorActive(false)
    // then disables them until a note is shown.
    paintTheme();
    setEditorActive(false);
    setFixedHeight(40);
}

void NoteHeaderBar::changeEvent(QEvent *event)
{
    // The chip's colours and the icons follow the theme, also one chosen while
    // the bar shows.
    if (event->type() == QEvent::PaletteChange)
        paintTheme();
    QFrame::changeEvent(event);
}

// The timer was stopped while hidden, so the relative date is refreshed at once before the timer
// resumes.
void NoteHeaderBar::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    refreshMeta();
    m_relativeTimeClock.start();
}

void NoteHeaderBar::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    m_relativeTimeClock.stop();
}

// The sheet is compared first, so an unchanged theme does not set the same style sheet on the chip
// again.
void NoteHeaderBar::paintTheme()
{
    const ChipColors colors = chipColors();
    const QString chipSheet = chipStyleSheet(colors);
    if (m_notebookChip->styleSheet() != chipSheet)
        m_notebookChip->setStyleSheet(chipSheet);
    m_notebookChip->setIcon(
        IconPainter::paintIcon(ChipIconSize, QColor(QLatin1String(colors.text)), drawFolder));
    // The chevron follows m_focusMode, so a repaint keeps the direction setFocusMode chose.
    m_focusToggle->setIcon(buttonIcon(m_focusMode ? drawChevronRight : drawChevronLeft));
    m_copyButton->setIcon(buttonIcon(drawCopy));
    m_shareButton->setIcon(buttonIcon(drawShare));
    m_historyButton->setIcon(buttonIcon(drawHistory));
    m_moreButton->setIcon(buttonIcon(drawMore));
}

// Shared setup of the four tool buttons, 32 by 28, a little wider than the 28-square focus toggle.
QToolButton *NoteHeaderBar::createToolButton(const QString &toolTip)
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFixedSize(32, 28);
    button->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void NoteHeaderBar::buildMenus()
{
    m_copyMenu = new QMenu(this);
    connect(m_copyMenu->addAction(tr("Copy as Plain Text")), &QAction::triggered, this,
            &NoteHeaderBar::copyAsPlainTextRequested);
    connect(m_copyMenu->addAction(tr("Copy as Markdown")), &QAction::triggered, this,
            &NoteHeaderBar::copyAsMarkdownRequested);
    connect(m_copyMenu->addAction(tr("Copy as HTML")), &QAction::triggered, this,
            &NoteHeaderBar::copyAsHtmlRequested);

    m_moreMenu = new QMenu(this);
    // Checked by default; toggled reports user changes, while setIncludeInTodosChecked sets it
    // without a signal.
    m_includeInTodosAction = m_moreMenu->addAction(tr("Include in To-Dos"));
    m_includeInTodosAction->setCheckable(true);
    m_includeInTodosAction->setChecked(true);
    connect(m_includeInTodosAction, &QAction::toggled, this, &NoteHeaderBar::includeInTodosToggled);

    m_moreMenu->addSeparator();
    connect(m_moreMenu->addAction(tr("Move to Notebook…")), &QAction::triggered, this,
            &NoteHeaderBar::moveToNotebookRequested);
    m_exportAction = m_moreMenu->addAction(tr("Export…"));
    connect(m_exportAction, &QAction::triggered, this, &NoteHeaderBar::exportRequested);

    // The main window's File › Print owns Ctrl+P in the window. This action
    // only shows the key in the menu and reacts to it while the menu itself
    // has the focus; a window-wide shortcut here would make the key
    // ambiguous, and neither would print.
    QAction *printAction = m_moreMenu->addAction(tr("Print…"));
    printAction->setShortcut(QKeySequence::Print);
    printAction->setShortcutContext(Qt::WidgetShortcut);
    connect(printAction, &QAction::triggered, this, &NoteHeaderBar::printRequested);

    m_moreMenu->addSeparator();
    connect(m_moreMenu->addAction(tr("Move to Trash")), &QAction::triggered, this,
            &NoteHeaderBar::deleteRequested);
}

// The share button goes through updateShareButton, as it also needs m_canShare; an invalid
// m_metaUpdatedAt makes refreshMeta return early, so the timer cannot put the cleared meta text
// back.
void NoteHeaderBar::setEditorActive(bool active)
{
    m_editorActive = active;
    m_notebookChip->setEnabled(active);
    m_copyButton->setEnabled(active);
    m_historyButton->setEnabled(active);
    m_moreButton->setEnabled(active);
    updateShareButton();
    if (!active) {
        m_metaUpdatedAt = QDateTime();
        static_cast<MetaLabel *>(m_metaLabel)->setParts({});
    }
}

// Visibility follows canShare alone; being enabled also needs an active editor.
void NoteHeaderBar::setCanShare(bool canShare)
{
    m_canShare = canShare;
    m_shareButton->setVisible(canShare);
    updateShareButton();
}

void NoteHeaderBar::updateShareButton()
{
    m_shareButton->setEnabled(m_editorActive && m_canShare);
}

// An empty name shows "Unorganized"; the minimum width drops to the chip's own hint when that is
// smaller, so a hint of 90 gives 90 while a hint of 200 keeps 120.
void NoteHeaderBar::setNotebookName(const QString &name)
{
    m_notebookChip->setText(name.isEmpty() ? tr("Unorganized") : literalButtonText(name));
    m_notebookChip->setMinimumWidth(std::min(ChipMinimumWidth, m_notebookChip->sizeHint().width()));
    m_notebookChip->show();
}

void NoteHeaderBar::clearNote()
{
    m_notebookChip->hide();
    setEditorActive(false);
}

// Fixed text as a single part; clearing the date keeps refreshMeta, and so the timer, from
// overwriting it.
void NoteHeaderBar::setMeta(const QString &text)
{
    m_metaUpdatedAt = QDateTime();
    static_cast<MetaLabel *>(m_metaLabel)->setParts({text});
}

void NoteHeaderBar::setNoteMeta(const QDateTime &updatedAt, int words)
{
    m_metaUpdatedAt = updatedAt;
    m_metaWords = words;
    refreshMeta();
}

// With no valid date (after setMeta or while inactive) the count is only stored and shown at the
// next setNoteMeta.
void NoteHeaderBar::setWordCount(int words)
{
    m_metaWords = words;
    refreshMeta();
}

void NoteHeaderBar::refreshMeta()
{
    if (!m_metaUpdatedAt.isValid())
        return;
    // %L1 groups digits by locale, so 1234 reads "1,234 words" in English; exactly one word gets
    // the singular.
    const QString words = m_metaWords == 1 ? tr("1 word") : tr("%L1 words").arg(m_metaWords);
    // In a narrow bar the date goes first: the count is what changes while one writes.
    static_cast<MetaLabel *>(m_metaLabel)
        ->setParts({tr("Updated %1").arg(DateUtil::formatListDate(m_metaUpdatedAt)), words});
}

// Tries the parts from all of them down to the last alone: with "Updated …" and "58 words", both
// are returned if they fit, else "58 words" alone, else nothing; an empty list also gives an empty
// string.
QString NoteHeaderBar::fitMeta(const QStringList &parts, const QFontMetrics &metrics, int width)
{
    for (qsizetype first = 0; first < parts.size(); ++first) {
        const QString joined = parts.mid(first).join(MetaSeparator);
        if (metrics.horizontalAdvance(joined) <= width)
            return joined;
    }
    // Not even the last part fits: it goes as well. A count cut short ("5…" of "58 words")
    // would read as another number.
    return QString();
}

void NoteHeaderBar::setFocusMode(bool on)
{
    m_focusMode = on;
    m_focusToggle->setIcon(buttonIcon(on ? drawChevronRight : drawChevronLeft));
}

void NoteHeaderBar::setIncludeInTodosChecked(bool checked)
{
    // The blocker keeps this programmatic change from emitting includeInTodosToggled, which
    // reports only user toggles.
    const QSignalBlocker blocker(m_includeInTodosAction);
    m_includeInTodosAction->setChecked(checked);
}

void NoteHeaderBar::setFocusToggleVisible(bool visible)
{
    m_focusToggle->setVisible(visible);
}
