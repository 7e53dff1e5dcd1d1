// SPDX-License-Identifier: MIT
#include "theme/thememanager.h"

#include "storage/database.h"
#include "storage/platform.h"
#include "storage/preferencesrepository.h"
#include "tests/support/temporarydatadir.h"
#include "theme/style.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>

#include <memory>

class TestThemeManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void namesOfThemes_data();
    void namesOfThemes();
    void appliesAndStoresTheTheme_data();
    void appliesAndStoresTheTheme();
    void reapplyingInstallsAndAnnouncesAgain();
    void storedNameWithCapitalIsTheSystemTheme();
    void currentThemeName_data();
    void currentThemeName();
    void paletteColours();
    void worksWithoutPreferences();
    void checkBoxFramesStandOut_data();
    void checkBoxFramesStandOut();
    void indicatorOptionIsReleasedAfterPainting_data();
    void indicatorOptionIsReleasedAfterPainting();
    void dialogButtonsCarryTextAlone();
    void buttonTextKeepsClearOfTheEdges();
    void messageBoxMarksInTheThemeColours_data();
    void messageBoxMarksInTheThemeColours();

private:
    // Made fresh for every test function: a temporary data directory, a database opened inside it
    // and preferences over that database; cleanup releases them in the reverse order.
    std::unique_ptr<NotesTest::TemporaryDataDir> m_dataDir;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<PreferencesRepository> m_preferences;
};

void TestThemeManager::initTestCase()
{
    // Registering the enum lets QSignalSpy keep themeChanged's Theme argument in a QVariant, which
    // is read back below with value<ThemeManager::Theme>().
    qRegisterMetaType<ThemeManager::Theme>();
}

void TestThemeManager::init()
{
    m_dataDir = std::make_unique<NotesTest::TemporaryDataDir>();
    m_database = std::make_unique<Database>();
    // The database is opened only after the temporary data directory exists, and its migrations
    // must succeed before the preferences can read or write theme_mode.
    QVERIFY(m_database->open(Platform::databasePath()));
    QVERIFY(m_database->runMigrations());
    m_preferences = std::make_unique<PreferencesRepository>(m_database.get());
}

void TestThemeManager::cleanup()
{
    // Tests that force the scheme through the environment would otherwise leave it set for the
    // next test.
    qunsetenv("NOTES_COLOR_SCHEME");
    // The preferences hold a raw pointer to the database, so they are released before it, and the
    // database before its directory.
    m_preferences.reset();
    m_database.reset();
    m_dataDir.reset();
}

void TestThemeManager::namesOfThemes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("light") << "light" << int(ThemeManager::Light) << "light";
    QTest::newRow("dark") << "dark" << int(ThemeManager::Dark) << "dark";
    QTest::newRow("system") << "system" << int(ThemeManager::System) << "system";
    // Names are matched exactly and with letter case: "Dark", "System", an empty string and
    // unknown words all fall back to System.
    QTest::newRow("capital") << "Dark" << int(ThemeManager::System) << "system";
    QTest::newRow("System") << "System" << int(ThemeManager::System) << "system";
    QTest::newRow("empty") << "" << int(ThemeManager::System) << "system";
    QTest::newRow("other word") << "solarized" << int(ThemeManager::System) << "system";
}

void TestThemeManager::namesOfThemes()
{
    QFETCH(QString, name);
    QFETCH(int, theme);
    QFETCH(QString, canonical);
    QCOMPARE(int(ThemeManager::themeFromName(name)), theme);
    // themeName returns the lowercase canonical name, so mapping a name to a theme and back turns
    // every fallback into "system".
    QCOMPARE(ThemeManager::themeName(ThemeManager::Theme(theme)), canonical);
}

void TestThemeManager::appliesAndStoresTheTheme_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QByteArray>("systemScheme");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("stored");
    // An empty systemScheme leaves NOTES_COLOR_SCHEME unset; the System rows force the scheme so
    // that their expected darkness does not depend on the machine running the test.
    QTest::newRow("dark") << int(ThemeManager::Dark) << QByteArray() << true << "dark";
    QTest::newRow("light") << int(ThemeManager::Light) << QByteArray() << false << "light";
    QTest::newRow("system that is dark")
        << int(ThemeManager::System) << QByteArray("dark") << true << "system";
    QTest::newRow("system that is light")
        << int(ThemeManager::System) << QByteArray("light") << false << "system";
}

