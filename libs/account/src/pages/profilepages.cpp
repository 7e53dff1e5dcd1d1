// SPDX-License-Identifier: MIT
// The Profile and the Data & Privacy pages of the account screen.
#include <ZentAccount/accountscreen.h>

#include "widgets/inputdialogs.h"
#include "widgets/messageboxes.h"
#include "widgets/textstyle.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/user.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZentAccount {

namespace {

// Checked in changePassword after the new password is read and before the confirmation is asked
// for; the error text there states the same number, so the two must change together.
constexpr int MinimumPasswordLength = 8;

// Style sheet for the Delete Account button, with separate looks for hover and for the disabled
// state that createPrivacyTab uses when the user owns the group.
const char DeleteButtonStyle[] =
    "QPushButton { color: white; background: #C62828; border: none;  border-radius: 4px; "
    "padding: 6px 16px; font-weight: 600; }"
    "QPushButton:hover { background: #B71C1C; }"
    "QPushButton:disabled { background: #666; }";

// A row indented under its section header, holding `button` and a stretch.
QHBoxLayout *buttonRow(QPushButton *button)
{
    // The caller's layout takes ownership of the row through addLayout; the 12-pixel left margin
    // matches the indent of the profile lines and the owner explanation.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 0, 0);
    row->addWidget(button);
    row->addStretch();
    return row;
}

} // namespace

QWidget *AccountScreen::createProfileTab()
{
    QVBoxLayout *layout = nullptr;
    // createPage sets layout through its reference argument, and every addWidget below depends on
    // it being set afterwards.
    QWidget *page = createPage(tr("Profile"), QStringLiteral("profilePage"), layout);

    layout->addWidget(sectionHeader(tr("Personal Information")));
    // The failure box starts hidden; refreshProfile shows it when a load brings back a user with
    // an empty id, and its retry calls refreshProfile again.
    m_profileFailure = loadFailure(profileLoadFailureText(), &AccountScreen::refreshProfile);
    m_profileFailure->hide();
    layout->addWidget(m_profileFailure);
    // Name and email sit in one container so refreshProfile can hide both at once when no user is
    // known.
    m_profileLines = new QWidget;
    m_profileLines->setObjectName(QStringLiteral("profileLines"));
    auto *lines = new QVBoxLayout(m_profileLines);
    lines->setContentsMargins(12, 0, 0, 0);
    lines->setSpacing(6);
    // Both labels start empty and are filled only by refreshProfile; editDisplayName reads this
    // label's text as the starting value of its dialog.
    m_nameLine = TextStyle::plainLabel(QString());
    m_nameLine->setObjectName(QStringLiteral("nameLine"));
    m_emailLine = TextStyle::plainLabel(QString());
    m_emailLine->setObjectName(QStringLiteral("emailLine"));
    TextStyle::makeSecondary(m_emailLine);
    lines->addWidget(m_nameLine);
    lines->addWidget(m_emailLine);
    layout->addWidget(m_profileLines);

    layout->addSpacing(8);
    m_editNameButton = new QPushButton(tr("Edit Display Name"));
    m_editNameButton->setObjectName(QStringLiteral("editDisplayNameButton"));
    // Kept as a member because its enabled state is set from two places: refreshProfile enables it
    // only for a known user, and editDisplayName disables it while an update is out.
    connect(m_editNameButton, &QPushButton::clicked, this, &AccountScreen::editDisplayName);
    layout->addLayout(buttonRow(m_editNameButton));

    layout->addSpacing(16);
    layout->addWidget(separator());
    layout->addSpacing(8);
    layout->addWidget(sectionHeader(tr("Password"), tr("Change your account password.")));
    auto *passwordButton = new QPushButton(tr("Change Password"));
    passwordButton->setObjectName(QStringLiteral("changePasswordButton"));
    // The button is passed in so changePassword can disable it during the request and re-enable it
    // when the answer comes.
    connect(passwordButton, &QPushButton::clicked, this,
            [this, passwordButton] { changePassword(passwordButton); });
    layout->addLayout(buttonRow(passwordButton));
    layout->addStretch();
    return page;
}

QString AccountScreen::profileLoadFailureText()
{
    return tr("Your profile could not be loaded. Check your connection and try again.");
}

void AccountScreen::refreshProfile()
{
    // Without a client nothing is fetched, and the page keeps whatever it showed before.
    if (!m_client)
        return;
    // The fetch answers later; the QPointer lets the callback return quietly if the screen was
    // destroyed in the meantime.
    QPointer<AccountScreen> self(this);
    m_client->auth()->fetchCurrentUser([self](const User &user) {
        if (!self)
            return;
        // A failed load hands over the record held from an earlier one; with
        // none there is nothing to show, and no name to edit.
        const bool known = !user.id.isEmpty();
        // An unknown user shows the failure box, hides the lines and disables editing; a known
        // user reverses all three.
        self->m_profileFailure->setVisible(!known);
        // The answer has come: Try Again may be pressed again.
        self->m_profileFailure->findChild<QPushButton *>(QStringLiteral("tryAgainButton"))
            ->setEnabled(true);
        self->m_profileLines->setVisible(known);
        self->m_editNameButton->setEnabled(known);
        if (!known)
            return;
        // An empty display name is shown as "(not set)"; editDisplayName recognises that text and
        // opens its dialog with an empty field instead.
        self->m_nameLine->setText(user.displayName.isEmpty() ? tr("(not set)") : user.displayName);
        self->m_emailLine->setText(user.email);
    });
}

