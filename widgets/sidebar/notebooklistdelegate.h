// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

/** Where the parts of one sidebar row go; positions are text baselines. */
struct SidebarRowLayout
{
    enum class Glyph { List, Folder, SharedFolder, Trash, Plus };

    Glyph glyph = Glyph::List;
    QRect glyphRect;    ///< 16 × 16
    bool muted = false; ///< "New Notebook…": glyph and name in the muted colour
    QFont nameFont;
    QString name; ///< elided so that it ends before the count
    QPoint nameBaseline;
    QFont countFont;
    QString count;         ///< empty when no number is shown
    QPointF countBaseline; ///< the count ends at the right limit
};

/**
 * Paints the rows of the notebook sidebar: a glyph for the kind of row, its name and, on
 * the right, its note count. Sizes follow the editor's body text size and colours the
 * widget palette; nothing is cached between calls.
 */
class NotebookListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit NotebookListDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    /// The layout of the row `index` inside `rect`, drawn selected or not.
    static SidebarRowLayout layoutRow(const QRect &rect, const QModelIndex &index, bool selected);

    /// The narrowest row that shows `name` in the emphasized font, and `count` when
    /// not empty, whole beside the glyph.
    static int widthToShowWhole(const QString &name, const QString &count);
};
