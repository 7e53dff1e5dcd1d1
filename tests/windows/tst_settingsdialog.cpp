// SPDX-License-Identifier: MIT
#include "windows/settings/settingsdialog.h"

#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/syncengine.h"
#include "tests/libs/account/support/browserstub.h"
#include "tests/libs/account/support/fakeaccountserver.h"
#include "tests/state/fakesyncenvironment.h"
#include "tests/sync/support/fakesyncservice.h"
#include "tests/windows/statefixture.h"
#include "theme/thememanager.h"

#include <ZentAccount/accountscreen.h>
#include <ZentAccount/apiclient.h>
#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using AccountTest::BrowserStub;
using AccountTest::FakeAccountServer;
using NotesTest::StateFixture;

namespace {

// The order is the row order of categoryList and the page order of the stack: Appearance 0, Editor
// 1, Window 2, Sync 3, Account 4. frame and pageOf rely on it.
const QStringList CategoryTexts{"Appearance", "Editor", "Window", "Sync", "Account"};

/// Every preference key the dialog shows.
const QStringList DialogKeys{
    "theme_mode",      "steno_mode", "editor_body_pt",        "close_to_tray",
    "start_minimized", "auto_sync",  "sync_interval_minutes", "show_offline_notification"};

// Finds a child of type T by object name; returns null when there is none with that type and name.
template<typename T>
T *part(const QWidget *dialog, const QString &objectName)
{
    return dialog->findChild<T *>(objectName);
}

/// What a control shows: a combo box its item's data, a check box its state, a spin box its value.
QVariant shownValue(QWidget *control)
{
    // A combo box gives its item data, which for the theme is the stored word such as system, not
    // the shown text such as System.
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentData();
    if (auto *check = qobject_cast<QCheckBox *>(control))
        return check->isChecked();
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return spin->value();
    // Any other kind of widget gives an invalid QVariant.
    return {};
}

/// The category whose page holds the control, by its object name.
int pageOf(const QString &control)
{
    // Maps a control to its row in CategoryTexts, so showOnPageOf can make it visible before it is
    // clicked or keyed.
    if (control == QLatin1String("themeCombo"))
        return 0;
    if (control == QLatin1String("stenoCheck") || control == QLatin1String("bodySizeSpin"))
        return 1;
    // The endsWith test catches closeToTrayCheck.
    if (control.endsWith(QLatin1String("TrayCheck")) ||
        control == QLatin1String("startMinimizedCheck"))
        return 2;
    // Every other name falls to 3, the Sync page, which holds autoSyncCheck, syncIntervalSpin and
    // offlineBannerCheck. Row 4, Account, is never returned.
    return 3;
}

bool signInWithPassword(AppState *state)
{
    // Signs in to the fake server as its known user. qWaitFor spins the event loop for up to 5000
    // ms and returns true as soon as the client reports itself authenticated.
    state->zentAccount()->auth()->login(FakeAccountServer::userEmail(),
                                        FakeAccountServer::userPassword(), {});
    return QTest::qWaitFor([state] { return state->zentAccount()->isAuthenticated(); }, 5000);
}

/// A colour is nearer to `expected` than to `other`: antialiased strokes blend the two.
bool nearer(const QColor &colour, const QColor &expected, const QColor &other)
{
    // The sum of the absolute differences of red, green and blue; alpha plays no part. A pixel 60
    // from expected and 400 from other counts as nearer, and equal distances do not.
    auto distance = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    return distance(colour, expected) < distance(colour, other);
}

QImage iconImage(QListWidget *list, int row, QIcon::Mode mode = QIcon::Normal)
{
    // A 20 × 20 logical size at device pixel ratio 2.0 gives a 40 × 40 image, the pixel grid that
    // the stroke points and the (4, 20) disc probe use. QIcon::Selected gives the pixmap shown on
    // a highlighted row.
    return list->item(row)->icon().pixmap(QSize(20, 20), 2.0, mode).toImage();
}

} // namespace

