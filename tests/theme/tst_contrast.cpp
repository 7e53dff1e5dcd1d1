// SPDX-License-Identifier: MIT
// Every text the program draws reads on its background in both themes: the
// colours are the ones the themes hand out at run time, measured as contrast
// ratios against the 4.5:1 that body text needs.
#include "document/editortheme.h"
#include "tests/support/contrast.h"
#include "theme/style.h"
#include "theme/thememanager.h"
#include "widgets/notelist/noterowstyle.h"
#include "widgets/sidebar/sidebarrowstyle.h"
#include "widgets/statusbar/statusbarstyle.h"
#include "windows/settings/settingsdialog.h"

#include <QApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTest>

namespace {

// The minimum ratio every text and background pair below must reach.
constexpr double ReadableContrast = 4.5;

/// The first colour a style sheet gives after `property:` in the rule that starts
/// with `selector`.
QColor sheetColour(const QString &sheet, const QString &selector, const QString &property)
{
    // The rule is found by the exact text "selector {", so "QListWidget {" cannot match
    // "QListWidget::item {". A missing rule gives an invalid colour, which
    // textReadsOnItsBackground then fails.
    const int rule = sheet.indexOf(selector + QLatin1String(" {"));
    if (rule < 0)
        return QColor();
    // The search is limited to text before the rule's closing brace, so a property from a later
    // rule is never picked up. Only six-digit hex colours are recognised.
    const int end = sheet.indexOf(QLatin1Char('}'), rule);
    const QRegularExpression pattern(QRegularExpression::escape(property) +
                                     QStringLiteral(":\\s*(#[0-9A-Fa-f]{6})"));
    const QRegularExpressionMatch match = pattern.match(sheet.mid(rule, end - rule));
    return match.hasMatch() ? QColor(match.captured(1)) : QColor();
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void textReadsOnItsBackground_data();
    void textReadsOnItsBackground();

private:
    static void addRowsOfTheTheme(ThemeManager::Theme theme);
};

// Applies the theme and reads every colour while it is in force, so all rows of one theme are
// added before the next theme is applied. Each row is named "theme: what" so a failure shows which
// theme it came from.
void TestContrast::addRowsOfTheTheme(ThemeManager::Theme theme)
{
    ThemeManager themes(nullptr);
    themes.applyTheme(theme);
    const QString name = ThemeManager::themeName(theme);
    const auto row = [&name](const char *what, const QColor &text, const QColor &background) {
        QTest::newRow(qPrintable(name + QLatin1String(": ") + QLatin1String(what)))
            << text << background;
    };

    // The palette is copied after applyTheme; a copy taken earlier would hold the previous theme's
    // colours.
    const QPalette palette = QGuiApplication::palette();
    const auto colour = [&palette](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role);
    };
    row("window text", colour(QPalette::WindowText), colour(QPalette::Window));
    row("text in fields", colour(QPalette::Text), colour(QPalette::Base));
    row("text on alternate rows", colour(QPalette::Text), colour(QPalette::AlternateBase));
    row("button text", colour(QPalette::ButtonText), colour(QPalette::Button));
    row("selected text", colour(QPalette::HighlightedText), colour(QPalette::Highlight));
    row("tool tips", colour(QPalette::ToolTipText), colour(QPalette::ToolTipBase));
    row("descriptions on the window", colour(QPalette::PlaceholderText), colour(QPalette::Window));
    row("placeholders in fields", colour(QPalette::PlaceholderText), colour(QPalette::Base));
    row("secondary text on the window", Style::Color::secondaryText(), colour(QPalette::Window));

    row("links in the editor", Style::Color::link(), colour(QPalette::Base));
    row("links on the window", Style::Color::link(), colour(QPalette::Window));
    row("inline code", EditorTheme::inlineCodeFgColor(), EditorTheme::inlineCodeBgColor());
    row("code blocks", EditorTheme::mutedTextColor(), EditorTheme::codeBlockBgColor());
    row("muted headings", EditorTheme::mutedTextColor(), colour(QPalette::Base));
    row("table header cells", colour(QPalette::Text), EditorTheme::tableHeaderBackground());

    const QString statusBar = Style::statusBarStylesheet();
    row("status bar", sheetColour(statusBar, QStringLiteral("QStatusBar"), QStringLiteral("color")),
        colour(QPalette::Window));

    const NoteRowColors notes = NoteRowColors::fromPalette(palette);
    const SidebarRowColors sidebar = SidebarRowColors::fromPalette(palette);
    // Each text colour of a note row is checked on the plain, hovered and selected backgrounds,
    // which gives three rows for each colour.
    const struct
    {
        const char *what;
        QColor background;
    } rowStates[] = {
        {"", notes.background},
        {" (hovered)", notes.hoverBackground},
        {" (selected)", notes.selectedBackground},
    };
    for (const auto &state : rowStates) {
        // The state's suffix, such as " (hovered)", is appended to the row name so the three rows
        // stay distinct.
        const auto rowIn = [&](const char *what, const QColor &text) {
            row(qPrintable(QLatin1String(what) + QLatin1String(state.what)), text,
                state.background);
        };
        rowIn("note title", notes.title);
        rowIn("note without title", notes.emptyTitle);
        rowIn("note preview", notes.preview);
        rowIn("note date and notebook", notes.meta);
    }
    const struct
    {
        const char *what;
        QColor background;
    } sidebarStates[] = {
        {"", sidebar.background},
        {" (hovered)", sidebar.hoverBackground},
        {" (selected)", sidebar.selectedBackground},
    };
    // The sidebar gets the same three backgrounds, for the notebook name and the count.
    for (const auto &state : sidebarStates) {
        const auto rowIn = [&](const char *what, const QColor &text) {
            row(qPrintable(QLatin1String(what) + QLatin1String(state.what)), text,
                state.background);
        };
        rowIn("notebook name", sidebar.name);
        rowIn("notebook count", sidebar.muted);
    }

    // The Preferences' category list, which the account windows wear too.
    const QString navigation = SettingsDialog::navigationStyleSheet();
    // The item text colour is checked against this list background and, below, against the hover
    // background.
    const QColor listBackground =
        sheetColour(navigation, QStringLiteral("QListWidget"), QStringLiteral("background"));
    row("navigation rows",
        sheetColour(navigation, QStringLiteral("QListWidget::item"), QStringLiteral("color")),
        listBackground);
    row("hovered navigation row",
        sheetColour(navigation, QStringLiteral("QListWidget::item"), QStringLiteral("color")),
        sheetColour(navigation, QStringLiteral("QListWidget::item:hover"),
                    QStringLiteral("background")));
    row("selected navigation row",
        sheetColour(navigation, QStringLiteral("QListWidget::item:selected"),
                    QStringLiteral("color")),
        sheetColour(navigation, QStringLiteral("QListWidget::item:selected"),
                    QStringLiteral("background")));
}

// Light rows are added, then Dark rows, into one table.
void TestContrast::textReadsOnItsBackground_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    addRowsOfTheTheme(ThemeManager::Light);
    addRowsOfTheTheme(ThemeManager::Dark);
}

void TestContrast::textReadsOnItsBackground()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    // A colour that sheetColour could not find is invalid and fails here, before any ratio is
    // computed.
    QVERIFY(text.isValid() && background.isValid());
    const double ratio = NotesTest::contrastRatio(text, background);
    // The failure message gives both colours and the ratio to two decimals, for example "#777777
    // on #ffffff: 4.48:1".
    QVERIFY2(ratio >= ReadableContrast, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                       .arg(text.name(), background.name())
                                                       .arg(ratio, 0, 'f', 2)));
}

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
