// SPDX-License-Identifier: MIT
#include "widgets/statusbar/statusbar.h"
#include "widgets/statusbar/statusbarstyle.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPalette>
#include <QProgressBar>
#include <QTest>

#include <memory>

// Tests StatusBar placed in a QMainWindow. It checks the texts its setters produce in the
// notebook, words and sync labels, and when the progress label and busy bar are shown or hidden.
// It also checks the left-to-right order of these widgets and that the labels follow an
// application palette changed while the window is open. The helpers find child widgets by object
// name, and the progress bar by type, so these names must match the ones the bar gives its
// children. init fixes the default locale before each test, and cleanup drops the window, which
// owns the bar.
class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newBarShowsAllNotesAndNotSignedIn();
    void notebookInfo_data();
    void notebookInfo();
    void wordsAndSavedState_data();
    void wordsAndSavedState();
    void progressShowsUntilHiddenOrBrief();
    void syncDetailIsTheToolTip();
    void widgetsSitInTheirOrder();
    void labelsFollowALaterTheme_data();
    void labelsFollowALaterTheme();

private:
    // findChild searches all descendants of the bar for a QLabel with this object name.
    QLabel *label(const char *name) const
    {
        return m_bar->findChild<QLabel *>(QString::fromLatin1(name));
    }
    // Looked up by type alone, with no object name.
    QProgressBar *progressBar() const { return m_bar->findChild<QProgressBar *>(); }

    std::unique_ptr<QMainWindow> m_window;
    // Owned by the window, so it is not deleted here; cleanup only resets the pointer.
    StatusBar *m_bar = nullptr;
};

void TestStatusBar::init()
{
    // Counts are shown in the locale's grouping: one that groups by thousands.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_window = std::make_unique<QMainWindow>();
    // setStatusBar hands ownership of the bar to the window.
    m_bar = new StatusBar(m_window.get());
    m_window->setStatusBar(m_bar);
}

void TestStatusBar::cleanup()
{
    m_window.reset();
    // Once the window is gone the bar is destroyed with it, so the pointer is cleared.
    m_bar = nullptr;
}

void TestStatusBar::newBarShowsAllNotesAndNotSignedIn()
{
    QCOMPARE(label("notebookLabel")->text(), QStringLiteral("All Notes"));
    QCOMPARE(label("syncLabel")->text(), QStringLiteral("Not signed in"));
    QCOMPARE(label("wordsLabel")->text(), QString());
    QVERIFY(label("progressLabel")->isHidden());
    QVERIFY(progressBar()->isHidden());
    // Busy with no known end, small and without text.
    QCOMPARE(progressBar()->minimum(), 0);
    QCOMPARE(progressBar()->maximum(), 0);
    QCOMPARE(progressBar()->maximumWidth(), 100);
    QCOMPARE(progressBar()->maximumHeight(), 14);
    QVERIFY(!progressBar()->isTextVisible());
    QCOMPARE(m_bar->styleSheet(), QStringLiteral("QStatusBar {  font-size: 9pt;  color: #546E7A;}"
                                                 "QStatusBar::item { border: none; }"));
    // The expected literal and Style's helper must agree, since the bar applies the helper's
    // stylesheet.
    QCOMPARE(Style::statusBarStylesheet(), m_bar->styleSheet());
}

void TestStatusBar::notebookInfo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // A negative count drops the bracketed part. A count of 0 still shows it, and only a count of
    // 1 is singular.
    QTest::newRow("negative count shows the name alone") << "Notes" << -1 << "Notes";
    QTest::newRow("zero notes") << "All Notes" << 0 << "All Notes (0 notes)";
    QTest::newRow("exactly one note") << "Work" << 1 << "Work (1 note)";
    QTest::newRow("two notes") << "Work" << 2 << "Work (2 notes)";
    // textFormat is checked as PlainText in notebookInfo, so the tags show literally.
    QTest::newRow("markup in a name stays text") << "<b>Plans</b>" << 3 << "<b>Plans</b> (3 notes)";
    // Percent signs and %2 or %3 in a name come out unchanged, so the name is not filled in as an
    // arg() placeholder.
    QTest::newRow("placeholders in a name are not filled")
        << "50% %2 %3" << 4 << "50% %2 %3 (4 notes)";
    // 10003 is formatted with the en_US grouping set in init, giving 10,003.
    QTest::newRow("a large count in the locale's grouping")
        << "All Notes" << 10003 << "All Notes (10,003 notes)";
}

void TestStatusBar::notebookInfo()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QString, expected);
    m_bar->setNotebookInfo(name, count);
    QCOMPARE(label("notebookLabel")->text(), expected);
    QCOMPARE(label("notebookLabel")->textFormat(), Qt::PlainText);
}

void TestStatusBar::wordsAndSavedState_data()
{
    // Steps: "words N" calls setWordCount(N), "saved" / "saving" setSavedState(true / false).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");
    QTest::newRow("word count") << QStringList{"words 12"} << "Words: 12";
    QTest::newRow("zero words still counts") << QStringList{"words 0"} << "Words: 0";
    QTest::newRow("a long note's count in the locale's grouping")
        << QStringList{"words 12345"} << "Words: 12,345";
    // -1 empties the label even after a count was shown.
    QTest::newRow("negative count empties the label") << QStringList{"words 5", "words -1"} << "";
    // With no count shown, Saved stands alone, with no leading separator.
    QTest::newRow("saved after an empty label has no separator")
        << QStringList{"words -1", "saved"} << "Saved";
    // A new count after saving resets the text, so the count stands alone again.
    QTest::newRow("typing: saving, then the count alone")
        << QStringList{"words 3", "saving", "words 4"} << "Words: 4";
    QTest::newRow("autosave: the count and Saved")
        << QStringList{"words 4", "saved"} << "Words: 4 \u00B7 Saved";
    QTest::newRow("loading a note: saved, then the count alone")
        << QStringList{"words 4", "saved", "saved", "words 9"} << "Words: 9";
    // Between counts, the state words are appended in call order, each after a middle-dot
    // separator.
    QTest::newRow("state words are added, never removed")
        << QStringList{"words 2", "saving", "saved"} << "Words: 2 \u00B7 Saving... \u00B7 Saved";
}