/**
 * The preferences window driven through its widgets on an application state of
 * its own (temporary data directory, fake account server on 127.0.0.1).
 */
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Every case gets a fresh fixture, so stored preferences, sign-in and theme do not carry over
    // from one case to the next.
    void init();
    void cleanup();

    void frame();
    void rowsShowTheirPages();
    void blankAreaKeepsTheShownRowHighlighted();
    void intervalLabelGreysWithItsSpinBox_data();
    void intervalLabelGreysWithItsSpinBox();
    void defaultsWithNothingStored();
    void storedValuesShown_data();
    void storedValuesShown();
    void controlsStoreTheirKeyAtOnce_data();
    void controlsStoreTheirKeyAtOnce();
    void refusedChangeKeepsTheStoredValue_data();
    void refusedChangeKeepsTheStoredValue();
    void bodySizeArrowKeysStoreEachStep();
    void themeWordInOtherLetterCase();
    void chromeFollowsTheTheme_data();
    void chromeFollowsTheTheme();
    void categoryIconsShowTheirFigures_data();
    void categoryIconsShowTheirFigures();
    void nothingReachesAClosedDialog_data();
    void nothingReachesAClosedDialog();

private:
    AppState *state() const { return m_fixture->state(); }
    /// A dialog shown, signed in (the Sync page's controls take input only then), on the
    /// page of that control.
    std::unique_ptr<SettingsDialog> showOnPageOf(const QString &control);
    /// Changes a control as the user does: a key, or a click (0) on a check box's box.
    static void change(QWidget *control, int keyToPress);
    PreferencesRepository *preferences() const { return state()->preferences(); }

    std::unique_ptr<StateFixture> m_fixture;
};

void TestSettingsDialog::init()
{
    m_fixture = std::make_unique<StateFixture>();
    QVERIFY(m_fixture->state());
}

void TestSettingsDialog::cleanup()
{
    // The fixture goes first. Then the colour-scheme variable that chromeFollowsTheTheme may set
    // is removed, so the next case does not inherit it.
    m_fixture.reset();
    qunsetenv("NOTES_COLOR_SCHEME");
    // The next case starts from the palette the platform gave.
    QApplication::setPalette(QPalette());
}

std::unique_ptr<SettingsDialog> TestSettingsDialog::showOnPageOf(const QString &control)
{
    // Signing in happens before the dialog is built, so the dialog starts with the Sync page's
    // controls enabled. Any failure returns null, which callers check with QVERIFY.
    if (!signInWithPassword(state()))
        return nullptr;
    auto dialog = std::make_unique<SettingsDialog>(state());
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    // Selecting the row shows the control's page, so the control is visible and key and mouse
    // events reach it.
    part<QListWidget>(dialog.get(), "categoryList")->setCurrentRow(pageOf(control));
    return dialog;
}

// x = 8 at half the height lands on a check box's indicator. Any non-zero keyToPress is sent to
// the control as a single key click.
void TestSettingsDialog::change(QWidget *control, int keyToPress)
{
    if (keyToPress == 0) // on the box itself: a check box takes clicks on its box and text only
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
    else
        QTest::keyClick(control, Qt::Key(keyToPress));
}

