// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <utility>
#include <vector>

/// The statements that make the store's tables, indexes and triggers, shared by the
/// schema of a new store and the migrations that bring an older one up to it.
namespace DatabaseSchemaSql {

struct Step
{
    const char *label;
    QString sql;
};

// The columns of `notes`; %1 is the table name, since migration 2 builds a copy first.
inline const char NotesTableSql[] = R"(CREATE TABLE %1 (
    id TEXT PRIMARY KEY,
    notebook_id TEXT NOT NULL DEFAULT '',
    body TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    modified_at TEXT NOT NULL,
    deleted_at TEXT,
    version INTEGER NOT NULL DEFAULT 1,
    op_version INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'pending',
    is_sample INTEGER NOT NULL DEFAULT 0,
    owner_id TEXT,
    is_shared INTEGER NOT NULL DEFAULT 0,
    permission TEXT
))";

inline const char NotesColumns[] =
    "id, notebook_id, body, created_at, updated_at, modified_at, "
    "deleted_at, version, op_version, sync_status, is_sample, owner_id, "
    "is_shared, permission";

inline const std::vector<std::pair<const char *, const char *>> NotesIndexes = {
    {"idx notebook_id", "CREATE INDEX IF NOT EXISTS idx_notes_notebook_id ON notes(notebook_id)"},
    {"idx updated_at", "CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at)"},
    {"idx modified_at", "CREATE INDEX IF NOT EXISTS idx_notes_modified_at ON notes(modified_at)"},
    {"idx deleted_at", "CREATE INDEX IF NOT EXISTS idx_notes_deleted_at ON notes(deleted_at)"},
    {"idx sync_status", "CREATE INDEX IF NOT EXISTS idx_notes_sync_status ON notes(sync_status)"},
};

// Before migration 3 the full-text index read the raw JSON of `notes.body` through
// these triggers.
inline const std::vector<std::pair<const char *, const char *>> JsonIndexTriggers = {
    {"trigger ai", R"(CREATE TRIGGER IF NOT EXISTS notes_ai AFTER INSERT ON notes BEGIN
    INSERT INTO notes_fts(rowid, body) VALUES (new.rowid, new.body);
END)"},
    {"trigger ad", R"(CREATE TRIGGER IF NOT EXISTS notes_ad AFTER DELETE ON notes BEGIN
    INSERT INTO notes_fts(notes_fts, rowid, body) VALUES ('delete', old.rowid, old.body);
END)"},
    {"trigger au", R"(CREATE TRIGGER IF NOT EXISTS notes_au AFTER UPDATE ON notes BEGIN
    INSERT INTO notes_fts(notes_fts, rowid, body) VALUES ('delete', old.rowid, old.body);
    INSERT INTO notes_fts(rowid, body) VALUES (new.rowid, new.body);
END)"},
};

inline const char *const SchemaStatements[] = {
    R"(CREATE TABLE IF NOT EXISTS notebooks (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    is_shared INTEGER NOT NULL DEFAULT 0,
    owner_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    deleted_at TEXT,
    version INTEGER NOT NULL DEFAULT 1,
    sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    "CREATE INDEX IF NOT EXISTS idx_notebooks_deleted_at ON notebooks(deleted_at)",
    "CREATE INDEX IF NOT EXISTS idx_notebooks_sync_status ON notebooks(sync_status)",
    nullptr, // `notes`, its indexes, the full-text index and its triggers go here
    R"(CREATE TABLE IF NOT EXISTS note_operations (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    base_version INTEGER NOT NULL,
    result_version INTEGER NOT NULL,
    operation TEXT NOT NULL,
    created_at TEXT NOT NULL,
    synced INTEGER NOT NULL DEFAULT 0
))",
    "CREATE INDEX IF NOT EXISTS idx_note_operations_version "
    "ON note_operations(note_id, result_version)",
    "CREATE INDEX IF NOT EXISTS idx_note_operations_synced ON note_operations(synced)",
    R"(CREATE TABLE IF NOT EXISTS note_snapshots (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    version INTEGER NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL,
    UNIQUE(note_id, version)
))",
    "CREATE INDEX IF NOT EXISTS idx_note_snapshots_version "
    "ON note_snapshots(note_id, version DESC)",
    R"(CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    sync_status TEXT NOT NULL DEFAULT 'pending'
))",
    "CREATE INDEX IF NOT EXISTS idx_attachments_note_id ON attachments(note_id)",
    R"(CREATE TABLE IF NOT EXISTS sync_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    action TEXT NOT NULL,
    payload TEXT,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
))",
    "CREATE INDEX IF NOT EXISTS idx_sync_queue_entity ON sync_queue(entity_type, entity_id)",
    R"(CREATE TABLE IF NOT EXISTS tasks (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL REFERENCES notes(id),
    text TEXT NOT NULL,
    is_completed INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL,
    line_index INTEGER NOT NULL,
    char_offset INTEGER NOT NULL,
    due_date TEXT,
    due_date_phrase TEXT,
    extracted_at TEXT NOT NULL,
    note_updated_at TEXT NOT NULL
))",
    "CREATE INDEX IF NOT EXISTS idx_tasks_note_id ON tasks(note_id)",
    "CREATE INDEX IF NOT EXISTS idx_tasks_completed ON tasks(is_completed)",
    "CREATE INDEX IF NOT EXISTS idx_tasks_due_date ON tasks(due_date)",
    R"(CREATE TABLE IF NOT EXISTS note_task_settings (
    note_id TEXT PRIMARY KEY REFERENCES notes(id),
    include_in_todos INTEGER NOT NULL DEFAULT 1
))",
    R"(CREATE TABLE IF NOT EXISTS preferences (
    key TEXT PRIMARY KEY,
    value TEXT
))",
};