void AccountScreen::editDisplayName()
{
    QPointer<AccountScreen> self(this);
    // The dialog is modal and runs its own event loop, so self is checked after it returns,
    // because the screen may have gone while it was open.
    const QString shown = m_nameLine->text();
    bool accepted = false;
    const QString typed =
        InputDialogs::getText(this, tr("Edit Display Name"), tr("Display name:"), QLineEdit::Normal,
                              shown == tr("(not set)") ? QString() : shown, &accepted);
    // Surrounding whitespace is dropped, so a name of only spaces becomes empty and nothing is
    // sent.
    const QString name = typed.trimmed();
    if (!self || !accepted || name.isEmpty() || !m_client)
        return;

    // Disabled so a second update cannot start before the first answers; the callback re-enables
    // it in both outcomes.
    m_editNameButton->setEnabled(false);
    m_client->auth()->updateProfile(name, [self](const User &user) {
        if (!self)
            return;
        self->m_editNameButton->setEnabled(true);
        // An empty user id from updateProfile means the update failed; the shown name stays as it
        // was.
        if (user.id.isEmpty()) {
            self->showError(tr("Failed to update profile."));
            return;
        }
        self->m_nameLine->setText(user.displayName);
        self->showSuccess(tr("Display name updated."));
    });
}

void AccountScreen::changePassword(QPushButton *button)
{
    QPointer<AccountScreen> self(this);
    // Passwords are taken as typed: never trimmed, kept or shown.
    const auto ask = [this](const QString &label, bool *accepted) {
        return InputDialogs::getText(this, tr("Change Password"), label, QLineEdit::Password,
                                     QString(), accepted);
    };
    bool accepted = false;
    const QString current = ask(tr("Current password:"), &accepted);
    // Cancelling or leaving the field empty at either of the first two prompts ends quietly,
    // without an error.
    if (!self || !accepted || current.isEmpty())
        return;
    const QString fresh = ask(tr("New password (min 8 characters):"), &accepted);
    if (!self || !accepted || fresh.isEmpty())
        return;
    // Length is counted in QString code units: "abcdefg" (7) is refused, "abcdefgh" (8) passes.
    if (fresh.length() < MinimumPasswordLength) {
        showError(tr("Password must be at least 8 characters."));
        return;
    }
    const QString confirmation = ask(tr("Confirm new password:"), &accepted);
    if (!self)
        return;
    // A cancelled confirmation is reported with the same message as a mismatch.
    if (!accepted || confirmation != fresh) {
        showError(tr("Passwords do not match."));
        return;
    }
    if (!m_client)
        return;

    // The button belongs to the screen: alive whenever the screen is.
    button->setEnabled(false);
    // The callback re-enables the button whether or not the change succeeded, so another attempt
    // can be made.
    m_client->auth()->changePassword(current, fresh, [self, button](bool changed) {
        if (!self)
            return;
        button->setEnabled(true);
        if (changed)
            self->showSuccess(tr("Password changed."));
        else
            self->showError(tr("Failed to change password."));
    });
}

QWidget *AccountScreen::createPrivacyTab()
{
    QVBoxLayout *layout = nullptr;
    // As in createProfileTab, createPage fills layout through the reference argument before it is
    // used.
    QWidget *page = createPage(tr("Data & Privacy"), QStringLiteral("privacyPage"), layout);
    layout->addWidget(sectionHeader(
        tr("Danger Zone"), tr("Permanently delete your account. This cannot be undone after 30 "
                              "days.")));

    // Decided once: a group owner must hand the group on before leaving for good.
    const bool isOwner = m_client && m_client->claims().isOwner();
    auto *deleteButton = new QPushButton(tr("Delete Account"));
    deleteButton->setObjectName(QStringLiteral("deleteAccountButton"));
    deleteButton->setStyleSheet(QString::fromLatin1(DeleteButtonStyle));
    connect(deleteButton, &QPushButton::clicked, this, &AccountScreen::deleteAccount);
    // Ownership is read only when the tab is built; for an owner the button stays disabled on this
    // page and an explanation is placed above it.
    if (isOwner) {
        deleteButton->setEnabled(false);
        QLabel *explanation = TextStyle::plainLabel(
            tr("You are the group owner. Transfer ownership or remove all members before "
               "deleting your account."));
        explanation->setObjectName(QStringLiteral("ownerExplanation"));
        explanation->setWordWrap(true);
        TextStyle::makeSmallSecondary(explanation);
        // Same 12-pixel indent as buttonRow, so the text lines up with the button below it.
        explanation->setContentsMargins(12, 0, 0, 0);
        layout->addWidget(explanation);
    }
    layout->addLayout(buttonRow(deleteButton));
    layout->addStretch();
    return page;
}

void AccountScreen::deleteAccount()
{
    QPointer<AccountScreen> self(this);
    bool accepted = false;
    const QString typed = InputDialogs::getText(
        this, tr("Delete Account"),
        tr("This will schedule your account for permanent deletion after 30 days.\n\n"
           "Type DELETE to confirm:"),
        QLineEdit::Normal, QString(), &accepted);
    // The match is exact and case-sensitive: "delete" or " DELETE" end silently, with no error
    // shown.
    if (!self || !accepted || typed != QLatin1String("DELETE") || !m_client)
        return;

    // No button is disabled while this request is out; an unscheduled answer shows an error and
    // keeps the user signed in.
    m_client->account()->deleteAccount([self](bool scheduled) {
        if (!self)
            return;
        if (!scheduled) {
            self->showError(tr("Failed to delete account."));
            return;
        }
        // inform is modal, so the screen may be destroyed while it is open; self is tested again
        // before the signal.
        MessageBoxes::inform(self, tr("Account Scheduled for Deletion"),
                             tr("Your account will be permanently deleted in 30 days. You can "
                                "recover it by signing in before then."));
        if (self)
            Q_EMIT self->logoutRequested();
    });
}

} // namespace ZentAccount