void TestThemeManager::appliesAndStoresTheTheme()
{
    QFETCH(int, theme);
    QFETCH(QByteArray, systemScheme);
    QFETCH(bool, dark);
    QFETCH(QString, stored);
    if (!systemScheme.isEmpty())
        qputenv("NOTES_COLOR_SCHEME", systemScheme);

    ThemeManager manager(m_preferences.get());
    QSignalSpy changed(&manager, &ThemeManager::themeChanged);
    manager.applyTheme(ThemeManager::Theme(theme));

    // Exactly one themeChanged per applyTheme, carrying the theme that was asked for; for the
    // System rows that is System, not the light or dark theme it resolved to.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<ThemeManager::Theme>(), ThemeManager::Theme(theme));
    QCOMPARE(Style::Color::isDark(), dark);
    // The window colour of the installed palette is one of two fixed values, chosen only by
    // whether the theme resolved to dark.
    QCOMPARE(QApplication::palette().color(QPalette::Window),
             QColor(QLatin1String(dark ? "#1E1E1E" : "#FAFAFA")));
    // The stored value is the canonical name of the requested theme, so System is stored as
    // "system" even when it resolved to dark.
    QCOMPARE(m_preferences->get(QStringLiteral("theme_mode")).value_or(QString()), stored);
}

void TestThemeManager::reapplyingInstallsAndAnnouncesAgain()
{
    ThemeManager manager(m_preferences.get());
    manager.applyTheme(ThemeManager::Dark);
    // The spies are made after the first apply, so they count only what the second apply does.
    QSignalSpy changed(&manager, &ThemeManager::themeChanged);
    QSignalSpy stored(m_preferences.get(), &PreferencesRepository::changed);

    // Someone else installed another palette meanwhile.
    QApplication::setPalette(QPalette(Qt::white));
    // Applying the same theme by name installs the dark palette again over the white one and emits
    // themeChanged again, while PreferencesRepository::changed stays silent because the stored
    // name is already "dark".
    manager.applyTheme(QStringLiteral("dark"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(stored.count(), 0);
    QVERIFY(Style::Color::isDark());
    QCOMPARE(m_preferences->get(QStringLiteral("theme_mode")).value_or(QString()),
             QStringLiteral("dark"));
}

void TestThemeManager::storedNameWithCapitalIsTheSystemTheme()
{
    qputenv("NOTES_COLOR_SCHEME", "light");
    // "Dark" with a capital is not a known name, so it resolves to System; with the environment
    // forcing light, the result is light and the stored value becomes "system".
    m_preferences->set(QStringLiteral("theme_mode"), QStringLiteral("Dark"));
    ThemeManager manager(m_preferences.get());
    // The "system" default applies only when no theme_mode is stored; here "Dark" is stored, so it
    // is the value applied.
    manager.applyTheme(m_preferences->get(QStringLiteral("theme_mode"), QStringLiteral("system")));
    QVERIFY(!Style::Color::isDark());
    QCOMPARE(m_preferences->get(QStringLiteral("theme_mode")).value_or(QString()),
             QStringLiteral("system"));
}

void TestThemeManager::currentThemeName_data()
{
    QTest::addColumn<QString>("applied"); // empty: none applied
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("dark");

    // A null applied string means applyTheme is never called; currentThemeName then reports
    // "system" although "dark" is stored.
    QTest::newRow("none applied yet") << QString() << "system" << false;
    QTest::newRow("dark") << "dark"
                          << "dark" << true;
    QTest::newRow("light") << "light"
                           << "light" << false;
    QTest::newRow("capital") << "Dark"
                             << "system" << false;
    // The empty string is not null, so unlike the first row it is applied; it resolves to System,
    // which is light under the forced scheme.
    QTest::newRow("blank") << ""
                           << "system" << false;
}

// The name of the theme that was applied, whatever the stored text was.
void TestThemeManager::currentThemeName()
{
    QFETCH(QString, applied);
    QFETCH(QString, current);
    QFETCH(bool, dark);
    qputenv("NOTES_COLOR_SCHEME", "light");
    m_preferences->set(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    ThemeManager manager(m_preferences.get());
    if (!applied.isNull())
        manager.applyTheme(applied);
    QCOMPARE(manager.currentThemeName(), current);
    if (!applied.isNull()) {
        QCOMPARE(Style::Color::isDark(), dark);
        // After an apply, the stored value is the canonical name, so the "dark" stored above
        // becomes "system" in the capital and blank rows.
        QCOMPARE(m_preferences->get(QStringLiteral("theme_mode")), std::optional(current));
    }
}

void TestThemeManager::paletteColours()
{
    // A null preferences pointer is allowed, and the two palette methods can be called directly,
    // without going through applyTheme.
    ThemeManager manager(nullptr);
    manager.applyLightPalette();
    QPalette palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Active, QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
    // Highlight is checked in the Inactive group, so the light palette must set the Inactive
    // colours as well as the Active ones.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(0x15, 0x65, 0xC0));
    QCOMPARE(palette.color(QPalette::Active, QPalette::PlaceholderText), QColor(0x54, 0x6E, 0x7A));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Dark), QColor(0xB0, 0xBE, 0xC5));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QColor(0x21, 0x21, 0x21));
    // Disabled text and disabled button text share one grey in the light palette.
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x9E, 0x9E, 0x9E));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x9E, 0x9E, 0x9E));

    manager.applyDarkPalette();
    palette = QApplication::palette();
    QCOMPARE(palette.color(QPalette::Active, QPalette::AlternateBase), QColor(0x2A, 0x2A, 0x2A));
    // In the dark palette, highlighted text takes the dark window colour, so selected text is
    // drawn dark on the light blue highlight.
    QCOMPARE(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(0x1E, 0x1E, 0x1E));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(0x42, 0xA5, 0xF5));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Light), QColor(0x3A, 0x3A, 0x3A));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText), QColor(0x55, 0x55, 0x55));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Window), QColor(0x1E, 0x1E, 0x1E));
}

