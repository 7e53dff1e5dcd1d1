// SPDX-License-Identifier: MIT
// Opening web pages: what the opener program's end says about the browser,
// the address handed over as one argument, and the desktop's own way.

#include "widgets/messages/webpage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

/// Catches the addresses QDesktopServices is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

/// What settled() was called with; empty until it was.
struct Outcome
{
    int calls = 0;
    std::optional<bool> opened;
};

std::function<void(bool)> recordInto(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](bool opened) {
        ++outcome->calls;
        outcome->opened = opened;
    };
}

} // namespace

class TestWebPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openerEndTellsWhetherTheBrowserCameUp_data();
    void openerEndTellsWhetherTheBrowserCameUp();
    void addressIsTheOpenersOnlyArgument();
    void nothingRunsOnceTheContextIsGone();
    void withoutOpenerTheDesktopDecides();

private:
    /// A shell script standing in for xdg-open, with `body` after its first line.
    QString writeOpener(const QString &body);
    /// Waits until no opener process of this program runs any more.
    static bool openersEnded();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWebPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWebPage::cleanup()
{
    QTRY_VERIFY(openersEnded());
    WebPage::setOpener(QString());
    m_dir.reset();
}

QString TestWebPage::writeOpener(const QString &body)
{
    const QString path = m_dir->filePath(QStringLiteral("opener"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body.toUtf8() + '\n');
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool TestWebPage::openersEnded()
{
    return QCoreApplication::instance()->findChildren<QProcess *>().isEmpty();
}

void TestWebPage::openerEndTellsWhetherTheBrowserCameUp_data()
{
    QTest::addColumn<QString>("script"); // empty: there is no such program
    QTest::addColumn<bool>("opened");
    QTest::newRow("opener ends well") << "exit 0" << true;
    // What xdg-open does when the browser it started exits with an error.
    QTest::newRow("browser failed, opener ends with an error") << "exit 4" << false;
    QTest::newRow("opener killed") << "kill -9 $$" << false;
    QTest::newRow("opener missing") << QString() << false;
}

void TestWebPage::openerEndTellsWhetherTheBrowserCameUp()
{
    QFETCH(QString, script);
    QFETCH(bool, opened);
    WebPage::setOpener(script.isEmpty() ? m_dir->filePath(QStringLiteral("no-such-opener"))
                                        : writeOpener(script));
    QObject context;
    auto outcome = std::make_shared<Outcome>();
    WebPage::open(QUrl(QStringLiteral("https://example.com/page")), &context, recordInto(outcome));
    QTRY_VERIFY(outcome->opened.has_value());
    QCOMPARE(*outcome->opened, opened);
    QTRY_VERIFY(openersEnded());
    QCOMPARE(outcome->calls, 1);
}

void TestWebPage::addressIsTheOpenersOnlyArgument()
{
    // The address reaches the opener as it is, never read by a shell.
    const QString seen = m_dir->filePath(QStringLiteral("seen"));
    WebPage::setOpener(
        writeOpener(QStringLiteral("printf '%s\\n%s' \"$#\" \"$1\" > '%1'").arg(seen)));
    const QUrl address(QStringLiteral("https://example.com/a b?x=1&y=$(id);z=`id`#top"));
    QObject context;
    auto outcome = std::make_shared<Outcome>();
    WebPage::open(address, &context, recordInto(outcome));
    QTRY_VERIFY(outcome->opened.has_value());
    QVERIFY(*outcome->opened);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("1\n") + address.toString(QUrl::FullyEncoded));
}

void TestWebPage::nothingRunsOnceTheContextIsGone()
{
    WebPage::setOpener(writeOpener(QStringLiteral("exit 4")));
    auto context = std::make_unique<QObject>();
    auto outcome = std::make_shared<Outcome>();
    WebPage::open(QUrl(QStringLiteral("https://example.com/")), context.get(), recordInto(outcome));
    context.reset();
    QTRY_VERIFY(openersEnded());
    QCOMPARE(outcome->calls, 0);
}

void TestWebPage::withoutOpenerTheDesktopDecides()
{
    WebPage::setOpener(QString());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QObject context;
    auto outcome = std::make_shared<Outcome>();
    WebPage::open(QUrl(QStringLiteral("https://example.com/")), &context, recordInto(outcome));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.com/"))});
    QCOMPARE(outcome->calls, 1);
    QVERIFY(*outcome->opened);
    QVERIFY(openersEnded());
}

QTEST_MAIN(TestWebPage)

#include "tst_webpage.moc"
