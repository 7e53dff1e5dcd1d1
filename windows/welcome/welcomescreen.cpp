// SPDX-License-Identifier: MIT
#include "windows/welcome/welcomescreen.h"

#include "state/appstate.h"
#include "theme/style.h"
#include "theme/thememanager.h"

#include <ZentAccount/authclient.h>
#include <ZentAccount/client.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The card is never wider than this, so on a wide window it stays a centred column instead of
// stretching across the editor area.
constexpr int CardMaximumWidth = 720;
// The icon is scaled to fit inside this square, keeping its aspect ratio, so an image that is not
// square comes out smaller on one side.
constexpr int IconSize = 64;

// The label's text is shown as plain text and never read as rich text, so markup characters appear
// as they are typed.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// buildCard() must run before applyColours() and updateForAuthState(), because it creates the
// tagline, link button and hint label that both of them use without a null check.
WelcomeScreen::WelcomeScreen(AppState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The content follows the viewport's width, and the horizontal bar is always off, so only
    // height can scroll: a window shorter than the card gets a vertical bar.
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scrollArea);

    auto *content = new QWidget(scrollArea);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    contentLayout->setContentsMargins(40, 20, 40, 20);
    contentLayout->setSpacing(0);

    contentLayout->addWidget(buildCard(), 0, Qt::AlignHCenter);
    scrollArea->setWidget(content);
    applyColours();
    // A change of theme installs a new palette: the texts take its colours at once.
    if (ThemeManager *themes = m_state ? m_state->themeManager() : nullptr)
        connect(themes, &ThemeManager::themeChanged, this, &WelcomeScreen::applyColours);

    // Sets the link's text and wiring.
    updateForAuthState();
}

QWidget *WelcomeScreen::buildCard()
{
    // The card is created as a child of the screen and later placed in the scroll area's content,
    // whose layout takes it over.
    auto *card = new QWidget(this);
    card->setMaximumWidth(CardMaximumWidth);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    // The layout sets only the minimum size: a layout-given maximum would lift the
    // card's 720 cap.
    cardLayout->setSizeConstraint(QLayout::SetMinimumSize);

    // Header: icon beside the name and the tagline.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    header->addStretch();
    auto *icon = new QLabel(card);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/app-icon.png"))
                        .scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    header->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = plainLabel(QStringLiteral("Zentrio Notes"), card);
    title->setFont(Style::Font::headline());
    texts->addWidget(title);
    auto *tagline = plainLabel(QStringLiteral("Capture as fast as paper.\nFind it faster."), card);
    tagline->setFont(Style::Font::subhead());
    tagline->setWordWrap(true);
    // The card's layout gives its rows their minimum height, which knows nothing
    // of wrapping: a line wrapped further than the tagline's own two would be
    // cut off. It keeps at least the width of its longer line.
    tagline->setMinimumWidth(QFontMetrics(tagline->font())
                                 .horizontalAdvance(QStringLiteral("Capture as fast as paper.")) +
                             1);
    m_tagline = tagline;
    texts->addWidget(tagline);
    header->addLayout(texts);
    header->addStretch();
    cardLayout->addLayout(header);

    cardLayout->addSpacing(24);

    // The link has no text yet; updateForAuthState() gives it its text and its click handler.
    m_linkButton = new QPushButton(card);
    m_linkButton->setFlat(true);
    m_linkButton->setCursor(Qt::PointingHandCursor);
    cardLayout->addWidget(m_linkButton, 0, Qt::AlignHCenter);

    m_hintLabel = plainLabel(QStringLiteral("Opens in your web browser"), card);
    QFont hintFont = m_hintLabel->font();
    hintFont.setPointSize(9);
    m_hintLabel->setFont(hintFont);
    cardLayout->addWidget(m_hintLabel, 0, Qt::AlignHCenter);

    cardLayout->addSpacing(12);

    auto *continueButton = new QPushButton(QStringLiteral("Continue Without an Account"), card);
    continueButton->setCursor(Qt::PointingHandCursor);
    continueButton->setStyleSheet(Style::primaryButtonStylesheet());
    continueButton->setMinimumHeight(36);
    // The click is forwarded straight to dismissRequested; the screen itself does nothing else on
    // "Continue Without an Account".
    connect(continueButton, &QPushButton::clicked, this, &WelcomeScreen::dismissRequested);
    cardLayout->addWidget(continueButton, 0, Qt::AlignHCenter);

    return card;
}

void WelcomeScreen::applyColours()
{
    // QColor::name() gives the colour as "#rrggbb", so the style sheet sets only the text colour
    // and leaves the rest of the widget's style to the palette.
    const auto colour = [](const QColor &value) {
        return QStringLiteral("color: %1;").arg(value.name());
    };
    // Which grey the tagline takes depends on whether the current theme is dark; unlike the other
    // two texts, it does not come from a Style colour.
    m_tagline->setStyleSheet(
        colour(QColor(QLatin1String(Style::Color::isDark() ? "#9E9E9E" : "#616161"))));
    m_linkButton->setStyleSheet(colour(Style::Color::link()));
    m_hintLabel->setStyleSheet(colour(Style::Color::secondaryText()));
}

void WelcomeScreen::updateForAuthState()
{
    // Without an application state, the screen counts as signed out and offers sign-in.
    const bool signedIn = m_state && m_state->isSignedIn();

    // Every earlier wiring goes, so that a click does exactly one thing.
    disconnect(m_linkButton, &QPushButton::clicked, nullptr, nullptr);
    if (signedIn) {
        m_linkButton->setText(QStringLiteral("Sign Out"));
        connect(m_linkButton, &QPushButton::clicked, this, &WelcomeScreen::signOut);
        // The hint is shown only next to the sign-in link.
        m_hintLabel->hide();
    } else {
        m_linkButton->setText(QStringLiteral("Already have an account? Sign In"));
        connect(m_linkButton, &QPushButton::clicked, this, &WelcomeScreen::signInRequested);
        m_hintLabel->show();
    }
}

void WelcomeScreen::signOut()
{
    // Nothing happens without a state or an account client. The link is not re-pointed here; it
    // keeps saying "Sign Out" until updateForAuthState() is called again.
    if (m_state && m_state->zentAccount())
        m_state->zentAccount()->auth()->logout();
}
