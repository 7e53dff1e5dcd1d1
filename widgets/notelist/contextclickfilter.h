// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QAbstractItemView;
QT_END_NAMESPACE

/**
 * Keeps a right click on a row of an item view from making the row current. The view makes
 * the row under any pressed button current (and counts a release over the row pressed last
 * as a click on it), while a right click only asks for the context menu of the row under the
 * cursor: the note list and the notebook sidebar show their menus for that row and leave the
 * current row, and what it shows, as it is.
 */
class ContextClickFilter : public QObject
{
    Q_OBJECT

public:
    /// Filters the right button out of the view's viewport; the filter is the view's child.
    static void install(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
