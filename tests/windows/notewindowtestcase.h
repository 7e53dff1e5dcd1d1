// SPDX-License-Identifier: MIT
#pragma once

#include "tests/windows/statefixture.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class AppState;
class NoteEditor;
class NoteHeaderBar;
class NoteWindow;

namespace NotesTest {

/**
 * The base of the note window's test cases: each case gets an application
 * state of its own (StateFixture) and note windows that are closed, and
 * deleted while the state still lives, after the case.
 */
class NoteWindowTestCase : public QObject
{
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    /// A shown window for the note; closed in cleanup when still open.
    NoteWindow *open(const QString &noteId);

    std::unique_ptr<StateFixture> m_fixture;
    AppState *m_state = nullptr;

private:
    QList<QPointer<NoteWindow>> m_windows;
};

NoteEditor *editorOf(NoteWindow *window);
NoteHeaderBar *headerOf(NoteWindow *window);
/// The action of a menu-bar menu by its text (the '&' markers left out).
QAction *menuAction(NoteWindow *window, const QString &menu, const QString &item);

} // namespace NotesTest
