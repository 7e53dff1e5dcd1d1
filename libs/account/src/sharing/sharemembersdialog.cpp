// SPDX-License-Identifier: MIT
#include <ZentAccount/sharemembersdialog.h>

#include "widgets/messageboxes.h"
#include "widgets/textstyle.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/group.h>
#include <ZentAccount/profile.h>
#include <ZentAccount/sharingbackend.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace ZentAccount {

namespace {

// Data roles on list rows: a share row carries its share id and account id, and placeholder rows
// carry neither, so onRemoveSelected reads an empty share id on them.
constexpr int ShareIdRole = Qt::UserRole;
constexpr int AccountIdRole = Qt::UserRole + 1;

// Used for every optional text in Strings: an empty entry falls back to the built-in translated
// text.
QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// "Name (mail)", or whichever of the two is known.
QString personLabel(const QString &name, const QString &mail)
{
    // ("Ann", "M") gives "Ann (M)"; ("", "M") gives "M"; two empty parts give an empty string,
    // which showShares replaces with the account id.
    if (!name.isEmpty() && !mail.isEmpty())
        return QStringLiteral("%1 (%2)").arg(name, mail);
    return name.isEmpty() ? mail : name;
}

} // namespace

// Every widget is built before refreshAll is called, so the answers of the loads always find the
// list, picker and labels in place; client and backend are each checked wherever they are used.
ShareMembersDialog::ShareMembersDialog(Client *client, SharingBackend *backend,
                                       const QString &itemId, const Strings &strings,
                                       QWidget *parent)
    : QDialog(parent), m_client(client), m_backend(backend), m_itemId(itemId), m_strings(strings)
{
    setWindowTitle(m_strings.windowTitle);
    setMinimumSize(520, 520);
    resize(560, 560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    // Heading and description are added only when their strings are non-empty; the other texts
    // fall back through orDefault.
    if (!m_strings.heading.isEmpty()) {
        QLabel *heading = TextStyle::plainLabel(m_strings.heading, this);
        heading->setObjectName(QStringLiteral("headingLabel"));
        heading->setFont(TextStyle::weighted(TextStyle::larger(font(), 1), QFont::Medium));
        layout->addWidget(heading);
    }
    if (!m_strings.description.isEmpty()) {
        QLabel *description = TextStyle::plainLabel(m_strings.description, this);
        description->setObjectName(QStringLiteral("descriptionLabel"));
        description->setWordWrap(true);
        TextStyle::makeSecondary(description);
        layout->addWidget(description);
    }
    layout->addSpacing(4);

    // The picker row and m_noGroupLabel take turns: rebuildPicker shows one of them and hides the
    // other, depending on whether group members are known.
    m_pickerRow = new QWidget(this);
    m_pickerRow->setObjectName(QStringLiteral("pickerRow"));
    auto *pickerLayout = new QHBoxLayout(m_pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    m_picker = new QComboBox(m_pickerRow);
    m_picker->setObjectName(QStringLiteral("memberPicker"));
    m_picker->setMinimumWidth(280);
    m_shareButton = new QPushButton(orDefault(m_strings.shareButtonText, tr("Share")), m_pickerRow);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    // Made the default button, so Enter in the dialog shares with the member currently picked.
    m_shareButton->setDefault(true);
    connect(m_shareButton, &QPushButton::clicked, this, &ShareMembersDialog::onAddShare);
    pickerLayout->addWidget(m_picker, 1);
    pickerLayout->addWidget(m_shareButton);
    layout->addWidget(m_pickerRow);

    m_noGroupLabel = TextStyle::plainLabel(
        orDefault(m_strings.noGroupText,
                  tr("You are not in a group yet. Once people have joined your group in your "
                     "account settings, you can share with them here.")),
        this);
    m_noGroupLabel->setObjectName(QStringLiteral("noGroupLabel"));
    m_noGroupLabel->setWordWrap(true);
    TextStyle::makeSecondary(m_noGroupLabel);
    m_noGroupLabel->hide();
    layout->addWidget(m_noGroupLabel);
    layout->addSpacing(4);

    QLabel *sharedWith =
        TextStyle::plainLabel(orDefault(m_strings.sharedWithLabel, tr("Shared with")), this);
    sharedWith->setObjectName(QStringLiteral("sharedWithLabel"));
    sharedWith->setFont(TextStyle::weighted(sharedWith->font(), QFont::Medium));
    layout->addWidget(sharedWith);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("shareList"));
    m_list->setMinimumHeight(160);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    m_removeButton =
        new QPushButton(orDefault(m_strings.removeButtonText, tr("Remove Selected")), this);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    // Starts disabled; only the currentRowChanged handler below turns it on, and only for a row
    // that has flags.
    m_removeButton->setEnabled(false);
    connect(m_removeButton, &QPushButton::clicked, this, &ShareMembersDialog::onRemoveSelected);
    auto *closeButton = new QPushButton(orDefault(m_strings.closeButtonText, tr("Close")), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Close only accepts the dialog; each share or removal has already been sent on its own.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // Placeholder rows ("Loading...", the empty text) carry no flags and
    // cannot be removed.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // row is -1 when the list is cleared or has no current row.
        const QListWidgetItem *item = row >= 0 ? m_list->item(row) : nullptr;
        m_removeButton->setEnabled(item && item->flags() != Qt::NoItemFlags);
    });

    // The two loads start together and may answer in either order; m_sharesLoaded and the repeated
    // showShares and rebuildPicker calls bring the results together.
    refreshAll();
}

