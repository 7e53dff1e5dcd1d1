// SPDX-License-Identifier: MIT
#include "accountpagetestcase.h"
#include "fakesharingbackend.h"
#include "modaldriver.h"
#include "outcomes.h"
#include "sampleaccountdata.h"

#include <ZentAccount/sharemembersdialog.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ZentAccount;
using namespace AccountTest;

namespace {

// The note id every dialog opens on; backend call records such as "list note-1" embed it.
const QString Item = QStringLiteral("note-1");

// Display name and e-mail default to empty, so row labels fall back to the group member's details
// or to the bare account id.
ShareMember share(const QString &id, const QString &accountId, const QString &permission,
                  const QString &displayName = QString(), const QString &email = QString())
{
    ShareMember member;
    member.id = id;
    member.accountId = accountId;
    member.permission = permission;
    member.displayName = displayName;
    member.email = email;
    return member;
}

} // namespace

/**
 * The share-with-members dialog against the fake account server (the user's
 * profile and group) and a sharing backend in memory: what it lists and
 * offers, sharing, removing, refusals, and answers that arrive after it is
 * gone.
 */
class TestShareMembersDialog : public AccountPageTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // init seeds the backend with two shares on Item: sh-0 owned by acc-1, and sh-1 giving acc-2
    // edit access.
    void init();
    void cleanup();

    void listsSharesAndOffersTheOthers();
    void shareRowLabels_data();
    void shareRowLabels();
    void namesFollowWhenTheGroupArrivesLast();
    void pickerEntries_data();
    void pickerEntries();
    void emptyListRowCannotBeRemoved();
    void noGroup_data();
    void noGroup();
    void sharesWithTheChosenMember();
    void shareRefused_data();
    void shareRefused();
    void removesTheChosenShare_data();
    void removesTheChosenShare();
    void ownTextsAndFallbacks();
    void lateAnswersAfterCloseAreDropped();
    void destroyedWhileABoxIsOpen_data();
    void destroyedWhileABoxIsOpen();

private:
    /** Opens a dialog on Item and waits until the shares and the group have arrived. */
    void open(const ShareMembersDialog::Strings &strings = defaultStrings());
    // Sets only the window title and the permission; every other empty text falls back to the
    // dialog's own, as ownTextsAndFallbacks checks.
    static ShareMembersDialog::Strings defaultStrings();
    // The item texts of the share list, top to bottom.
    QStringList rows() const;
    // The item texts of the member picker, in order.
    QStringList pickerTexts() const;
    QListWidget *list() const
    {
        return m_dialog->findChild<QListWidget *>(QStringLiteral("shareList"));
    }
    QComboBox *picker() const
    {
        return m_dialog->findChild<QComboBox *>(QStringLiteral("memberPicker"));
    }
    // Found by object name, so the result is null if the dialog has no such button.
    QPushButton *button(const char *name) const
    {
        return m_dialog->findChild<QPushButton *>(QLatin1String(name));
    }
    /** Makes the row with that text current. */
    void choose(const QString &rowText);

    // Owned by the test; cleanup deletes it after the dialog, so no dialog outlives its backend.
    FakeSharingBackend *m_backend = nullptr;
    // A QPointer, so when destroyedWhileABoxIsOpen deletes the dialog this reads null and
    // cleanup's delete does nothing.
    QPointer<ShareMembersDialog> m_dialog;
    // destroyedWhileABoxIsOpen deletes this and makes a new one, so cleanup always finds a driver.
    ModalDriver *m_driver = nullptr;
};

void TestShareMembersDialog::init()
{
    QVERIFY(startAccount());
    // The sample group supplies the names, e-mails and account ids that the rows and picker
    // entries are built from.
    m_server->setGroup(sampleGroup());
    signIn(QStringLiteral("g-1"), QStringLiteral("owner"));
    m_backend = new FakeSharingBackend;
    // The owner share is for the signed-in user, which is why it is never listed.
    m_backend->shares.insert(Item,
                             {share("sh-0", "acc-1", "owner"), share("sh-1", "acc-2", "edit")});
    m_driver = new ModalDriver;
}

void TestShareMembersDialog::cleanup()
{
    QCOMPARE(m_driver->unexpected(), 0);
    delete m_driver;
    // The dialog goes before the backend it was given.
    delete m_dialog;
    delete m_backend;
    stopAccount();
}

