// SPDX-License-Identifier: MIT
// Launch: start-up as the user waits for it. The program `notes` is started afresh for every
// run on an X display, from the launch (process start, libraries, the application and platform
// set-up, the database, the window) until the first screen of its note list is painted, on
// stores of 10,000 and 100,000 notes. The program says when it has painted that screen only
// when NOTES_REPORT_FIRST_PAINT asks it to (a line on its standard output).
//
// Each size is launched warm, with the files in the page cache as after an earlier start, and
// cold, as after a reboot: the page cache dropped before each launch (as root), or where the
// system refuses that, the store's files evicted from it, which the section says. Once for
// each size the screen is looked at the moment the program says it has painted: the note
// list's area must show rows of text, the same as once the window is idle.
//
// Then, with the window idle, the private memory of the process, leaving out the mapped
// database: what the notes cost in memory, 100,000 against 10,000.
//
// The display is NOTES_BENCHMARK_DISPLAY (for instance ":18" of an Xvfb already running), or
// an Xvfb the section starts and ends. As on a desktop, the program finds a session bus: the
// benchmark's own, or one the section starts (without one, Qt tries to start a bus from the
// window's menu bar, which no desktop makes it do). Each run has its own copy of the store,
// settings and runtime folder, so no other running `notes` takes the launch.

#include "benchmarks/benchmark.h"
#include "benchmarks/notecorpus.h"
#include "benchmarks/notestore.h"
#ifdef NOTES_BENCHMARK_SCREEN_GRAB
#include "benchmarks/screengrab.h"
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using Benchmark::print;
using Benchmark::report;

/// Launch to the painted list with the files in the page cache, and after a reboot.
constexpr double WarmTargetMs = 250;
constexpr double ColdTargetMs = 400;
/// Private memory at the larger store against the smaller one.
constexpr double MemoryRatioTarget = 1.3;
/// How long a launch may take before the run is given up.
constexpr int GiveUpMs = 60000;
const QByteArray PaintedLine = "notes: first screen painted";

/// An X server for the section's launches: the one named by NOTES_BENCHMARK_DISPLAY, or an
/// Xvfb of its own on a free display, ended with the section.
class Display
{
public:
    ~Display()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    bool start()
    {
        m_name = qEnvironmentVariable("NOTES_BENCHMARK_DISPLAY");
        if (!m_name.isEmpty())
            return true;
        // -displayfd: the server picks a free display and writes its number when it is ready.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(20000))
            number += m_server.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        m_name = QStringLiteral(":%1").arg(QString::fromLatin1(number.trimmed()));
        return true;
    }

    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

/// The session bus of the launches: the benchmark's own, or a bus started for the section.
class SessionBus
{
public:
    ~SessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    /// The bus address; empty when there is none and none could be started.
    QString start()
    {
        const QString own = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (!own.isEmpty())
            return own;
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return QString();
        QByteArray address;
        while (!address.contains('\n') && m_daemon.waitForReadyRead(10000))
            address += m_daemon.readAllStandardOutput();
        return QString::fromUtf8(address.trimmed());
    }

private:
    QProcess m_daemon;
};

/// Milliseconds of processor time the process has used so far; -1 when it is gone.
double processCpuMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields.at(11).toLongLong() + fields.at(12).toLongLong());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

/// Waits until the process has used no processor time for a quarter of a second: the window
/// has read its whole list and has nothing left to do.
void waitUntilIdle(qint64 pid)
{
    QElapsedTimer waited;
    waited.start();
    double before = processCpuMs(pid);
    int quietPolls = 0;
    while (quietPolls < 5 && waited.elapsed() < GiveUpMs) {
        QThread::msleep(50);
        const double now = processCpuMs(pid);
        quietPolls = now == before ? quietPolls + 1 : 0;
        before = now;
    }
}

