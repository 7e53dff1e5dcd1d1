// SPDX-License-Identifier: MIT
#include "windows/import/importdialog.h"

#include "services/archivejobs.h"
#include "services/archiveworker.h"
#include "services/importtypes.h"
#include "services/importwriter.h"
#include "services/joplinimportservice.h"
#include "services/notestationimportservice.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/support/heldwritelock.h"
#include "tests/support/tarwriter.h"
#include "tests/windows/modaldriver.h"
#include "tests/windows/statefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using NotesTest::StateFixture;
using NotesTest::TarWriter;

namespace {

/// A Joplin id: 32 hexadecimal digits.
QString hexId(int n)
{
    // Formats n in base 16, padded with zeros to 32 digits; for example 1001 gives 29 zeros
    // followed by 3e9.
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

/// A Joplin archive of `notes` notes titled "Note 1", "Note 2", …; the first `attachments`
/// of them show one image each, stored as a resource.
TarWriter joplinArchive(int notes, int attachments)
{
    // For joplinArchive(3, 2): notes 1 and 2 each get the resource ids hexId(1001) and
    // hexId(1002), a metadata file named after that id, a PNG under resources/ and a link in the
    // body; note 3 gets body text only.
    TarWriter archive;
    for (int i = 1; i <= notes; ++i) {
        QString body = QStringLiteral("Zebra crossing %1").arg(i);
        if (i <= attachments) {
            // Resource ids start at 1001, so they stay apart from note ids as long as there are at
            // most 1000 notes; the 1200-note archives below have no attachments.
            const QString resource = hexId(1000 + i);
            // Resource metadata: a first line with the file name, then key-value lines with type_
            // 4, where the note files below use type_ 1.
            archive.addFile(resource + QLatin1String(".md"),
                            QStringLiteral("photo.png\n\nid: %1\nmime: image/png\n"
                                           "file_extension: png\ntype_: 4")
                                .arg(resource)
                                .toUtf8());
            archive.addFile(QLatin1String("resources/") + resource + QLatin1String(".png"),
                            "PNG bytes");
            // The body links the resource by its id after the :/ prefix; importsThroughThePages
            // later counts the links the importer turns these into.
            body += QStringLiteral("\n\n![](:/%1)").arg(resource);
        }
        // The chained arg() calls fill %1 with the note number first, then %2 and %3 with the body
        // and the id; parent_id is left empty.
        archive.addFile(QStringLiteral("%1.md").arg(hexId(i)),
                        QStringLiteral("Note %1\n\n%2\n\nid: %3\nparent_id: \ntype_: 1")
                            .arg(i)
                            .arg(body, hexId(i))
                            .toUtf8());
    }
    return archive;
}

// Returns the first radio button under the widget whose text matches exactly, or null.
QRadioButton *radio(QWidget *wizard, const QString &text)
{
    for (QRadioButton *button : wizard->findChildren<QRadioButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QPushButton *pushButton(QWidget *wizard, const QString &text)
{
    // Returns the first push button with exactly this text, or null; it is used on wizard pages
    // and on message boxes alike.
    for (QPushButton *button : wizard->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/// The label of a page that shows `text`, or null.
QLabel *labelShowing(QWizardPage *page, const QString &text)
{
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

/// A label's text as the user reads it (the file label may break after folders).
QString shownText(const QLabel *label)
{
    // Removes the zero-width spaces (U+200B) that the label may hold as break points, so the shown
    // text can be compared with the plain path.
    return label->text().remove(QChar(0x200B));
}

/// Clicks a radio button on its label, where a click counts.
void clickLabel(QAbstractButton *button)
{
    // Clicks 8 pixels in at mid-height, inside the indicator and label area, for example at (8,
    // 10) on a 20-pixel-high button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

/// What the open-file dialog offered.
struct FileDialogSeen
{
    // Window title of the file dialog as it was opened.
    QString title;
    // Its name filters in the order they were offered; browse() compares the whole list.
    QStringList filters;
};

ModalDriver *answerFileDialog(const QString &path, FileDialogSeen *seen)
{
    // Returned as a raw pointer that the caller owns; chooseFile() keeps it in a unique_ptr for
    // the span of one Browse... click.
    return new ModalDriver([path, seen](QWidget *dialog) {
        QFileDialog *fileDialog = asFileDialog(dialog);
        // On failure QVERIFY leaves only this lambda; the failure is still recorded against the
        // running test.
        QVERIFY(fileDialog);
        // seen may be null when the caller does not check what was offered.
        if (seen) {
            seen->title = fileDialog->windowTitle();
            seen->filters = fileDialog->nameFilters();
        }
        // An empty path stands for the user cancelling; any other path is taken as the choice.
        if (path.isEmpty())
            fileDialog->reject();
        else
            acceptFileDialog(fileDialog, path);
    });
}

} // namespace

/**
 * The import wizard, driven through its pages and buttons against the real
 * importers: the pages, the choice of file and importer, the summary, the
 * progress, and an import that starts once and only while the wizard shows.
 */
class TestImportDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesAndDefaults();
    void browse_data();
    void browse();
    void summary_data();
    void summary();
    void importsThroughThePages_data();
    void importsThroughThePages();
    void importerFollowsTheFormatChosenLast();
    void progressShowsTheImportersReports();
    void importStartsOnce_data();
    void importStartsOnce();
    void buttonsWaitWhileTheImportRuns();
    void closingBeforeTheStartImportsNothing_data();
    void closingBeforeTheStartImportsNothing();
    void closingWhileTheImportRunsOffersToStopIt_data();
    void closingWhileTheImportRunsOffersToStopIt();
    void questionToStopGoesWhenTheImportEnds();

private:
    /// A wizard on the fixture's state, shown, on its first page.
    std::unique_ptr<ImportDialog> showWizard();
    /// Chooses `path` through Browse... on the file page.
    void chooseFile(ImportDialog *wizard, const QString &path, FileDialogSeen *seen = nullptr);
    /// A wizard shown, its format chosen, on the file page with `path` chosen there.
    std::unique_ptr<ImportDialog> wizardOnFile(const QString &path, bool noteStation = false);
    /// Writes the archive into the test's folder; its path.
    QString writeArchive(const TarWriter &archive, const QString &name);
    int noteCount() const;

    // Store and app state made afresh by init() for each test, so every note count starts from
    // what that fixture holds.
    std::unique_ptr<StateFixture> m_fixture;
    // Per-test folder for the archives; cleanup() removes it before the fixture.
    std::unique_ptr<QTemporaryDir> m_files;
    // One job list shared by every wizard in the run; it outlives them, and the tests check which
    // workers it reports as running.
    ArchiveJobs m_jobs;
};

// Runs once before all tests, so every %L count the wizard writes uses this locale, for example
// 1200 as 1,200.
void TestImportDialog::initTestCase()
{
    // Counts are written in the locale's form: "10,000" in English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestImportDialog::init()
{
    // A fresh fixture for each test; the QVERIFY below stops the test if the fixture has no state.
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
    m_files = std::make_unique<QTemporaryDir>();
}

void TestImportDialog::cleanup()
{
    // The archive folder goes first, then the fixture and its state.
    m_files.reset();
    m_fixture.reset();
}

std::unique_ptr<ImportDialog> TestImportDialog::showWizard()
{
    // Every wizard gets the fixture's state and the shared m_jobs.
    auto wizard = std::make_unique<ImportDialog>(m_fixture->state(), &m_jobs);
    wizard->show();
    // Null when the window is not exposed in time; every caller QVERIFYs the result.
    if (!QTest::qWaitForWindowExposed(wizard.get()))
        return nullptr;
    return wizard;
}

void TestImportDialog::chooseFile(ImportDialog *wizard, const QString &path, FileDialogSeen *seen)
{
    // The driver has to exist before the click: Browse... opens the file dialog, and the test
    // expects the click to return only after the driver has answered it.
    std::unique_ptr<ModalDriver> driver(answerFileDialog(path, seen));
    QWizardPage *page = wizard->page(ImportDialog::FilePage);
    pushButton(page, QStringLiteral("Browse..."))->click();
    // A failure here returns from chooseFile() only; the caller goes on with the wizard as it
    // stands.
    QVERIFY(driver->ran());
}

std::unique_ptr<ImportDialog> TestImportDialog::wizardOnFile(const QString &path, bool noteStation)
{
    std::unique_ptr<ImportDialog> wizard = showWizard();
    if (!wizard)
        return nullptr;
    // The format must be switched on the first page, before Next leads to the file page.
    if (noteStation)
        clickLabel(radio(wizard.get(), QStringLiteral("Synology NoteStation (.nsx)")));
    wizard->button(QWizard::NextButton)->click();
    // An empty path leaves the file page without a choice, which the no-file import case needs.
    if (!path.isEmpty())
        chooseFile(wizard.get(), path);
    return wizard;
}

QString TestImportDialog::writeArchive(const TarWriter &archive, const QString &name)
{
    const QString path = m_files->filePath(name);
    // QVERIFY cannot be used in a function that returns a value, so a failed write ends the whole
    // run instead.
    if (!archive.write(path))
        qFatal("cannot write the test archive");
    return path;
}

int TestImportDialog::noteCount() const
{
    // Counts every note in the fixture's store; the tests compare this count before and after an
    // import.
    return int(m_fixture->state()->notes()->getAll().size());
}

void TestImportDialog::pagesAndDefaults()
{
    const std::unique_ptr<ImportDialog> wizard = showWizard();
    QVERIFY(wizard);
    QCOMPARE(wizard->windowTitle(), QStringLiteral("Import Notes"));
    QCOMPARE(wizard->minimumWidth(), 450);
    // Four pages with ids 0 to 3, in the order Format, File, Progress, Result; the loop below
    // indexes its expected headers by these ids.
    QCOMPARE(wizard->pageIds(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(wizard->currentId(), int(ImportDialog::FormatPage));

    struct Expected
    {
        const char *title;
        const char *subTitle;
    };
    const Expected expected[] = {
        {"Select Format", "Choose the format of the file you want to import."},
        {"Select File", "Choose the file to import."},
        {"Importing...", "Please wait while your notes are imported."},
        {"Import Complete", ""},
    };
    // Each page opens with its own header; the wizard's banner shows nothing.
    for (int id = 0; id < 4; ++id) {
        QWizardPage *page = wizard->page(id);
        // The wizard's own title and subtitle stay empty; each page draws its header in labels
        // named pageTitle and pageDescription.
        QVERIFY(page->title().isEmpty() && page->subTitle().isEmpty());
        auto *title = page->findChild<QLabel *>(QStringLiteral("pageTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QString::fromUtf8(expected[id].title));
        auto *description = page->findChild<QLabel *>(QStringLiteral("pageDescription"));
        // The result page has no description label, so a missing label counts as an empty
        // subtitle.
        QCOMPARE(description ? description->text() : QString(),
                 QString::fromUtf8(expected[id].subTitle));
    }
    QCOMPARE(wizard->buttonText(QWizard::BackButton), QStringLiteral("Back"));
    QCOMPARE(wizard->buttonText(QWizard::NextButton), QStringLiteral("Next"));
    // A commit page: once the wizard has moved on to it from the file page, Back is no longer
    // offered.
    QVERIFY(wizard->page(ImportDialog::ProgressPage)->isCommitPage());
    QVERIFY(wizard->page(ImportDialog::ResultPage)->isFinalPage());

    QWizardPage *formatPage = wizard->page(ImportDialog::FormatPage);
    QStringList formats;
    for (QRadioButton *button : formatPage->findChildren<QRadioButton *>())
        formats << button->text();
    QCOMPARE(formats, (QStringList{QStringLiteral("Joplin Export (.jex)"),
                                   QStringLiteral("Synology NoteStation (.nsx)")}));
    QVERIFY(radio(formatPage, QStringLiteral("Joplin Export (.jex)"))->isChecked());

    QWizardPage *filePage = wizard->page(ImportDialog::FilePage);
    QVERIFY(labelShowing(filePage, QStringLiteral("No file selected")));
    QVERIFY(pushButton(filePage, QStringLiteral("Browse...")));

    QWizardPage *progressPage = wizard->page(ImportDialog::ProgressPage);
    auto *bar = progressPage->findChild<QProgressBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    // A range of 0 to 0 makes the bar a busy indicator until the importer reports how much work
    // there is.
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(labelShowing(progressPage, QStringLiteral("Starting import...")));

    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    QVERIFY(result->text().isEmpty());
    QVERIFY(result->wordWrap());

    // Next is offered on the file page without a file.
    wizard->button(QWizard::NextButton)->click();
    QCOMPARE(wizard->currentId(), int(ImportDialog::FilePage));
    // Next is not held back when no file is chosen; importsThroughThePages checks what an import
    // without a file reports.
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
}

void TestImportDialog::browse_data()
{
    QTest::addColumn<bool>("noteStation");
    QTest::addColumn<QString>("firstFilter");
    // The first filter follows the chosen format; in both rows All Files (*) comes second.
    QTest::newRow("Joplin") << false << "Joplin Export (*.jex)";
    QTest::newRow("NoteStation") << true << "NoteStation Export (*.nsx)";
}

void TestImportDialog::browse()
{
    QFETCH(bool, noteStation);
    QFETCH(QString, firstFilter);
    const std::unique_ptr<ImportDialog> wizard = showWizard();
    QVERIFY(wizard);
    if (noteStation)
        clickLabel(radio(wizard.get(), QStringLiteral("Synology NoteStation (.nsx)")));
    wizard->button(QWizard::NextButton)->click();

    // A path that would be markup if read as such.
    const QString path = writeArchive(TarWriter(), QStringLiteral("<b>notes.jex"));
    FileDialogSeen seen;
    chooseFile(wizard.get(), path, &seen);
    QCOMPARE(seen.title, QStringLiteral("Select Import File"));
    QCOMPARE(seen.filters, (QStringList{firstFilter, QStringLiteral("All Files (*)")}));
    auto *fileLabel =
        wizard->page(ImportDialog::FilePage)->findChild<QLabel *>(QStringLiteral("fileLabel"));
    QCOMPARE(shownText(fileLabel), path);
    // Plain text: the path is shown exactly as it is, markup characters included.
    QCOMPARE(fileLabel->textFormat(), Qt::PlainText);

    // Cancelling the file dialog keeps the earlier choice.
    chooseFile(wizard.get(), QString());
    // The empty path makes the driver reject the dialog; the label keeps the first path.
    QCOMPARE(shownText(fileLabel), path);
}

void TestImportDialog::summary_data()
{
    // The first six columns fill an ImportResult; the last two are the title and the summary
    // expected for it.
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("attachments");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    // Zero counts are left out: with skipped and errors both 0, only the notes and attachments
    // lines appear.
    QTest::newRow("notes with attachments: two lines")
        << 12 << 3 << 0 << 0 << QString() << false << "Import Complete"
        << "Imported: 12 notes\nAttachments: 3";
    // All counts zero and no error: the title is Nothing Imported, not a failure.
    QTest::newRow("a file with no notes")
        << 0 << 0 << 0 << 0 << QString() << false << "Nothing Imported"
        << "The file holds no notes to import.";
    // With every count non-zero, the lines come in the order imported, attachments, skipped,
    // errors.
    QTest::newRow("every count, in order")
        << 5 << 1 << 2 << 4 << QString() << false << "Import Complete"
        << "Imported: 5 notes\nAttachments: 1\nSkipped: 2\nErrors: 4";
    // Errors with no note imported: the notes line becomes No notes were imported.
    QTest::newRow("every note failed") << 0 << 0 << 0 << 3 << QString() << false << "Import Failed"
                                       << "No notes were imported.\nErrors: 3";
    // The importer's own error text follows the counts after a blank line.
    QTest::newRow("failed as a whole: the reason after a blank line")
        << 0 << 0 << 0 << 1 << "Not a tar archive" << false << "Import Failed"
        << "No notes were imported.\nErrors: 1\n\nNot a tar archive";
    // Any error makes the title Import Failed, even with 4 notes stored; the zero attachments
    // count drops its line.
    QTest::newRow("failed part way") << 4 << 0 << 0 << 1 << "Disk full" << false << "Import Failed"
                                     << "Imported: 4 notes\nErrors: 1\n\nDisk full";
    QTest::newRow("thousands, in the locale's form")
        << 10000 << 1200 << 3000 << 1500 << QString() << false << "Import Complete"
        << "Imported: 10,000 notes\nAttachments: 1,200\nSkipped: 3,000\nErrors: 1,500";
    // A stopped run reports imported against total, here 4000 of the 10000 set in summary(), both
    // in locale form, and shows no count lines.
    QTest::newRow("stopped, in the locale's form")
        << 4000 << 0 << 0 << 0 << QString() << true << "Import Stopped"
        << "Imported 4,000 of 10,000 notes; the import was stopped.";
}

void TestImportDialog::summary()
{
    QFETCH(int, imported);
    QFETCH(int, attachments);
    QFETCH(int, skipped);
    QFETCH(int, errors);
    QFETCH(QString, error);
    QFETCH(bool, stopped);
    QFETCH(QString, title);
    QFETCH(QString, summary);
    ImportResult result;
    // Only the stopped row shows the total; the summaries of the other rows do not contain it.
    result.total = 10000;
    result.stopped = stopped;
    result.imported = imported;
    result.attachments = attachments;
    result.skipped = skipped;
    result.errors = errors;
    result.error = error;
    // Both are static, so the texts are checked without any wizard or importer.
    QCOMPARE(ImportDialog::titleOf(result), title);
    QCOMPARE(ImportDialog::summaryOf(result), summary);
}

void TestImportDialog::importsThroughThePages_data()
{
    QTest::addColumn<QString>("archive"); // "good", "broken" or "none"
    QTest::newRow("Joplin archive with attachments") << "good";
    QTest::newRow("archive that is no tar archive") << "broken";
    QTest::newRow("no file chosen") << "none";
}

void TestImportDialog::importsThroughThePages()
{
    QFETCH(QString, archive);
    // Taken before the broken case runs the importer directly; that run must add no notes for the
    // final count to match.
    const int before = noteCount();
    QString path;
    QString expected;
    QString expectedTitle = QStringLiteral("Import Failed");
    int added = 0;
    if (archive == QLatin1String("good")) {
        // Three notes, the first two with an image each: three notes and two attachments are
        // expected.
        path = writeArchive(joplinArchive(3, 2), QStringLiteral("three.jex"));
        expected = QStringLiteral("Imported: 3 notes\nAttachments: 2");
        expectedTitle = QStringLiteral("Import Complete");
        added = 3;
    } else if (archive == QLatin1String("broken")) {
        path = m_files->filePath(QStringLiteral("broken.jex"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 700 bytes of 'x', which make a file that is no tar archive.
        QCOMPARE(file.write(QByteArray(700, 'x')), 700);
        file.close();
        // What the importer says of it, which the wizard shows after a blank line.
        const ImportResult direct =
            JoplinImportService::import(path, m_fixture->state()->store(), {});
        QCOMPARE(direct.errors, 1);
        QVERIFY(!direct.error.isEmpty());
        expected = QStringLiteral("No notes were imported.\nErrors: 1\n\n") + direct.error;
    } else {
        expected = QStringLiteral("No file was selected, so nothing was imported.");
        expectedTitle = QStringLiteral("Nothing Imported");
    }

    // In the none case the path is empty, so no file is chosen.
    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);
    // Next on the file page goes to the progress page at once; the import ends later, so the
    // result page is awaited for up to 10 seconds.
    wizard->button(QWizard::NextButton)->click();
    QCOMPARE(wizard->currentId(), int(ImportDialog::ProgressPage));
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);

    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    QCOMPARE(result->text(), expected);
    QCOMPARE(result->textFormat(), Qt::PlainText);
    QCOMPARE(wizard->page(ImportDialog::ResultPage)
                 ->findChild<QLabel *>(QStringLiteral("pageTitle"))
                 ->text(),
             expectedTitle);
    // Only the good archive adds notes: 3 there, and none for the broken or missing file.
    QCOMPARE(noteCount(), before + added);
    // The result page offers no way back, and Finish and Cancel close the wizard.
    QVERIFY(!wizard->button(QWizard::BackButton)->isEnabled());
    QVERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
    QVERIFY(wizard->button(QWizard::CancelButton)->isEnabled());
    if (archive == QLatin1String("good")) {
        // The images came along as attachments shown in their notes.
        const QList<Note> found = m_fixture->state()->notes()->search(QStringLiteral("Zebra"));
        QCOMPARE(found.size(), 3);
        QCOMPARE(m_fixture->state()->attachments()->getAll().size(), 2);
        int shown = 0;
        for (const Note &note : found)
            shown += int(note.body.count(QLatin1String("zentrio-notes://attachment/")));
        QCOMPARE(shown, 2);
    }
    // Finish closes the wizard in each row, whatever the outcome.
    wizard->button(QWizard::FinishButton)->click();
    QVERIFY(!wizard->isVisible());
}

void TestImportDialog::importerFollowsTheFormatChosenLast()
{
    // A Joplin archive chosen, then the format switched: the NoteStation importer runs
    // on it and its report is shown.
    const QString path = writeArchive(joplinArchive(2, 0), QStringLiteral("notes.jex"));
    // The NoteStation importer run on a Joplin archive imports nothing and reports an error; that
    // report is what the wizard must show.
    const ImportResult direct =
        NoteStationImportService::import(path, m_fixture->state()->store(), {});
    QCOMPARE(direct.imported, 0);
    QVERIFY(!direct.error.isEmpty());
    const int before = noteCount();

    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);
    // Going back to the format page keeps the chosen file; the two Next clicks then reach the file
    // page and start the import.
    wizard->back();
    clickLabel(radio(wizard.get(), QStringLiteral("Synology NoteStation (.nsx)")));
    wizard->button(QWizard::NextButton)->click();
    wizard->button(QWizard::NextButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);

    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    // Built from the direct run's error count and message, so both come from the importer.
    QCOMPARE(result->text(), QStringLiteral("No notes were imported.\nErrors: %1\n\n%2")
                                 .arg(direct.errors)
                                 .arg(direct.error));
    QCOMPARE(noteCount(), before);
}

void TestImportDialog::progressShowsTheImportersReports()
{
    // What the progress page holds once the import has returned: the last report.
    const QString joplin = writeArchive(joplinArchive(4, 0), QStringLiteral("four.jex"));
    {
        // A Joplin run on four notes without attachments.
        const std::unique_ptr<ImportDialog> wizard = wizardOnFile(joplin);
        QVERIFY(wizard);
        wizard->button(QWizard::NextButton)->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);
        QWizardPage *page = wizard->page(ImportDialog::ProgressPage);
        auto *bar = page->findChild<QProgressBar *>();
        // The bar ends full at the archive's four notes, and the status label keeps the last
        // note's title.
        QCOMPARE(bar->maximum(), 4);
        QCOMPARE(bar->value(), 4);
        QVERIFY(labelShowing(page, QStringLiteral("Importing: Note 4")));
    }
    // A run that ends while the amount of work is unknown keeps the busy indicator.
    {
        // The NoteStation importer on the same Joplin file fails, as
        // importerFollowsTheFormatChosenLast shows.
        const std::unique_ptr<ImportDialog> wizard = wizardOnFile(joplin, true);
        QVERIFY(wizard);
        wizard->button(QWizard::NextButton)->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);
        QWizardPage *page = wizard->page(ImportDialog::ProgressPage);
        auto *bar = page->findChild<QProgressBar *>();
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        // The status stays at the extraction step, the last one reported before the run ended.
        QVERIFY(labelShowing(page, QStringLiteral("Extracting archive...")));
    }
}

void TestImportDialog::importStartsOnce_data()
{
    QTest::addColumn<bool>("throughButtons");
    QTest::newRow("Back and Next clicked while the import waits") << true;
    QTest::newRow("back() and next() while the import waits") << false;
}

void TestImportDialog::importStartsOnce()
{
    QFETCH(bool, throughButtons);
    const QString path = writeArchive(joplinArchive(3, 0), QStringLiteral("three.jex"));
    const int before = noteCount();
    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);
    // Next leads to the progress page, where the import starts only after a short wait.
    wizard->button(QWizard::NextButton)->click();
    QCOMPARE(wizard->currentId(), int(ImportDialog::ProgressPage));

    // Within the short wait before the import: neither Back nor the button beside it
    // is offered, and going back and forth by other means starts no second import.
    QVERIFY(!wizard->button(QWizard::BackButton)->isEnabled());
    // On a commit page the commit button takes Next's place; it must stay disabled so the import
    // cannot be started a second time.
    QVERIFY(!wizard->button(QWizard::CommitButton)->isEnabled());
    QVERIFY(wizard->button(QWizard::CancelButton)->isEnabled());
    if (throughButtons) {
        // Clicks on disabled buttons do nothing, so the page must not change.
        QTest::mouseClick(wizard->button(QWizard::BackButton), Qt::LeftButton);
        QTest::mouseClick(wizard->button(QWizard::CommitButton), Qt::LeftButton);
        QCOMPARE(wizard->currentId(), int(ImportDialog::ProgressPage));
    } else {
        // Calling back() and next() directly gets past the buttons; the wizard must still stay on
        // the progress page and start no second run.
        wizard->back();
        wizard->next();
        QCOMPARE(wizard->currentId(), int(ImportDialog::ProgressPage));
    }
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);
    // Extra time for a second import, had one been started, to store its notes before the count.
    QTest::qWait(300);
    // Three notes, not six: the import ran once.
    QCOMPARE(noteCount(), before + 3);
    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    QCOMPARE(result->text(), QStringLiteral("Imported: 3 notes"));
}

void TestImportDialog::buttonsWaitWhileTheImportRuns()
{
    const QString path = writeArchive(joplinArchive(5, 1), QStringLiteral("five.jex"));
    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);

    // The buttons as they are each time the wizard has shown the import's progress.
    QLabel *status = labelShowing(wizard->page(ImportDialog::ProgressPage),
                                  QStringLiteral("Starting import..."));
    QVERIFY(status);
    // The worker is a child of the wizard named importWorker; its progress signal marks each
    // report.
    auto *worker = wizard->findChild<ArchiveWorker *>(QStringLiteral("importWorker"));
    QVERIFY(worker);
    QStringList seen;
    // At each report, records the status text and the enabled state of Back, the commit button and
    // Cancel; the booleans appear as 0 and 1.
    connect(worker, &ArchiveWorker::progress, this, [&] {
        seen << QStringLiteral("%1: back %2, next %3, cancel %4")
                    .arg(status->text())
                    .arg(wizard->button(QWizard::BackButton)->isEnabled())
                    .arg(wizard->button(QWizard::CommitButton)->isEnabled())
                    .arg(wizard->button(QWizard::CancelButton)->isEnabled());
    });
    wizard->button(QWizard::NextButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 10000);

    // At least one report must arrive, or the loop below would check nothing.
    QVERIFY(!seen.isEmpty());
    // Cancel stays: it offers to stop the import.
    for (const QString &state : std::as_const(seen))
        QVERIFY2(state.endsWith(QLatin1String("back 0, next 0, cancel 1")), qPrintable(state));
    // The first report recorded shows the archive being read.
    QVERIFY(seen.first().startsWith(QLatin1String("Reading archive...")));
    // Afterwards the wizard can be closed again.
    QVERIFY(wizard->button(QWizard::CancelButton)->isEnabled());
    // Finish is offered once the result page shows.
    QVERIFY(wizard->button(QWizard::FinishButton)->isEnabled());
}

void TestImportDialog::closingBeforeTheStartImportsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    // Hiding the wizard without pressing Cancel also counts as closing it.
    QTest::newRow("hidden") << "hide";
}

void TestImportDialog::closingBeforeTheStartImportsNothing()
{
    QFETCH(QString, how);
    const QString path = writeArchive(joplinArchive(2, 0), QStringLiteral("two.jex"));
    const int before = noteCount();
    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);
    // Lands on the progress page during the short wait before the import starts.
    wizard->button(QWizard::NextButton)->click();
    QCOMPARE(wizard->currentId(), int(ImportDialog::ProgressPage));

    if (how == QLatin1String("cancel"))
        QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(wizard.get(), Qt::Key_Escape);
    else
        wizard->hide();
    QVERIFY(!wizard->isVisible());

    // Waits past the point where the import would have started, then checks that no note was
    // added.
    QTest::qWait(400);
    QCOMPARE(noteCount(), before);
    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    // The result page was never filled in.
    QVERIFY(result->text().isEmpty());
}

void TestImportDialog::closingWhileTheImportRunsOffersToStopIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stop");
    QTest::newRow("Cancel, then Stop Import") << "cancel" << true;
    QTest::newRow("Escape, then Stop Import") << "escape" << true;
    QTest::newRow("the window closed, then Stop Import") << "close" << true;
    QTest::newRow("Cancel, then Continue Import") << "cancel" << false;
}

void TestImportDialog::closingWhileTheImportRunsOffersToStopIt()
{
    QFETCH(QString, how);
    QFETCH(bool, stop);
    // Many notes, so the import needs several batches and is still running when the question is
    // asked.
    constexpr int Notes = 1200;
    const QString path = writeArchive(joplinArchive(Notes, 0), QStringLiteral("many.jex"));
    const int before = noteCount();
    // Another program holds the store: the import cannot get past its first batch before
    // the question is answered.
    NotesTest::HeldWriteLock lock(Platform::databasePath());
    // Without the lock the import could finish before the question opened, and the test would
    // prove nothing.
    QVERIFY(lock.isHeld());
    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);
    auto *worker = wizard->findChild<ArchiveWorker *>(QStringLiteral("importWorker"));
    QVERIFY(worker);
    wizard->button(QWizard::NextButton)->click();
    // Polls until the worker runs, then expects it to be the only job that m_jobs reports.
    QTRY_VERIFY(worker->isRunning());
    QCOMPARE(m_jobs.running(), QList<ArchiveWorker *>{worker});

    QString question;
    QString detail;
    // Answers the question box: records its title and text joined by |, and its informative text,
    // then clicks Stop Import or Continue Import by its label.
    ModalDriver answer([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        question = box->windowTitle() + QLatin1Char('|') + box->text();
        detail = box->informativeText();
        QAbstractButton *choice = pushButton(box, stop ? QStringLiteral("Stop Import")
                                                       : QStringLiteral("Continue Import"));
        QVERIFY(choice);
        choice->click();
    });
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(wizard.get(), Qt::Key_Escape);
    else
        wizard->close();
    // Polls, since the question need not be open yet when the closing call returns.
    QTRY_VERIFY(answer.ran());
    QCOMPARE(question, QStringLiteral("Stop Import|Stop the import?"));
    QCOMPARE(detail, QStringLiteral("The notes imported so far are kept; the rest of the archive "
                                    "is not imported."));
    // The wizard stays until the import has ended, to say how far it got.
    QVERIFY(wizard->isVisible());
    // Continuing leaves the worker running with no stop requested.
    QCOMPARE(worker->isStopping(), stop);
    if (stop) {
        // After Stop, Cancel is disabled while the import winds down.
        QVERIFY(!wizard->button(QWizard::CancelButton)->isEnabled());
        // The batch held by the lock is being stored: none is stored yet.
        QVERIFY(labelShowing(
            wizard->page(ImportDialog::ProgressPage),
            QStringLiteral("Stopping after the batch being stored; no notes are stored yet.")));
    }
    // Releasing the lock lets the blocked batch be stored; a stopped import then ends after whole
    // batches only.
    lock.release();
    // Up to 60 seconds, since continuing stores all 1200 notes.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(ImportDialog::ResultPage), 60000);
    // Every worker has left m_jobs by the time the result page shows.
    QVERIFY(m_jobs.running().isEmpty());

    const int imported = noteCount() - before;
    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    if (stop) {
        // Whole batches only, and the result says how many of the archive's notes.
        QVERIFY2(imported % ImportWriter::BatchSize == 0 && imported < Notes,
                 qPrintable(QString::number(imported)));
        QCOMPARE(result->text(),
                 QStringLiteral("Imported %L1 of %L2 notes; the import was stopped.")
                     .arg(imported)
                     .arg(Notes));
    } else {
        // Continuing stores every note, shown as 1,200 in the locale's form.
        QCOMPARE(imported, Notes);
        QCOMPARE(result->text(), QStringLiteral("Imported: 1,200 notes"));
    }
    auto *title =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("pageTitle"));
    // The title follows the answer given.
    QCOMPARE(title->text(),
             stop ? QStringLiteral("Import Stopped") : QStringLiteral("Import Complete"));
}

