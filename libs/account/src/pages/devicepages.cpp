// SPDX-License-Identifier: MIT
// The Devices and Security pages of the account screen: the devices
// registered with the account and the sessions signed in to it.
#include <ZentAccount/accountscreen.h>

#include "widgets/textstyle.h"

#include <ZentAccount/accountclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>
#include <ZentAccount/device.h>
#include <ZentAccount/session.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ZentAccount {

namespace {

// A user agent longer than this is cut to this many characters, followed by "...".
constexpr int LongestUserAgent = 60;
// The green of the "Current" badge on this session's row.
const QColor CurrentBadgeColour(0x2E, 0x7D, 0x32);
// Two spaces, a middle dot and two spaces between the parts of a details line.
const QString DetailSeparator = QStringLiteral("  \u00B7  ");

// A list row: its lines on the left, `trailing` on the right.
QWidget *listRow(const QString &objectName, QVBoxLayout *lines, QWidget *trailing)
{
    // The layout of `lines` becomes the row's child, and the stretch pushes `trailing` to the
    // right edge.
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    // The left margin of 12 matches the "empty" labels, so rows and those labels line up.
    layout->setContentsMargins(12, 6, 0, 6);
    lines->setSpacing(2);
    layout->addLayout(lines);
    layout->addStretch();
    layout->addWidget(trailing);
    return row;
}

QLabel *detailLine(const QString &text, const QString &objectName)
{
    QLabel *label = TextStyle::plainLabel(text);
    label->setObjectName(objectName);
    // Every details line gets the same small, secondary look.
    TextStyle::makeSmallSecondary(label);
    return label;
}

} // namespace

// --- Devices -------------------------------------------------------------------

QWidget *AccountScreen::createDevicesTab()
{
    // Set before the first build, since replaceContent() reads it each time it rebuilds the block.
    m_devicesPage.spacing = 4;
    return createListPage(tr("Devices"), QStringLiteral("devicesPage"), m_devicesPage);
}

void AccountScreen::refreshDevices()
{
    if (!m_client)
        return;
    // The fetch may answer after this screen is gone; the guarded pointer then drops the answer.
    QPointer<AccountScreen> self(this);
    m_client->account()->fetchDevices([self](bool loaded, const QList<Device> &devices) {
        if (self)
            self->showDevices(loaded, devices);
    });
}

void AccountScreen::showDevices(bool loaded, const QList<Device> &devices)
{
    // The old block goes first, so every branch below starts on an empty page.
    QVBoxLayout *layout = replaceContent(m_devicesPage);
    // An empty list is said only when the service said it.
    if (!loaded) {
        layout->addWidget(loadFailure(
            tr("Your devices could not be loaded. Check your connection and try again."),
            &AccountScreen::refreshDevices));
        return;
    }
    layout->addWidget(
        sectionHeader(tr("Registered Devices"), tr("Devices that have synced with your account.")));
    if (devices.isEmpty()) {
        QLabel *empty = TextStyle::plainLabel(tr("No devices registered."));
        empty->setObjectName(QStringLiteral("emptyLabel"));
        TextStyle::makeSecondary(empty);
        empty->setContentsMargins(12, 0, 0, 0);
        layout->addWidget(empty);
        return;
    }

    // Each device gets a row followed by a separator, the last one included.
    for (const Device &device : devices) {
        auto *lines = new QVBoxLayout;
        // The name is the user's own text: plain, made bold by its font.
        QLabel *name = TextStyle::plainLabel(device.deviceName.isEmpty() ? tr("Unknown Device")
                                                                         : device.deviceName);
        name->setObjectName(QStringLiteral("deviceName"));
        name->setFont(TextStyle::weighted(name->font(), QFont::Bold));
        lines->addWidget(name);
        QString details = device.platform;
        if (!device.appVersion.isEmpty())
            details += DetailSeparator + tr("v%1").arg(device.appVersion);
        lines->addWidget(detailLine(details, QStringLiteral("deviceDetails")));
        lines->addWidget(detailLine(smartTimeAgo(device.lastSyncAt), QStringLiteral("deviceSync")));

        auto *remove = new QPushButton(tr("Remove"));
        remove->setObjectName(QStringLiteral("removeDeviceButton"));
        // Copies, because the loop's `device` is gone by the time the button is clicked.
        const QString id = device.id;
        const QString deviceName = device.deviceName;
        connect(remove, &QPushButton::clicked, this,
                [this, id, deviceName, remove] { removeDevice(id, deviceName, remove); });
        layout->addWidget(listRow(QStringLiteral("deviceRow"), lines, remove));
        layout->addWidget(separator());
    }
}

