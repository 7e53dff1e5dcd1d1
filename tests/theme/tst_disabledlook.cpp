// SPDX-License-Identifier: MIT
// Disabled buttons of the editor's bars, drawn in the light and the dark theme:
// a button that takes no click looks so, not only when the pointer is over it.

#include "editor/editortoolbar.h"
#include "editor/noteheaderbar.h"
#include "theme/thememanager.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The strongest contrast of any pixel of the button's drawing with the background.
double strongestContrast(QWidget *button, const QColor &background)
{
    const QImage image = button->grab().toImage();
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
    }
    return strongest;
}

QToolButton *headerButton(NoteHeaderBar *bar, const QString &toolTip)
{
    for (QToolButton *button : bar->findChildren<QToolButton *>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

} // namespace

class TestDisabledLook : public QObject
{
    Q_OBJECT

private slots:
    void disabledButtonsFade_data();
    void disabledButtonsFade();
};

void TestDisabledLook::disabledButtonsFade_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(ThemeManager::Light);
    QTest::newRow("dark") << int(ThemeManager::Dark);
}

void TestDisabledLook::disabledButtonsFade()
{
    QFETCH(int, theme);
    ThemeManager themes(nullptr);
    themes.applyTheme(ThemeManager::Theme(theme));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new NoteHeaderBar(&window);
    auto *toolbar = new EditorToolbar(&window);
    layout->addWidget(bar);
    layout->addWidget(toolbar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor background = window.palette().color(QPalette::Window);

    // Each button drawn usable and unusable; unusable it stands out at most
    // half as much from the bar: plainly fainter, in either theme.
    for (const QString &tip : {QStringLiteral("Copy…"), QStringLiteral("Version history"),
                               QStringLiteral("More actions")}) {
        QToolButton *button = headerButton(bar, tip);
        QVERIFY2(button, qPrintable(tip));
        bar->setEditorActive(true);
        const double usable = strongestContrast(button, background);
        bar->setEditorActive(false);
        const double unusable = strongestContrast(button, background);
        QVERIFY2(
            unusable <= usable / 2,
            qPrintable(QStringLiteral("%1: %2 against %3").arg(tip).arg(unusable).arg(usable)));
    }

    // The toolbar's Insert Table, disabled inside a table.
    toolbar->setEditorActive(true);
    QAction *insertTable = nullptr;
    for (QAction *action : toolbar->actions()) {
        if (action->toolTip().startsWith(QLatin1String("Insert Table")))
            insertTable = action;
    }
    QVERIFY(insertTable);
    QWidget *tableButton = toolbar->widgetForAction(insertTable);
    const double usable = strongestContrast(tableButton, background);
    toolbar->updateState(false, false, false, false, false, 0, QString(), false, false, true,
                         Qt::AlignLeft);
    QVERIFY(!insertTable->isEnabled());
    const double unusable = strongestContrast(tableButton, background);
    QVERIFY2(unusable <= usable / 2,
             qPrintable(QStringLiteral("Insert Table: %1 against %2").arg(unusable).arg(usable)));
}

QTEST_MAIN(TestDisabledLook)
#include "tst_disabledlook.moc"
