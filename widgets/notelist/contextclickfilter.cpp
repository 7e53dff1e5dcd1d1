// SPDX-License-Identifier: MIT
#include "widgets/notelist/contextclickfilter.h"

#include <QAbstractItemView>
#include <QMouseEvent>

void ContextClickFilter::install(QAbstractItemView *view)
{
    view->viewport()->installEventFilter(new ContextClickFilter(view));
}

// The context menu request comes on its own, after the press; only the press, the release and
// a double click of the right button are kept from the view.
bool ContextClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
