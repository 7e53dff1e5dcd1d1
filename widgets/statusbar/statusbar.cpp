// SPDX-License-Identifier: MIT
#include "widgets/statusbar/statusbar.h"

#include "widgets/statusbar/statusbarstyle.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>

namespace {

QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_notebookLabel(plainLabel(QStringLiteral("notebookLabel"), this))
    , m_wordsLabel(plainLabel(QStringLiteral("wordsLabel"), this))
    , m_syncLabel(plainLabel(QStringLiteral("syncLabel"), this))
    , m_progressLabel(plainLabel(QStringLiteral("progressLabel"), this))
    , m_progressBar(new QProgressBar(this))
{
    setStyleSheet(Style::statusBarStylesheet());

    m_progressLabel->hide();
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 0); // busy, with no known end
    m_progressBar->setMaximumWidth(100);
    m_progressBar->setMaximumHeight(14);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();

    // A brief message takes the place of the left label while it shows.
    addWidget(m_notebookLabel, 1);
    addPermanentWidget(m_progressLabel, 0);
    addPermanentWidget(m_progressBar, 0);
    addPermanentWidget(m_wordsLabel, 0);
    addPermanentWidget(m_syncLabel, 0);

    m_notebookLabel->setText(tr("All Notes"));
    m_syncLabel->setText(tr("Not signed in"));
    watchWindow();
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // The style sheet fixes the palette of the bar and its labels when it is
    // applied, so a later theme change never reaches them and the labels keep
    // the old theme's text colour. The window's own palette change is the cue
    // to apply the sheet again, over the new palette.
    if (watched == m_window && event->type() == QEvent::PaletteChange) {
        setStyleSheet(QString());
        setStyleSheet(Style::statusBarStylesheet());
    }
    return QStatusBar::eventFilter(watched, event);
}

void StatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    QStatusBar::changeEvent(event);
}

void StatusBar::watchWindow()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window() != this ? window() : nullptr;
    if (m_window)
        m_window->installEventFilter(this);
}

void StatusBar::setNotebookInfo(const QString &name, int count)
{
    if (count < 0) {
        m_notebookLabel->setText(name);
        return;
    }
    const QString noun = count == 1 ? tr("note") : tr("notes");
    m_notebookLabel->setText(
        QStringLiteral("%1 (%2 %3)").arg(name, QLocale().toString(count), noun));
}

void StatusBar::setWordCount(int count)
{
    m_wordsLabel->setText(count >= 0 ? tr("Words: %L1").arg(count) : QString());
}

void StatusBar::setWordsShown(bool shown)
{
    m_wordsLabel->setVisible(shown);
}

void StatusBar::setSavedState(bool saved)
{
    appendToWords(saved ? tr("Saved") : tr("Saving..."));
}

void StatusBar::setSaveFailed()
{
    appendToWords(tr("Save failed"));
}

void StatusBar::appendToWords(const QString &state)
{
    QString text = m_wordsLabel->text();
    if (!text.isEmpty())
        text += QStringLiteral(" \u00B7 ");
    m_wordsLabel->setText(text + state);
}

void StatusBar::setSyncStatus(const QString &text, const QString &detail)
{
    m_syncLabel->setText(text);
    m_syncLabel->setToolTip(detail);
}

void StatusBar::showProgress(const QString &text)
{
    m_progressLabel->setText(text);
    m_progressLabel->show();
    m_progressBar->show();
}

void StatusBar::hideProgress()
{
    m_progressLabel->hide();
    m_progressBar->hide();
}

void StatusBar::showBrief(const QString &text, int ms)
{
    hideProgress();
    showMessage(text, ms);
}