ShareMembersDialog::~ShareMembersDialog() = default;

void ShareMembersDialog::refreshAll()
{
    loadGroupMembers();
    loadShares();
}

void ShareMembersDialog::loadGroupMembers()
{
    // Without a client m_groupMembers stays empty, so a rebuildPicker reached from loadShares
    // shows the no-group text.
    if (!m_client)
        return;
    QPointer<ShareMembersDialog> self(this);
    m_client->account()->getProfile([self](const Profile &profile) {
        // Profile and group are fetched one after the other, so m_ownAccountId is set before the
        // picker is built from the members.
        if (!self || !self->m_client)
            return;
        // Unreadable profile: the id stays empty and the user is offered too.
        self->m_ownAccountId = profile.id;
        self->m_client->account()->getGroup([self](const Group &group) {
            if (!self)
                return;
            self->m_groupMembers = group.members;
            // Shares that arrived first are named by their account alone
            // until the members are known.
            if (self->m_sharesLoaded)
                self->showShares();
            // Rebuilt after each member load so that anyone already holding a share, and the user,
            // are left out of the picker.
            self->rebuildPicker();
        });
    });
}

void ShareMembersDialog::showPlaceholderRow(const QString &text, bool grey)
{
    // Clearing first makes the placeholder the only row; its NoItemFlags make it unselectable, so
    // Remove stays disabled.
    m_list->clear();
    auto *item = new QListWidgetItem(text, m_list);
    item->setFlags(Qt::NoItemFlags);
    // grey takes the palette's PlaceholderText colour; it is used for the empty-list text but not
    // for "Loading...".
    if (grey)
        item->setForeground(QGuiApplication::palette().color(QPalette::PlaceholderText));
}

void ShareMembersDialog::loadShares()
{
    showPlaceholderRow(tr("Loading..."), false);
    // With no backend the list goes straight to its empty text, and m_sharesLoaded stays false.
    if (!m_backend) {
        m_shares.clear();
        showShares();
        return;
    }
    QPointer<ShareMembersDialog> self(this);
    m_backend->listMembers(m_itemId, [self](const QList<ShareMember> &shares) {
        if (!self)
            return;
        // Setting m_sharesLoaded lets a group answer that comes later redraw the list with member
        // names.
        self->m_shares = shares;
        self->m_sharesLoaded = true;
        self->showShares();
        self->rebuildPicker();
    });
}

void ShareMembersDialog::showShares()
{
    m_list->clear();
    for (const ShareMember &share : std::as_const(m_shares)) {
        // The item's owner gets no row, so it can never be selected for removal; rebuildPicker
        // still keeps it out of the picker.
        if (share.isOwner())
            continue;
        QString name = share.displayName;
        QString mail = share.email;
        // A missing name or mail is filled from the group member with the same account id, and the
        // first match ends the search; before members are loaded a row may show only the account
        // id.
        if (name.isEmpty() || mail.isEmpty()) {
            for (const GroupMember &member : std::as_const(m_groupMembers)) {
                if (member.accountId != share.accountId)
                    continue;
                if (name.isEmpty())
                    name = member.displayName;
                if (mail.isEmpty())
                    mail = member.email;
                break;
            }
        }
        QString text = personLabel(name, mail);
        if (text.isEmpty())
            text = share.accountId;
        auto *item = new QListWidgetItem(text, m_list);
        // The share id is what onRemoveSelected sends to the backend; the account id is stored on
        // the row beside it.
        item->setData(ShareIdRole, share.id);
        item->setData(AccountIdRole, share.accountId);
    }
    // An empty list here means no shares, or only the owner's; the placeholder then takes its
    // place.
    if (m_list->count() == 0)
        showPlaceholderRow(orDefault(m_strings.emptyListText, tr("Not shared with anyone yet.")),
                           true);
}

