// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QStatusBar>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
QT_END_NAMESPACE

/**
 * The status line at the bottom of the main window and of every note window. From left
 * to right: the shown list with its note count, a busy indicator with its text while a
 * long operation runs, the editor's word count with the note's saved state, and the sync
 * state. It keeps no state beyond its labels' texts; every text comes from its owner.
 *
 * Texts are shown as plain text: a notebook name is the user's own and is never read as
 * markup.
 */
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    /// "name (count notes)"; a negative count shows the name alone.
    void setNotebookInfo(const QString &name, int count);
    /// "Words: count"; a negative count empties the words label.
    void setWordCount(int count);
    /// Shows or hides the words label, keeping what it says: hidden while no editor shows.
    void setWordsShown(bool shown);
    /// Appends "Saved" or "Saving..." to what the words label shows, after " · " when it
    /// is not empty. Nothing is removed first; setWordCount starts the label afresh.
    void setSavedState(bool saved);
    /// Appends that the note could not be saved, as setSavedState() appends its state.
    void setSaveFailed();
    /// The sync state's text; `detail` (why a sync failed) becomes its tool tip.
    void setSyncStatus(const QString &text, const QString &detail = QString());
    /// Shows the busy indicator with its text until hideProgress() or showBrief().
    void showProgress(const QString &text);
    void hideProgress();
    /// Hides the busy indicator, then shows the text for `ms` milliseconds.
    void showBrief(const QString &text, int ms);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// Follows the window the bar sits in, to hear of its palette changes.
    void watchWindow();
    /// `state` behind what the words label shows, after " · " when it is not empty.
    void appendToWords(const QString &state);

    QLabel *m_notebookLabel;
    QLabel *m_wordsLabel;
    QLabel *m_syncLabel;
    QLabel *m_progressLabel;     ///< hidden while idle
    QProgressBar *m_progressBar; ///< hidden while idle
    /// The bar's window, whose palette changes make the bar apply its style sheet again.
    QPointer<QWidget> m_window;
};
