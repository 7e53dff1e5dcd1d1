// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class AppState;
class EditorToolbar;
class NoteController;
class NoteEditor;
class NoteHeaderBar;
class StatusBar;

namespace NotesTest {

/**
 * The least a window does around a NoteController: it lends the controller its
 * header bar, toolbar, editor and status bar, follows the changes of the
 * stored notes, and asks the controller before it closes.
 */
class NoteControllerHost : public QMainWindow
{
    Q_OBJECT

public:
    explicit NoteControllerHost(AppState *state);
    ~NoteControllerHost() override;

    NoteController *controller() const { return m_controller; }
    NoteEditor *editor() const { return m_editor; }
    NoteHeaderBar *headerBar() const { return m_headerBar; }
    StatusBar *statusBar() const { return m_statusBar; }
    /// The words label of the status bar: the word count and the saved state.
    QString wordsText() const;

signals:
    /// The window closed: the controller let it.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    NoteHeaderBar *m_headerBar = nullptr;
    EditorToolbar *m_toolbar = nullptr;
    NoteEditor *m_editor = nullptr;
    StatusBar *m_statusBar = nullptr;
    NoteController *m_controller = nullptr;
    bool m_closed = false;
};

/// The host windows of one test case, shown with their note; closed and deleted together.
class NoteControllerHosts
{
public:
    NoteControllerHosts() = default;
    ~NoteControllerHosts();
    NoteControllerHosts(const NoteControllerHosts &) = delete;
    NoteControllerHosts &operator=(const NoteControllerHosts &) = delete;

    /// A shown host window on `state` with the note loaded.
    NoteControllerHost *open(AppState *state, const QString &noteId);
    /// Closes the windows still open and deletes them all.
    void closeAll();

private:
    QList<QPointer<NoteControllerHost>> m_windows;
};

/// Types at the end of the editor's text, as the user would.
void typeAtEnd(NoteEditor *editor, const QString &text);

} // namespace NotesTest
