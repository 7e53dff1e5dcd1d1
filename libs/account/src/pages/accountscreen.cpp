// SPDX-License-Identifier: MIT
#include <ZentAccount/accountscreen.h>

#include "widgets/messageboxes.h"
#include "widgets/textstyle.h"

#include <ZentAccount/client.h>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ZentAccount {

namespace {

// Fixed width of the page list on the left; the pages take all the remaining width.
constexpr int NavigationWidth = 180;
constexpr int StatusLineHeight = 24;
// How long an error stays on the status line before its own timer clears it; successes go sooner.
constexpr int ErrorShownMs = 4000;
constexpr int SuccessShownMs = 3000;
// Where a page's content block sits: after the title and the spacing below it.
constexpr int ContentIndex = 2;

// Its four placeholders take, in order, the list background, the hover shade, the highlight colour
// and the highlighted text colour, as styleNavigation() fills them.
const char NavigationStyle[] = "QListWidget {  background: %1; border: none; padding: 12px 8px;}"
                               "QListWidget::item {  padding: 8px 12px; border-radius: 6px;}"
                               "QListWidget::item:hover { background: %2; }"
                               "QListWidget::item:selected { background: %3; color: %4; }";

// The red and green of the status line are too dark to read on a dark window;
// it takes lighter shades of them there.
bool onDarkWindow()
{
    // Lightness runs from 0 to 255; below 128 counts as dark, the same test styleNavigation()
    // makes.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// A page in a scroll area, so that a long list of members, devices or
// sessions scrolls instead of squeezing its rows.
QScrollArea *scrollable(QWidget *page)
{
    auto *area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // With a resizable widget the page takes the viewport's width; only a page taller than the
    // area scrolls.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(page);
    // The page shows the window's own background, not the viewport's.
    area->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    return area;
}

} // namespace

// The pages are added in the same order as the navigation rows, so a row's index is also its
// page's index, which showTab() relies on.
AccountScreen::AccountScreen(Client *client, QWidget *parent) : QWidget(parent), m_client(client)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_navigation = new QListWidget(this);
    m_navigation->setObjectName(QStringLiteral("navigation"));
    m_navigation->setFixedWidth(NavigationWidth);
    m_navigation->setFrameShape(QFrame::NoFrame);
    m_navigation->setFocusPolicy(Qt::NoFocus);
    m_navigation->setSpacing(2);
    styleNavigation();
    m_navigation->addItems(
        {tr("Profile"), tr("Group"), tr("Devices"), tr("Security"), tr("Data & Privacy")});
    // Row 0 starts current, so Profile shows first and the highlight has a row to keep.
    m_navigation->setCurrentRow(0);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    for (QWidget *page : {createProfileTab(), createGroupTab(), createDevicesTab(),
                          createSecurityTab(), createPrivacyTab()}) {
        m_pages->addWidget(scrollable(page));
    }
    // Only the current row drives the page shown; selection alone never changes it.
    connect(m_navigation, &QListWidget::currentRowChanged, m_pages,
            &QStackedWidget::setCurrentIndex);
    // The row of the page shown stays highlighted: a click below the last row
    // (or with Ctrl on that row) would take the highlight away from it.
    connect(m_navigation->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Reselects the current row whenever the selection changes, so a row is always
        // highlighted.
        QListWidgetItem *current = m_navigation->currentItem();
        if (current && !current->isSelected())
            current->setSelected(true);
    });

    m_statusLine = TextStyle::plainLabel(QString(), this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setFixedHeight(StatusLineHeight);
    // The status line sits under the pages at a fixed height, so messages appearing and clearing
    // never shift the pages.
    m_statusLine->setFont(TextStyle::smaller(m_statusLine->font(), 1));

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_pages, 1);
    right->addWidget(m_statusLine, 0);
    layout->addWidget(m_navigation, 0);
    layout->addLayout(right, 1);
}

AccountScreen::~AccountScreen() = default;

// An empty style sheet returns the list to the palette-derived style.
void AccountScreen::setNavigationStyleSheet(const QString &styleSheet)
{
    m_navigationStyleSheet = styleSheet;
    styleNavigation();
}

