// SPDX-License-Identifier: MIT
#include "widgetlookup.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace UpdateTest {

// Only the first button box found among the widget's descendants counts. When there is none, the
// list stays empty instead of failing.
QStringList buttonTexts(const QWidget *widget)
{
    QStringList texts;
    const auto *box = widget->findChild<QDialogButtonBox *>();
    if (!box)
        return texts;
    // In the order of their roles (accepting first), not of the platform's layout.
    for (QAbstractButton *button : box->buttons())
        texts.append(button->text());
    return texts;
}

QAbstractButton *button(const QWidget *widget, const QString &text)
{
    // findChildren searches the whole subtree, so a button anywhere under the widget can match.
    // When two share a text, the first in child order wins. The comparison is exact, so a text
    // holding an ampersand mnemonic must be given with it.
    for (QAbstractButton *candidate : widget->findChildren<QAbstractButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

QStringList labelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

bool clickLink(QTextBrowser *browser, const QString &href)
{
    const QTextDocument *document = browser->document();
    // Walks every fragment of every block and clicks the first anchor whose href equals the given
    // one exactly; other anchors and plain text are skipped.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser->document());
            // Aiming at the fragment's middle keeps the click inside the link rather than on its
            // edge: a fragment at position 10 with length 6 gives position 13. cursorRect is in
            // viewport coordinates, which is why the click goes to the viewport.
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            const QPoint point = browser->cursorRect(cursor).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);
            return true;
        }
    }
    return false;
}

} // namespace UpdateTest