void TestSettingsDialog::frame()
{
    SettingsDialog dialog(state());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
    // The dialog can shrink to 720 × 520 but opens at 780 × 560.
    QCOMPARE(dialog.minimumSize(), QSize(720, 520));
    QCOMPARE(dialog.size(), QSize(780, 560));

    auto *list = part<QListWidget>(&dialog, "categoryList");
    // The category column has a fixed width of 190 px, has no frame and takes no keyboard focus.
    QCOMPARE(list->width(), 190);
    QCOMPARE(list->maximumWidth(), 190);
    QCOMPARE(list->frameShape(), QFrame::NoFrame);
    QCOMPARE(list->focusPolicy(), Qt::NoFocus);
    QCOMPARE(list->iconSize(), QSize(20, 20));
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts << list->item(row)->text();
        // Every row must carry an icon; categoryIconsShowTheirFigures checks what is drawn in
        // them.
        QVERIFY(!list->item(row)->icon().isNull());
    }
    QCOMPARE(texts, CategoryTexts);
    QCOMPARE(list->currentRow(), 0);

    // Each page opens with its category's text as its title.
    auto *pages = part<QStackedWidget>(&dialog, "pages");
    QCOMPARE(pages->count(), 5);
    QCOMPARE(pages->currentIndex(), 0);
    for (int page = 0; page < pages->count(); ++page) {
        // The first QLabel found on a page is taken as its title, which must be 22 px.
        const QList<QLabel *> labels = pages->widget(page)->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first()->text(), CategoryTexts.at(page));
        QCOMPARE(labels.first()->font().pixelSize(), 22);
    }

    // The dialog stores as it goes: it has no OK, Cancel or Apply.
    QCOMPARE(dialog.findChildren<QPushButton *>().size(), 4);
}

void TestSettingsDialog::rowsShowTheirPages()
{
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = part<QListWidget>(&dialog, "categoryList");
    auto *pages = part<QStackedWidget>(&dialog, "pages");
    // The rows are visited out of order so each click moves the selection; the page index must
    // always equal the row.
    for (const int row : {3, 1, 4, 2, 0}) {
        const QRect itemRect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
        QCOMPARE(list->currentRow(), row);
        QCOMPARE(pages->currentIndex(), row);
    }
}

void TestSettingsDialog::blankAreaKeepsTheShownRowHighlighted()
{
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = part<QListWidget>(&dialog, "categoryList");
    auto *pages = part<QStackedWidget>(&dialog, "pages");
    list->setCurrentRow(2);
    // Below the last row: the page stays, and so does its row's highlight.
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    // A point 10 px above the viewport's bottom, in the column of the last row, lies below every
    // row; the next line checks that no item is there.
    const QPoint blank(last.center().x(), list->viewport()->height() - 10);
    QVERIFY(!list->itemAt(blank));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(pages->currentIndex(), 2);
    QCOMPARE(list->currentRow(), 2);
    // The click selects nothing new and deselects nothing: exactly row 2 stays selected.
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(2)});
    // With Ctrl held, a click on the shown row would take its selection away too.
    const QRect shown = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, shown.center());
    // Row 2 is still the only selected row after the Ctrl click.
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(2)});
}

void TestSettingsDialog::intervalLabelGreysWithItsSpinBox_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("automatic"); // "Enable automatic sync" as stored
    // Signed out, the interval is unusable even with automatic sync on.
    QTest::newRow("signed out") << false << true;
    QTest::newRow("signed in, automatic sync on") << true << true;
    QTest::newRow("signed in, automatic sync off") << true << false;
}

void TestSettingsDialog::intervalLabelGreysWithItsSpinBox()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, automatic);
    // Stored before the dialog is built, so the check box reads it at construction.
    QVERIFY(preferences()->setBool(QStringLiteral("auto_sync"), automatic));
    if (signedIn)
        QVERIFY(signInWithPassword(state()));
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Row 3 shows the Sync page, where the label, the spin box and the check box live.
    part<QListWidget>(&dialog, "categoryList")->setCurrentRow(3);
    auto *label = part<QLabel>(&dialog, "syncIntervalLabel");
    auto *spin = part<QSpinBox>(&dialog, "syncIntervalSpin");
    auto *box = part<QCheckBox>(&dialog, "autoSyncCheck");
    QCOMPARE(label->text(), QStringLiteral("Interval:"));
    QCOMPARE(box->isChecked(), automatic);

    // The interval takes input only where it is used: signed in, with its box ticked.
    const auto verifyUsable = [&](bool usable) {
        QCOMPARE(spin->isEnabled(), usable);
        QCOMPARE(label->isEnabled(), usable);
    };
    // The pair is usable only when both conditions hold, so of the three rows only the second
    // starts usable.
    verifyUsable(signedIn && automatic);
    if (!signedIn) {
        // Signing in while the dialog is open enables the pair at once if the box is ticked.
        QVERIFY(signInWithPassword(state()));
        verifyUsable(automatic);
        return;
    }
    // Ticking the box by hand turns both on and off again, at once.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    verifyUsable(!automatic);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    verifyUsable(automatic);
    // Signing out greys them whatever the box says.
    state()->zentAccount()->auth()->logout();
    QTRY_VERIFY(!state()->zentAccount()->isAuthenticated());
    verifyUsable(false);
}

