// SPDX-License-Identifier: MIT
#include "editor/findbar.h"

#include "editor/iconpainter.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The icons' logical size in pixels; IconPainter paints them on pixmaps with device pixel ratio 2,
// so each is 32 × 32 device pixels.
constexpr int ButtonIconSize = 16;
constexpr int FieldWidth = 260;

// The chevron's arms run from grid x 6 to 18 on the 24-unit grid, with the tip at y 8 and ends at
// y 15 when pointing up, or tip at y 16 and ends at y 9 when pointing down. In a 16-pixel rect one
// unit is 16/24 ≈ 0.67 px, so the up tip lands at (8, 5.3).
void drawChevron(QPainter *painter, const QRectF &rect, const QColor &color, bool pointsUp)
{
    const IconPainter::Grid grid(rect);
    IconPainter::setStroke(painter, color, 1.6);
    const qreal tip = pointsUp ? 8 : 16;
    const qreal ends = pointsUp ? 15 : 9;
    const QPointF points[] = {grid.point(6, ends), grid.point(12, tip), grid.point(18, ends)};
    painter->drawPolyline(points, 3);
}

void drawUp(QPainter *painter, const QRectF &rect, const QColor &color)
{
    drawChevron(painter, rect, color, true);
}

void drawDown(QPainter *painter, const QRectF &rect, const QColor &color)
{
    drawChevron(painter, rect, color, false);
}

// Two diagonals crossing at grid point (12, 12), each spanning 10 units.
void drawCross(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const IconPainter::Grid grid(rect);
    IconPainter::setStroke(painter, color, 1.6);
    painter->drawLine(grid.point(7, 7), grid.point(17, 17));
    painter->drawLine(grid.point(17, 7), grid.point(7, 17));
}

// NoFocus keeps the keyboard focus in the search field when a button is clicked, so the user can
// go on typing.
QToolButton *barButton(const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(28, 26);
    button->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 8, 4);
    layout->setSpacing(4);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("Find in note"));
    m_field->setClearButtonEnabled(true);
    m_field->setFixedWidth(FieldWidth);
    // Lets eventFilter take Return and Enter before the line edit sees them.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    m_previousButton = barButton(tr("Previous match (Shift+Return)"), this);
    m_nextButton = barButton(tr("Next match (Return)"), this);
    layout->addWidget(m_previousButton);
    layout->addWidget(m_nextButton);

    m_matchCase = new QCheckBox(tr("Match case"), this);
    m_matchCase->setFocusPolicy(Qt::TabFocus);
    layout->addSpacing(6);
    layout->addWidget(m_matchCase);

    m_noMatches = new QLabel(tr("No matches"), this);
    m_noMatches->setTextFormat(Qt::PlainText);
    m_noMatches->setForegroundRole(QPalette::PlaceholderText);
    m_noMatches->hide();
    layout->addSpacing(6);
    layout->addWidget(m_noMatches);
    layout->addStretch(1);

    m_closeButton = barButton(tr("Close (Escape)"), this);
    layout->addWidget(m_closeButton);
    paintIcons();

    // Each edit of the text, or a change of the case option, searches again at once.
    connect(m_field, &QLineEdit::textChanged, this, &FindBar::searchAgain);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::searchAgain);
    connect(m_previousButton, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_nextButton, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_closeButton, &QToolButton::clicked, this, &FindBar::closeBar);

    // Escape anywhere in the bar, its field or its check box.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires only while the focus is in the bar or one of its children, so Escape in
    // the editor is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::closeBar);

    // The bar starts hidden until openBar shows it.
    hide();
}

void FindBar::setEditor(QTextEdit *editor)
{
    m_editor = editor;
}

QString FindBar::searchText() const
{
    return m_field->text();
}

