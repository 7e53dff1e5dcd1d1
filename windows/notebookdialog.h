// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

QT_BEGIN_NAMESPACE
class QDialogButtonBox;
class QLineEdit;
QT_END_NAMESPACE

/**
 * Asks for the name of a new notebook, or a new name for one. The dialog
 * writes nothing: its static functions hand back the name, and an empty text
 * when the user cancelled.
 */
class NotebookDialog : public QDialog
{
    Q_OBJECT

public:
    /// "New Notebook" with an empty name; the trimmed name on OK, else empty.
    static QString createNotebook(QWidget *parent);
    /// "Rename Notebook" with the current name selected; the trimmed name on OK, else empty.
    static QString renameNotebook(QWidget *parent, const QString &currentName);

    NotebookDialog(const QString &title, const QString &name, QWidget *parent = nullptr);

    /// The name field's text, trimmed.
    QString name() const;

private:
    static QString run(NotebookDialog &dialog);
    void updateOkButton(const QString &text);

    QLineEdit *m_nameEdit;
    QDialogButtonBox *m_buttons;
};
