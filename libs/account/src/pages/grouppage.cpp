// SPDX-License-Identifier: MIT
// The Group page of the account screen: the group's members, its pending
// invitations and the ways to invite, remove, leave and join.
#include <ZentAccount/accountscreen.h>

#include "widgets/inputdialogs.h"
#include "widgets/messageboxes.h"
#include "widgets/textstyle.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/group.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZentAccount {

namespace {

// The teal of the "Owner" badge beside the group's owner.
const QColor OwnerBadgeColour(0x00, 0x89, 0x7B);

// A row of buttons followed by a stretch.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons, int leftMargin)
{
    // `leftMargin` is 0 under the "No Group" header and 12 elsewhere, lining the buttons up with
    // the rows above.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(leftMargin, 0, 0, 0);
    row->setSpacing(8);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    row->addStretch();
    return row;
}

QPushButton *namedButton(const QString &text, const QString &objectName)
{
    // No parent yet; the row's layout takes it when it is added.
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    return button;
}

} // namespace

QWidget *AccountScreen::createGroupTab()
{
    // Set before the first build; replaceContent() applies it to every rebuilt block.
    m_groupPage.spacing = 8;
    return createListPage(tr("Group"), QStringLiteral("groupPage"), m_groupPage);
}

void AccountScreen::refreshGroup()
{
    if (!m_client)
        return;
    // The fetch may answer after the screen is gone; `self` then drops the answer.
    QPointer<AccountScreen> self(this);
    m_client->account()->fetchGroup([self](bool loaded, const Group &group) {
        if (self)
            self->showGroup(loaded, group);
    });
}

void AccountScreen::showGroup(bool loaded, const Group &group)
{
    // The old block is removed first, so every branch starts from an empty page.
    QVBoxLayout *layout = replaceContent(m_groupPage);

    // A group that could not be read is not "no group": joining one is
    // offered only when the service said there is none.
    if (!loaded) {
        layout->addWidget(
            loadFailure(tr("Your group could not be loaded. Check your connection and try again."),
                        &AccountScreen::refreshGroup));
        return;
    }
    // An empty id is how a loaded answer says the user belongs to no group.
    if (group.id.isEmpty()) {
        layout->addWidget(
            sectionHeader(tr("No Group"), tr("You're not part of a group. The group owner can "
                                             "invite you, or you can join with an invite code.")));
        QPushButton *join = namedButton(tr("Join with Invite Code"), QStringLiteral("joinButton"));
        connect(join, &QPushButton::clicked, this, &AccountScreen::joinGroup);
        layout->addLayout(buttonRow({join}, 0));
        return;
    }

    layout->addWidget(sectionHeader(group.name));
    layout->addSpacing(4);
    QLabel *membersLabel = TextStyle::plainLabel(tr("Members"));
    membersLabel->setFont(TextStyle::weighted(membersLabel->font(), QFont::Medium));
    layout->addWidget(membersLabel);

    // The role of the current access token decides what the user may do here.
    const bool isOwner = m_client && m_client->claims().isOwner();
    for (const GroupMember &member : group.members)
        layout->addWidget(memberRow(member, isOwner));

    // Only an owner sees pending invitations, and the heading appears only when there is at least
    // one.
    if (isOwner && !group.pendingInvitations.isEmpty()) {
        layout->addSpacing(8);
        layout->addWidget(separator());
        layout->addSpacing(4);
        QLabel *pendingLabel = TextStyle::plainLabel(tr("Pending Invitations"));
        pendingLabel->setFont(TextStyle::weighted(pendingLabel->font(), QFont::Medium));
        layout->addWidget(pendingLabel);
        for (const GroupInvitation &invitation : group.pendingInvitations)
            layout->addWidget(invitationRow(invitation));
    }

    layout->addSpacing(12);
    layout->addWidget(separator());
    layout->addSpacing(4);
    // An owner gets the invite buttons and never a Leave button; any other member gets only Leave.
    if (isOwner) {
        layout->addWidget(sectionHeader(tr("Invite Members")));
        QPushButton *byEmail = namedButton(tr("Invite by Email"), QStringLiteral("inviteButton"));
        QPushButton *code =
            namedButton(tr("Generate Invite Code"), QStringLiteral("inviteCodeButton"));
        connect(byEmail, &QPushButton::clicked, this, &AccountScreen::inviteByEmail);
        connect(code, &QPushButton::clicked, this, &AccountScreen::generateInviteCode);
        layout->addLayout(buttonRow({byEmail, code}, 12));
    } else {
        QPushButton *leave = namedButton(tr("Leave Group"), QStringLiteral("leaveButton"));
        connect(leave, &QPushButton::clicked, this, [this, leave] { leaveGroup(leave); });
        layout->addLayout(buttonRow({leave}, 12));
    }
}

