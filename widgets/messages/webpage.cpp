// SPDX-License-Identifier: MIT
#include "widgets/messages/webpage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>

namespace WebPage {

namespace {

std::optional<QString> &chosenOpener()
{
    static std::optional<QString> program;
    return program;
}

// The opener Qt itself runs on this platform, when it runs one: xdg-open on
// the free desktops. In a sandbox pages go through the desktop portal.
QString platformOpener()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return QString();
    if (QFile::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#else
    return QString();
#endif
}

} // namespace

QString opener()
{
    std::optional<QString> &program = chosenOpener();
    if (!program)
        program = platformOpener();
    return *program;
}

void setOpener(const QString &program)
{
    chosenOpener() = program;
}

void open(const QUrl &address, QObject *context, std::function<void(bool opened)> settled)
{
    const QPointer<QObject> guard(context);
    // Runs the outcome once, and only while the context lives.
    auto outcome = std::make_shared<std::function<void(bool)>>(
        [guard, settled = std::move(settled)](bool opened) {
            if (guard && settled)
                settled(opened);
        });
    const auto settle = [outcome](bool opened) {
        if (!*outcome)
            return;
        const std::function<void(bool)> once = std::move(*outcome);
        *outcome = nullptr;
        once(opened);
    };

    const QString program = opener();
    if (program.isEmpty()) {
        settle(QDesktopServices::openUrl(address));
        return;
    }

    // The process belongs to the application, not to the context: a page
    // being opened is not stopped by the window that asked for it closing.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    // As a detached start would have it: the browser writes where this
    // program writes, and reads nothing.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    auto *patience = new QTimer(process);
    patience->setSingleShot(true);
    QObject::connect(patience, &QTimer::timeout, process, [settle] { settle(true); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, settle](int exitCode, QProcess::ExitStatus status) {
                         settle(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, settle](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         settle(false);
                         process->deleteLater();
                     });
    patience->start(OpenerPatienceMs);
    process->start();
}

} // namespace WebPage
