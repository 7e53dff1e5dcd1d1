// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>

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
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("NoteShareTexts", text);
    };
    Strings texts;
    texts.windowTitle = tr("Share Note");
    texts.heading = tr("Sharing: %1").arg(noteTitle.isEmpty() ? tr("Untitled") : noteTitle);
    texts.description = tr("Share this note with members of your Zentrio family group. They'll "
                           "see the latest version synced to their devices.");
    texts.sharedWithLabel = tr("Shared with");
    texts.emptyListText = tr("Not shared with anyone yet.");
    texts.shareButtonText = tr("Share");
    texts.removeButtonText = tr("Remove Selected");
    texts.closeButtonText = tr("Close");
    texts.permission = QStringLiteral("edit");
    texts.shareFailedTitle = tr("Share Failed");
    texts.removeFailedTitle = tr("Remove Failed");
    texts.removeConfirmTitle = tr("Remove Share");
    texts.removeConfirmText = tr("Remove %1's access to this note?");
    return texts;
}