/// The private memory of the process in bytes (clean and dirty pages no other process
/// shares), leaving out the mappings of the files in `dataDir` (the database, mapped for
/// reading, counts as private while only this process maps it).
double privateBytes(qint64 pid, const QString &dataDir)
{
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray dataPrefix =
        QFile::encodeName(QDir(dataDir).canonicalPath() + QLatin1Char('/'));
    double bytes = 0;
    bool counted = true;
    // Files of /proc tell no size, so that QFile::atEnd() holds at once: read to the end.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // A mapping's header: its address range first, with a "-" in it; the fields below
        // it are named, with a ":".
        const int firstSpace = line.indexOf(' ');
        const bool header = firstSpace > 0 && line.left(firstSpace).contains('-') &&
                            !line.left(firstSpace).contains(':');
        if (header) {
            counted = !line.contains(dataPrefix);
            continue;
        }
        if (counted && (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")))
            bytes += line.mid(14).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return bytes;
}

/// Copies the files of `from` into `to`.
bool copyFiles(const QString &from, const QString &to)
{
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

/// How a launch finds the files it reads.
enum class Cache {
    Warm, ///< in the page cache, as after an earlier start
    Cold, ///< out of it, as after a reboot
};

/**
 * Takes the files out of the page cache before a cold launch: all of them (as root), or
 * where the system refuses that, the files of the store in `dataDir`. Says which it did.
 */
QString dropPageCache(const QString &dataDir)
{
    ::sync();
    const int drop = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (drop >= 0) {
        const bool dropped = ::write(drop, "3\n", 2) == 2;
        ::close(drop);
        if (dropped)
            return QStringLiteral("page cache dropped before each launch");
    }
    const QDir store(dataDir);
    for (const QString &name : store.entryList(QDir::Files)) {
        const int file = ::open(QFile::encodeName(store.filePath(name)).constData(), O_RDONLY);
        if (file < 0)
            continue;
        ::fdatasync(file);
        ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
        ::close(file);
    }
    return QStringLiteral("the store's files taken out of the page cache before each launch "
                          "(dropping the whole page cache was refused)");
}

struct Launch
{
    double paintedMs = -1;    ///< launch to the first screen painted; -1 when it never was
    double cpuMs = 0;         ///< processor time of the process until then
    double privateBytes = -1; ///< private memory once idle
    QString cache;            ///< how a cold launch found the page cache
    QImage atMarker;          ///< the note list on the screen when the program said it painted
    QImage atRest;            ///< the note list on the screen once the window was idle
    QString failure;
};

#ifdef NOTES_BENCHMARK_SCREEN_GRAB
/// The note list's area on the screen, as the program says it with its first paint.
QRect listArea(const QByteArray &output)
{
    static const QRegularExpression area(
        QStringLiteral("note list at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
    const QRegularExpressionMatch match = area.match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return QRect();
    return QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                 match.captured(4).toInt());
}
#endif

/// One launch of the program on a copy of the store in `storeDir`; with `look`, the note
/// list is looked at on the screen as it says it painted, and once it is idle.
Launch launchOnce(const QString &storeDir, const QString &display, const QString &bus, Cache cache,
                  bool look)
{
    Launch launch;
    QTemporaryDir home;
    if (!home.isValid()) {
        launch.failure = QStringLiteral("no temporary folder");
        return launch;
    }
    const QString dataDir = home.filePath(QStringLiteral("data"));
    const QString runtimeDir = home.filePath(QStringLiteral("runtime"));
    const QString configDir = home.filePath(QStringLiteral("config"));
    QDir().mkpath(dataDir);
    QDir().mkpath(runtimeDir);
    QDir().mkpath(configDir);
    ::chmod(QFile::encodeName(runtimeDir).constData(), 0700);
    if (!copyFiles(storeDir, dataDir)) {
        launch.failure = QStringLiteral("the store could not be copied");
        return launch;
    }
    if (cache == Cache::Cold)
        launch.cache = dropPageCache(dataDir);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTES_DATA_DIR"), dataDir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    environment.insert(QStringLiteral("DISPLAY"), display);
    if (!bus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("NOTES_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef NOTES_BENCHMARK_SCREEN_GRAB
    std::unique_ptr<ScreenGrab> screen;
    if (look)
        screen = std::make_unique<ScreenGrab>(display);
#else
    Q_UNUSED(look)
#endif

    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(NOTES_PROGRAM), {});
    QByteArray output;
    // The whole line, which names the list's area after the words.
    const auto painted = [&output] {
        const qsizetype at = output.indexOf(PaintedLine);
        return at >= 0 && output.indexOf('\n', at) >= 0;
    };
    while (!painted() && timer.elapsed() < GiveUpMs && process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(1000))
            output += process.readAllStandardOutput();
    }
    if (painted()) {
        launch.paintedMs = double(timer.nsecsElapsed()) / 1e6;
        launch.cpuMs = processCpuMs(process.processId());
#ifdef NOTES_BENCHMARK_SCREEN_GRAB
        const QRect area = listArea(output);
        if (screen)
            launch.atMarker = screen->grab(area);
#endif
        waitUntilIdle(process.processId());
        launch.privateBytes = privateBytes(process.processId(), dataDir);
#ifdef NOTES_BENCHMARK_SCREEN_GRAB
        if (screen)
            launch.atRest = screen->grab(area);
#endif
    } else {
        launch.failure = process.state() == QProcess::NotRunning
                             ? QStringLiteral("the program ended (exit code %1) before it painted")
                                   .arg(process.exitCode())
                             : QStringLiteral("no first paint within %1 s").arg(GiveUpMs / 1000);
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return launch;
}

/// What the screen showed of the note list at the program's word that it painted.
void reportScreen(const Launch &launch)
{
#ifdef NOTES_BENCHMARK_SCREEN_GRAB
    if (launch.atMarker.isNull()) {
        print(QStringLiteral("  the screen could not be looked at  MISSED"));
        return;
    }
    const int atMarker = ScreenGrab::textBands(launch.atMarker);
    const int atRest = ScreenGrab::textBands(launch.atRest);
    const bool same = launch.atMarker == launch.atRest;
    print(
        QStringLiteral("  on the screen at the painted marker: %1 lines of text in the note "
                       "list, %2 once idle, %3%4")
            .arg(atMarker)
            .arg(atRest)
            .arg(same ? QStringLiteral("the same picture") : QStringLiteral("a different picture"))
            .arg(atMarker > 0 && atMarker == atRest ? QString() : QStringLiteral("  MISSED")));
#else
    Q_UNUSED(launch)
    print(QStringLiteral("  the screen is not looked at: built without the X client library"));
#endif
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

bool runLaunch(const Benchmark::Options &options)
{
    if (!QFileInfo(QStringLiteral(NOTES_PROGRAM)).isExecutable()) {
        print(QStringLiteral("  the program is not built: %1").arg(QStringLiteral(NOTES_PROGRAM)));
        return false;
    }
    Display display;
    if (!display.start()) {
        print(QStringLiteral("  no X display: set NOTES_BENCHMARK_DISPLAY or install Xvfb"));
        return false;
    }
    SessionBus sessionBus;
    const QString bus = sessionBus.start();
    print(QStringLiteral("  display %1, session bus %2")
              .arg(display.name(), bus.isEmpty() ? QStringLiteral("none") : bus));

    const QList<int> sizes = options.sizes.isEmpty() ? QList<int>{10000, 100000} : options.sizes;
    std::map<int, double> memoryBySize;
    for (const int size : sizes) {
        QTemporaryDir store;
        if (!store.isValid())
            return false;
        NoteCorpus corpus(20240517);
        qputenv("NOTES_DATA_DIR", store.path().toUtf8());
        if (!Benchmark::prepareStartUpStore(store.path(), size, corpus))
            return false;
        qunsetenv("NOTES_DATA_DIR");

        // The first launch after the store was made reads files the others find cached, as
        // any start after the first: it is not timed.
        const Launch first = launchOnce(store.path(), display.name(), bus, Cache::Warm, false);
        if (first.paintedMs < 0) {
            print(QStringLiteral("  %1 notes: %2").arg(size).arg(first.failure));
            return false;
        }
        Benchmark::Samples painted;
        QList<double> memory;
        for (int i = 0; i < options.repeats; ++i) {
            const Launch launch =
                launchOnce(store.path(), display.name(), bus, Cache::Warm, i == 0);
            if (launch.paintedMs < 0) {
                print(QStringLiteral("  %1 notes: %2").arg(size).arg(launch.failure));
                return false;
            }
            if (i == 0)
                reportScreen(launch);
            painted.add(launch.paintedMs, launch.cpuMs);
            memory.append(launch.privateBytes);
        }
        report(QStringLiteral("launch to the painted list, %1 notes").arg(size), painted,
               WarmTargetMs, QStringLiteral("cpu: the whole process"));

        Benchmark::Samples cold;
        QString cache;
        for (int i = 0; i < options.repeats; ++i) {
            const Launch launch = launchOnce(store.path(), display.name(), bus, Cache::Cold, false);
            if (launch.paintedMs < 0) {
                print(QStringLiteral("  %1 notes, cold: %2").arg(size).arg(launch.failure));
                return false;
            }
            cold.add(launch.paintedMs, launch.cpuMs);
            cache = launch.cache;
        }
        report(QStringLiteral("  cold, as after a reboot"), cold, ColdTargetMs, cache);
        memoryBySize[size] = median(memory);
        print(QStringLiteral(
                  "  private memory, idle, %1 notes      %2 MB  best %3  worst %4  load %5")
                  .arg(size)
                  .arg(median(memory) / 1e6, 7, 'f', 1)
                  .arg(*std::min_element(memory.cbegin(), memory.cend()) / 1e6, 0, 'f', 1)
                  .arg(*std::max_element(memory.cbegin(), memory.cend()) / 1e6, 0, 'f', 1)
                  .arg(Benchmark::loadAverage(), 0, 'f', 2));
    }
    if (memoryBySize.size() >= 2) {
        const auto smaller = memoryBySize.cbegin();
        const auto larger = std::prev(memoryBySize.cend());
        const double ratio = larger->second / std::max(1.0, smaller->second);
        print(QStringLiteral("  private memory, %1 notes against %2   %3×  load %4")
                  .arg(larger->first)
                  .arg(smaller->first)
                  .arg(ratio, 0, 'f', 2)
                  .arg(Benchmark::loadAverage(), 0, 'f', 2));
        print(QStringLiteral("      target <= %1×%2")
                  .arg(MemoryRatioTarget, 0, 'f', 1)
                  .arg(ratio <= MemoryRatioTarget ? QString() : QStringLiteral("  MISSED")));
    }
    return true;
}

const Benchmark::Registration
    registration("launch",
                 "the program launched afresh on a display until its note list is painted, "
                 "and its private memory, 10,000 and 100,000 notes",
                 runLaunch);

} // namespace
