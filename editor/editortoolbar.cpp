// SPDX-License-Identifier: MIT
#include "editor/editortoolbar.h"

#include "document/chippainter.h"
#include "editor/iconpainter.h"
#include "editor/noteeditor.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QToolButton>

namespace {

// Every icon is painted on this square, the same size the constructor gives the toolbar, so the
// drawing coordinates below lie between 0 and 16.
constexpr int IconSize = 16;
const QPainter::RenderHints IconHints = QPainter::Antialiasing | QPainter::TextAntialiasing;

// Brace initialisation fills the fields in order, so {13, false, true} is 13 pixels, upright and
// underlined, and {16} sets only the size.
struct GlyphStyle
{
    int pixelSize = 13;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

QIcon glyphIcon(const QString &glyph, const GlyphStyle &style)
{
    return IconPainter::paintIcon(
        IconSize, IconPainter::windowTextColor(),
        [glyph, style](QPainter *painter, const QRectF &, const QColor &color) {
            QFont font(QStringLiteral("IBM Plex Sans"));
            font.setPixelSize(style.pixelSize);
            // Every glyph is bold; italics, underline and strike-out come from the style, so B, I,
            // U and S show the effect they stand for.
            font.setWeight(QFont::Bold);
            font.setItalic(style.italic);
            font.setUnderline(style.underline);
            font.setStrikeOut(style.strikeOut);
            painter->setFont(font);
            painter->setPen(color);
            // The glyph is centred in the IconSize square in the colour paintIcon passes in; the
            // rectangle argument is not used.
            painter->drawText(QRectF(0, 0, IconSize, IconSize), Qt::AlignCenter, glyph);
        },
        IconHints);
}

// Symbols that few fonts have (the paperclip is an emoji) are drawn as the same vector
// shapes the attachment chips use, so they never show as missing-glyph boxes.
QIcon chipIcon(ChipPainter::Icon icon)
{
    return IconPainter::paintIcon(
        IconSize, IconPainter::windowTextColor(),
        [icon](QPainter *painter, const QRectF &rect, const QColor &color) {
            // Unlike the glyph icons, these shapes are fitted to the rectangle paintIcon passes
            // in.
            ChipPainter::drawIcon(painter, rect, icon, color);
        },
        IconHints);
}

QIcon checkboxIcon()
{
    return IconPainter::paintIcon(
        IconSize, IconPainter::windowTextColor(),
        [](QPainter *painter, const QRectF &, const QColor &color) {
            IconPainter::setStroke(painter, color, 1.5);
            // A 10-pixel rounded square starting at (3, 3), with a tick of two strokes that meet
            // at (7.5, 10.2).
            painter->drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
            painter->drawLine(QPointF(5.5, 8), QPointF(7.5, 10.2));
            painter->drawLine(QPointF(7.5, 10.2), QPointF(10.8, 5.8));
        },
        IconHints);
}

QIcon alignIcon(Qt::Alignment alignment)
{
    return IconPainter::paintIcon(
        IconSize, IconPainter::windowTextColor(),
        [alignment](QPainter *painter, const QRectF &, const QColor &color) {
            IconPainter::setStroke(painter, color, 1.6);
            // Four lines, 3 pixels apart; the first and third are 12 long and the others 8.
            const qreal ys[] = {3.5, 6.5, 9.5, 12.5};
            for (int i = 0; i < 4; ++i) {
                const qreal length = i % 2 == 0 ? 12 : 8;
                qreal x = 2;
                // Centre is tested before right, and any other alignment starts at x = 2. Centred
                // short lines start at 2 + (12 − 8) / 2 = 4; right-aligned ones start at 14 − 8 =
                // 6, so every line ends at 14.
                if (alignment & Qt::AlignHCenter)
                    x = 2 + (12 - length) / 2;
                else if (alignment & Qt::AlignRight)
                    x = 14 - length;
                painter->drawLine(QPointF(x, ys[i]), QPointF(x + length, ys[i]));
            }
        },
        IconHints);
}

QIcon linkIcon()
{
    return IconPainter::paintIcon(
        IconSize, IconPainter::windowTextColor(),
        [](QPainter *painter, const QRectF &, const QColor &color) {
            // Two pill shapes, 5 pixels apart and turned by −45 degrees about their own centres,
            // are joined by a short bar across the gap.
            IconPainter::setStroke(painter, color, 1.5);
            for (const QPointF &centre : {QPointF(5.5, 8), QPointF(10.5, 8)}) {
                painter->save();
                painter->translate(centre);
                painter->rotate(-45);
                painter->drawRoundedRect(QRectF(-4.2, -2.3, 8.4, 4.6), 2.3, 2.3);
                painter->restore();
            }
            painter->drawLine(QPointF(6.5, 8), QPointF(9.5, 8));
        },
        IconHints);
}

/**
 * The "»" button that opens the menu of the items a narrow toolbar cannot show: drawn
 * in the text colour, as the items are; the style's own arrows are dark on any theme.
 */
void paintOverflowButton(QToolBar *toolbar)
{
    // The extension button is looked up by the object name the toolbar gives it; when no such
    // child exists, nothing is painted.
    if (auto *more = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setIcon(glyphIcon(QString(QChar(0x00BB)), {16}));
}

/// An item's name: its tooltip without the key named after it, as in
/// "Bold (Ctrl+B)".
QString nameOf(const QString &toolTip)
{
    // Example: "Bold (Ctrl+B)" has its last " (" at 4 and ends with ")", giving "Bold". "Insert
    // Divider" has none, so keys is −1 and the tooltip is returned whole.
    const qsizetype keys = toolTip.lastIndexOf(QLatin1String(" ("));
    return keys > 0 && toolTip.endsWith(QLatin1Char(')')) ? toolTip.left(keys) : toolTip;
}

} // namespace

EditorToolbar::EditorToolbar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setIconSize(QSize(IconSize, IconSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    createActions();
    paintOverflowButton(this);
    // The toolbar starts hidden and disabled until a window makes it active for a loaded note.
    setEditorActive(false);
}

void EditorToolbar::createActions()
{
    // The buttons show only the icons; the name labels an item in the overflow
    // menu of a toolbar too narrow for all of them.
    const auto addItem = [this](const IconMaker &icon, const QString &toolTip, bool checkable) {
        // The short name becomes the action's text, which the overflow menu shows, while the full
        // tooltip keeps the key. The maker is kept so that changeEvent can paint the icon again.
        QAction *action = addAction(icon(), nameOf(toolTip));
        m_iconMakers.append({action, icon});
        action->setToolTip(toolTip);
        action->setCheckable(checkable);
        return action;
    };

    m_bold =
        addItem([] { return glyphIcon(QStringLiteral("B"), {13}); }, tr("Bold (Ctrl+B)"), true);
    m_italic = addItem(
        [] {
            return glyphIcon(QStringLiteral("I"), {13, true});
        },
        tr("Italic (Ctrl+I)"), true);
    m_underline = addItem(
        [] {
            return glyphIcon(QStringLiteral("U"), {13, false, true});
        },
        tr("Underline (Ctrl+U)"), true);
    m_strikethrough = addItem(
        [] {
            return glyphIcon(QStringLiteral("S"), {13, false, false, true});
        },
        tr("Strikethrough (Ctrl+Shift+X)"), true);
    m_inlineCode = addItem([] { return glyphIcon(QStringLiteral("<>"), {10}); },
                           tr("Inline Code (Ctrl+`)"), true);
    addSeparator();

    // Each entry's data is its heading level, 0 for Normal. updateState and onHeadingIndexChanged
    // find entries by that data, not by position.
    m_heading = new QComboBox(this);
    m_heading->addItem(tr("Normal"), 0);
    for (int level = 1; level <= 6; ++level)
        m_heading->addItem(tr("Heading %1").arg(level), level);
    m_heading->setMinimumWidth(100);
    m_heading->setToolTip(tr("Heading Level"));
    addWidget(m_heading);
    addSeparator();

    m_bulletList = addItem([] { return glyphIcon(QString(QChar(0x2022)), {18}); },
                           tr("Bullet List (Ctrl+Shift+8)"), true);
    m_numberedList = addItem([] { return glyphIcon(QStringLiteral("1."), {12}); },
                             tr("Numbered List (Ctrl+Shift+7)"), true);
    m_checkboxList =
        addItem([] { return checkboxIcon(); }, tr("Checkbox List (Ctrl+Shift+9)"), true);
    addSeparator();

    m_codeBlock = addItem([] { return glyphIcon(QStringLiteral("{ }"), {10}); },
                          tr("Code Block (Ctrl+Shift+`)"), true);
    m_blockquote = addItem([] { return glyphIcon(QString(QChar(0x201C)), {18}); },
                           tr("Blockquote (Ctrl+Shift+B)"), true);
    addSeparator();

    m_alignLeft =
        addItem([] { return alignIcon(Qt::AlignLeft); }, tr("Align Left (Ctrl+Shift+L)"), true);
    m_alignCenter = addItem([] { return alignIcon(Qt::AlignHCenter); },
                            tr("Align Center (Ctrl+Shift+E)"), true);
    m_alignRight =
        addItem([] { return alignIcon(Qt::AlignRight); }, tr("Align Right (Ctrl+Shift+R)"), true);
    addSeparator();

    m_insertLink = addItem([] { return linkIcon(); }, tr("Insert Link (Ctrl+K)"), false);
    m_insertDivider = addItem([] { return glyphIcon(QString(QChar(0x2014)), {16}); },
                              tr("Insert Divider"), false);
    m_insertTable = addItem([] { return chipIcon(ChipPainter::Icon::Table); },
                            tr("Insert Table (Ctrl+T)"), false);
    m_insertAttachment = addItem([] { return chipIcon(ChipPainter::Icon::Paperclip); },
                                 tr("Insert Attachment (Ctrl+Shift+A)"), false);

    // The toolbar's own handlers read the bound editor when they run.
    connect(m_heading, &QComboBox::currentIndexChanged, this,
            &EditorToolbar::onHeadingIndexChanged);
    // These actions go to the toolbar's own handlers, connected once here; each handler checks the
    // bound editor when it runs. The other actions are wired straight to the editor in
    // connectEditor.
    connect(m_alignLeft, &QAction::triggered, this, [this] { setAlignment(Qt::AlignLeft); });
    connect(m_alignCenter, &QAction::triggered, this, [this] { setAlignment(Qt::AlignHCenter); });
    connect(m_alignRight, &QAction::triggered, this, [this] { setAlignment(Qt::AlignRight); });
    connect(m_insertLink, &QAction::triggered, this, &EditorToolbar::insertLink);
    connect(m_insertTable, &QAction::triggered, this, &EditorToolbar::insertTable);
    connect(m_insertAttachment, &QAction::triggered, this, &EditorToolbar::insertAttachment);
}

void EditorToolbar::changeEvent(QEvent *event)
{
    // The icons are drawn in the text colour of the theme in use, also one
    // chosen while the toolbar shows.
    if (event->type() == QEvent::PaletteChange) {
        // Calling each maker again paints its icon with the new palette's text colour.
        for (const auto &[action, icon] : std::as_const(m_iconMakers))
            action->setIcon(icon());
        paintOverflowButton(this);
    }
    // Every event, palette changes included, still reaches QToolBar.
    QToolBar::changeEvent(event);
}

void EditorToolbar::setEditorActive(bool active)
{
    setEnabled(active);
    setVisible(active);
}

void EditorToolbar::connectEditor(NoteEditor *editor)
{
    // This disconnect only drops connections where the old editor is the sender, such as
    // formatStateChanged. The command connections have the actions as senders, so they are kept in
    // m_editorConnections and dropped one by one.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    for (const QMetaObject::Connection &connection : std::as_const(m_editorConnections))
        disconnect(connection);
    m_editorConnections.clear();

    // m_editor is a QPointer, so it turns null when the editor is destroyed, and the handlers then
    // do nothing.
    m_editor = editor;
    if (!editor)
        return;

    connect(editor, &NoteEditor::formatStateChanged, this, &EditorToolbar::updateState);
    // The editor is the receiver, so Qt removes these connections when it is destroyed; they are
    // also stored so that binding another editor can remove them.
    const auto command = [this, editor](QAction *action, void (NoteEditor::*slot)()) {
        m_editorConnections.append(connect(action, &QAction::triggered, editor, slot));
    };
    command(m_bold, &NoteEditor::toggleBold);
    command(m_italic, &NoteEditor::toggleItalic);
    command(m_underline, &NoteEditor::toggleUnderline);
    command(m_strikethrough, &NoteEditor::toggleStrikethrough);
    command(m_inlineCode, &NoteEditor::toggleInlineCode);
    command(m_bulletList, &NoteEditor::toggleBulletList);
    command(m_numberedList, &NoteEditor::toggleOrderedList);
    command(m_checkboxList, &NoteEditor::toggleCheckboxList);
    command(m_codeBlock, &NoteEditor::toggleCodeBlock);
    command(m_blockquote, &NoteEditor::toggleBlockquote);
    command(m_insertDivider, &NoteEditor::insertDivider);
}

void EditorToolbar::updateState(bool bold, bool italic, bool underline, bool strike, bool code,
                                int heading, const QString &listType, bool codeBlock,
                                bool blockquote, bool inTable, Qt::Alignment alignment)
{
    // setCurrentIndex below emits currentIndexChanged; the flag keeps onHeadingIndexChanged from
    // sending that index back to the editor as a new heading. setChecked emits toggled, not
    // triggered, so the buttons need no such guard.
    m_updating = true;
    m_bold->setChecked(bold);
    m_italic->setChecked(italic);
    m_underline->setChecked(underline);
    m_strikethrough->setChecked(strike);
    m_inlineCode->setChecked(code);

    // Left, justified and unset alignment all check Align Left.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    // Masking drops the vertical bits: AlignHCenter | AlignVCenter checks only Align Center, and
    // AlignJustify checks Align Left.
    const bool centre = horizontal & Qt::AlignHCenter;
    const bool right = horizontal & Qt::AlignRight;
    m_alignCenter->setChecked(centre);
    m_alignRight->setChecked(right);
    m_alignLeft->setChecked(!centre && !right);

    // A level with no entry, such as 7 or −1, shows as Normal.
    int index = m_heading->findData(heading, Qt::UserRole);
    if (index < 0)
        index = 0;
    m_heading->setCurrentIndex(index);

    // "checked" and "unchecked" both check the checkbox button; any other string, the empty one
    // included, leaves all three list buttons unchecked.
    m_bulletList->setChecked(listType == QLatin1String("bullet"));
    m_numberedList->setChecked(listType == QLatin1String("ordered"));
    m_checkboxList->setChecked(listType == QLatin1String("checked") ||
                               listType == QLatin1String("unchecked"));
    m_codeBlock->setChecked(codeBlock);
    m_blockquote->setChecked(blockquote);

    // A table cell keeps text and its inline formats only: the line formats
    // do nothing there.
    m_heading->setEnabled(!inTable);
    for (QAction *lineFormat : {m_bulletList, m_numberedList, m_checkboxList, m_codeBlock,
                                m_blockquote, m_alignLeft, m_alignCenter, m_alignRight}) {
        lineFormat->setEnabled(!inTable);
    }
    m_insertTable->setEnabled(!inTable);
    // The tooltip changes with the enabled state, so a disabled button still tells why.
    m_insertTable->setToolTip(inTable ? tr("Nested tables are not supported")
                                      : tr("Insert Table (Ctrl+T)"));
    m_updating = false;
}

void EditorToolbar::onHeadingIndexChanged(int index)
{
    // Changes made by updateState are skipped. Without a bound editor, the user's choice is
    // ignored and the selector keeps it until the next updateState.
    if (m_updating || !m_editor)
        return;
    // The level is read from the entry's data, so Normal sends 0.
    m_editor->setHeading(m_heading->itemData(index, Qt::UserRole).toInt());
}

void EditorToolbar::setAlignment(Qt::Alignment alignment)
{
    // Clicks made while no editor is bound do nothing.
    if (m_editor)
        m_editor->setBlockAlignment(alignment);
}

void EditorToolbar::insertLink()
{
    if (m_editor)
        m_editor->promptInsertLink();
}

void EditorToolbar::insertTable()
{
    if (!m_editor)
        return;
    // An empty optional inserts nothing; otherwise rows, columns and the header choice go to the
    // editor unchanged.
    const std::optional<NoteEditor::TableSpec> spec = NoteEditor::promptForTableSpec(this);
    // The editor may have gone while the dialog was open.
    if (spec && m_editor)
        m_editor->insertTable(spec->rows, spec->columns, spec->headerRow);
}

void EditorToolbar::insertAttachment()
{
    // Without a bound editor, the click is ignored.
    if (m_editor)
        m_editor->promptInsertAttachment();
}
