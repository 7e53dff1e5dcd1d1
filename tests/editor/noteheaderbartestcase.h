// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
class QSignalSpy;
class QToolButton;
QT_END_NAMESPACE

class NoteHeaderBar;

namespace NotesTest {

// The tool tips that tell the header bar's buttons apart.
inline const QString FocusToggleTip = QStringLiteral("Toggle sidebars (Ctrl+\\)");
inline const QString CopyTip = QStringLiteral("Copy…");
inline const QString ShareTip = QStringLiteral("Share note");
inline const QString HistoryTip = QStringLiteral("Version history");
inline const QString MoreTip = QStringLiteral("More actions");

/// The bar's tool button with that tool tip; null when there is none.
QToolButton *toolButton(const NoteHeaderBar &bar, const QString &toolTip);
/// The notebook chip.
QPushButton *chip(const NoteHeaderBar &bar);
/// The meta line.
QLabel *metaLabel(const NoteHeaderBar &bar);

/// Spies on every signal the bar declares, so a test can check that one
/// click emits exactly the signal it should and nothing else.
class SignalRecorder
{
public:
    explicit SignalRecorder(NoteHeaderBar *bar);
    ~SignalRecorder();

    int signalCount() const { return int(m_spies.size()); }
    int count(const QString &name) const;
    QList<QVariant> firstArguments(const QString &name) const;

    /// Names of the signals emitted so far, each once per emission.
    QStringList emitted() const;

private:
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

/// What the header bar tests share: the application palette a test changes is
/// set back after it.
class NoteHeaderBarTestCase : public QObject
{
    Q_OBJECT

protected:
    /// The application palette as it was before the test case.
    QPalette m_savedPalette;

private slots:
    void init();
    void cleanup();
};

} // namespace NotesTest
