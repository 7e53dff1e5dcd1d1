// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/sharemembersdialog.h>

#include <QString>

/**
 * The texts of the share dialog for one note, for the main window and the
 * note windows alike. The fields left empty fall back to the dialog's own.
 * The permission a share grants is "edit", not a text for the user.
 */
ZentAccount::ShareMembersDialog::Strings noteShareTexts(const QString &noteTitle);

/// The texts of the share dialog for one notebook, by the same rules.
ZentAccount::ShareMembersDialog::Strings notebookShareTexts(const QString &notebookName);