void TestSettingsDialog::defaultsWithNothingStored()
{
    // The spy starts before the dialog exists, so any write made while building, showing or
    // browsing the dialog is counted.
    QSignalSpy stored(preferences(), &PreferencesRepository::changed);
    {
        SettingsDialog dialog(state());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(part<QComboBox>(&dialog, "themeCombo")->currentText(), QStringLiteral("System"));
        QCOMPARE(part<QComboBox>(&dialog, "themeCombo")->currentData().toString(),
                 QStringLiteral("system"));
        QVERIFY(!part<QCheckBox>(&dialog, "stenoCheck")->isChecked());
        // The body size defaults to 12 with the suffix pt; the interval below defaults to 5 with
        // the suffix min.
        QCOMPARE(part<QSpinBox>(&dialog, "bodySizeSpin")->value(), 12);
        QCOMPARE(part<QSpinBox>(&dialog, "bodySizeSpin")->text(), QStringLiteral("12 pt"));
        QVERIFY(!part<QCheckBox>(&dialog, "closeToTrayCheck")->isChecked());
        QVERIFY(!part<QCheckBox>(&dialog, "startMinimizedCheck")->isChecked());
        QVERIFY(part<QCheckBox>(&dialog, "autoSyncCheck")->isChecked());
        QCOMPARE(part<QSpinBox>(&dialog, "syncIntervalSpin")->text(), QStringLiteral("5 min"));
        QVERIFY(part<QCheckBox>(&dialog, "offlineBannerCheck")->isChecked());
        // Visits all five pages, so a write made when a page is first shown would be caught.
        for (int row = 0; row < 5; ++row)
            part<QListWidget>(&dialog, "categoryList")->setCurrentRow(row);
        dialog.close();
    }
    // Opening, browsing and closing stores nothing; the theme keeps what the
    // theme manager stored at start-up.
    QCOMPARE(stored.count(), 0);
    for (const QString &key : DialogKeys) {
        if (key != QLatin1String("theme_mode"))
            QVERIFY2(!preferences()->get(key).has_value(), qPrintable(key));
    }
}