QWidget *AccountScreen::memberRow(const GroupMember &member, bool viewerIsOwner)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("memberRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 0, 6);

    // The display name, or the email when that is empty.
    const QString name = member.displayName.isEmpty() ? member.email : member.displayName;
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel *nameLine = TextStyle::plainLabel(name);
    nameLine->setObjectName(QStringLiteral("memberName"));
    nameLine->setFont(TextStyle::weighted(nameLine->font(), QFont::Medium));
    lines->addWidget(nameLine);
    // A second line only when the email differs from the name shown, e.g. not when the name fell
    // back to the email.
    if (!member.email.isEmpty() && member.email != name) {
        QLabel *emailLine = TextStyle::plainLabel(member.email);
        emailLine->setObjectName(QStringLiteral("memberEmail"));
        TextStyle::makeSmallSecondary(emailLine);
        lines->addWidget(emailLine);
    }
    layout->addLayout(lines);
    layout->addStretch();

    // A row whose role is exactly "owner" gets the badge and never a Remove button, whoever views
    // it.
    const bool isOwnerRow = member.role == QLatin1String("owner");
    if (isOwnerRow) {
        QLabel *badge = TextStyle::plainLabel(tr("Owner"));
        badge->setObjectName(QStringLiteral("ownerBadge"));
        badge->setFont(TextStyle::weighted(TextStyle::smaller(badge->font(), 2), QFont::Medium));
        TextStyle::setTextColour(badge, OwnerBadgeColour);
        layout->addWidget(badge);
    }
    if (viewerIsOwner && !isOwnerRow) {
        QPushButton *remove = namedButton(tr("Remove"), QStringLiteral("removeMemberButton"));
        const QString accountId = member.accountId;
        connect(remove, &QPushButton::clicked, this,
                [this, accountId, name, remove] { removeMember(accountId, name, remove); });
        layout->addWidget(remove);
    }
    return row;
}

QWidget *AccountScreen::invitationRow(const GroupInvitation &invitation)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("invitationRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 0, 4);
    // An invitation without an email is a code invitation and shows its code.
    const QString text = invitation.invitedEmail.isEmpty()
                             ? tr("Invite code: %1").arg(invitation.inviteCode)
                             : invitation.invitedEmail;
    QLabel *label = TextStyle::plainLabel(text);
    label->setObjectName(QStringLiteral("invitationLabel"));
    layout->addWidget(label);
    layout->addStretch();
    QPushButton *revoke = namedButton(tr("Revoke"), QStringLiteral("revokeInvitationButton"));
    const QString invitationId = invitation.id;
    connect(revoke, &QPushButton::clicked, this,
            [this, invitationId, revoke] { revokeInvitation(invitationId, revoke); });
    layout->addWidget(revoke);
    return row;
}