// From migration 3 on, search and the lists read what the user sees rather than the JSON
// of a body. `notes_fts` keeps its own copy of each note's plain text (BodyText; from
// migration 4 on its search text, which adds the text in tables), and
// `note_summaries` the title and preview made from it, both keyed by the row id of
// `notes` and written by NoteRepository with each body. The triggers drop both as soon as
// a body changes or a note goes, whoever writes: an entry never describes a body that is
// not there. The prefix indexes answer the one- and two-letter prefix queries of
// search-as-you-type without walking every term of the index.
inline const std::vector<std::pair<const char *, const char *>> PlainTextIndex = {
    {"create fts", "CREATE VIRTUAL TABLE notes_fts USING fts5(body, prefix='1 2')"},
    {"create summaries", R"(CREATE TABLE note_summaries (
    note_rowid INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    preview TEXT NOT NULL
))"},
    {"trigger ad", R"(CREATE TRIGGER notes_ad AFTER DELETE ON notes BEGIN
    DELETE FROM notes_fts WHERE rowid = old.rowid;
    DELETE FROM note_summaries WHERE note_rowid = old.rowid;
END)"},
    {"trigger au", R"(CREATE TRIGGER notes_au AFTER UPDATE OF body ON notes
WHEN old.body IS NOT new.body BEGIN
    DELETE FROM notes_fts WHERE rowid = old.rowid;
    DELETE FROM note_summaries WHERE note_rowid = old.rowid;
END)"},
    // The lists: notes outside the trash in update order, overall and per notebook; the
    // notebook counts read the second without visiting the notes.
    {"idx list", "CREATE INDEX IF NOT EXISTS idx_notes_list ON notes(deleted_at, updated_at)"},
    {"idx notebook list", "CREATE INDEX IF NOT EXISTS idx_notes_notebook_list "
                          "ON notes(notebook_id, deleted_at, updated_at)"},
};

// From migration 5 on, the prefix indexes answer three-letter prefixes too: a word being
// typed, or a short word typed whole, is a prefix query that would otherwise gather the
// matches of every word it begins, in every statement that reads a part of the index.
inline const char ThreeLetterPrefixIndex[] =
    "CREATE VIRTUAL TABLE notes_fts USING fts5(body, prefix='1 2 3')";

// From migration 4 on, the lists of summaries (NoteRepository::summaries() and its kin)
// read every column they show of a note from these indexes, without visiting the note's
// row, which is mostly body; their order is the lists', latest first. They take over from
// idx_notes_list and idx_notes_notebook_list, which the notebook counts read as well.
inline const std::vector<std::pair<const char *, const char *>> SummaryListIndexes = {
    {"drop idx list", "DROP INDEX IF EXISTS idx_notes_list"},
    {"drop idx notebook list", "DROP INDEX IF EXISTS idx_notes_notebook_list"},
    {"idx summary list", "CREATE INDEX IF NOT EXISTS idx_notes_summary_list ON notes("
                         "deleted_at, updated_at DESC, id, notebook_id, is_shared, sync_status)"},
    {"idx notebook summary list",
     "CREATE INDEX IF NOT EXISTS idx_notes_notebook_summary_list ON notes("
     "notebook_id, deleted_at, updated_at DESC, id, is_shared, sync_status)"},
};

// From migration 7 on, the to-dos of every body (TodoLines), for the to-do list: it reads
// them instead of every body. `note_todo_scans` holds the row id of each note whose to-dos
// are in `note_todos` (a body without to-dos has none there), both keyed by the row id of
// `notes` and written by NoteRepository in the same unit of work as the body. As with the
// full-text index, the triggers drop both as soon as a body changes or a note goes, whoever
// writes, so the stored to-dos are those of the body or none at all; a note without its scan
// is read from its body.
inline const std::vector<std::pair<const char *, const char *>> TodoStoreSchema = {
    {"create todo scans",
     "CREATE TABLE IF NOT EXISTS note_todo_scans (note_rowid INTEGER PRIMARY KEY)"},
    {"create todos", R"(CREATE TABLE IF NOT EXISTS note_todos (
    note_rowid INTEGER NOT NULL,
    line_index INTEGER NOT NULL,
    source INTEGER NOT NULL,
    is_completed INTEGER NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (note_rowid, line_index)
) WITHOUT ROWID)"},
    {"trigger todos ad", R"(CREATE TRIGGER IF NOT EXISTS note_todos_ad AFTER DELETE ON notes BEGIN
    DELETE FROM note_todo_scans WHERE note_rowid = old.rowid;
    DELETE FROM note_todos WHERE note_rowid = old.rowid;
END)"},
    {"trigger todos au", R"(CREATE TRIGGER IF NOT EXISTS note_todos_au AFTER UPDATE OF body ON notes
WHEN old.body IS NOT new.body BEGIN
    DELETE FROM note_todo_scans WHERE note_rowid = old.rowid;
    DELETE FROM note_todos WHERE note_rowid = old.rowid;
END)"},
};

} // namespace DatabaseSchemaSql