void TestSettingsDialog::storedValuesShown_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("shown");
    QTest::newRow("theme dark") << "theme_mode"
                                << "dark"
                                << "themeCombo" << QVariant("dark");
    QTest::newRow("theme light") << "theme_mode"
                                 << "light"
                                 << "themeCombo" << QVariant("light");
    // A stored word that matches no item shows System but stays stored as it is.
    QTest::newRow("theme of no item shows System") << "theme_mode"
                                                   << "sepia"
                                                   << "themeCombo" << QVariant("system");
    QTest::newRow("steno stored as true") << "steno_mode"
                                          << "true"
                                          << "stenoCheck" << QVariant(true);
    // In these rows, true, 1 and yes count as on, but on is off.
    QTest::newRow("steno stored as other text is off") << "steno_mode"
                                                       << "on"
                                                       << "stenoCheck" << QVariant(false);
    QTest::newRow("body size") << "editor_body_pt"
                               << "15"
                               << "bodySizeSpin" << QVariant(15);
    // The body size shows within 9 to 18: a stored 30 shows 18, a stored 4 shows 9, and text that
    // is not a number shows the default 12.
    QTest::newRow("body size above the range shows the bound") << "editor_body_pt"
                                                               << "30"
                                                               << "bodySizeSpin" << QVariant(18);
    QTest::newRow("body size below the range shows the bound") << "editor_body_pt"
                                                               << "4"
                                                               << "bodySizeSpin" << QVariant(9);
    QTest::newRow("body size not a number shows the default") << "editor_body_pt"
                                                              << "large"
                                                              << "bodySizeSpin" << QVariant(12);
    QTest::newRow("close to tray") << "close_to_tray"
                                   << "1"
                                   << "closeToTrayCheck" << QVariant(true);
    QTest::newRow("start minimized") << "start_minimized"
                                     << "yes"
                                     << "startMinimizedCheck" << QVariant(true);
    QTest::newRow("automatic sync off") << "auto_sync"
                                        << "0"
                                        << "autoSyncCheck" << QVariant(false);
    QTest::newRow("interval") << "sync_interval_minutes"
                              << "30"
                              << "syncIntervalSpin" << QVariant(30);
    // The interval shows within 1 to 120 minutes: a stored 500 shows 120, and 0 shows 1.
    QTest::newRow("interval above the range shows the bound")
        << "sync_interval_minutes"
        << "500"
        << "syncIntervalSpin" << QVariant(120);
    QTest::newRow("interval zero shows the bound") << "sync_interval_minutes"
                                                   << "0"
                                                   << "syncIntervalSpin" << QVariant(1);
    QTest::newRow("offline banner off") << "show_offline_notification"
                                        << "0"
                                        << "offlineBannerCheck" << QVariant(false);
}

void TestSettingsDialog::storedValuesShown()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);
    // Written before the spy exists, so only writes the dialog makes are counted.
    preferences()->set(key, stored);
    QSignalSpy changed(preferences(), &PreferencesRepository::changed);
    {
        // Never shown: each value is checked as loaded at construction. The dialog is destroyed at
        // the closing brace, before the spy is read.
        SettingsDialog dialog(state());
        QCOMPARE(shownValue(part<QWidget>(&dialog, control)), shown);
    }
    // A value shown differently (clamped, defaulted) stays stored as it was.
    QCOMPARE(changed.count(), 0);
    // value_or gives an empty string for a missing key, which equals none of the stored words in
    // the rows.
    QCOMPARE(preferences()->get(key).value_or(QString()), stored);
}

void TestSettingsDialog::controlsStoreTheirKeyAtOnce_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("keyToPress"); // 0: a mouse click
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // The combo starts at System; Down moves to the next item, light, and End moves to the last,
    // dark.
    QTest::newRow("theme: next item") << "themeCombo" << int(Qt::Key_Down) << "theme_mode"
                                      << "light";
    QTest::newRow("theme: last item") << "themeCombo" << int(Qt::Key_End) << "theme_mode"
                                      << "dark";
    // Check boxes store 1 and 0, not true and false.
    QTest::newRow("steno on") << "stenoCheck" << 0 << "steno_mode"
                              << "1";
    // From the default 12, one step up stores 13 and one step down stores 11; the interval steps
    // from its default 5 to 4.
    QTest::newRow("body size up") << "bodySizeSpin" << int(Qt::Key_Up) << "editor_body_pt"
                                  << "13";
    QTest::newRow("body size down") << "bodySizeSpin" << int(Qt::Key_Down) << "editor_body_pt"
                                    << "11";
    QTest::newRow("close to tray on") << "closeToTrayCheck" << 0 << "close_to_tray"
                                      << "1";
    QTest::newRow("start minimized on") << "startMinimizedCheck" << 0 << "start_minimized"
                                        << "1";
    QTest::newRow("automatic sync off") << "autoSyncCheck" << 0 << "auto_sync"
                                        << "0";
    QTest::newRow("interval down")
        << "syncIntervalSpin" << int(Qt::Key_Down) << "sync_interval_minutes"
        << "4";
    QTest::newRow("offline banner off") << "offlineBannerCheck" << 0 << "show_offline_notification"
                                        << "0";
}