void AccountScreen::joinGroup()
{
    QPointer<AccountScreen> self(this);
    bool accepted = false;
    // Surrounding spaces are dropped, so input of spaces alone counts as empty.
    const QString code = InputDialogs::getText(this, tr("Join Group"), tr("Enter invite code:"),
                                               QLineEdit::Normal, QString(), &accepted)
                             .trimmed();
    // `self` is tested first, since the screen may be gone once the dialog returns; cancelling or
    // empty input does nothing.
    if (!self || !accepted || code.isEmpty() || !m_client)
        return;
    m_client->account()->joinGroup(code, [self](bool joined) {
        if (!self)
            return;
        // On failure the page is left as it is; only a join that succeeds reloads it.
        if (!joined) {
            self->showError(tr("Invalid or expired invite code."));
            return;
        }
        self->showSuccess(tr("Joined group."));
        self->refreshGroup();
    });
}

void AccountScreen::inviteByEmail()
{
    QPointer<AccountScreen> self(this);
    bool accepted = false;
    const QString email = InputDialogs::getText(this, tr("Invite by Email"), tr("Email address:"),
                                                QLineEdit::Normal, QString(), &accepted)
                              .trimmed();
    if (!self || !accepted || email.isEmpty() || !m_client)
        return;
    // The answer is the invitation itself; an empty id means the service made none.
    m_client->account()->inviteByEmail(email, [self](const GroupInvitation &invitation) {
        if (!self)
            return;
        // Nothing is reloaded on failure, since the list has not changed.
        if (invitation.id.isEmpty()) {
            self->showError(tr("Failed to send invitation."));
            return;
        }
        self->showSuccess(tr("Invitation sent."));
        self->refreshGroup();
    });
}

void AccountScreen::generateInviteCode()
{
    if (!m_client)
        return;
    QPointer<AccountScreen> self(this);
    m_client->account()->generateInviteCode([self](const GroupInvitation &invitation) {
        if (!self)
            return;
        // An empty code means none was made; the page stays unchanged.
        if (invitation.inviteCode.isEmpty()) {
            self->showError(tr("Failed to generate code."));
            return;
        }
        // Selectable, so that the code can be copied into a message.
        MessageBoxes::inform(self, tr("Invite Code"),
                             tr("Share this code with the person you want to invite:\n\n%1")
                                 .arg(invitation.inviteCode),
                             true);
        // Tested again: the screen may have been destroyed while the message box was open.
        if (self)
            self->refreshGroup();
    });
}

void AccountScreen::revokeInvitation(const QString &invitationId, QPushButton *button)
{
    if (!m_client)
        return;
    // On success and failure alike the group page is reloaded, so the row goes or its button is
    // re-enabled.
    m_client->account()->revokeInvitation(invitationId,
                                          actionOutcome(button, tr("Invitation revoked."),
                                                        tr("Failed to revoke invitation."),
                                                        &AccountScreen::refreshGroup));
}

void AccountScreen::removeMember(const QString &accountId, const QString &name, QPushButton *button)
{
    // Guarded, because a rebuild during the question may delete the button; actionOutcome() then
    // has no button to disable.
    QPointer<QPushButton> pressed(button);
    if (!confirm(tr("Remove Member"), tr("Remove %1 from the group?").arg(name)))
        return;
    // confirm() has already checked the client, so it is used here without another test.
    m_client->account()->removeMember(accountId, actionOutcome(pressed, tr("%1 removed.").arg(name),
                                                               tr("Failed to remove %1.").arg(name),
                                                               &AccountScreen::refreshGroup));
}

void AccountScreen::leaveGroup(QPushButton *button)
{
    QPointer<QPushButton> pressed(button);
    // confirm() returns true only when the screen and the client still exist.
    if (!confirm(tr("Leave Group"), tr("Leave this group? You will lose access to shared data.")))
        return;
    // The reload after leaving shows the "No Group" page when the service confirms it.
    m_client->account()->leaveGroup(actionOutcome(
        pressed, tr("Left group."), tr("Failed to leave group."), &AccountScreen::refreshGroup));
}

} // namespace ZentAccount
