// SPDX-License-Identifier: MIT
// The preferences window's frame: the window, the category list with its
// painted icons and light or dark colours, page switching, and the building
// blocks the pages are made of.
#include "windows/settings/settingsdialog.h"

#include "state/appstate.h"
#include "sync/syncengine.h"
#include "theme/style.h"
#include "theme/thememanager.h"
#include "windows/settings/settingsicons.h"

#include <ZentAccount/accountscreen.h>
#include <ZentAccount/client.h>

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Fixed width in pixels; the pages get stretch factor 1 in the layout, so all the width the window
// gains goes to them.
constexpr int CategoryListWidth = 190;
constexpr int CategoryIconSize = 20;
// Used on all four sides of every page by startPage().
constexpr int PageMargin = 28;
constexpr int PageSpacing = 10;

const QString FontFamily = QStringLiteral("IBM Plex Sans");

// Sizes are in pixels, not points, like the px font size in the category list's style sheet.
QFont pixelFont(int pixelSize, QFont::Weight weight)
{
    QFont font(FontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont pageTitleFont()
{
    return Style::Font::pageTitle();
}

QFont sectionTitleFont()
{
    // Section titles are 14 px, one pixel above the 13 px rows of the category list.
    return pixelFont(14, QFont::Medium);
}

QFont sectionDescriptionFont()
{
    return Style::Font::pageDescription();
}

/// The colours of the category list in one theme.
struct ChromeColors
{
    // Each field is a "#RRGGBB" text, read through QLatin1String into either a style sheet or a
    // QColor.
    const char *listBackground;
    const char *rowText;
    const char *hoveredRow;
    const char *selectedRow;
    const char *selectedRowText;
    const char *iconDisc;
    const char *iconDrawing;
};

// The seven values fill the fields in the order they are declared: list background, row text,
// hovered row, selected row, selected row text, icon disc, icon drawing.
constexpr ChromeColors DarkChrome{"#1B1E22", "#D7DBE0", "#24272C", "#30343A",
                                  "#FFFFFF", "#2B3138", "#D7DBE0"};
constexpr ChromeColors LightChrome{"#F2F4F7", "#2B3138", "#E6E9EE", "#D9E1EA",
                                   "#1A1F26", "#DDE3EA", "#2B3138"};

// navigationStyleSheet() fills %1 to %5 from the first five fields; the icon colours are not part
// of the sheet but are painted into the icons by rebuildChrome().
const QString CategoryListStyleSheet =
    QStringLiteral("QListWidget {"
                   "  background: %1;"
                   "  border: none;"
                   "  padding: 14px 10px;"
                   "  font-family: 'IBM Plex Sans';"
                   "  font-size: 13px;"
                   "}"
                   "QListWidget::item {"
                   "  color: %2;"
                   "  padding: 9px 12px;"
                   "  border-radius: 6px;"
                   "}"
                   "QListWidget::item:hover { background: %3; }"
                   "QListWidget::item:selected { background: %4; color: %5; }");

const ChromeColors &chromeColors()
{
    // The choice is made at each call from the palette in force, so a call after a theme change
    // returns the other set.
    return Style::Color::isDark() ? DarkChrome : LightChrome;
}

} // namespace

QString SettingsDialog::navigationStyleSheet()
{
    const ChromeColors &colors = chromeColors();
    return CategoryListStyleSheet.arg(
        QLatin1String(colors.listBackground), QLatin1String(colors.rowText),
        QLatin1String(colors.hoveredRow), QLatin1String(colors.selectedRow),
        QLatin1String(colors.selectedRowText));
}

namespace {

/// Each category's icon, in list order.
constexpr SettingsIcons::Figure CategoryFigures[] = {
    SettingsIcons::Figure::CrescentMoon, SettingsIcons::Figure::Pencil,
    SettingsIcons::Figure::Window,       SettingsIcons::Figure::CircularArrows,
    SettingsIcons::Figure::Person,
};

} // namespace

SettingsDialog::SettingsDialog(AppState *state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setWindowTitle(tr("Preferences"));
    setMinimumSize(720, 520);
    resize(780, 560);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_categoryList = new QListWidget(this);
    m_categoryList->setObjectName(QStringLiteral("categoryList"));
    m_categoryList->setFixedWidth(CategoryListWidth);
    m_categoryList->setFrameShape(QFrame::NoFrame);
    m_categoryList->setFocusPolicy(Qt::NoFocus);
    m_categoryList->setSpacing(2);
    m_categoryList->setIconSize(QSize(CategoryIconSize, CategoryIconSize));
    // Rows are added in enum order, so row n is Category(n), and the list depends on CategoryCount
    // matching the enum's five values.
    for (int row = 0; row < CategoryCount; ++row)
        m_categoryList->addItem(categoryText(Category(row)));
    // Made current before the connection: the first page needs no refresh.
    m_categoryList->setCurrentRow(0);
    connect(m_categoryList, &QListWidget::currentRowChanged, this,
            &SettingsDialog::onCategoryChanged);
    // The row of the page shown stays highlighted: a click below the last row
    // (or with Ctrl on that row) would take the highlight away from it.
    connect(m_categoryList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QListWidgetItem *current = m_categoryList->currentItem();
        if (current && !current->isSelected())
            current->setSelected(true);
    });

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    // The pages are added in the same order as the rows, because onCategoryChanged() uses a row as
    // the page index.
    m_pages->addWidget(createAppearancePage());
    m_pages->addWidget(createEditorPage());
    m_pages->addWidget(createWindowPage());
    m_pages->addWidget(createSyncPage());
    m_pages->addWidget(createAccountPage());

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setForegroundRole(QPalette::Mid);

    layout->addWidget(m_categoryList);
    layout->addWidget(divider);
    layout->addWidget(m_pages, 1);

    // Runs once the rows exist, because it sets an icon on each row.
    rebuildChrome();

    // The dialog is the context of every connection to the long-lived objects,
    // so none of them reaches it once it is gone.
    if (ThemeManager *themes = m_state->themeManager())
        connect(themes, &ThemeManager::themeChanged, this, &SettingsDialog::rebuildChrome);
    if (ZentAccount::Client *account = m_state->zentAccount()) {
        // A sign-in or sign-out changes what both the Sync page and the Account page show.
        connect(account, &ZentAccount::Client::authStateChanged, this, [this] {
            refreshSyncPage();
            refreshAccountPage();
        });
    }
    // The Sync page shows the engine's state as it changes, and "Sync now" asks
    // it for a sync (while one runs, for one more after it).
    if (SyncEngine *engine = m_state->syncEngine()) {
        // Called once before connecting, so the Status section appears with the engine's state
        // right away; without an engine the section never appears.
        setSyncStateText(SyncEngine::stateDisplayName(engine->state()));
        connect(engine, &SyncEngine::stateChanged, this, [this](SyncEngine::SyncState syncState) {
            setSyncStateText(SyncEngine::stateDisplayName(syncState));
        });
        connect(this, &SettingsDialog::syncNowRequested, engine, &SyncEngine::syncNow);
    }
}