void TestSettingsDialog::controlsStoreTheirKeyAtOnce()
{
    QFETCH(QString, control);
    QFETCH(int, keyToPress);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    // Signed in and on the right page, so the Sync page's controls accept input too.
    const std::unique_ptr<SettingsDialog> dialog = showOnPageOf(control);
    QVERIFY(dialog);
    auto *widget = part<QWidget>(dialog.get(), control);
    QVERIFY(widget->isVisible() && widget->isEnabled());

    // The spy starts after sign-in and showing, so only the change itself is counted.
    QSignalSpy changed(preferences(), &PreferencesRepository::changed);
    change(widget, keyToPress);
    // Stored the moment it changed, once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), key);
    QCOMPARE(preferences()->get(key).value_or(QString()), stored);
}

void TestSettingsDialog::refusedChangeKeepsTheStoredValue_data()
{
    // The same rows are used; the refusing case never reads the stored column.
    controlsStoreTheirKeyAtOnce_data();
}

// A store that refuses the write (a full disk) leaves the setting as it was, the control
// shows it again, and the user is told.
void TestSettingsDialog::refusedChangeKeepsTheStoredValue()
{
    QFETCH(QString, control);
    QFETCH(int, keyToPress);
    QFETCH(QString, key);
    const std::unique_ptr<SettingsDialog> dialog = showOnPageOf(control);
    QVERIFY(dialog);
    auto *widget = part<QWidget>(dialog.get(), control);
    const QVariant shownBefore = shownValue(widget);
    // Whatever is stored beforehand, possibly no value at all, must be what is stored afterwards.
    const std::optional<QString> storedBefore = preferences()->get(key);

    QSqlQuery refuse(state()->notes()->database()->db());
    // Temporary triggers on this connection make every INSERT or UPDATE of the preferences table
    // abort with an error, while reads still work.
    for (const char *event : {"INSERT", "UPDATE"})
        QVERIFY(refuse.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON preferences "
                                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                .arg(QLatin1String(event))));
    QStringList warnings;
    // The warning is a modal box that blocks inside change(). This timer fires every 10 ms inside
    // the box's own event loop, records the box's text and accepts it, so change() can return.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&warnings] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            warnings << box->text();
            box->accept();
        }
    });
    answer.start(10);
    QSignalSpy changed(preferences(), &PreferencesRepository::changed);
    change(widget, keyToPress);
    answer.stop();

    QCOMPARE(warnings, QStringList{QStringLiteral(
                           "The setting could not be saved, so it keeps its previous value.")});
    // A refused write emits no changed signal, keeps the stored value and puts the control back to
    // what it showed.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(preferences()->get(key), storedBefore);
    QCOMPARE(shownValue(widget), shownBefore);
}

void TestSettingsDialog::bodySizeArrowKeysStoreEachStep()
{
    QStringList written;
    // Records the stored value each time the body size key is written, in the order of the writes.
    connect(preferences(), &PreferencesRepository::changed, this, [&](const QString &key) {
        if (key == PreferenceKeys::EditorBodyPoints)
            written << preferences()->get(key).value_or(QString());
    });
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Row 1 is the Editor page, which holds the spin box.
    part<QListWidget>(&dialog, "categoryList")->setCurrentRow(1);
    auto *spin = part<QSpinBox>(&dialog, "bodySizeSpin");
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Up);
    // Each arrow press stores at once: 12 becomes 13, then 14, in two writes.
    QCOMPARE(written, (QStringList{"13", "14"}));
    QCOMPARE(spin->text(), QStringLiteral("14 pt"));

    // The range ends at 18: pressing on at the top stores nothing more.
    spin->setValue(18);
    written.clear();
    QTest::keyClick(spin, Qt::Key_Up);
    QVERIFY(written.isEmpty());
}