ShareMembersDialog::Strings TestShareMembersDialog::defaultStrings()
{
    ShareMembersDialog::Strings strings;
    strings.windowTitle = QStringLiteral("Share Note");
    strings.permission = QStringLiteral("edit");
    return strings;
}

void TestShareMembersDialog::open(const ShareMembersDialog::Strings &strings)
{
    // The dialog starts its group request and share listing as soon as it is built.
    m_dialog = new ShareMembersDialog(m_client, m_backend, Item, strings);
    // Settled once the group has been asked for and answered, and the shares listed.
    QTRY_COMPARE(m_server->count("GET", FakeAccountServer::accountPath("/group")), 1);
    // Either the backend is holding the listing, or the "Loading..." placeholder has been replaced
    // by the real rows.
    QTRY_VERIFY(m_backend->heldAnswers() > 0 || !rows().contains(QStringLiteral("Loading...")));
    // Settled when every backend answer that is not held has arrived and no client request is
    // open.
    QTRY_VERIFY(m_backend->openAnswers() == m_backend->heldAnswers() &&
                openRequests(m_client) == 0);
}

QStringList TestShareMembersDialog::rows() const
{
    QStringList texts;
    for (int row = 0; row < list()->count(); ++row)
        texts << list()->item(row)->text();
    return texts;
}

QStringList TestShareMembersDialog::pickerTexts() const
{
    QStringList texts;
    for (int index = 0; index < picker()->count(); ++index)
        texts << picker()->itemText(index);
    return texts;
}