void TestThemeManager::worksWithoutPreferences()
{
    // Without preferences, applyTheme still installs palettes and emits themeChanged, and
    // currentThemeName follows the last theme applied.
    ThemeManager manager(nullptr);
    QSignalSpy changed(&manager, &ThemeManager::themeChanged);
    manager.applyTheme(ThemeManager::Dark);
    QVERIFY(Style::Color::isDark());
    manager.applyTheme(ThemeManager::Light);
    QVERIFY(!Style::Color::isDark());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().value<ThemeManager::Theme>(), ThemeManager::Light);
    QCOMPARE(manager.currentThemeName(), QStringLiteral("light"));
}

void TestThemeManager::checkBoxFramesStandOut_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("radio");
    QTest::newRow("check box, dark") << "dark" << false;
    QTest::newRow("radio button, dark") << "dark" << true;
    QTest::newRow("check box, light") << "light" << false;
    QTest::newRow("radio button, light") << "light" << true;
}

void TestThemeManager::checkBoxFramesStandOut()
{
    QFETCH(QString, theme);
    QFETCH(bool, radio);
    ThemeManager manager(nullptr);
    manager.applyTheme(theme);

    // An unchecked indicator without text: all that is drawn is its frame and field.
    std::unique_ptr<QAbstractButton> button;
    if (radio)
        button = std::make_unique<QRadioButton>();
    else
        button = std::make_unique<QCheckBox>();
    // Sized to its hint, the button holds only its indicator, so nearly every pixel of the image
    // belongs to the frame or to the background.
    button->resize(button->sizeHint());
    QImage image(button->size(), QImage::Format_RGB32);
    // The image is filled with the window colour beforehand, so only pixels the button actually
    // paints can differ from the window.
    image.fill(QApplication::palette().color(QPalette::Window));
    button->render(&image);

    // Contrast is the largest lightness difference from the window over all pixels; for example, a
    // frame of lightness 80 on the dark window of lightness 30 gives 50.
    const int window = QApplication::palette().color(QPalette::Window).lightness();
    int contrast = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            contrast = std::max(contrast, std::abs(QColor(image.pixel(x, y)).lightness() - window));
    }
    // The light frame differs by about fifty steps of 255; the dark one used to
    // differ by about ten.
    QVERIFY2(contrast >= 45, qPrintable(QStringLiteral("frame contrast %1").arg(contrast)));
}

void TestThemeManager::indicatorOptionIsReleasedAfterPainting_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<bool>("viewItem"); // else a button's option
    QTest::newRow("check box") << int(QStyle::PE_IndicatorCheckBox) << false;
    QTest::newRow("radio button") << int(QStyle::PE_IndicatorRadioButton) << false;
    QTest::newRow("check box of a view's item") << int(QStyle::PE_IndicatorCheckBox) << true;
}