void TestStatusBar::wordsAndSavedState()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith(QLatin1String("words ")))
            m_bar->setWordCount(step.mid(6).toInt());
        else
            m_bar->setSavedState(step == QLatin1String("saved"));
    }
    QCOMPARE(label("wordsLabel")->text(), expected);
}

void TestStatusBar::syncDetailIsTheToolTip()
{
    // Why a sync failed stays at hand; the next text without a reason drops it.
    m_bar->setSyncStatus(QStringLiteral("Sync error"), QStringLiteral("Pull failed (HTTP 500)"));
    QCOMPARE(label("syncLabel")->text(), QStringLiteral("Sync error"));
    QCOMPARE(label("syncLabel")->toolTip(), QStringLiteral("Pull failed (HTTP 500)"));
    m_bar->setSyncStatus(QStringLiteral("Syncing..."));
    // A call with only a text clears the tooltip that the earlier detail set.
    QCOMPARE(label("syncLabel")->toolTip(), QString());
}

void TestStatusBar::progressShowsUntilHiddenOrBrief()
{
    m_bar->setSyncStatus(QStringLiteral("Syncing 2/5"));
    QCOMPARE(label("syncLabel")->text(), QStringLiteral("Syncing 2/5"));

    m_bar->showProgress(QStringLiteral("Checking for updates..."));
    QCOMPARE(label("progressLabel")->text(), QStringLiteral("Checking for updates..."));
    QVERIFY(!label("progressLabel")->isHidden());
    QVERIFY(!progressBar()->isHidden());
    m_bar->hideProgress();
    QVERIFY(label("progressLabel")->isHidden());
    QVERIFY(progressBar()->isHidden());

    m_bar->showProgress(QStringLiteral("Checking for updates..."));
    // A brief message while progress shows hides both progress widgets and becomes the bar's
    // current message.
    m_bar->showBrief(QStringLiteral("You're up to date"), 3000);
    QVERIFY(label("progressLabel")->isHidden());
    QVERIFY(progressBar()->isHidden());
    QCOMPARE(m_bar->currentMessage(), QStringLiteral("You're up to date"));
}

void TestStatusBar::widgetsSitInTheirOrder()
{
    // The word count and progress are set before showing, so all five widgets take part in the
    // layout measured below.
    m_window->resize(900, 300);
    m_bar->setWordCount(10);
    m_bar->showProgress(QStringLiteral("Working"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    const int notebook = label("notebookLabel")->geometry().left();
    const int progressText = label("progressLabel")->geometry().left();
    const int bar = progressBar()->geometry().left();
    const int words = label("wordsLabel")->geometry().left();
    const int sync = label("syncLabel")->geometry().left();
    // The left edges must rise from the notebook label through the progress text, bar and words to
    // the sync label.
    QVERIFY(notebook < progressText);
    QVERIFY(progressText < bar);
    QVERIFY(bar < words);
    QVERIFY(words < sync);
    // The left label takes the room that the right side leaves.
    QVERIFY(label("notebookLabel")->width() > m_bar->width() / 3);
}

namespace {

// Sets only the Window and WindowText roles; every other role keeps QPalette's defaults.
QPalette themePalette(const char *window, const char *text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(QLatin1String(window)));
    palette.setColor(QPalette::WindowText, QColor(QLatin1String(text)));
    return palette;
}

} // namespace

void TestStatusBar::labelsFollowALaterTheme_data()
{
    QTest::addColumn<QPalette>("before");
    QTest::addColumn<QPalette>("after");
    const QPalette light = themePalette("#FAFAFA", "#212121");
    const QPalette dark = themePalette("#1E1E1E", "#E0E0E0");
    QTest::newRow("light to dark") << light << dark;
    QTest::newRow("dark to light") << dark << light;
}

void TestStatusBar::labelsFollowALaterTheme()
{
    QFETCH(QPalette, before);
    QFETCH(QPalette, after);
    // Saved so that the last line can restore the application palette for later tests.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(before);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const auto textColour = [this](const char *name) {
        return label(name)->palette().color(QPalette::WindowText);
    };
    QCOMPARE(textColour("notebookLabel"), before.color(QPalette::WindowText));

    // A theme chosen while the window is open: the labels take its text
    // colour instead of keeping the old one, which the new background hides.
    QApplication::setPalette(after);
    // QTRY_COMPARE polls with a timeout so the change can arrive through the event loop; the other
    // labels are then checked at once.
    QTRY_COMPARE(textColour("notebookLabel"), after.color(QPalette::WindowText));
    for (const char *name : {"wordsLabel", "syncLabel", "progressLabel"})
        QCOMPARE(textColour(name), after.color(QPalette::WindowText));
    // Following the new palette leaves the bar's stylesheet equal to Style's.
    QCOMPARE(m_bar->styleSheet(), Style::statusBarStylesheet());
    QApplication::setPalette(saved);
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
