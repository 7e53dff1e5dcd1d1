// SPDX-License-Identifier: MIT
#include "windows/common/notesharetexts.h"

#include <QCoreApplication>

namespace {

using Strings = ZentAccount::ShareMembersDialog::Strings;

// Translates under the single context "NoteShareTexts", because these free functions belong to no
// QObject class with a tr() of its own.
QString tr(const char *text)
{
    return QCoreApplication::translate("NoteShareTexts", text);
}

/// The texts a note's dialog and a notebook's dialog share.
Strings commonTexts()
{
    // Fields left unset here keep the Strings type's own defaults, and each caller fills in the
    // rest.
    Strings texts;
    texts.sharedWithLabel = tr("Shared with");
    texts.emptyListText = tr("Not shared with anyone yet.");
    texts.shareButtonText = tr("Share");
    texts.removeButtonText = tr("Remove Selected");
    texts.closeButtonText = tr("Close");
    // The permission is a value the dialog passes on, not text for the user, so it is not
    // translated.
    texts.permission = QStringLiteral("edit");
    texts.shareFailedTitle = tr("Share Failed");
    texts.removeFailedTitle = tr("Remove Failed");
    texts.removeConfirmTitle = tr("Remove Share");
    return texts;
}

} // namespace

Strings noteShareTexts(const QString &noteTitle)
{
    Strings texts = commonTexts();
    texts.windowTitle = tr("Share Note");
    // An empty title becomes "Untitled", so the heading reads "Sharing: Untitled"; notebook names
    // get no such fallback.
    texts.heading = tr("Sharing: %1").arg(noteTitle.isEmpty() ? tr("Untitled") : noteTitle);
    texts.description = tr("Share this note with members of your Zentrio family group. They'll "
                           "see the latest version synced to their devices.");
    // The %1 is left in the string; nothing here substitutes it.
    texts.removeConfirmText = tr("Remove %1's access to this note?");
    return texts;
}

Strings notebookShareTexts(const QString &notebookName)
{
    Strings texts = commonTexts();
    texts.windowTitle = tr("Share Notebook");
    texts.heading = tr("Sharing: %1").arg(notebookName);
    texts.description = tr("Share this notebook with members of your Zentrio family group. "
                           "They'll see every note inside it on their devices.");
    texts.removeConfirmText = tr("Remove %1's access to this notebook?");
    return texts;
}