void AccountScreen::styleNavigation()
{
    // A style sheet set by the caller wins outright; the palette is read only without one.
    if (!m_navigationStyleSheet.isEmpty()) {
        m_navigation->setStyleSheet(m_navigationStyleSheet);
        return;
    }
    const QPalette palette = QGuiApplication::palette();
    const QColor window = palette.color(QPalette::Window);
    const bool dark = window.lightness() < 128;
    const QColor alternate = palette.color(QPalette::AlternateBase);
    // AlternateBase when the palette has one; otherwise the window colour made slightly lighter on
    // a dark window and slightly darker on a light one.
    const QColor background =
        alternate.isValid() ? alternate : (dark ? window.lighter(115) : window.lighter(97));
    const QColor hover = dark ? window.lighter(135) : window.darker(105);
    m_navigation->setStyleSheet(QString::fromLatin1(NavigationStyle)
                                    .arg(background.name(), hover.name(),
                                         palette.color(QPalette::Highlight).name(),
                                         palette.color(QPalette::HighlightedText).name()));
}

// Each of these asks for its page's data; the Group, Devices and Security pages rebuild themselves
// when their own answer arrives.
void AccountScreen::refresh()
{
    refreshProfile();
    refreshGroup();
    refreshDevices();
    refreshSessions();
}

void AccountScreen::showTab(AccountScreen::Tab tab)
{
    // The navigation's current row shows its page.
    const int index = static_cast<int>(tab);
    // A tab outside the rows is ignored, e.g. index 5 with 5 rows leaves the page as it is.
    if (index >= 0 && index < m_navigation->count())
        m_navigation->setCurrentRow(index);
}

// --- building blocks ---------------------------------------------------------

QWidget *AccountScreen::createPage(const QString &title, const QString &objectName,
                                   QVBoxLayout *&layout)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    // The layout is handed back through the reference so the caller can add below the title. Its
    // first two items are the title and the spacing, which is why content goes at index 2.
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);

    QLabel *heading = TextStyle::plainLabel(title);
    heading->setObjectName(QStringLiteral("pageTitle"));
    heading->setFont(TextStyle::weighted(TextStyle::larger(heading->font(), 4), QFont::DemiBold));
    layout->addWidget(heading);
    layout->addSpacing(12);
    return page;
}

QWidget *AccountScreen::createListPage(const QString &title, const QString &objectName,
                                       ListPage &page)
{
    QWidget *widget = createPage(title, objectName, page.layout);
    page.content = new QWidget;
    // Content comes before the stretch, which keeps the rows at the top of a tall page.
    page.layout->addWidget(page.content);
    page.layout->addStretch();
    return widget;
}

QVBoxLayout *AccountScreen::replaceContent(ListPage &page)
{
    // Deleting the old block also takes it out of the layout; the new block is inserted at the
    // same index, before the stretch.
    delete page.content;
    page.content = new QWidget;
    // E.g. "devicesPage" gives "devicesPageContent".
    page.content->setObjectName(page.layout->parentWidget()->objectName() +
                                QStringLiteral("Content"));
    auto *layout = new QVBoxLayout(page.content);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each page sets its own spacing before its first rebuild; it is read anew on every rebuild.
    layout->setSpacing(page.spacing);
    page.layout->insertWidget(ContentIndex, page.content);
    return layout;
}

QWidget *AccountScreen::sectionHeader(const QString &title, const QString &subtitle) const
{
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 8);

    QLabel *titleLabel = TextStyle::plainLabel(title);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titleLabel->setFont(TextStyle::weighted(TextStyle::larger(font(), 1), QFont::Medium));
    layout->addWidget(titleLabel);
    // Without a subtitle the header is the title alone.
    if (!subtitle.isEmpty()) {
        QLabel *subtitleLabel = TextStyle::plainLabel(subtitle);
        subtitleLabel->setObjectName(QStringLiteral("sectionSubtitle"));
        subtitleLabel->setWordWrap(true);
        TextStyle::makeSecondary(subtitleLabel);
        subtitleLabel->setFont(TextStyle::smaller(font(), 2));
        layout->addWidget(subtitleLabel);
    }
    return header;
}