void TestSettingsDialog::themeWordInOtherLetterCase()
{
    // The capitalised Dark matches no item's data, so the combo shows System, and opening the
    // dialog does not rewrite the stored text.
    preferences()->set(PreferenceKeys::ThemeMode, QStringLiteral("Dark"));
    SettingsDialog dialog(state());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *combo = part<QComboBox>(&dialog, "themeCombo");
    QCOMPARE(combo->currentText(), QStringLiteral("System"));
    QCOMPARE(preferences()->get(PreferenceKeys::ThemeMode).value_or(QString()),
             QStringLiteral("Dark"));

    QTest::keyClick(combo, Qt::Key_End);
    QCOMPARE(combo->currentText(), QStringLiteral("Dark"));
    // Choosing an item stores the item's lower-case data, replacing Dark with dark.
    QCOMPARE(preferences()->get(PreferenceKeys::ThemeMode).value_or(QString()),
             QStringLiteral("dark"));
}

void TestSettingsDialog::chromeFollowsTheTheme_data()
{
    QTest::addColumn<int>("theme");
    // Read only for the System rows, where the theme follows this scheme.
    QTest::addColumn<QString>("systemScheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << int(ThemeManager::Dark) << QString() << true;
    QTest::newRow("light") << int(ThemeManager::Light) << QString() << false;
    QTest::newRow("system, dark scheme") << int(ThemeManager::System) << "dark" << true;
    QTest::newRow("system, light scheme") << int(ThemeManager::System) << "light" << false;
}

void TestSettingsDialog::chromeFollowsTheTheme()
{
    QFETCH(int, theme);
    QFETCH(QString, systemScheme);
    QFETCH(bool, dark);
    // Set only for the System rows; cleanup unsets it.
    if (!systemScheme.isEmpty())
        qputenv("NOTES_COLOR_SCHEME", systemScheme.toLatin1());
    // Built in the opposite set, then switched while open.
    state()->themeManager()->applyTheme(dark ? ThemeManager::Light : ThemeManager::Dark);
    SettingsDialog dialog(state());
    auto *list = part<QListWidget>(&dialog, "categoryList");
    const QString before = list->styleSheet();

    // Switching while the dialog is open must change the list's style sheet in place.
    state()->themeManager()->applyTheme(ThemeManager::Theme(theme));
    const QString sheet = list->styleSheet();
    QVERIFY(sheet != before);
    // The whole sheet is compared as one string, spaces included, so any change to its text fails
    // the case.
    const QString expected =
        dark ? QStringLiteral(
                   "QListWidget {  background: #1B1E22;  border: none;  padding: 14px 10px;  "
                   "font-family: 'IBM Plex Sans';  font-size: 13px;}QListWidget::item {  color: "
                   "#D7DBE0;  padding: 9px 12px;  border-radius: 6px;}QListWidget::item:hover { "
                   "background: #24272C; }QListWidget::item:selected { background: #30343A; "
                   "color: #FFFFFF; }")
             : QStringLiteral(
                   "QListWidget {  background: #F2F4F7;  border: none;  padding: 14px 10px;  "
                   "font-family: 'IBM Plex Sans';  font-size: 13px;}QListWidget::item {  color: "
                   "#2B3138;  padding: 9px 12px;  border-radius: 6px;}QListWidget::item:hover { "
                   "background: #E6E9EE; }QListWidget::item:selected { background: #D9E1EA; "
                   "color: #1A1F26; }");
    QCOMPARE(sheet, expected);

    // Every icon's disc is repainted in the set's colour, on the selected row too
    // (untinted by the highlight colour).
    const QColor disc(dark ? "#2B3138" : "#DDE3EA");
    for (int row = 0; row < list->count(); ++row) {
        QCOMPARE(iconImage(list, row).pixelColor(4, 20), disc);
        // The selected-mode pixmap must show the same disc colour, so the icon is not tinted when
        // its row is highlighted.
        QCOMPARE(iconImage(list, row, QIcon::Selected).pixelColor(4, 20), disc);
    }
}

void TestSettingsDialog::categoryIconsShowTheirFigures_data()
{
    // A pixel on one stroke of each figure, in the icon's 40 × 40 device pixels.
    QTest::addColumn<int>("row");
    QTest::addColumn<QPoint>("onStroke");
    QTest::newRow("crescent moon: outer arc") << 0 << QPoint(16, 27);
    QTest::newRow("pencil: the line under it") << 1 << QPoint(25, 29);
    QTest::newRow("window: title bar line") << 2 << QPoint(20, 16);
    QTest::newRow("circular arrows: upper arrow head") << 3 << QPoint(30, 12);
    QTest::newRow("person: shoulders") << 4 << QPoint(20, 21);
}

void TestSettingsDialog::categoryIconsShowTheirFigures()
{
    QFETCH(int, row);
    QFETCH(QPoint, onStroke);
    // The light theme, so the disc and drawing colours are known.
    state()->themeManager()->applyTheme(ThemeManager::Light);
    SettingsDialog dialog(state());
    const QImage image = iconImage(part<QListWidget>(&dialog, "categoryList"), row);
    // 40 × 40, from 20 × 20 at a device pixel ratio of 2.0.
    QCOMPARE(image.size(), QSize(40, 40));
    const QColor disc("#DDE3EA");
    const QColor drawing("#2B3138");
    // The top-left corner is transparent, outside the disc.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(4, 20), disc);
    // Antialiased strokes blend into the disc, so the probe only has to be nearer the drawing
    // colour than the disc colour.
    QVERIFY(nearer(image.pixelColor(onStroke), drawing, disc));
}

void TestSettingsDialog::nothingReachesAClosedDialog_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("closed and deleted") << true;
    QTest::newRow("closed, deletion still pending") << false;
}

