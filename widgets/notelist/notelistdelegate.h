// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/notelist/noterowstyle.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

/**
 * Where the parts of one note row go, worked out from the row's rectangle, its data and
 * the editor's body text size. Positions are text baselines; a part with empty text is
 * not drawn.
 */
struct NoteRowLayout
{
    enum class Badge { Shared, Pending, Conflict };
    struct BadgePlace
    {
        Badge badge;
        QRect rect; ///< 14 × 14
    };

    NoteRowFonts fonts;
    bool titleWasEmpty = false; ///< drawn in the italic font and the muted title colour
    QString title;
    QPoint titleBaseline;
    QList<BadgePlace> badges; ///< left to right, the last ending at the right limit
    QString preview;
    QPoint previewBaseline;
    QString date;
    QPoint dateBaseline;
    QString notebook; ///< "·  " and the elided name; empty without a notebook name
    QPoint notebookBaseline;
};

/**
 * Paints every row of the note list by hand: background with hover and selection states,
 * separator, selection accent bar, title, preview, date and notebook line, and badges for
 * a shared note and for one not yet synced or in conflict. Sizes follow the editor's body
 * text size and colours the widget palette; nothing is cached between calls.
 */
class NoteListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit NoteListDelegate(QObject *parent = nullptr);

    /// The option's width and the row height of the current metrics, whatever the row holds.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    /// The layout of the row `index` inside `rect`.
    static NoteRowLayout layoutRow(const QRect &rect, const QModelIndex &index);
};
