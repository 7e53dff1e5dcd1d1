// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

QT_BEGIN_NAMESPACE
class QLabel;
class QWidget;
QT_END_NAMESPACE

// How the account window and the share dialog dress their labels. Every
// label they make shows plain text: much of it comes from a server.
namespace ZentAccount::TextStyle {

/** A label showing `text` as plain text, never as markup. */
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
/** `font` made `points` smaller, but not below 7 points. */
QFont smaller(const QFont &font, int points);
/** `font` made `points` larger. */
QFont larger(const QFont &font, int points);
/** `font` with that weight. */
QFont weighted(const QFont &font, QFont::Weight weight);
/** Gives the label `colour` as its text colour in every colour group. */
void setTextColour(QLabel *label, const QColor &colour);
/** Secondary text: the application palette's placeholder colour. */
void makeSecondary(QLabel *label);
/** Small secondary text: secondary text one point smaller. */
void makeSmallSecondary(QLabel *label);

} // namespace ZentAccount::TextStyle
