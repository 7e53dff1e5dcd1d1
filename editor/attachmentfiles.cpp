// SPDX-License-Identifier: MIT
#include "editor/attachmentfiles.h"

#include "editor/attachmenttempfolder.h"
#include "storage/filecommit.h"
#include "storage/storefiles.h"
#include "storage/uuidgenerator.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QWidget>

// The widget is both the QObject parent, which deletes this object with it, and the parent of its
// file dialogs.
AttachmentFiles::AttachmentFiles(QWidget *dialogParent)
    : QObject(dialogParent), m_dialogParent(dialogParent)
{}

void AttachmentFiles::setRepository(AttachmentRepository *repository)
{
    // Held in a QPointer: once the repository object is destroyed this reads as null, and every
    // method below then returns early.
    m_repository = repository;
}

QString AttachmentFiles::choosePath()
{
    return QFileDialog::getOpenFileName(
        m_dialogParent, tr("Insert Attachment"), QString(),
        tr("All Files (*.*);;Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.svg)"));
}

std::optional<Attachment> AttachmentFiles::store(const QString &noteId, const QString &path)
{
    // Without a repository or a note id nothing is read and failed() is not emitted; the caller
    // only sees the empty result.
    if (!m_repository || noteId.isEmpty())
        return std::nullopt;
    QFile file(path);
    // An unreadable file is only logged, not reported through failed().
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "insertAttachmentFromPath: can't open" << path;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // An empty file is also dropped without a signal, so a stored attachment always has a
    // sizeBytes above 0.
    if (bytes.isEmpty())
        return std::nullopt;

    Attachment attachment;
    // The new id names both the stored bytes and the record; the filename is the path's last
    // component, and the MIME type is guessed from the path.
    attachment.id = UuidGenerator::create();
    attachment.noteId = noteId;
    attachment.filename = QFileInfo(path).fileName();
    attachment.mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    attachment.sizeBytes = bytes.size();
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    attachment.syncStatus = SyncStatus::Pending;
    const QString notAdded = tr("\"%1\" could not be added to the note.").arg(attachment.filename);
    // The bytes are written before the record, so a failed write leaves nothing behind, and a
    // refused record is undone by removing the file just written.
    if (!m_repository->saveFile(attachment.id, bytes)) {
        qWarning() << "insertAttachmentFromPath: saveFile failed";
        emit failed(tr("Attachment Not Added"),
                    notAdded + QLatin1Char(' ') +
                        tr("The attachments folder could not be written."));
        return std::nullopt;
    }
    if (!m_repository->insert(attachment)) {
        qWarning() << "insertAttachmentFromPath: insert failed";
        // A file without a record would stay until the next start: it goes now.
        QFile::remove(AttachmentRepository::filePath(attachment.id));
        emit failed(tr("Attachment Not Added"),
                    notAdded + QLatin1Char(' ') + tr("The notes database refused the change."));
        return std::nullopt;
    }
    return attachment;
}

bool AttachmentFiles::openWithSystem(const QString &id, const QString &filename)
{
    if (!m_repository)
        return false;
    const QByteArray bytes = m_repository->loadFile(id);
    if (bytes.isEmpty())
        return false;
    // Only the name's last component is used; an empty, "." or ".." name falls back to the id, so
    // an empty name with id "abc" gives "abc.bin".
    QString name = AttachmentTempFolder::baseName(filename);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = AttachmentTempFolder::baseName(id) + QStringLiteral(".bin");
    const QString path = AttachmentTempFolder::filePath(id, name);
    if (path.isEmpty()) {
        qWarning().noquote() << "openAttachment: no private folder for" << id;
        return false;
    }
    QString error;
    // The copy is written anew on every open, replacing whatever an earlier open left in that
    // folder.
    if (!FileCommit::writeFile(path, bytes, &error)) {
        qWarning().noquote() << "openAttachment: failed to open temp file" << path << error;
        return false;
    }
    // The result is whether the system accepted the URL, not whether a program opened it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void AttachmentFiles::saveAs(const QString &id, const QString &filename)
{
    if (!m_repository)
        return;
    // The suggestion is the home folder plus the last name component: "docs/report.pdf" suggests
    // "<home>/report.pdf". A cancelled dialog returns an empty path and nothing is written.
    const QString suggested =
        QDir::homePath() + QLatin1Char('/') + AttachmentTempFolder::baseName(filename);
    const QString path =
        QFileDialog::getSaveFileName(m_dialogParent, tr("Save Attachment"), suggested);
    if (!path.isEmpty())
        saveCopy(id, filename, path);
}

bool AttachmentFiles::saveCopy(const QString &id, const QString &filename, const QString &path)
{
    if (!m_repository)
        return false;
    const QString name = AttachmentTempFolder::baseName(filename);
    // A target inside the store's own files is refused before any bytes are loaded.
    if (StoreFiles::holds(path)) {
        emit failed(tr("Attachment Not Saved"),
                    tr("\"%1\" could not be saved: %2").arg(name, StoreFiles::refusedTarget(path)));
        return false;
    }
    const QByteArray bytes = m_repository->loadFile(id);
    if (bytes.isEmpty()) {
        qWarning().noquote() << "saveAttachmentAs: empty/missing file for" << id;
        emit failed(tr("Attachment Not Saved"),
                    tr("\"%1\" could not be saved: its file is missing.").arg(name));
        return false;
    }
    QString error;
    // The writer's error text goes into the message along with the target in native separators.
    if (!FileCommit::writeFile(path, bytes, &error)) {
        qWarning().noquote() << "saveAttachmentAs: write failed" << error;
        emit failed(tr("Attachment Not Saved"),
                    tr("\"%1\" could not be saved to %2: %3")
                        .arg(name, QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

bool AttachmentFiles::copyToClipboard(const QString &id, const QString &filename)
{
    if (!m_repository)
        return false;
    const QByteArray bytes = m_repository->loadFile(id);
    if (bytes.isEmpty())
        return false;
    // An empty name cannot be opened: nothing is copied.
    const QString path = AttachmentTempFolder::filePath(id, filename);
    QString error;
    // A path that cannot be made or a failed write returns false without emitting failed().
    if (path.isEmpty() || !FileCommit::writeFile(path, bytes, &error))
        return false;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}
