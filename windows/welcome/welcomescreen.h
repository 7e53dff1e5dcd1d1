// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class AppState;

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
QT_END_NAMESPACE

/**
 * The welcome page of the main window's editor area: the application's icon,
 * name and tagline, a link that signs in (or, when signed in, signs out) and
 * the button to go on without an account. The main window decides when the
 * page shows and calls updateForAuthState() on every sign-in change. Its texts
 * follow every change of theme.
 */
class WelcomeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeScreen(AppState *state, QWidget *parent = nullptr);

    /**
     * Points the link at signing in or signing out, for the account client's
     * sign-in state now; the link's earlier wiring is removed, so a click
     * always does exactly one thing.
     */
    void updateForAuthState();

signals:
    /// The sign-in link was clicked while signed out.
    void signInRequested();
    /// "Continue Without an Account" was clicked.
    void dismissRequested();

private:
    QWidget *buildCard();
    /// The tagline, the link and the hint in the colours of the theme in force.
    void applyColours();
    void signOut();

    AppState *m_state;
    QLabel *m_tagline = nullptr;
    QPushButton *m_linkButton = nullptr;
    QLabel *m_hintLabel = nullptr;
};
