// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QToolBar>

#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
class QComboBox;
QT_END_NAMESPACE

class NoteEditor;

/**
 * The formatting toolbar above one NoteEditor. It shows the format at the
 * editor's caret as checked buttons and a heading selector, and turns clicks
 * into the editor's formatting and insertion commands. It declares no
 * signals: everything it does goes to the bound editor, and everything it
 * shows comes from NoteEditor::formatStateChanged.
 *
 * A window builds one, binds it to its editor with connectEditor() and shows
 * or hides it with setEditorActive() as notes are loaded and cleared. The
 * key names in the tooltips are text only; the toolbar binds no shortcuts.
 */
class EditorToolbar : public QToolBar
{
    Q_OBJECT

public:
    /// Built hidden, disabled and unbound.
    explicit EditorToolbar(QWidget *parent = nullptr);

    /// An inactive toolbar is hidden and disabled.
    void setEditorActive(bool active);
    /// Binds the toolbar to an editor, dropping the connections to the editor
    /// bound before; null leaves it unbound.
    void connectEditor(NoteEditor *editor);
    /// Shows a format state; takes NoteEditor::formatStateChanged's arguments.
    void updateState(bool bold, bool italic, bool underline, bool strike, bool code, int heading,
                     const QString &listType, bool codeBlock, bool blockquote, bool inTable,
                     Qt::Alignment alignment);

protected:
    void changeEvent(QEvent *event) override;

private:
    /// Paints one action's icon in the colours of the theme in use.
    using IconMaker = std::function<QIcon()>;

    void createActions();
    void onHeadingIndexChanged(int index);
    void setAlignment(Qt::Alignment alignment);
    void insertLink();
    void insertTable();
    void insertAttachment();

    QPointer<NoteEditor> m_editor;
    QList<QPair<QAction *, IconMaker>> m_iconMakers;
    QAction *m_bold = nullptr;
    QAction *m_italic = nullptr;
    QAction *m_underline = nullptr;
    QAction *m_strikethrough = nullptr;
    QAction *m_inlineCode = nullptr;
    QComboBox *m_heading = nullptr;
    QAction *m_bulletList = nullptr;
    QAction *m_numberedList = nullptr;
    QAction *m_checkboxList = nullptr;
    QAction *m_codeBlock = nullptr;
    QAction *m_blockquote = nullptr;
    QAction *m_alignLeft = nullptr;
    QAction *m_alignCenter = nullptr;
    QAction *m_alignRight = nullptr;
    QAction *m_insertLink = nullptr;
    QAction *m_insertDivider = nullptr;
    QAction *m_insertTable = nullptr;
    QAction *m_insertAttachment = nullptr;
    /// Set while updateState runs, so that the heading selector's index
    /// changes it makes are not taken for the user's choice.
    bool m_updating = false;
    /// The actions' connections to the bound editor's commands.
    QList<QMetaObject::Connection> m_editorConnections;
};
