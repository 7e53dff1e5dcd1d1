// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class NoteStore;

/**
 * Puts built-in notes into the user's store through the note repository: the
 * three welcome notes on the first run, and on request seven sample notes
 * spread over the last four weeks. Stateless; runs on the GUI thread.
 */
class SampleNotesLoader
{
public:
    /**
     * Inserts the seven sample notes: in no notebook, marked as samples,
     * pending upload, dated from today back to 28 days ago. Returns how many
     * were stored; 0 without a store or its note repository. Every call adds
     * seven new notes.
     */
    static int loadSampleNotes(NoteStore *store);

    /**
     * Inserts the three welcome notes, marked as samples and already synced,
     * unless the preference "has_seen_welcome" is true, and sets it to true:
     * all in one transaction, so that either the notes and the flag are
     * stored, or neither is (and the next call tries again). Announced as
     * one change. Does nothing without a store, preferences or note
     * repository.
     */
    static void insertWelcomeNotesIfFirstRun(NoteStore *store);

    /**
     * The body (compact Delta JSON) of a text in the sample notes' small
     * Markdown dialect: one line gives one line of the note; "#" to "###"
     * headings, "- [ ] " and "- [x] " checklists, "- " and "* " bullets,
     * "1. " numbered items and "> " quotes at the start of a line; "**" and
     * "*" switch bold and italics up to the end of the line.
     */
    static QString markdownToDelta(const QString &markdown);
};