void AccountScreen::removeDevice(const QString &deviceId, const QString &deviceName,
                                 QPushButton *button)
{
    // The button may be destroyed while the question is open, e.g. by a rebuild of the page; the
    // guarded pointer then hands null to actionOutcome(), which skips the button.
    QPointer<QPushButton> pressed(button);
    // confirm() returning true also means the screen and the client still exist, so m_client is
    // used below without another test.
    if (!confirm(tr("Remove Device"), tr("Remove %1?").arg(deviceName)))
        return;
    // On success and failure alike, actionOutcome() reloads the list, so the removed row
    // disappears or the button is re-enabled.
    m_client->account()->removeDevice(deviceId, actionOutcome(pressed, tr("Device removed."),
                                                              tr("Failed to remove device."),
                                                              &AccountScreen::refreshDevices));
}

// --- Security --------------------------------------------------------------------

QWidget *AccountScreen::createSecurityTab()
{
    // Session rows get more room than device rows.
    m_securityPage.spacing = 8;
    return createListPage(tr("Security"), QStringLiteral("securityPage"), m_securityPage);
}

void AccountScreen::refreshSessions()
{
    if (!m_client)
        return;
    // The answer may come after the screen is gone; `self` then drops it.
    QPointer<AccountScreen> self(this);
    m_client->auth()->fetchSessions([self](bool loaded, const QList<Session> &sessions) {
        if (self)
            self->showSessions(loaded, sessions);
    });
}

void AccountScreen::showSessions(bool loaded, const QList<Session> &sessions)
{
    // The block is rebuilt first, so the old rows never stay next to a failure or a new list.
    QVBoxLayout *layout = replaceContent(m_securityPage);
    if (!loaded) {
        layout->addWidget(loadFailure(
            tr("Your sessions could not be loaded. Check your connection and try again."),
            &AccountScreen::refreshSessions));
        return;
    }
    layout->addWidget(
        sectionHeader(tr("Active Sessions"), tr("Sessions currently signed in to your account.")));
    if (sessions.isEmpty()) {
        QLabel *empty = TextStyle::plainLabel(tr("No active sessions."));
        empty->setObjectName(QStringLiteral("emptyLabel"));
        empty->setContentsMargins(12, 0, 0, 0);
        layout->addWidget(empty);
        return;
    }

    for (const Session &session : sessions) {
        auto *lines = new QVBoxLayout;
        QString client = session.userAgent;
        // E.g. a 75-character user agent shows its first 60 characters plus "...", 63 in all.
        if (client.isEmpty())
            client = tr("Unknown client");
        else if (client.length() > LongestUserAgent)
            client = client.left(LongestUserAgent) + QStringLiteral("...");
        QLabel *clientLine = TextStyle::plainLabel(client);
        clientLine->setObjectName(QStringLiteral("sessionClient"));
        clientLine->setFont(TextStyle::weighted(clientLine->font(), QFont::Medium));
        // The whole user agent stays at hand when the line shows only its start.
        if (session.userAgent.length() > LongestUserAgent)
            clientLine->setToolTip(session.userAgent);
        lines->addWidget(clientLine);

        QString details =
            session.isCurrent ? tr("This session") : smartTimeAgo(session.lastActiveAt);
        if (!session.ipAddress.isEmpty())
            details += DetailSeparator + session.ipAddress;
        lines->addWidget(detailLine(details, QStringLiteral("sessionDetails")));

        QWidget *trailing = nullptr;
        // The current session gets a badge and no Revoke button; the other sessions each get a
        // Revoke button.
        if (session.isCurrent) {
            QLabel *badge = TextStyle::plainLabel(tr("Current"));
            badge->setObjectName(QStringLiteral("currentBadge"));
            badge->setFont(TextStyle::weighted(badge->font(), QFont::Medium));
            TextStyle::setTextColour(badge, CurrentBadgeColour);
            trailing = badge;
        } else {
            auto *revoke = new QPushButton(tr("Revoke"));
            revoke->setObjectName(QStringLiteral("revokeSessionButton"));
            // Copied, since `session` is out of scope by the time the button is clicked.
            const QString id = session.id;
            connect(revoke, &QPushButton::clicked, this,
                    [this, id, revoke] { revokeSession(id, revoke); });
            trailing = revoke;
        }
        layout->addWidget(listRow(QStringLiteral("sessionRow"), lines, trailing));
        layout->addWidget(separator());
    }
}

void AccountScreen::revokeSession(const QString &sessionId, QPushButton *button)
{
    if (!m_client)
        return;
    // Revokes at once, with no question asked; the list is reloaded whatever the outcome.
    m_client->auth()->revokeSession(sessionId, actionOutcome(button, tr("Session revoked."),
                                                             tr("Failed to revoke session."),
                                                             &AccountScreen::refreshSessions));
}

} // namespace ZentAccount