void TestShareMembersDialog::choose(const QString &rowText)
{
    const QList<QListWidgetItem *> found = list()->findItems(rowText, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    list()->setCurrentItem(found.first());
}

void TestShareMembersDialog::listsSharesAndOffersTheOthers()
{
    open();
    // Opening makes exactly one backend call, the listing for Item.
    QCOMPARE(m_backend->calls, QStringList({"list note-1"}));
    // Neither the owner's share nor the user are listed or offered.
    QCOMPARE(rows(), QStringList({"Charles Babbage (charles@example.com)"}));
    // The share id in UserRole and the account id in UserRole + 1 are what removal and picker
    // filtering use.
    QCOMPARE(list()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("sh-1"));
    QCOMPARE(list()->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("acc-2"));
    // The picker offers only members who are neither the user nor already shared with, and shows
    // markup in a name as typed.
    QCOMPARE(pickerTexts(),
             QStringList({"mary@example.com", "<b>Bold</b> & Co (markup@example.com)"}));
    // Each picker entry's data is the member's account id, which the share call sends.
    QCOMPARE(picker()->itemData(0).toString(), QStringLiteral("acc-3"));
    QVERIFY(picker()->isEnabled());
    QVERIFY(button("shareButton")->isEnabled());
    // Remove stays disabled until a row is chosen.
    QVERIFY(!button("removeButton")->isEnabled());
    // isVisibleTo is used because the dialog is never shown on screen.
    QVERIFY(!m_dialog->findChild<QLabel *>(QStringLiteral("noGroupLabel"))->isVisibleTo(m_dialog));
}

void TestShareMembersDialog::shareRowLabels_data()
{
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("row");
    // The share's own name and e-mail come first and make "Name (e-mail)".
    QTest::newRow("name and e-mail from the share") << "x-1"
                                                    << "Zoe"
                                                    << "zoe@example.com"
                                                    << "Zoe (zoe@example.com)";
    QTest::newRow("name only") << "x-1"
                               << "Zoe"
                               << ""
                               << "Zoe";
    QTest::newRow("e-mail only") << "x-1"
                                 << ""
                                 << "zoe@example.com"
                                 << "zoe@example.com";
    // With no details on the share, both come from the group member with the same account id.
    QTest::newRow("both from the group's member") << "acc-2"
                                                  << ""
                                                  << ""
                                                  << "Charles Babbage (charles@example.com)";
    QTest::newRow("e-mail from the group's member") << "acc-2"
                                                    << "Chuck"
                                                    << ""
                                                    << "Chuck (charles@example.com)";
    // An account with no details that is not in the group is shown by its id.
    QTest::newRow("unknown account: its id") << "x-9"
                                             << ""
                                             << ""
                                             << "x-9";
}

void TestShareMembersDialog::shareRowLabels()
{
    QFETCH(QString, accountId);
    QFETCH(QString, displayName);
    QFETCH(QString, email);
    QFETCH(QString, row);
    // Replaces the two shares from init with just sh-5, so the list holds one row.
    m_backend->shares.insert(Item, {share("sh-5", accountId, "edit", displayName, email)});
    open();
    QCOMPARE(rows(), QStringList({row}));
}

void TestShareMembersDialog::namesFollowWhenTheGroupArrivesLast()
{
    // Holding the group reply lets the shares arrive first, so the row first shows the bare id
    // "acc-2".
    m_server->setBehaviour("GET", FakeAccountServer::accountPath("/group"), RouteBehaviour::held());
    m_dialog = new ShareMembersDialog(m_client, m_backend, Item, defaultStrings());
    QTRY_COMPARE(rows(), QStringList({"acc-2"}));
    QTRY_COMPARE(m_server->heldRequests(), 1);
    m_server->releaseHeld();
    // Once the group arrives, the existing row is relabelled without a new listing.
    QTRY_COMPARE(rows(), QStringList({"Charles Babbage (charles@example.com)"}));
}

void TestShareMembersDialog::pickerEntries_data()
{
    QTest::addColumn<QJsonArray>("members");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("enabled");
    // When the user is the only member, the picker shows a single placeholder and both it and
    // Share are disabled.
    QTest::newRow("only the user in the group")
        << QJsonArray{QJsonObject{{"account_id", "acc-1"}, {"email", "ada@example.com"}}}
        << QStringList{"All group members already added"} << false;
    // acc-1 is the user and acc-2 already has a share, so nobody is left to offer.
    QTest::newRow("everyone shared with already")
        << QJsonArray{QJsonObject{{"account_id", "acc-1"}},
                      QJsonObject{{"account_id", "acc-2"}, {"email", "c@example.com"}}}
        << QStringList{"All group members already added"} << false;
    // A member without a display name is offered by e-mail alone.
    QTest::newRow("name and e-mail, or e-mail alone")
        << QJsonArray{QJsonObject{
                          {"account_id", "a"}, {"display_name", "Bo"}, {"email", "b@x.org"}},
                      QJsonObject{{"account_id", "c"}, {"email", "c@x.org"}}}
        << QStringList{"Bo (b@x.org)", "c@x.org"} << true;
}

void TestShareMembersDialog::pickerEntries()
{
    QFETCH(QJsonArray, members);
    QFETCH(QStringList, entries);
    QFETCH(bool, enabled);
    // Replaces the sample group before opening, so the picker is built from this row's members.
    m_server->setGroup({{"id", "g-1"}, {"name", "Family"}, {"members", members}});
    open();
    QCOMPARE(pickerTexts(), entries);
    QCOMPARE(picker()->isEnabled(), enabled);
    QCOMPARE(button("shareButton")->isEnabled(), enabled);
    if (!enabled) {
        // Nothing to share with: clicking anyway sends nothing.
        button("shareButton")->click();
        // The one recorded call is the opening listing; a click on the disabled button adds
        // nothing.
        QCOMPARE(m_backend->calls.size(), 1);
    }
}

void TestShareMembersDialog::emptyListRowCannotBeRemoved()
{
    // Only the owner share remains, which is never listed, so the list is empty and shows the
    // caller's empty text.
    m_backend->shares.insert(Item, {share("sh-0", "acc-1", "owner")});
    ShareMembersDialog::Strings strings = defaultStrings();
    strings.emptyListText = QStringLiteral("Nobody else sees this note.");
    open(strings);
    QCOMPARE(rows(), QStringList({"Nobody else sees this note."}));
    // No item flags means the placeholder cannot be selected, so setCurrentRow leaves Remove
    // disabled and a click opens no question.
    QCOMPARE(list()->item(0)->flags(), Qt::NoItemFlags);
    QCOMPARE(list()->item(0)->foreground().color(),
             QGuiApplication::palette().color(QPalette::PlaceholderText));
    list()->setCurrentRow(0);
    QVERIFY(!button("removeButton")->isEnabled());
    button("removeButton")->click();
    QCOMPARE(m_driver->seen().size(), 0);
}

void TestShareMembersDialog::noGroup_data()
{
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("not in a group") << false;
    QTest::newRow("group not readable") << true;
}

void TestShareMembersDialog::noGroup()
{
    QFETCH(bool, unreadable);
    // A failed group read is treated the same as having no group.
    if (unreadable)
        m_server->setBehaviour("GET", FakeAccountServer::accountPath("/group"),
                               RouteBehaviour::forced(FakeReply::json(500, {})));
    else
        m_server->setGroup({});
    open();
    auto *noGroupLabel = m_dialog->findChild<QLabel *>(QStringLiteral("noGroupLabel"));
    QVERIFY(noGroupLabel->isVisibleTo(m_dialog));
    QVERIFY(!noGroupLabel->text().isEmpty());
    QVERIFY(!m_dialog->findChild<QWidget *>(QStringLiteral("pickerRow"))->isVisibleTo(m_dialog));
    // Shares are still listed, by account, and can be removed.
    QCOMPARE(rows(), QStringList({"acc-2"}));
    list()->setCurrentRow(0);
    QVERIFY(button("removeButton")->isEnabled());
}

void TestShareMembersDialog::sharesWithTheChosenMember()
{
    open();
    QSignalSpy changed(m_dialog, &ShareMembersDialog::sharingChanged);
    // Held answers keep the share pending, so the button is seen as "Sharing..." and disabled.
    m_backend->setHeld(true);
    picker()->setCurrentIndex(0); // mary@example.com
    button("shareButton")->click();
    QCOMPARE(m_backend->calls.constLast(), QStringLiteral("share note-1 acc-3 edit"));
    QCOMPARE(button("shareButton")->text(), QStringLiteral("Sharing..."));
    QVERIFY(!button("shareButton")->isEnabled());

    // Holding is turned off before release, so calls made after the share are answered without
    // being held.
    m_backend->setHeld(false);
    m_backend->release();
    // sharingChanged is counted right after release with no wait, so it fires while the released
    // answer is delivered.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(button("shareButton")->text(), QStringLiteral("Share"));
    QTRY_COMPARE(rows(),
                 QStringList({"Charles Babbage (charles@example.com)", "mary@example.com"}));
    // Mary moves from the picker to the list, leaving only the other member to offer.
    QCOMPARE(pickerTexts(), QStringList({"<b>Bold</b> & Co (markup@example.com)"}));
    QCOMPARE(m_driver->seen().size(), 0);
}

void TestShareMembersDialog::shareRefused_data()
{
    QTest::addColumn<QString>("failedTitle");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("the backend's message under the caller's title") << "Sharing Failed"
                                                                    << "Share failed (HTTP 403)"
                                                                    << "Sharing Failed"
                                                                    << "Share failed (HTTP 403)";
    // With no failure title, the warning uses the window title.
    QTest::newRow("no title: the window title") << ""
                                                << "Share failed (HTTP 403)"
                                                << "Share Note"
                                                << "Share failed (HTTP 403)";
    // With no backend message either, the text is built from the chosen member's picker label.
    QTest::newRow("no message: the member's label") << ""
                                                    << ""
                                                    << "Share Note"
                                                    << "Could not share with mary@example.com.";
}

void TestShareMembersDialog::shareRefused()
{
    QFETCH(QString, failedTitle);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, text);
    ShareMembersDialog::Strings strings = defaultStrings();
    strings.shareFailedTitle = failedTitle;
    // A custom button text is used to show that the button returns to the caller's text, not the
    // default "Share".
    strings.shareButtonText = QStringLiteral("Add");
    open(strings);
    QSignalSpy changed(m_dialog, &ShareMembersDialog::sharingChanged);
    m_backend->refuseShares(message);
    // An Ok is queued for the warning that the refusal opens.
    m_driver->press(QMessageBox::Ok);
    picker()->setCurrentIndex(0);
    button("shareButton")->click();
    QTRY_COMPARE(m_driver->seen().size(), 1);
    QCOMPARE(m_driver->last().title, title);
    QCOMPARE(m_driver->last().text, text);
    // The warning is plain text, so a member label with markup is shown literally.
    QCOMPARE(m_driver->last().textFormat, Qt::PlainText);
    QVERIFY(button("shareButton")->isEnabled());
    QCOMPARE(button("shareButton")->text(), QStringLiteral("Add"));
    // A refused share emits no sharingChanged and leaves the rows unchanged.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rows(), QStringList({"Charles Babbage (charles@example.com)"}));
}

