// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>

namespace NoteShareTextsDetail {

inline QString tr(const char *text)
{
    return QCoreApplication::translate("NoteShareTexts", text);
}

/// The texts a note's dialog and a notebook's dialog share.
template<typename Strings>
Strings commonTexts()
{
    Strings texts;
    texts.sharedWithLabel = tr("Shared with");
    texts.emptyListText = tr("Not shared with anyone yet.");
    texts.shareButtonText = tr("Share");
    texts.removeButtonText = tr("Remove Selected");
    texts.closeButtonText = tr("Close");
    texts.permission = QStringLiteral("edit");
    texts.shareFailedTitle = tr("Share Failed");
    texts.removeFailedTitle = tr("Remove Failed");
    texts.removeConfirmTitle = tr("Remove Share");
    return texts;
}

} // namespace NoteShareTextsDetail

/**
 * The texts of the share dialog for one note, for the main window and the
 * note windows alike. `Strings` is the dialog's record of texts
 * (ZentAccount::ShareMembersDialog::Strings), filled field by field; the ones
 * left empty fall back to the dialog's own. The permission a share grants is
 * "edit", not a text for the user.
 */
template<typename Strings>
Strings noteShareTexts(const QString &noteTitle)
{
    using NoteShareTextsDetail::tr;
    Strings texts = NoteShareTextsDetail::commonTexts<Strings>();
    texts.windowTitle = tr("Share Note");
    texts.heading = tr("Sharing: %1").arg(noteTitle.isEmpty() ? tr("Untitled") : noteTitle);
    texts.description = tr("Share this note with members of your Zentrio family group. They'll "
                           "see the latest version synced to their devices.");
    texts.removeConfirmText = tr("Remove %1's access to this note?");
    return texts;
}

/// The texts of the share dialog for one notebook, by the same rules.
template<typename Strings>
Strings notebookShareTexts(const QString &notebookName)
{
    using NoteShareTextsDetail::tr;
    Strings texts = NoteShareTextsDetail::commonTexts<Strings>();
    texts.windowTitle = tr("Share Notebook");
    texts.heading = tr("Sharing: %1").arg(notebookName);
    texts.description = tr("Share this notebook with members of your Zentrio family group. "
                           "They'll see every note inside it on their devices.");
    texts.removeConfirmText = tr("Remove %1's access to this notebook?");
    return texts;
}
