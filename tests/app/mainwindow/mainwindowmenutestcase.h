// SPDX-License-Identifier: MIT
#pragma once

#include "tests/app/mainwindow/mainwindowfixture.h"

#include <QObject>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class MainWindow;
class NoteEditor;

namespace NotesTest {

/**
 * What the tests of the main window's menus share: each test case gets a started
 * application state (signed out) to open the window on, with the update library's
 * requests sent to a closed local port and the developer switch cleared after it.
 */
class MainWindowMenuTestCase : public QObject
{
    Q_OBJECT

protected:
    /// Shows the window on `currentNoteId` (when given) and makes it the active one.
    MainWindow *openWith(const QString &currentNoteId = QString());
    NoteEditor *editor() const;
    /// The item of a menu of the menu bar, by the menu's and the item's texts.
    QAction *action(const QString &menu, const QString &item) const;

    std::unique_ptr<MainWindowFixture> m_fixture;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

} // namespace NotesTest