void TestShareMembersDialog::removesTheChosenShare_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<int>("changes");
    const QString charles = QStringLiteral("Charles Babbage (charles@example.com)");
    // Removing the only listed share empties the list, and with no caller text the dialog's own
    // empty-list text appears.
    QTest::newRow("yes") << true << false << QStringList{"Not shared with anyone yet."} << 1;
    // Answering No sends nothing.
    QTest::newRow("no") << false << false << QStringList{charles} << 0;
    // A refused removal is still sent, but the row stays and no change is signalled.
    QTest::newRow("refused") << true << true << QStringList{charles} << 0;
}

void TestShareMembersDialog::removesTheChosenShare()
{
    QFETCH(bool, yes);
    QFETCH(bool, refused);
    QFETCH(QStringList, rowsAfter);
    QFETCH(int, changes);
    ShareMembersDialog::Strings strings = defaultStrings();
    strings.removeConfirmTitle = QStringLiteral("Stop Sharing");
    // %1 is replaced by the chosen row's label, as the question text below shows.
    strings.removeConfirmText = QStringLiteral("Stop sharing this note with %1?");
    open(strings);
    QSignalSpy changed(m_dialog, &ShareMembersDialog::sharingChanged);
    if (refused)
        m_backend->refuseRemovals();
    // The answer to the question is queued first, then an Ok for the refusal warning.
    m_driver->press(yes ? QMessageBox::Yes : QMessageBox::No);
    if (refused)
        m_driver->press(QMessageBox::Ok);
    choose(QStringLiteral("Charles Babbage (charles@example.com)"));
    QVERIFY(button("removeButton")->isEnabled());
    button("removeButton")->click();

    const ModalDriver::Seen question = m_driver->seen().first();
    QCOMPARE(question.title, QStringLiteral("Stop Sharing"));
    QCOMPARE(question.text,
             QStringLiteral("Stop sharing this note with Charles Babbage (charles@example.com)?"));
    // No is the default button, so just confirming the box declines.
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(question.textFormat, Qt::PlainText);
    if (refused) {
        QTRY_COMPARE(m_driver->seen().size(), 2);
        // The refusal warning falls back to the window title and a fixed text.
        QCOMPARE(m_driver->last().title, QStringLiteral("Share Note"));
        QCOMPARE(m_driver->last().text, QStringLiteral("Could not remove share."));
    }
    QTRY_COMPARE(rows(), rowsAfter);
    QTRY_VERIFY(m_backend->openAnswers() == 0 && openRequests(m_client) == 0);
    QCOMPARE(changed.count(), changes);
    // Only a Yes sends "remove note-1 sh-1", with the share id taken from the row's UserRole data.
    QCOMPARE(m_backend->calls.contains(QStringLiteral("remove note-1 sh-1")), yes);
    if (changes)
        QVERIFY(pickerTexts().contains(QStringLiteral("Charles Babbage (charles@example.com)")));
}

