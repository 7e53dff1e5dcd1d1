// SPDX-License-Identifier: MIT
// Attachments: inserting files as attachment objects, finding the attachment
// under the pointer, and opening, saving, copying and removing attachments (the
// files themselves are AttachmentFiles' work).
#include "editor/noteeditor.h"

#include "document/deltaembed.h"
#include "document/deltaformatproperty.h"
#include "document/deltaobjecttype.h"
#include "document/editortheme.h"
#include "editor/attachmentfiles.h"
#include "editor/imagelightbox.h"
#include "storage/attachmentrepository.h"

#include <QDebug>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

QTextCharFormat attachmentFormat(const QString &id)
{
    QTextCharFormat format;
    format.setObjectType(DeltaObjectType::AttachmentObject);
    format.setProperty(DeltaFormatProperty::EmbedKey, QString(DeltaEmbed::AttachmentKey));
    format.setProperty(DeltaFormatProperty::EmbedValue, NoteEditor::AttachmentAddressPrefix + id);
    return format;
}

QString attachmentIdOf(const QTextCharFormat &format)
{
    QString value = format.stringProperty(DeltaFormatProperty::EmbedValue);
    if (value.startsWith(NoteEditor::AttachmentAddressPrefix))
        value.remove(0, NoteEditor::AttachmentAddressPrefix.size());
    return value;
}

/// The position of the character whose format QTextCursor::charFormat()
/// reports: the one after the cursor at the start of a non-empty block,
/// otherwise the one before it.
int describedCharacter(const QTextCursor &cursor)
{
    if (cursor.atBlockStart() && cursor.block().length() > 1)
        return cursor.position();
    return cursor.position() - 1;
}

} // namespace

void NoteEditor::promptInsertAttachment()
{
    if (!canEdit() || !m_repository || m_noteId.isEmpty())
        return;
    const QString path = m_files->choosePath();
    if (!path.isEmpty())
        insertAttachmentFromPath(path);
}

bool NoteEditor::insertAttachmentFromPath(const QString &path)
{
    if (!canEdit() || !m_repository || m_noteId.isEmpty())
        return false;
    const std::optional<Attachment> attachment = m_files->store(m_noteId, path);
    if (!attachment)
        return false;

    QTextCursor cursor = textCursor();
    // A table cell holds only text (a body keeps no objects in cells): the
    // attachment goes to the line after the table.
    if (QTextTable *table = cursor.currentTable())
        cursor.setPosition(table->lastPosition() + 1);
    cursor.beginEditBlock();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), attachmentFormat(attachment->id));
    QTextBlockFormat lineFormat = cursor.blockFormat();
    lineFormat.setLineHeight(0, QTextBlockFormat::SingleHeight);
    cursor.setBlockFormat(lineFormat);
    cursor.insertBlock(EditorTheme::plainLineFormat(), QTextCharFormat());
    cursor.endEditBlock();
    setTextCursor(cursor);
    onContentsChanged();
    return true;
}

std::optional<NoteEditor::AttachmentHit>
NoteEditor::attachmentAtViewportPos(const QPoint &point) const
{
    QTextCursor cursor = cursorForPosition(point);
    QTextCharFormat format = cursor.charFormat();
    int position = describedCharacter(cursor);
    if (format.objectType() != DeltaObjectType::AttachmentObject && cursor.position() > 0) {
        cursor.setPosition(cursor.position() - 1);
        format = cursor.charFormat();
        position = describedCharacter(cursor);
    }
    if (format.objectType() != DeltaObjectType::AttachmentObject)
        return std::nullopt;
    return AttachmentHit{position, attachmentIdOf(format)};
}

QString NoteEditor::attachmentIdAtViewportPos(const QPoint &point) const
{
    const std::optional<AttachmentHit> hit = attachmentAtViewportPos(point);
    return hit ? hit->id : QString();
}

bool NoteEditor::openAttachmentWithSystemHandler(const QString &id, const QString &filename)
{
    return m_files->openWithSystem(id, filename);
}

void NoteEditor::openAttachment(const QString &id, const QString &filename, bool isImage)
{
    if (isImage && m_repository) {
        const QImage image = QImage::fromData(m_repository->loadFile(id));
        if (!image.isNull()) {
            auto *viewer = new ImageLightbox(image, filename, this);
            viewer->setAttribute(Qt::WA_DeleteOnClose);
            viewer->show();
            return;
        }
    }
    openAttachmentWithSystemHandler(id, filename);
}

void NoteEditor::saveAttachmentAs(const QString &id, const QString &filename)
{
    m_files->saveAs(id, filename);
}

bool NoteEditor::copyAttachmentToClipboard(const QString &id, const QString &filename)
{
    return m_files->copyToClipboard(id, filename);
}

QJsonArray NoteEditor::withOwnAttachments(const QJsonArray &ops)
{
    // A table cell takes the pasted text only.
    if (!m_repository || m_noteId.isEmpty() || cursorInTable())
        return ops;
    // A note's attachments are deleted with the note: an attachment of another
    // note that is pasted or dropped here gets a record and file of this note,
    // or purging the other note would take it from this one. Several objects
    // of one attachment share one copy.
    QHash<QString, QString> ownIds;
    QJsonArray result = ops;
    for (qsizetype i = 0; i < result.size(); ++i) {
        QJsonObject op = result.at(i).toObject();
        const QJsonObject embed = op.value(QLatin1String("insert")).toObject();
        if (embed.size() != 1 || !embed.begin().value().isString())
            continue;
        const QString key = embed.begin().key();
        const QString value = embed.begin().value().toString();
        if (key != DeltaEmbed::AttachmentKey &&
            !(key == DeltaEmbed::ImageKey && DeltaEmbed::isAttachmentAddress(value))) {
            continue;
        }
        const QString id = DeltaEmbed::attachmentId(value);
        auto own = ownIds.find(id);
        if (own == ownIds.end())
            own = ownIds.insert(id, ownAttachmentId(id));
        if (*own == id)
            continue;
        op.insert(QLatin1String("insert"), QJsonObject{{key, DeltaEmbed::attachmentAddress(*own)}});
        result.replace(i, op);
    }
    return result;
}

QString NoteEditor::ownAttachmentId(const QString &id)
{
    const std::optional<Attachment> record = m_repository->getById(id);
    // An attachment without a record here (not yet downloaded, or deleted)
    // has nothing to copy and stays as it is.
    if (!record || record->noteId == m_noteId)
        return id;
    if (const std::optional<Attachment> copy = m_repository->copyToNote(id, m_noteId))
        return copy->id;
    qWarning().noquote() << "insertFromMimeData: could not copy attachment" << id;
    return id;
}

bool NoteEditor::removeAttachmentObject(int position, const QString &id)
{
    if (!canEdit() || position < 0 || position >= document()->characterCount() - 1)
        return false;
    if (document()->characterAt(position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    if (format.objectType() != DeltaObjectType::AttachmentObject || attachmentIdOf(format) != id)
        return false;
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    setTextCursor(cursor);
    onContentsChanged();
    return true;
}
