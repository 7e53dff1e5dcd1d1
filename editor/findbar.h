// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTextDocument>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;
QT_END_NAMESPACE

/**
 * Finds text in one editor: a slim bar with the search field, Previous and
 * Next, Match case, a "No matches" note and a close button. The window that
 * holds the editor places the bar above it, hidden, and calls openBar() for
 * its Find command.
 *
 * Each match is selected in the editor, which scrolls it into view; the search
 * wraps around at either end of the note. Typing searches at once from where
 * the current match starts, Return finds the next match and Shift+Return the
 * previous one, and Escape closes the bar and gives the focus back to the
 * editor with the last match still selected. The bar only reads the document:
 * it works in read-only editors too.
 */
class FindBar : public QFrame
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent = nullptr);

    /// The editor to search; not owned.
    void setEditor(QTextEdit *editor);

    /**
     * Shows the bar with the keyboard focus in its field and the field's text
     * selected. A selection in the editor within one line becomes the text
     * searched for.
     */
    void openBar();
    /// Hides the bar; the editor takes the keyboard focus.
    void closeBar();

    /// Selects the next match after the current one, from the top once past the end.
    void findNext();
    /// Selects the match before the current one, from the end once past the top.
    void findPrevious();

    QString searchText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /**
     * Looks for the search text from `from` in the direction of `flags`,
     * wrapping around once; selects the match in the editor. False, with the
     * editor left as it was, when the note holds no match.
     */
    bool findFrom(const QTextCursor &from, QTextDocument::FindFlags flags);
    /// The search again from where the current match starts (text or case changed).
    void searchAgain();
    QTextDocument::FindFlags caseFlags() const;
    void showNoMatches(bool none);
    void paintIcons();

    QPointer<QTextEdit> m_editor;
    QLineEdit *m_field = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QLabel *m_noMatches = nullptr;
    QToolButton *m_closeButton = nullptr;
};
