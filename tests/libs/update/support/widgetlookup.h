// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QList>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
class QTextBrowser;
class QWidget;
QT_END_NAMESPACE

namespace UpdateTest {

/** Every widget of this type there is, shown or hidden, wherever it sits. */
template<typename T>
QList<T *> allWidgetsOf()
{
    QList<T *> widgets;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *typed = qobject_cast<T *>(widget))
            widgets.append(typed);
    }
    return widgets;
}

/** The texts of the buttons of the widget's button box, accepting buttons first. */
QStringList buttonTexts(const QWidget *widget);
/** The button with exactly this text, or null. */
QAbstractButton *button(const QWidget *widget, const QString &text);
/** The texts of all labels of the widget. */
QStringList labelTexts(const QWidget *widget);

/**
 * Clicks the link to @p href in the browser as a user would, with the
 * mouse; false when no such link is shown.
 */
bool clickLink(QTextBrowser *browser, const QString &href);

} // namespace UpdateTest