void TestShareMembersDialog::ownTextsAndFallbacks()
{
    // Empty texts fall back to the dialog's own.
    open(ShareMembersDialog::Strings());
    QCOMPARE(button("shareButton")->text(), QStringLiteral("Share"));
    QCOMPARE(button("removeButton")->text(), QStringLiteral("Remove Selected"));
    QCOMPARE(button("closeButton")->text(), QStringLiteral("Close"));
    QCOMPARE(m_dialog->findChild<QLabel *>(QStringLiteral("sharedWithLabel"))->text(),
             QStringLiteral("Shared with"));
    // With no heading or description given, those labels are not created at all.
    QVERIFY(!m_dialog->findChild<QLabel *>(QStringLiteral("headingLabel")));
    QVERIFY(!m_dialog->findChild<QLabel *>(QStringLiteral("descriptionLabel")));
    QCOMPARE(m_dialog->minimumSize(), QSize(520, 520));
    QVERIFY(button("shareButton")->isDefault());
    // The question and the refusal under the dialog's own titles and texts.
    m_backend->refuseRemovals();
    m_driver->press(QMessageBox::Yes);
    m_driver->press(QMessageBox::Ok);
    list()->setCurrentRow(0);
    button("removeButton")->click();
    QTRY_COMPARE(m_driver->seen().size(), 2);
    QCOMPARE(m_driver->seen().at(0).title, QStringLiteral("Remove Share"));
    QCOMPARE(m_driver->seen().at(0).text,
             QStringLiteral("Remove Charles Babbage (charles@example.com)'s access to this item?"));
    // The refusal box takes the window title, which is empty here, so its title is empty too.
    QCOMPARE(m_driver->seen().at(1).title, QString());

    // The caller's texts where given.
    ShareMembersDialog::Strings strings = defaultStrings();
    // The heading is shown as plain text, so the <b> tags appear literally.
    strings.heading = QStringLiteral("Share \"<b>Plans</b>\"");
    strings.description = QStringLiteral("Members can edit.");
    strings.sharedWithLabel = QStringLiteral("People with access");
    strings.closeButtonText = QStringLiteral("Done");
    // This second dialog lives on the stack and is destroyed when the function returns, before
    // cleanup deletes the shared backend.
    ShareMembersDialog named(m_client, m_backend, Item, strings);
    QCOMPARE(named.windowTitle(), QStringLiteral("Share Note"));
    QCOMPARE(named.findChild<QLabel *>(QStringLiteral("headingLabel"))->text(), strings.heading);
    QCOMPARE(named.findChild<QLabel *>(QStringLiteral("headingLabel"))->textFormat(),
             Qt::PlainText);
    QCOMPARE(named.findChild<QLabel *>(QStringLiteral("descriptionLabel"))->text(),
             strings.description);
    QCOMPARE(named.findChild<QLabel *>(QStringLiteral("sharedWithLabel"))->text(),
             strings.sharedWithLabel);
    QCOMPARE(named.findChild<QPushButton *>(QStringLiteral("closeButton"))->text(),
             QStringLiteral("Done"));
}

