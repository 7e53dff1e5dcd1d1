// SPDX-License-Identifier: MIT
#pragma once

#include "tests/windows/statefixture.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QMessageBox;
QT_END_NAMESPACE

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

/**
 * The base of the note controller's test cases: each case gets an application
 * state of its own (StateFixture) and host windows that open on a note and are
 * closed and deleted after the case.
 */
class NoteControllerTestCase : public QObject
{
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    /// A shown host window on the case's state with the note loaded.
    NoteControllerHost *open(const QString &noteId);

    std::unique_ptr<StateFixture> m_fixture;
    AppState *m_state = nullptr;

private:
    QList<QPointer<NoteControllerHost>> m_windows;
};

/// The dialog as a message box, for the boxes the controller asks with.
QMessageBox *messageBox(QWidget *dialog);

/// Types at the end of the editor's text, as the user would.
void typeAtEnd(NoteEditor *editor, const QString &text);

} // namespace NotesTest