// The wizard's own question whether to stop the import goes once the import has ended
// without an answer: the result page shows what it did.
void TestImportDialog::questionToStopGoesWhenTheImportEnds()
{
    constexpr int Notes = 1200;
    const QString path = writeArchive(joplinArchive(Notes, 0), QStringLiteral("many.jex"));
    const int before = noteCount();
    // Another program holds the store: the import cannot end before the question is open.
    NotesTest::HeldWriteLock lock(Platform::databasePath());
    // Without the lock the import could end before the question opened.
    QVERIFY(lock.isHeld());
    const std::unique_ptr<ImportDialog> wizard = wizardOnFile(path);
    QVERIFY(wizard);
    auto *worker = wizard->findChild<ArchiveWorker *>(QStringLiteral("importWorker"));
    QVERIFY(worker);
    wizard->button(QWizard::NextButton)->click();
    // Waits until the worker runs before Cancel is clicked.
    QTRY_VERIFY(worker->isRunning());

    // QPointer becomes null once the box is deleted, which tells a closed question from one that
    // is only hidden.
    QPointer<QMessageBox> question;
    bool asked = false;
    bool leftOpen = false;
    QTimer watch;
    // Every 10 ms the timer looks for a visible modal question box.
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Once the box is found, polling stops and the lock is released, so the import runs on
        // while the question stays unanswered.
        watch.stop();
        asked = true;
        question = box;
        // Unanswered, the question stays while the import runs on to its end; should it
        // outstay the import by a minute, it is closed here.
        lock.release();
        // A fallback: after a minute the box is rejected and leftOpen is set; because it is tied
        // to the box, it is dropped if the box is deleted first.
        QTimer::singleShot(60000, box, [box, &leftOpen] {
            leftOpen = true;
            box->reject();
        });
    });
    // Started before the click, since the click opens the question modally and returns only once
    // the question is gone.
    watch.start();
    // Returns once the question has gone.
    QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
    QVERIFY(asked);
    // The box was deleted, not just hidden.
    QVERIFY(question.isNull());
    // The fallback never fired, so the wizard took the question away itself.
    QVERIFY(!leftOpen);
    QVERIFY(!worker->isRunning());
    QTRY_COMPARE(wizard->currentId(), int(ImportDialog::ResultPage));
    QVERIFY(wizard->isVisible());
    // No stop was requested, so all 1200 notes arrived.
    QCOMPARE(noteCount() - before, Notes);
    auto *result =
        wizard->page(ImportDialog::ResultPage)->findChild<QLabel *>(QStringLiteral("resultLabel"));
    QCOMPARE(result->text(), QStringLiteral("Imported: 1,200 notes"));
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