void ShareMembersDialog::rebuildPicker()
{
    m_picker->clear();
    // No known members, whether from having no group, a failed fetch or an answer not yet in,
    // hides the whole picker row in favour of the explanation.
    if (m_groupMembers.isEmpty()) {
        m_pickerRow->hide();
        m_noGroupLabel->show();
        return;
    }

    // Nobody is offered twice: not the user, nor anyone who has a share (the
    // item's owner included).
    QSet<QString> excluded{m_ownAccountId};
    for (const ShareMember &share : std::as_const(m_shares))
        excluded.insert(share.accountId);
    for (const GroupMember &member : std::as_const(m_groupMembers)) {
        if (excluded.contains(member.accountId))
            continue;
        const QString text = member.displayName.isEmpty()
                                 ? member.email
                                 : QStringLiteral("%1 (%2)").arg(member.displayName, member.email);
        // The account id goes into the entry's UserRole data, which onAddShare reads back.
        m_picker->addItem(text, member.accountId);
    }
    m_noGroupLabel->hide();
    m_pickerRow->show();

    // When everyone is excluded, a single entry with no data is added and both picker and button
    // are disabled.
    const bool anyone = m_picker->count() > 0;
    if (!anyone)
        m_picker->addItem(tr("All group members already added"));
    m_picker->setEnabled(anyone);
    m_shareButton->setEnabled(anyone);
}

void ShareMembersDialog::onAddShare()
{
    // Reads the account id stored by rebuildPicker; the filler entry carries none, so it returns
    // early.
    const QString accountId = m_picker->currentData(Qt::UserRole).toString();
    if (accountId.isEmpty() || !m_backend)
        return;
    // The label and the original button text are captured before the button changes, so the
    // callback can restore the text and name the member in a failure message.
    const QString memberLabel = m_picker->currentText();
    const QString buttonText = m_shareButton->text();
    // Disabled and relabelled while the request is out, so the same share cannot be sent twice.
    m_shareButton->setEnabled(false);
    m_shareButton->setText(tr("Sharing..."));

    QPointer<ShareMembersDialog> self(this);
    m_backend->shareWith(
        m_itemId, accountId, m_strings.permission,
        [self, memberLabel, buttonText](bool ok, const QString &message) {
            if (!self)
                return;
            // Restored in both outcomes so another share can be attempted.
            self->m_shareButton->setEnabled(true);
            self->m_shareButton->setText(buttonText);
            if (ok) {
                self->announceChange();
                return;
            }
            // The backend's own message is preferred, then a generic one naming the member; the
            // title falls back to the window title.
            MessageBoxes::warn(
                self, orDefault(self->m_strings.shareFailedTitle, self->m_strings.windowTitle),
                orDefault(message, tr("Could not share with %1.").arg(memberLabel)));
        });
}

void ShareMembersDialog::announceChange()
{
    // A receiver may close the dialog; the list reloads only if it is still there.
    QPointer<ShareMembersDialog> self(this);
    // Emitted after every successful add or removal; receivers run before the reload below.
    Q_EMIT sharingChanged();
    if (self)
        loadShares();
}

void ShareMembersDialog::onRemoveSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Placeholder rows have no share id and end here.
    const QString shareId = item->data(ShareIdRole).toString();
    if (shareId.isEmpty() || !m_backend)
        return;

    QPointer<ShareMembersDialog> self(this);
    // Every %1 in the question, custom or default, is replaced by the selected row's text.
    const QString question =
        orDefault(m_strings.removeConfirmText, tr("Remove %1's access to this item?"))
            .replace(QLatin1String("%1"), item->text());
    // askYesNo is modal, so self and m_backend are checked again after it, as either may have
    // changed while it was open.
    if (!MessageBoxes::askYesNo(this, orDefault(m_strings.removeConfirmTitle, tr("Remove Share")),
                                question) ||
        !self || !m_backend) {
        return;
    }
    // On success announceChange reloads the list; on failure the row stays and a warning is shown.
    m_backend->removeShare(m_itemId, shareId, [self](bool ok) {
        if (!self)
            return;
        if (ok) {
            self->announceChange();
            return;
        }
        MessageBoxes::warn(
            self, orDefault(self->m_strings.removeFailedTitle, self->m_strings.windowTitle),
            tr("Could not remove share."));
    });
}

} // namespace ZentAccount
