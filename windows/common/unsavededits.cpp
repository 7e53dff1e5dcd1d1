// SPDX-License-Identifier: MIT
#include "windows/common/unsavededits.h"

#include "state/appstate.h"
#include "state/notebodywriter.h"
#include "storage/filecommit.h"
#include "storage/noterepository.h"
#include "storage/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcUnsavedEdits, "notes.unsavededits")

namespace {

const QLatin1String NoteIdKey("note_id");
const QLatin1String NotebookIdKey("notebook_id");
const QLatin1String BodyKey("body");
const QLatin1String KeptAtKey("kept_at");

// Note ids come from the store, and a synced one from a server: only what is
// safe as part of one file name is used as such.
QString fileNamePart(const QString &noteId)
{
    QString part;
    for (const QChar c : noteId) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            part += c;
        else if (c == QLatin1Char('-'))
            part += c;
    }
    return part.left(64);
}

// Stores a kept text. True when it is in the store and its file may go.
bool restoreOne(AppState *state, const QJsonObject &kept)
{
    NoteRepository *notes = state->notes();
    const QString noteId = kept.value(NoteIdKey).toString();
    const QString body = kept.value(BodyKey).toString();
    std::optional<Note> note = noteId.isEmpty() ? std::nullopt : notes->getById(noteId);

    if (note && !note->isDeleted()) {
        if (note->body == body)
            return true;
        // The text it replaces stays in the note's history.
        if (!note->isEmpty() && !NoteBodyWriter::writeSnapshot(state, note->id, note->body))
            return false;
        return notes->replaceBody(*note, body);
    }

    // The note went away meanwhile: the text becomes a note of its own.
    const QString notebookId = note ? note->notebookId : kept.value(NotebookIdKey).toString();
    return !NoteBodyWriter::keepAsNewNote(state, notebookId, body).isEmpty();
}

// Whether the file at `path` reads back as a kept text with this body.
bool holdsKeptText(const QString &path, const QString &body)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return file.error() == QFileDevice::NoError && document.isObject() &&
           document.object().value(BodyKey).toString() == body;
}

} // namespace

QString UnsavedEdits::folder()
{
    return QDir(Platform::dataDir()).filePath(QStringLiteral("recovered"));
}

bool UnsavedEdits::keep(const QString &noteId, const QString &notebookId, const QString &body)
{
    if (!QDir().mkpath(folder())) {
        qCWarning(lcUnsavedEdits) << "cannot create" << folder();
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString name =
        QStringLiteral("%1-%2.json")
            .arg(fileNamePart(noteId), now.toString(QStringLiteral("yyyyMMddTHHmmsszzz")));
    QJsonObject kept;
    kept.insert(NoteIdKey, noteId);
    kept.insert(NotebookIdKey, notebookId);
    kept.insert(BodyKey, body);
    kept.insert(KeptAtKey, now.toString(Qt::ISODateWithMs));

    const QString path = QDir(folder()).filePath(name);
    const QByteArray bytes = QJsonDocument(kept).toJson(QJsonDocument::Compact);
    QString reason;
    if (!FileCommit::writeFile(path, bytes, &reason)) {
        qCWarning(lcUnsavedEdits) << "cannot write" << path << reason;
        return false;
    }
    // Only a text that reads back as written counts as kept; anything else would be set
    // aside as unreadable at the next start.
    if (!holdsKeptText(path, body)) {
        qCWarning(lcUnsavedEdits) << "the kept text in" << path << "does not read back";
        QFile::remove(path);
        return false;
    }
    qCInfo(lcUnsavedEdits) << "kept unsaved edits of" << noteId << "in" << name;
    return true;
}

bool UnsavedEdits::allowClose(QWidget *window, AppState *state, const QString &noteId,
                              const QString &body)
{
    // The store refuses writes, so it may refuse this read as well.
    std::optional<Note> note = state->notes()->getById(noteId);
    if (keep(noteId, note ? note->notebookId : QString(), body))
        return true;
    if (state->isShuttingDown()) {
        qCWarning(lcUnsavedEdits) << "the unsaved edits of" << noteId << "are lost";
        return true;
    }

    QMessageBox box(QMessageBox::Warning, tr("Unsaved Changes"),
                    tr("Your changes to this note could not be saved."), QMessageBox::NoButton,
                    window);
    box.setInformativeText(
        tr("Closing now loses them. Keep the window open to try again, or copy the "
           "text elsewhere."));
    QPushButton *discard = box.addButton(tr("Close Without Saving"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == discard;
}

int UnsavedEdits::restoreAll(AppState *state)
{
    if (!state || !state->notes())
        return 0;
    QDir dir(folder());
    if (!dir.exists())
        return 0;

    int restored = 0;
    // Names end in the time they were kept: for one note, the newest text is
    // stored last and stays its body.
    QStringList ordered = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    std::sort(ordered.begin(), ordered.end(),
              [](const QString &a, const QString &b) { return a.right(23) < b.right(23); });
    for (const QString &name : std::as_const(ordered)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        if (!document.isObject() || !document.object().value(BodyKey).isString()) {
            // Left where it is for the user to look at; it is never read again.
            qCWarning(lcUnsavedEdits) << "unreadable recovery file" << name << error.errorString();
            dir.rename(name, name + QStringLiteral(".unreadable"));
            continue;
        }
        if (!restoreOne(state, document.object())) {
            qCWarning(lcUnsavedEdits) << "could not store the text of" << name << "- kept";
            continue;
        }
        QFile::remove(dir.filePath(name));
        ++restored;
    }
    return restored;
}
