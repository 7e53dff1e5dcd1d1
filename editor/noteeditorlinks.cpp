// SPDX-License-Identifier: MIT
// Links: finding the link under a position, the Insert and Edit Link dialog,
// removing a link, and opening one in the system's handler.
#include "editor/noteeditor.h"

#include "document/bodystyle.h"
#include "document/deltadocument.h"

#include <QBrush>
#include <QColor>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int UrlFieldMinimumWidth = 360;

/// The character format of a link: merged into text it leaves the text's
/// other properties alone.
QTextCharFormat linkFormat(const QString &address)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(address);
    format.setFontUnderline(true);
    format.setForeground(QBrush(Style::Color::link()));
    return format;
}

QString withLineFeeds(QString text)
{
    // QTextCursor::selectedText() reports each break between blocks as QChar::ParagraphSeparator;
    // turning it into '\n' makes the dialog field readable, and callers compare the typed text
    // against this converted form.
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Schemes that only show a page or start a message, opened without asking.
bool isPlainWebScheme(const QString &scheme)
{
    // openLink passes the scheme in lower case, so "HTTPS" is matched here as well.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

} // namespace

// Walks the fragments of the block that holds the position, and the first fragment whose inclusive
// range holds it decides. For a link fragment spanning 10 to 15, positions 10 through 15 all
// return that link, and 15 matches it before the fragment that starts there is checked. If that
// first fragment is not a link, the result is empty even when a link follows.
std::optional<NoteEditor::LinkSpan> NoteEditor::linkSpanAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const int start = fragment.position();
        const int end = start + fragment.length();
        if (start <= position && position <= end) {
            const QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                return LinkSpan{start, end, format.anchorHref()};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void NoteEditor::leaveLinkAtCaret()
{
    const QTextCursor cursor = textCursor();
    QTextCharFormat format = cursor.charFormat();
    if (cursor.hasSelection() || !format.isAnchor())
        return;
    // The format that typing takes is the link's; inside the link the next
    // character is part of it too, at its ends it is not.
    QTextCursor next = cursor;
    // QTextCursor::charFormat() at a block start returns the format of the first character, so a
    // link there is left even though typing would go before it. Elsewhere the caret is inside only
    // when the next character in the same block carries the same href.
    const bool inside = !cursor.atBlockStart() && next.movePosition(QTextCursor::NextCharacter) &&
                        next.block() == cursor.block() && next.charFormat().isAnchor() &&
                        next.charFormat().anchorHref() == format.anchorHref();
    if (inside)
        return;
    // Only the caret's typing format changes; the document is left as it is.
    format.setAnchor(false);
    format.setAnchorHref(QString());
    format.setAnchorNames(QStringList());
    format.setFontUnderline(false);
    format.clearForeground();
    setCurrentCharFormat(format);
}

void NoteEditor::openLink(const QString &href) const
{
    if (href.isEmpty())
        return;
    QUrl url(href, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("https://") + href, QUrl::TolerantMode);
    // Notes arrive from other people through sharing: an address that would
    // start some other program is shown to the user before it is opened.
    if (!isPlainWebScheme(url.scheme().toLower()) && !confirmOpenLink(url))
        return;
    QDesktopServices::openUrl(url);
}

void NoteEditor::setLinkConfirmation(LinkConfirmation confirmation)
{
    // An empty confirmation makes confirmOpenLink fall back to its own message box.
    m_linkConfirmation = std::move(confirmation);
}

bool NoteEditor::confirmOpenLink(const QUrl &url) const
{
    // A set callback answers instead of the dialog, so no window is shown.
    if (m_linkConfirmation)
        return m_linkConfirmation(url);
    QMessageBox box(
        QMessageBox::Question, tr("Open Link"),
        tr("This link opens another program. Open it?\n\n%1").arg(url.toString(QUrl::FullyEncoded)),
        QMessageBox::Open | QMessageBox::Cancel, const_cast<NoteEditor *>(this));
    // The address is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Cancel is the default, so pressing Return does not open the link.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Open;
}

void NoteEditor::insertLink(const QString &url)
{
    if (!canEdit())
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // With a selection, the link properties are merged into its text and its other formatting is
    // kept; without one, the address itself is inserted as the link's text.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(linkFormat(url));
    else
        cursor.insertText(url, linkFormat(url));
    setTextCursor(cursor);
    // This runs inside the open edit block, so the header row changes undo together with the link.
    restyleHeaderRowAtCaret();
    cursor.endEditBlock();
}

void NoteEditor::promptInsertLink()
{
    if (!canEdit())
        return;
    QTextCursor cursor = textCursor();
    const QString prefill = withLineFeeds(cursor.selectedText());
    const LinkDialogResult result =
        promptLinkDialog(tr("Insert Link"), prefill, QStringLiteral("https://"));
    if (!result)
        return;
    const auto &[text, address] = *result;

    // The caret is read again after the modal dialog has closed.
    cursor = textCursor();
    cursor.beginEditBlock();
    // Only an unchanged text keeps the selected runs. Changed text replaces the selection, and
    // empty text falls back to the address.
    if (cursor.hasSelection() && text == prefill)
        cursor.mergeCharFormat(linkFormat(address));
    else
        cursor.insertText(text.isEmpty() ? address : text, linkFormat(address));
    setTextCursor(cursor);
    restyleHeaderRowAtCaret();
    cursor.endEditBlock();
}

void NoteEditor::editLinkSpan(const NoteEditor::LinkSpan &span)
{
    if (!canEdit())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(span.start);
    cursor.setPosition(span.end, QTextCursor::KeepAnchor);
    const QString prefill = withLineFeeds(cursor.selectedText());
    const LinkDialogResult result = promptLinkDialog(tr("Edit Link"), prefill, span.href);
    if (!result)
        return;
    const auto &[text, address] = *result;
    // When neither the text nor the address changed, no edit and no undo step is made.
    if (text == prefill && address == span.href)
        return;

    cursor.beginEditBlock();
    if (text == prefill)
        cursor.mergeCharFormat(linkFormat(address));
    else
        cursor.insertText(text.isEmpty() ? address : text, linkFormat(address));
    // A link edited inside a table has its header row styled again, as in the other link inserts.
    if (QTextTable *table = cursor.currentTable())
        DeltaDocument::applyHeaderRowStyle(table);
    cursor.endEditBlock();
}

void NoteEditor::removeLinkSpan(const NoteEditor::LinkSpan &span)
{
    if (!canEdit())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(span.start);
    cursor.setPosition(span.end, QTextCursor::KeepAnchor);
    // The whole span takes the format of its last character, with the link properties cleared and
    // the palette's text colour in place of the link colour.
    QTextCharFormat format = cursor.charFormat();
    format.setAnchor(false);
    format.setAnchorHref(QString());
    format.setFontUnderline(false);
    format.setForeground(QBrush(palette().color(QPalette::Text)));
    cursor.setCharFormat(format);
}

NoteEditor::LinkDialogResult NoteEditor::promptLinkDialog(const QString &title, const QString &text,
                                                          const QString &address)
{
    // The dialog lives on the stack; the fields, buttons and layouts are parented to it and go
    // with it.
    QDialog dialog(this);
    dialog.setWindowTitle(title);

    auto *textEdit = new QLineEdit(text, &dialog);
    auto *urlEdit = new QLineEdit(address, &dialog);
    urlEdit->setMinimumWidth(UrlFieldMinimumWidth);
    auto *form = new QFormLayout;
    form->addRow(tr("Text:"), textEdit);
    form->addRow(tr("URL:"), urlEdit);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // With no text yet, typing starts in the text field. Otherwise the URL field starts fully
    // selected, so typing replaces the address.
    if (text.isEmpty()) {
        textEdit->setFocus();
    } else {
        urlEdit->setFocus();
        urlEdit->selectAll();
    }

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the address is trimmed; an empty one counts as cancelled, while the text is returned as
    // typed.
    const QString trimmedAddress = urlEdit->text().trimmed();
    if (trimmedAddress.isEmpty())
        return std::nullopt;
    return qMakePair(textEdit->text(), trimmedAddress);
}
