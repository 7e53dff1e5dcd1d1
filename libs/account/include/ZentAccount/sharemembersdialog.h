// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/groupmember.h>
#include <ZentAccount/sharemember.h>
#include <ZentAccount/zentaccount_export.h>

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

QT_BEGIN_NAMESPACE
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
QT_END_NAMESPACE

namespace ZentAccount {

class Client;
class SharingBackend;

/**
 * Shares one item (a note, a notebook, anything with an id) with the other
 * members of the user's group. It lists who the item is shared with, offers
 * the group's other members in a picker, and adds and removes shares through
 * the program's SharingBackend. The group and the user's own account come
 * from the account REST client of the Client.
 *
 * The dialog neither makes itself modal nor deletes itself; the caller
 * decides. Completions that arrive after it is gone are dropped, so it may be
 * deleted at any time. The Client and the backend must outlive it.
 */
class ZENTACCOUNT_EXPORT ShareMembersDialog : public QDialog
{
    Q_OBJECT

public:
    /** The caller's texts; an empty one falls back to the dialog's own. */
    struct Strings
    {
        QString windowTitle;
        QString heading;
        QString description;
        QString sharedWithLabel;
        QString emptyListText;
        QString noGroupText;
        QString shareButtonText;
        QString removeButtonText;
        QString closeButtonText;
        QString permission; ///< handed to SharingBackend::shareWith as it is
        QString shareFailedTitle;
        QString removeFailedTitle;
        QString removeConfirmTitle;
        QString removeConfirmText; ///< "%1" is the chosen row's text
    };

    /** Builds the dialog and starts loading the group and the item's shares. */
    ShareMembersDialog(Client *client, SharingBackend *backend, const QString &itemId,
                       const Strings &strings, QWidget *parent = nullptr);
    ~ShareMembersDialog() override;

public Q_SLOTS:
    /** Reads the group and the user's own account, then the item's shares. */
    void refreshAll();
    void onAddShare();
    void onRemoveSelected();

Q_SIGNALS:
    /** A share was added or removed; emitted before the list reloads. */
    void sharingChanged();

private:
    void loadGroupMembers();
    void loadShares();
    void rebuildPicker();
    /** Emits sharingChanged(), then reloads the shares. */
    void announceChange();
    /** Fills the list from the last list of shares. */
    void showShares();
    /** Replaces the list's rows by one row that cannot be chosen. */
    void showPlaceholderRow(const QString &text, bool grey);

    QPointer<Client> m_client;
    QPointer<SharingBackend> m_backend;
    QString m_itemId;
    Strings m_strings;

    QWidget *m_pickerRow = nullptr;
    QComboBox *m_picker = nullptr;
    QPushButton *m_shareButton = nullptr;
    QLabel *m_noGroupLabel = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_removeButton = nullptr;

    QList<GroupMember> m_groupMembers;
    QList<ShareMember> m_shares;
    bool m_sharesLoaded = false;
    QString m_ownAccountId;
};

} // namespace ZentAccount