void FindBar::openBar()
{
    // m_editor is a QPointer, so it is null both before setEditor and after the editor is
    // destroyed.
    if (m_editor) {
        const QTextCursor cursor = m_editor->textCursor();
        // A selection in one line is what the user wants to find; one across
        // lines is not a search text.
        const QString selected = cursor.selectedText();
        // Both ends in the same block means the selection lies in one paragraph. Text across
        // blocks would hold paragraph separators that no single search can match.
        if (cursor.hasSelection() && cursor.document()->findBlock(cursor.selectionStart()) ==
                                         cursor.document()->findBlock(cursor.selectionEnd())) {
            // Blocking textChanged keeps searchAgain from running, so the editor's selection,
            // which already is a match, stays as it is.
            const QSignalBlocker quiet(m_field);
            m_field->setText(selected);
            showNoMatches(false);
        }
    }
    show();
    // With the whole text selected, typing replaces the previous search.
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::closeBar()
{
    hide();
    // Clearing the note keeps a stale "No matches" from showing when the bar is opened again.
    showNoMatches(false);
    if (m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext()
{
    if (!m_editor)
        return;
    // The document's search starts after the cursor's selection, the current match.
    findFrom(m_editor->textCursor(), caseFlags());
}

void FindBar::findPrevious()
{
    if (!m_editor)
        return;
    // A backward search from the current selection finds the match that ends before it starts.
    findFrom(m_editor->textCursor(), caseFlags() | QTextDocument::FindBackward);
}

void FindBar::searchAgain()
{
    if (!m_editor)
        return;
    if (m_field->text().isEmpty()) {
        showNoMatches(false);
        return;
    }
    // From the start of the current match, so that a longer text keeps it
    // while it still matches.
    QTextCursor from = m_editor->textCursor();
    // The cursor is collapsed to the start of the selection. For example, with "note" selected at
    // 10–14, typing "notes" searches from 10, so "notes" at 10 is kept rather than skipped.
    from.setPosition(from.selectionStart());
    findFrom(from, caseFlags());
}

bool FindBar::findFrom(const QTextCursor &from, QTextDocument::FindFlags flags)
{
    const QString text = m_field->text();
    if (!m_editor || text.isEmpty())
        return false;
    QTextDocument *document = m_editor->document();
    // A forward search begins after the cursor's selection, so the current match itself is passed
    // over.
    QTextCursor match = document->find(text, from, flags);
    if (match.isNull()) {
        // Round the end (or the top) once.
        QTextCursor wrapped(document);
        if (flags.testFlag(QTextDocument::FindBackward))
            wrapped.movePosition(QTextCursor::End);
        match = document->find(text, wrapped, flags);
    }
    // On failure the editor's cursor is left untouched and only the label shows.
    showNoMatches(match.isNull());
    if (match.isNull())
        return false;
    m_editor->setTextCursor(match);
    return true;
}

QTextDocument::FindFlags FindBar::caseFlags() const
{
    // Empty flags search without regard to case.
    return m_matchCase->isChecked() ? QTextDocument::FindCaseSensitively
                                    : QTextDocument::FindFlags();
}

void FindBar::showNoMatches(bool none)
{
    m_noMatches->setVisible(none);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // The static_cast is sound because the event type has been checked as KeyPress. Returning true
    // consumes the key so the line edit does not handle it.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers().testFlag(Qt::ShiftModifier))
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::changeEvent(QEvent *event)
{
    // The icons are drawn in the text colour of the theme in use.
    if (event->type() == QEvent::PaletteChange)
        paintIcons();
    QFrame::changeEvent(event);
}

void FindBar::paintIcons()
{
    // The Active group gives the same colour whether or not the window has focus. paintIcon adds
    // the disabled form itself.
    const QColor color = palette().color(QPalette::Active, QPalette::WindowText);
    m_previousButton->setIcon(IconPainter::paintIcon(ButtonIconSize, color, drawUp));
    m_nextButton->setIcon(IconPainter::paintIcon(ButtonIconSize, color, drawDown));
    m_closeButton->setIcon(IconPainter::paintIcon(ButtonIconSize, color, drawCross));
}
