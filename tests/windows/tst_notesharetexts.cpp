// SPDX-License-Identifier: MIT
#include "windows/common/notesharetexts.h"

#include <QTest>

using Texts = ZentAccount::ShareMembersDialog::Strings;

/** The share dialog's texts for a note and for a notebook. */
class TestNoteShareTexts : public QObject
{
    Q_OBJECT

private slots:
    void texts();
    void heading_data();
    void heading();
    void notebookTexts();
};

// The title "Plans" appears only in the heading, which heading() checks, so every field compared
// here is one that stays the same whatever the note is called.
void TestNoteShareTexts::texts()
{
    const Texts texts = noteShareTexts(QStringLiteral("Plans"));
    QCOMPARE(texts.windowTitle, QStringLiteral("Share Note"));
    QCOMPARE(texts.description,
             QStringLiteral("Share this note with members of your Zentrio family group. They'll "
                            "see the latest version synced to their devices."));
    QCOMPARE(texts.sharedWithLabel, QStringLiteral("Shared with"));
    QCOMPARE(texts.emptyListText, QStringLiteral("Not shared with anyone yet."));
    // Left to the dialog's own text.
    QVERIFY(texts.noGroupText.isEmpty());
    QCOMPARE(texts.shareButtonText, QStringLiteral("Share"));
    QCOMPARE(texts.removeButtonText, QStringLiteral("Remove Selected"));
    QCOMPARE(texts.closeButtonText, QStringLiteral("Close"));
    // "edit" is the permission a share made from this dialog asks for, and it is the same for
    // notebooks.
    QCOMPARE(texts.permission, QStringLiteral("edit"));
    QCOMPARE(texts.shareFailedTitle, QStringLiteral("Share Failed"));
    QCOMPARE(texts.removeFailedTitle, QStringLiteral("Remove Failed"));
    QCOMPARE(texts.removeConfirmTitle, QStringLiteral("Remove Share"));
    // The %1 is returned unfilled: the note title passed in is not put into it, so the placeholder
    // stays for whatever fills it later.
    QCOMPARE(texts.removeConfirmText, QStringLiteral("Remove %1's access to this note?"));
}

// Each row pairs a note title with the heading expected from noteShareTexts. An empty title falls
// back to the word "Untitled". A title holding "%1" must come out literally, so "50%1 off" gives
// "Sharing: 50%1 off".
void TestNoteShareTexts::heading_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("heading");
    QTest::newRow("titled") << "Plans"
                            << "Sharing: Plans";
    QTest::newRow("untitled") << ""
                              << "Sharing: Untitled";
    // A title holding "%1" is not filled in again.
    QTest::newRow("title with a placeholder") << "50%1 off"
                                              << "Sharing: 50%1 off";
}

void TestNoteShareTexts::heading()
{
    QFETCH(QString, title);
    QFETCH(QString, heading);
    // Only the heading depends on the title, so it is the only field checked per row.
    QCOMPARE(noteShareTexts(title).heading, heading);
}

void TestNoteShareTexts::notebookTexts()
{
    // The name "Trips %1" holds a placeholder on purpose: it checks that the notebook name is not
    // treated as a format string when the heading is built.
    const Texts texts = notebookShareTexts(QStringLiteral("Trips %1"));
    QCOMPARE(texts.windowTitle, QStringLiteral("Share Notebook"));
    // The name is taken as it is, placeholder and all.
    QCOMPARE(texts.heading, QStringLiteral("Sharing: Trips %1"));
    QCOMPARE(texts.description,
             QStringLiteral("Share this notebook with members of your Zentrio family group. "
                            "They'll see every note inside it on their devices."));
    QCOMPARE(texts.removeConfirmText, QStringLiteral("Remove %1's access to this notebook?"));
    // The rest as for a note.
    const Texts note = noteShareTexts(QStringLiteral("Plans"));
    QCOMPARE(texts.sharedWithLabel, note.sharedWithLabel);
    QCOMPARE(texts.emptyListText, note.emptyListText);
    QVERIFY(texts.noGroupText.isEmpty());
    QCOMPARE(texts.shareButtonText, note.shareButtonText);
    QCOMPARE(texts.removeButtonText, note.removeButtonText);
    QCOMPARE(texts.closeButtonText, note.closeButtonText);
    QCOMPARE(texts.permission, QStringLiteral("edit"));
    QCOMPARE(texts.shareFailedTitle, note.shareFailedTitle);
    QCOMPARE(texts.removeFailedTitle, note.removeFailedTitle);
    QCOMPARE(texts.removeConfirmTitle, note.removeConfirmTitle);
}

// The strings need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestNoteShareTexts)
#include "tst_notesharetexts.moc"
