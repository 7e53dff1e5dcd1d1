// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

/**
 * The strip above the main window's editor that says the notes are offline:
 * they are kept on this computer and sync once the sync service can be
 * reached again. The main window shows it while the sync engine reports
 * Offline and the user wants the banner ("show_offline_notification"). Its
 * colours follow the light or dark palette in force.
 */
class OfflineBanner : public QFrame
{
    Q_OBJECT

public:
    explicit OfflineBanner(QWidget *parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTextColour();

    QLabel *m_label;
};