void TestShareMembersDialog::lateAnswersAfterCloseAreDropped()
{
    open();
    // Holds the profile request that refreshAll makes, so it is still pending when the dialog
    // closes.
    m_server->setBehaviour("GET", FakeAccountServer::accountPath("/profile"),
                           RouteBehaviour::held());
    // From here on, the backend holds every answer.
    m_backend->setHeld(true);
    picker()->setCurrentIndex(0);
    button("shareButton")->click();
    // A Yes is queued for the question that the remove click opens.
    m_driver->press(QMessageBox::Yes);
    choose(QStringLiteral("Charles Babbage (charles@example.com)"));
    button("removeButton")->click();
    m_dialog->refreshAll();
    QTRY_COMPARE(m_server->heldRequests(), 1);
    // One server request and three backend answers are pending when the dialog closes.
    QCOMPARE(m_backend->heldAnswers(), 3);

    // The held backend answers are released only after the close, so all of them arrive late.
    closeThenAnswer(m_dialog, [this] { m_backend->release(); });
    // The late answers must not make the dialog, or anything it left behind, ask for the group
    // again.
    QCOMPARE(m_server->count("GET", FakeAccountServer::accountPath("/group")), 1);
}

void TestShareMembersDialog::destroyedWhileABoxIsOpen_data()
{
    QTest::addColumn<bool>("question"); ///< else the warning of a refused share
    QTest::newRow("remove question") << true;
    QTest::newRow("share refused") << false;
}

void TestShareMembersDialog::destroyedWhileABoxIsOpen()
{
    // The dialog's owner destroys it while one of its message boxes waits for
    // an answer: the box goes with it, and nothing else happens.
    QFETCH(bool, question);
    open();
    // No one answers the box here: the dialog goes first.
    delete m_driver;
    m_driver = nullptr;
    // Counts any sharingChanged up to the dialog's deletion; none is expected.
    QSignalSpy changed(m_dialog, &ShareMembersDialog::sharingChanged);
    // A QPointer to the box, to show that it was destroyed along with the dialog.
    QPointer<QMessageBox> box;
    QTimer destroyer;
    // A message box's exec blocks inside click(), so a timer firing in that nested loop is what
    // notices the box and acts.
    destroyer.setInterval(10);
    connect(&destroyer, &QTimer::timeout, this, [&] {
        // The first modal QMessageBox found stops the timer and deletes the dialog, which takes
        // the box with it.
        if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box = shown;
            destroyer.stop();
            delete m_dialog;
        }
    });
    destroyer.start();
    if (question) {
        choose(QStringLiteral("Charles Babbage (charles@example.com)"));
        button("removeButton")->click();
    } else {
        // An empty refusal message still opens the warning, with the member-label fallback text.
        m_backend->refuseShares(QString());
        picker()->setCurrentIndex(0);
        button("shareButton")->click();
    }
    // Polled because the deletion happens from the timer, while the nested loop is still running.
    QTRY_VERIFY(!m_dialog);
    QVERIFY(!box);
    QTRY_VERIFY(m_backend->openAnswers() == 0 && openRequests(m_client) == 0);
    QCOMPARE(changed.count(), 0);
    // The unanswered question must never lead to the removal being sent.
    QVERIFY(!m_backend->calls.contains(QStringLiteral("remove note-1 sh-1")));
    // A new driver, so that cleanup can check and delete one as usual.
    m_driver = new ModalDriver;
}

QTEST_MAIN(TestShareMembersDialog)
#include "tst_sharemembersdialog.moc"
