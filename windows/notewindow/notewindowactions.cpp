// SPDX-License-Identifier: MIT
// The note window's commands: its menu bar, the trash, find, tables and the
// about box.
#include "windows/notewindow/notewindow.h"

#include "editor/findbar.h"
#include "editor/noteeditor.h"
#include "state/appstate.h"
#include "storage/noterepository.h"
#include "widgets/messages/plainmessagebox.h"
#include "windows/common/lineformatactions.h"
#include "windows/common/notecontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

/**
 * Leaves the keys of a window shortcut to the editor while it can edit. The
 * Note menu's Move to Trash has Ctrl+Backspace, which an editor uses to
 * delete the previous word; without this the word would stay and the note
 * would go to the trash in the middle of typing.
 */
class EditorKeepsKeys : public QObject
{
public:
    EditorKeepsKeys(NoteEditor *editor, const QKeySequence &keys)
        : QObject(editor), m_editor(editor), m_keys(keys)
    {
        editor->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_editor && event->type() == QEvent::ShortcutOverride &&
            !m_editor->isReadOnly() &&
            QKeySequence(static_cast<QKeyEvent *>(event)->keyCombination()) == m_keys) {
            // Accepted: the keys reach the editor as a key press, not the shortcut.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    NoteEditor *m_editor;
    QKeySequence m_keys;
};

} // namespace

void NoteWindow::createMenuBar()
{
    QMenuBar *bar = menuBar();

    QMenu *fileMenu = bar->addMenu(tr("&File"));
    QAction *save = fileMenu->addAction(tr("Save Snapshot"), this, &NoteWindow::saveSnapshot);
    save->setShortcut(QKeySequence::Save);
    fileMenu->addAction(tr("Export..."), m_controller, &NoteController::exportNote)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    // The header bar's More menu shows Ctrl+P beside its Print…; the key
    // itself belongs to the window.
    fileMenu->addAction(tr("Print..."), this, &NoteWindow::printNote)
        ->setShortcut(QKeySequence::Print);
    fileMenu->addSeparator();
    QAction *close = fileMenu->addAction(tr("Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu *editMenu = bar->addMenu(tr("&Edit"));
    editMenu->addAction(tr("Undo"), m_editor, &NoteEditor::undo)->setShortcut(QKeySequence::Undo);
    editMenu->addAction(tr("Redo"), m_editor, &NoteEditor::redo)->setShortcut(QKeySequence::Redo);
    editMenu->addSeparator();
    editMenu->addAction(tr("Find in Note..."), this, &NoteWindow::openFindBar)
        ->setShortcut(QKeySequence::Find);

    QMenu *formatMenu = bar->addMenu(tr("F&ormat"));
    // Disabled while the caret is in a table cell, where they do nothing.
    auto *lineFormats = new LineFormatActions(m_editor);
    const auto addFormat = [this, formatMenu](const QString &text, const QKeySequence &keys,
                                              void (NoteEditor::*command)()) {
        QAction *action = formatMenu->addAction(text, m_editor, command);
        action->setShortcut(keys);
        return action;
    };
    addFormat(tr("Bold"), QKeySequence::Bold, &NoteEditor::toggleBold);
    addFormat(tr("Italic"), QKeySequence::Italic, &NoteEditor::toggleItalic);
    addFormat(tr("Underline"), QKeySequence::Underline, &NoteEditor::toggleUnderline);
    addFormat(tr("Strikethrough"), QKeySequence(QStringLiteral("Ctrl+Shift+X")),
              &NoteEditor::toggleStrikethrough);
    formatMenu->addSeparator();
    const auto addHeading = [this, formatMenu, lineFormats](const QString &text,
                                                            const QString &keys, int level) {
        QAction *action =
            formatMenu->addAction(text, m_editor, [this, level] { m_editor->setHeading(level); });
        action->setShortcut(QKeySequence(keys));
        lineFormats->add(action);
    };
    addHeading(tr("Heading 1"), QStringLiteral("Ctrl+1"), 1);
    addHeading(tr("Heading 2"), QStringLiteral("Ctrl+2"), 2);
    addHeading(tr("Heading 3"), QStringLiteral("Ctrl+3"), 3);
    addHeading(tr("Normal Text"), QStringLiteral("Ctrl+0"), 0);
    formatMenu->addSeparator();
    lineFormats->add(addFormat(tr("Bullet List"), QKeySequence(QStringLiteral("Ctrl+Shift+8")),
                               &NoteEditor::toggleBulletList));
    lineFormats->add(addFormat(tr("Numbered List"), QKeySequence(QStringLiteral("Ctrl+Shift+7")),
                               &NoteEditor::toggleOrderedList));
    lineFormats->add(addFormat(tr("Checkbox List"), QKeySequence(QStringLiteral("Ctrl+Shift+9")),
                               &NoteEditor::toggleCheckboxList));
    formatMenu->addSeparator();
    lineFormats->add(addFormat(tr("Code Block"),
                               QKeySequence(QStringLiteral("Ctrl+Shift+") + QChar(0x60)),
                               &NoteEditor::toggleCodeBlock));
    lineFormats->add(addFormat(tr("Blockquote"), QKeySequence(QStringLiteral("Ctrl+Shift+B")),
                               &NoteEditor::toggleBlockquote));
    formatMenu->addSeparator();
    addFormat(tr("Insert Divider"), QKeySequence(), &NoteEditor::insertDivider);
    QAction *insertTable =
        formatMenu->addAction(tr("Insert Table..."), this, &NoteWindow::insertTable);
    insertTable->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    lineFormats->add(insertTable);

    QMenu *noteMenu = bar->addMenu(tr("&Note"));
    const QKeySequence trashKeys(QStringLiteral("Ctrl+Backspace"));
    noteMenu->addAction(tr("Move to Trash"), this, &NoteWindow::moveToTrash)
        ->setShortcut(trashKeys);
    new EditorKeepsKeys(m_editor, trashKeys);

    QMenu *helpMenu = bar->addMenu(tr("&Help"));
    helpMenu->addAction(tr("About Zentrio Notes"), this, &NoteWindow::showAbout);
}

void NoteWindow::openFindBar()
{
    // A window whose note is gone has nothing to search.
    if (m_editor->noteId().isEmpty())
        return;
    m_findBar->openBar();
}

void NoteWindow::moveToTrash()
{
    // The trash move announces noteDeletedExternally, which closes the window
    // (saving first) before softDelete returns.
    if (!m_state->notes()->softDelete(m_noteId)) {
        PlainMessageBox::show(this, QMessageBox::Warning, tr("Move to Trash"),
                              tr("The note could not be moved to the trash."));
        return;
    }
    // Closed already, unless the note was in the trash before.
    if (!m_closed)
        close();
}

void NoteWindow::insertTable()
{
    if (m_editor->isReadOnly())
        return;
    if (const std::optional<NoteEditor::TableSpec> spec = NoteEditor::promptForTableSpec(this))
        m_editor->insertTable(spec->rows, spec->columns, spec->headerRow);
}

void NoteWindow::showAbout()
{
    QMessageBox::about(
        this, tr("About"),
        QStringLiteral("Zentrio Notes %1").arg(QCoreApplication::applicationVersion()));
}