void TestSettingsDialog::nothingReachesAClosedDialog()
{
    QFETCH(bool, deleted);
    // Signed in, so the Account page offers manageAccountButton, and clicking it puts an
    // AccountScreen among the dialog's children.
    QVERIFY(signInWithPassword(state()));
    auto *dialog = new SettingsDialog(state());
    // Closing deletes the dialog through a posted deferred delete, not at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSyncStateText(QStringLiteral("Synced"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->findChild<QListWidget *>(QStringLiteral("categoryList"))->setCurrentRow(4);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("manageAccountButton")),
                      Qt::LeftButton);
    // A QPointer becomes null when its object is destroyed, which is how both deletions are
    // observed.
    QPointer<SettingsDialog> watched(dialog);
    QPointer<ZentAccount::AccountScreen> screen = dialog->findChild<ZentAccount::AccountScreen *>();
    QVERIFY(screen);

    dialog->close();
    if (deleted) {
        // QTRY processes events, so the pending delete runs; the account screen, a child of the
        // dialog, goes with it.
        QTRY_VERIFY(watched.isNull());
        QVERIFY(screen.isNull());
    }

    // The long-lived objects go on. These reach a dialog whose deletion is
    // still pending at once, before any event is processed.
    state()->zentAccount()->auth()->logout();
    // Checked at once without waiting, because no event may be processed before the signals below.
    QVERIFY(!state()->zentAccount()->isAuthenticated());
    state()->themeManager()->applyTheme(ThemeManager::Dark);
    state()->themeManager()->applyTheme(ThemeManager::Light);
    for (const QString &key : DialogKeys)
        preferences()->set(key, QStringLiteral("1"));
    // Nothing has processed events since close(), so in the pending row the dialog is still alive
    // and has received every signal above.
    QCOMPARE(watched.isNull(), deleted);

    // Sign-in spins the event loop; QTRY_VERIFY below then confirms that the pending delete has
    // run and that the account screen went with it.
    QVERIFY(signInWithPassword(state()));
    state()->themeManager()->applyTheme(ThemeManager::Dark);
    QTRY_VERIFY(watched.isNull());
    QVERIFY(screen.isNull());
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
