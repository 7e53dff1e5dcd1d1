// SPDX-License-Identifier: MIT
#include "windows/search/searchscreen.h"

#include "state/appstate.h"
#include "widgets/notelist/notelistwidget.h"
#include "windows/common/notelistcontroller.h"
#include "windows/notewindow/notewindows.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Milliseconds from the last change of the field's text to onSearch(); each change restarts the
// single-shot timer, so typing "abc" quickly gives one timeout 300 ms after the "c".
constexpr int SearchPauseMs = 300;

} // namespace

SearchScreen::SearchScreen(AppState *state, NoteWindows *noteWindows, QWidget *parent)
    : QWidget(parent), m_state(state), m_noteWindows(noteWindows)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    m_searchField = new QLineEdit(this);
    m_searchField->setPlaceholderText(tr("Search all notes..."));
    m_searchField->setClearButtonEnabled(true);
    layout->addWidget(m_searchField);

    m_list = new NoteListWidget(this);
    layout->addWidget(m_list);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchPauseMs);

    m_controller =
        new NoteListController(m_state, m_list, NoteListController::Blank::Nothing, this);

    // Typing, pasting and the clear button all restart the pause; the search itself starts
    // at once, off this thread, and the next change cancels it.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchTimer->start();
        m_controller->setSearchText(text);
    });
    connect(m_searchTimer, &QTimer::timeout, this, &SearchScreen::onSearch);
    connect(m_list, &NoteListWidget::noteSelected, this, &SearchScreen::noteChosen);
    // The bool that open() returns is dropped here, so double-clicking a result whose note is no
    // longer stored opens nothing.
    connect(m_list, &NoteListWidget::noteDoubleClicked, m_noteWindows, &NoteWindows::open);
}

void SearchScreen::onSearch()
{
    // A search started by hand makes a pending one pointless.
    m_searchTimer->stop();
    // The field's text is handed over again so that a call made directly, not from the timer,
    // still searches for what the field shows now.
    m_controller->setSearchText(m_searchField->text());
    m_controller->refresh();
}

void SearchScreen::refresh()
{
    // Stopping the timer first keeps a pending timeout from listing the rows a second time just
    // after this call.
    m_searchTimer->stop();
    m_controller->setSearchText(m_searchField->text());
    // searchAgain() runs the search anew rather than showing the last result, so notes that
    // changed while the screen was hidden show up.
    m_controller->searchAgain();
}

void SearchScreen::focusSearch()
{
    m_searchField->setFocus(Qt::OtherFocusReason);
    // With all of the old text selected, the first key typed replaces the previous query.
    m_searchField->selectAll();
}
