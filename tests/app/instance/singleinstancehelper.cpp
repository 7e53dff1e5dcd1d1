// SPDX-License-Identifier: MIT
// The other process of the single-instance tests.
//
//   singleinstance_helper <server name> <launch message>
//
// Prints "handed-over" and exits with 0 when a running instance took the message.
// Otherwise it is the running instance: it prints "listening" (or "not-listening"), then
// "message:" and the percent-encoded UTF-8 of every launch message it receives, until a
// line "quit" or the end of its standard input.

#include "app/instance/singleinstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    static QTextStream out(stdout);
    out << line << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        say("usage: singleinstance_helper <server name> <launch message>");
        return 2;
    }

    SingleInstance guard(arguments.at(1));
    if (!guard.tryStart(arguments.at(2))) {
        say("handed-over");
        return 0;
    }
    QObject::connect(&guard, &SingleInstance::messageReceived, &app, [](const QString &message) {
        say("message:" + message.toUtf8().toPercentEncoding());
    });
    say(guard.isListening() ? "listening" : "not-listening");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0 || QByteArray(buffer, int(size)).contains("quit"))
            app.quit();
    });
    return app.exec() == 0 ? 10 : 1;
}