QFrame *AccountScreen::separator() const
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// `reload` is a member function of this screen; the button calls it and the page's answer replaces
// the whole block, button included.
QWidget *AccountScreen::loadFailure(const QString &missing, void (AccountScreen::*reload)())
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("loadFailure"));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sectionHeader(tr("Couldn't reach the account service"), missing));
    auto *tryAgain = new QPushButton(tr("Try Again"));
    tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    // Pressed once per attempt: the page is rebuilt when the answer comes.
    connect(tryAgain, &QPushButton::clicked, this, [this, tryAgain, reload] {
        // Disabled until the rebuild, so repeated clicks do not start several fetches at once.
        tryAgain->setEnabled(false);
        (this->*reload)();
    });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 0, 0);
    row->addWidget(tryAgain);
    row->addStretch();
    layout->addLayout(row);
    return block;
}

void AccountScreen::showError(const QString &text)
{
    // Lighter red on a dark window, darker red on a light one.
    showStatus(text,
               QStringLiteral("color: %1; padding: 4px;")
                   .arg(QLatin1String(onDarkWindow() ? "#EF9A9A" : "#C62828")),
               ErrorShownMs);
}

void AccountScreen::showSuccess(const QString &text)
{
    showStatus(text,
               QStringLiteral("color: %1; padding: 4px;")
                   .arg(QLatin1String(onDarkWindow() ? "#81C784" : "#2E7D32")),
               SuccessShownMs);
}

void AccountScreen::showStatus(const QString &text, const QString &styleSheet, int milliseconds)
{
    m_statusLine->setStyleSheet(styleSheet);
    m_statusLine->setText(text);
    // Each message clears the line when its own time is up, whatever the line
    // shows by then.
    QLabel *line = m_statusLine;
    // The timer's context is the label, so it is dropped if the label goes first. E.g. an error at
    // 0 s clears at 4 s, so a success shown at 2 s stays only 2 s, not 3.
    QTimer::singleShot(milliseconds, line, [line] { line->clear(); });
}

bool AccountScreen::confirm(const QString &title, const QString &text)
{
    QPointer<AccountScreen> self(this);
    // The order matters: `self` is tested after the question, since the screen may be gone by
    // then, and only then is m_client read, so a true answer also means a client is present.
    return MessageBoxes::askYesNo(this, title, text) && self && m_client;
}

ActionCallback AccountScreen::actionOutcome(QPushButton *button, const QString &success,
                                            const QString &failure, void (AccountScreen::*reload)())
{
    // Disabled at once so the action cannot be sent twice while the request is out.
    if (button)
        button->setEnabled(false);
    QPointer<AccountScreen> self(this);
    QPointer<QPushButton> pressed(button);
    // The callback may come after the screen or the button is gone; QPointer turns both into null
    // instead of dangling.
    return [self, pressed, success, failure, reload](bool ok, const QString &reason) {
        if (!self)
            return;
        if (ok) {
            self->showSuccess(success);
        } else {
            // Re-enabled only on failure; after a success the reload rebuilds the row anyway.
            if (pressed)
                pressed->setEnabled(true);
            // E.g. "Failed to remove device." plus a non-empty reason "Not found" shows "Failed to
            // remove device. Not found".
            self->showError(reason.isEmpty() ? failure : failure + QLatin1Char(' ') + reason);
        }
        (self.data()->*reload)();
    };
}

QString AccountScreen::smartTimeAgo(const QDateTime &time) const
{
    // Measured against the current UTC time; timeAgo() takes the time as an argument so it can be
    // given any moment.
    return timeAgo(time, QDateTime::currentDateTimeUtc());
}

QString AccountScreen::timeAgo(const QDateTime &time, const QDateTime &nowUtc)
{
    if (!time.isValid())
        return tr("Unknown");
    // A time in the future gives a negative count and so reads "Active now".
    const qint64 seconds = time.secsTo(nowUtc);
    if (seconds < 60)
        return tr("Active now");
    if (seconds < 3600)
        return tr("%1m ago").arg(seconds / 60);
    if (seconds < 86400)
        return tr("%1h ago").arg(seconds / 3600);
    // 604799 s is one second short of seven days, so the largest count shown is 6d; a full week or
    // more shows the date instead.
    if (seconds <= 604799)
        return tr("%1d ago").arg(seconds / 86400);
    return time.toLocalTime().toString(QStringLiteral("MMM d, yyyy"));
}

} // namespace ZentAccount
