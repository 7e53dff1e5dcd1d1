// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QStringList>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QAction;
class QFontMetrics;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
QT_END_NAMESPACE

/**
 * The strip above the editor with the open note's actions: the sidebar
 * (focus mode) toggle, a chip naming the note's notebook, a short meta text,
 * and the Copy…, Share note, Version history and More actions buttons. The bar
 * does no work itself: each button and menu item emits a request signal that
 * the window embedding the bar carries out.
 *
 * A new bar shows no note: no chip, and everything but the focus toggle
 * disabled until a note's notebook is named and setEditorActive(true). The chip colours and the
 * icons follow the theme of the moment the bar is built; only the focus toggle's icon is repainted,
 * by setFocusMode.
 */
class NoteHeaderBar : public QFrame
{
    Q_OBJECT

public:
    explicit NoteHeaderBar(QWidget *parent = nullptr);

    /// Enables the chip and the note buttons; an inactive bar also clears
    /// its meta text. Share note needs both an active editor and setCanShare.
    void setEditorActive(bool active);
    /// Shows Share note when sharing is available, hides it otherwise.
    void setCanShare(bool canShare);
    /// Shows the chip with the name; "Unorganized" for an empty name.
    void setNotebookName(const QString &name);
    /// No note shown: hides the chip and makes the bar inactive.
    void clearNote();
    void setMeta(const QString &text);
    /**
     * The meta text of a shown note: when it was last stored and its word
     * count, in the words of the note list and the status bar ("Updated 5 min
     * ago · 12 words"). Kept up with setWordCount() and refreshMeta().
     */
    void setNoteMeta(const QDateTime &updatedAt, int words);
    /// The word count of the note shown with setNoteMeta(); nothing without one.
    void setWordCount(int words);
    /// Words the time of the shown note's meta afresh ("just now" turns "1 min ago").
    void refreshMeta();
    /// Points the focus toggle right while the sidebars are hidden.
    void setFocusMode(bool on);
    /// Sets the Include in To-Dos tick without emitting includeInTodosToggled,
    /// which reports the user's own clicks only.
    void setIncludeInTodosChecked(bool checked);
    void setFocusToggleVisible(bool visible);

    /// How often the meta text's relative time is written afresh while shown.
    static constexpr int RelativeTimeRefreshMs = 15000;

    /**
     * The meta text's parts joined by " · " as they fit into `width`: the first
     * parts are left out whole, one after another, and the last one too when it
     * alone does not fit. No part is ever cut short.
     */
    static QString fitMeta(const QStringList &parts, const QFontMetrics &metrics, int width);

signals:
    void focusToggleClicked();
    void notebookChipClicked();
    void copyAsPlainTextRequested();
    void copyAsMarkdownRequested();
    void copyAsHtmlRequested();
    void shareRequested();
    void historyRequested();
    void includeInTodosToggled(bool enabled);
    void moveToNotebookRequested();
    void exportRequested();
    void printRequested();
    void deleteRequested();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QToolButton *createToolButton(const QString &toolTip);
    /// Paints the chip and the icons in the colours of the theme in use.
    void paintTheme();
    void buildMenus();
    void updateShareButton();

    QToolButton *m_focusToggle = nullptr;
    QPushButton *m_notebookChip = nullptr;
    QLabel *m_metaLabel = nullptr;
    QToolButton *m_copyButton = nullptr;
    QToolButton *m_shareButton = nullptr;
    QToolButton *m_historyButton = nullptr;
    QToolButton *m_moreButton = nullptr;
    QMenu *m_copyMenu = nullptr;
    QMenu *m_moreMenu = nullptr;
    QAction *m_includeInTodosAction = nullptr;
    QAction *m_exportAction = nullptr;
    bool m_focusMode = false;
    bool m_canShare = false;
    bool m_editorActive = false;
    QDateTime m_metaUpdatedAt; ///< invalid while no note's meta is shown
    int m_metaWords = 0;
    /// Words the meta's time afresh while the bar shows ("just now" turns "1 min ago").
    QTimer m_relativeTimeClock;
};