// On a dark window the frame is drawn from a copy of the option: the copy's share of the
// option's text goes with it, or every paint of an indicator would keep a text for good.
void TestThemeManager::indicatorOptionIsReleasedAfterPainting()
{
    QFETCH(int, element);
    QFETCH(bool, viewItem);
    ThemeManager manager(nullptr);
    manager.applyTheme(ThemeManager::Dark);

    QStyleOptionButton button;
    QStyleOptionViewItem item;
    // One option of either type is painted through a base-class pointer, and text refers to the
    // text member of whichever option was chosen.
    QStyleOption *option = viewItem ? static_cast<QStyleOption *>(&item) : &button;
    QString &text = viewItem ? item.text : button.text;
    text = QStringLiteral("Include in To-Dos").repeated(2); // data of its own, not shared
    option->palette = QApplication::palette();
    option->rect = QRect(0, 0, 24, 24);
    option->state = QStyle::State_Enabled | QStyle::State_Off;
    // isDetached holds only while this string is the sole owner of its data; if painting left a
    // copy of the option alive, the text would be shared and this check would fail.
    QVERIFY(text.isDetached());

    QImage image(option->rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    // Drawn by the application style as it stands after the dark theme was applied.
    QApplication::style()->drawPrimitive(QStyle::PrimitiveElement(element), option, &painter);
    painter.end();
    QVERIFY(text.isDetached());
}

void TestThemeManager::dialogButtonsCarryTextAlone()
{
    ThemeManager manager(nullptr);
    manager.applyTheme(ThemeManager::Light);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    // Under the light theme, no standard button, whether in a button box or in a message box, may
    // carry an icon; a failure names the button's text.
    for (QAbstractButton *button : buttons.buttons())
        QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
    QMessageBox question(QMessageBox::Question, QStringLiteral("Delete"), QStringLiteral("Sure?"),
                         QMessageBox::Yes | QMessageBox::No);
    for (QAbstractButton *button : question.buttons())
        QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
}

void TestThemeManager::buttonTextKeepsClearOfTheEdges()
{
    ThemeManager manager(nullptr);
    manager.applyTheme(ThemeManager::Light);
    QPushButton button(QStringLiteral("Manage Account…"));
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    // The size hint must leave at least 12 px beside the text on each side; for example, 100 px of
    // text needs a hint at least 124 px wide.
    QVERIFY2(
        button.sizeHint().width() - text >= 2 * 12,
        qPrintable(
            QStringLiteral("%1 px for %2 px of text").arg(button.sizeHint().width()).arg(text)));
}

void TestThemeManager::messageBoxMarksInTheThemeColours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("disc");
    // Each theme gets four rows: question and information share the accent, which equals the
    // Highlight colour checked in paletteColours, while warning and critical have their own colour
    // for each theme.
    for (const char *theme : {"light", "dark"}) {
        const bool dark = QByteArray(theme) == "dark";
        const QColor accent(dark ? "#42A5F5" : "#1565C0");
        QTest::addRow("question, %s", theme) << theme << int(QMessageBox::Question) << accent;
        QTest::addRow("information, %s", theme) << theme << int(QMessageBox::Information) << accent;
        QTest::addRow("warning, %s", theme)
            << theme << int(QMessageBox::Warning) << QColor(dark ? "#FFCA28" : "#F9A825");
        QTest::addRow("critical, %s", theme)
            << theme << int(QMessageBox::Critical) << QColor(dark ? "#EF9A9A" : "#C62828");
    }
}

void TestThemeManager::messageBoxMarksInTheThemeColours()
{
    QFETCH(QString, theme);
    QFETCH(int, icon);
    QFETCH(QColor, disc);
    ThemeManager manager(nullptr);
    manager.applyTheme(theme);
    QMessageBox box(QMessageBox::Icon(icon), QStringLiteral("Title"), QStringLiteral("Text"));
    // The disc fills the mark's square; left of the centre there is only the disc.
    const QImage image = box.iconPixmap().toImage();
    QVERIFY(!image.isNull());
    // The sample point lies a sixth of the way in from the left at half height, for example (8,
    // 24) in a 48 by 48 pixmap.
    const QColor left = image.pixelColor(image.width() / 6, image.height() / 2);
    // name() gives #RRGGBB without alpha, so only the disc's red, green and blue must match
    // exactly.
    QCOMPARE(left.name(), disc.name());
}

QTEST_MAIN(TestThemeManager)
#include "tst_thememanager.moc"