QString SettingsDialog::categoryText(Category category)
{
    switch (category) {
    case Category::Appearance:
        return tr("Appearance");
    case Category::Editor:
        return tr("Editor");
    case Category::Window:
        return tr("Window");
    case Category::Sync:
        return tr("Sync");
    case Category::Account:
        return tr("Account");
    }
    // Reached only for a value outside the enum; the row then has an empty text.
    return QString();
}

void SettingsDialog::onCategoryChanged(int row)
{
    m_pages->setCurrentIndex(row);
    // The Account page is refreshed each time it is shown, so it shows the sign-in state of that
    // moment.
    if (row == int(Category::Account))
        refreshAccountPage();
}

void SettingsDialog::rebuildChrome()
{
    const ChromeColors &colors = chromeColors();
    const QString navigation = navigationStyleSheet();
    m_categoryList->setStyleSheet(navigation);
    // The account windows opened from here wear the same navigation.
    const auto screens =
        findChildren<ZentAccount::AccountScreen *>(QString(), Qt::FindDirectChildrenOnly);
    for (ZentAccount::AccountScreen *screen : screens)
        screen->setNavigationStyleSheet(navigation);

    const QColor disc(QLatin1String(colors.iconDisc));
    const QColor drawing(QLatin1String(colors.iconDrawing));
    // Bounded by both counts, so CategoryFigures[row] never reads past its five entries.
    for (int row = 0; row < m_categoryList->count() && row < CategoryCount; ++row) {
        m_categoryList->item(row)->setIcon(
            SettingsIcons::categoryIcon(CategoryFigures[row], disc, drawing));
    }
}

QWidget *SettingsDialog::createSectionHeader(const QString &title, const QString &description)
{
    // Created without a parent; the layout of the page it is added to takes it over.
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);

    auto *titleLabel = new QLabel(title, header);
    titleLabel->setFont(sectionTitleFont());
    layout->addWidget(titleLabel);

    // Without a description only the title is added, so no empty label takes up space.
    if (!description.isEmpty()) {
        auto *descriptionLabel = new QLabel(description, header);
        descriptionLabel->setWordWrap(true);
        descriptionLabel->setFont(sectionDescriptionFont());
        // The placeholder role gives the text a dimmer colour in both the light and the dark
        // palette.
        descriptionLabel->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(descriptionLabel);
    }
    return header;
}

QFrame *SettingsDialog::createSeparator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QVBoxLayout *SettingsDialog::startPage(QWidget *page, Category category)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, PageMargin);
    layout->setSpacing(PageSpacing);

    auto *title = new QLabel(categoryText(category), page);
    title->setFont(pageTitleFont());
    layout->addWidget(title);
    // The layout's spacing applies on both sides of this spacer, so the title stands 10 + 8 + 10 =
    // 28 px above the first section.
    layout->addSpacing(8);
    return layout;
}

void SettingsDialog::addSectionBreak(QVBoxLayout *layout)
{
    // Together with PageSpacing on each side of every item, the separator has 24 px above it and
    // 20 px below it.
    layout->addSpacing(14);
    layout->addWidget(createSeparator());
    layout->addSpacing(10);
}
