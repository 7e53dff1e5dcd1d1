// SPDX-License-Identifier: MIT
#include "windows/search/searchscreen.h"

#include "state/appstate.h"
#include "storage/noterepository.h"
#include "widgets/notelist/notelistwidget.h"
#include "windows/notewindow/notewindows.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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

    // Typing, pasting and the clear button all restart the pause.
    connect(m_searchField, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchTimer, &QTimer::timeout, this, &SearchScreen::onSearch);
    connect(m_list, &NoteListWidget::noteSelected, this, &SearchScreen::noteChosen);
    connect(m_list, &NoteListWidget::noteDoubleClicked, m_noteWindows, &NoteWindows::open);
}

void SearchScreen::onSearch()
{
    // A search started by hand makes a pending one pointless.
    m_searchTimer->stop();
    const QString text = m_searchField->text().trimmed();
    NoteRepository *notes = m_state->notes();
    if (text.isEmpty() || !notes) {
        m_list->setEmptyText(QString());
        m_list->setNotes(QList<NoteSummary>());
        return;
    }
    // The rows need no bodies: the summaries hold the same notes in the same order.
    const QList<NoteSummary> found = notes->searchSummaries(text);
    m_list->setEmptyText(found.isEmpty() ? tr("No notes match \u201C%1\u201D").arg(text)
                                         : QString());
    m_list->setNotes(found);
}

void SearchScreen::refresh()
{
    onSearch();
}

void SearchScreen::focusSearch()
{
    m_searchField->setFocus(Qt::OtherFocusReason);
    m_searchField->selectAll();
}
