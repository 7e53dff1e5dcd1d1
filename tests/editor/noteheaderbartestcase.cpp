// SPDX-License-Identifier: MIT
#include "tests/editor/noteheaderbartestcase.h"

#include "editor/noteheaderbar.h"

#include <QApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace NotesTest {

// Returns the first tool button whose tool tip matches exactly; the tips are what tell the
// header's buttons apart.
QToolButton *toolButton(const NoteHeaderBar &bar, const QString &toolTip)
{
    const auto buttons = bar.findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

// The first QPushButton found under the bar, so the bar is expected to hold just the one.
QPushButton *chip(const NoteHeaderBar &bar)
{
    return bar.findChild<QPushButton *>();
}

QLabel *metaLabel(const NoteHeaderBar &bar)
{
    return bar.findChild<QLabel *>();
}

SignalRecorder::SignalRecorder(NoteHeaderBar *bar)
{
    const QMetaObject *meta = bar->metaObject();
    // Starting at methodOffset() skips signals inherited from Qt base classes, so only the bar's
    // own are spied on; overloads sharing a name keep only the last spy.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            m_spies[QString::fromLatin1(method.name())] = std::make_unique<QSignalSpy>(bar, method);
    }
}

SignalRecorder::~SignalRecorder() = default;

int SignalRecorder::count(const QString &name) const
{
    // at() throws for a name that is not one of the bar's signals, so a misspelt name fails
    // loudly.
    return int(m_spies.at(name)->count());
}

QList<QVariant> SignalRecorder::firstArguments(const QString &name) const
{
    // value(0) needs at least one recorded emission.
    return m_spies.at(name)->value(0);
}

QStringList SignalRecorder::emitted() const
{
    QStringList names;
    // Names come out grouped and in the map's alphabetical order, not in the order the signals
    // fired.
    for (const auto &[name, spy] : m_spies) {
        for (int i = 0; i < spy->count(); ++i)
            names << name;
    }
    return names;
}

void NoteHeaderBarTestCase::init()
{
    m_savedPalette = QApplication::palette();
}

// Puts back the palette saved in init(), so a test that changes it leaves the next one unaffected.
void NoteHeaderBarTestCase::cleanup()
{
    QApplication::setPalette(m_savedPalette);
}

} // namespace NotesTest
