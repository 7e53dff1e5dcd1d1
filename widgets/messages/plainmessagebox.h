// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QUrl>

/**
 * Message boxes whose text is shown as written, never read as markup: the
 * texts quote note titles, notebook names, paths and the reasons services
 * give.
 */
namespace PlainMessageBox {

/// A box with the single button OK.
void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

/// A question with Yes and No; true for Yes.
bool askYesNo(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

/// Widens a box to at least widthForTitle, so that its window frame shows the
/// whole title; the boxes above do it themselves.
void keepTitleWhole(QMessageBox &box);

/// The width a box needs for its title and the frame's buttons beside it.
int widthForTitle(const QMessageBox &box);

/**
 * Tells that no web browser could be opened for a page, with the page's
 * address to open by hand: the box shows the whole address, wrapped where
 * it must be (the field "addressField"), it can be selected there, and the
 * box's "Copy Address" button puts it on the clipboard and closes the box.
 */
void showAddress(QWidget *parent, const QString &title, const QString &text, const QUrl &address);

} // namespace PlainMessageBox
