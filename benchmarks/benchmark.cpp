// SPDX-License-Identifier: MIT
#include "benchmarks/benchmark.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>

#include <time.h>

namespace Benchmark {

namespace {

// A function-local static is built on first use, so static Registration objects in other files can
// append to it whatever order they are initialised in.
QList<Section> &registry()
{
    static QList<Section> sections;
    return sections;
}

} // namespace

void registerSection(const Section &section)
{
    registry().append(section);
}

// Returns a sorted copy, so the listing is by name and does not depend on registration order.
QList<Section> sections()
{
    QList<Section> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Section &a, const Section &b) { return a.name < b.name; });
    return sorted;
}

Registration::Registration(const char *name, const char *description,
                           std::function<bool(const Options &)> run)
{
    registerSection({QString::fromUtf8(name), QString::fromUtf8(description), std::move(run)});
}

void Samples::add(double milliseconds, double cpuMilliseconds)
{
    m_values.append(milliseconds);
    m_cpu.append(cpuMilliseconds);
}

// Takes the list by value so that sorting leaves the stored runs untouched. Empty gives 0, and an
// even count averages the two middle values: 4, 1, 3, 2 sorts to 1 2 3 4 and gives (2 + 3) / 2 =
// 2.5.
double Samples::medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

double Samples::best() const
{
    // An empty list gives 0 instead of dereferencing an end iterator.
    return m_values.isEmpty() ? 0 : *std::min_element(m_values.cbegin(), m_values.cend());
}

double Samples::worst() const
{
    return m_values.isEmpty() ? 0 : *std::max_element(m_values.cbegin(), m_values.cend());
}

namespace {

double threadCpuMilliseconds()
{
    // Counts processor time of the calling thread only, so time spent waiting for other processes
    // does not count here.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

Samples measure(int repeats, const std::function<void()> &work, const std::function<void()> &before)
{
    Samples samples;
    // A repeat count of zero or less still runs once.
    for (int i = 0; i < std::max(1, repeats); ++i) {
        if (before)
            before();
        // Both clocks start after before(), so its cost stays out of both figures.
        const double cpuStart = threadCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 elapsed = timer.nsecsElapsed();
        samples.add(elapsed / 1e6, threadCpuMilliseconds() - cpuStart);
    }
    return samples;
}

void report(const QString &label, const Samples &samples, double targetMilliseconds,
            const QString &note, Judged judged)
{
    // A field width of -30 pads the label on the right. Each figure is right-aligned in 7 columns
    // with one decimal.
    QString line = QStringLiteral("  %1 %2 ms  best %3  worst %4  cpu %5  load %6")
                       .arg(label, -30)
                       .arg(samples.median(), 7, 'f', 1)
                       .arg(samples.best(), 7, 'f', 1)
                       .arg(samples.worst(), 7, 'f', 1)
                       .arg(samples.cpuMedian(), 7, 'f', 1)
                       .arg(loadAverage(), 0, 'f', 2);
    if (!note.isEmpty())
        line += QStringLiteral("  [%1]").arg(note);
    print(line);
    if (targetMilliseconds > 0) {
        const bool byWorst = judged == Judged::ByWorst;
        const double judgedMs = byWorst ? samples.worst() : samples.median();
        // A median passes at exactly the target, but a worst run must stay strictly below it: with
        // a target of 16, a worst run of 16.0 prints MISSED.
        print(
            QStringLiteral("      target %1 %2 ms (%3)%4")
                .arg(byWorst ? QStringLiteral("<") : QStringLiteral("<="))
                .arg(targetMilliseconds, 0, 'f', 0)
                .arg(byWorst ? QStringLiteral("worst") : QStringLiteral("median"))
                .arg(judgedMs <= targetMilliseconds && !(byWorst && judgedMs == targetMilliseconds)
                         ? QString()
                         : QStringLiteral("  MISSED")));
    }
}

double loadAverage()
{
    // Only systems with /proc/loadavg have this file; elsewhere the load shows as -1.
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The first space-separated field is the one-minute average.
    const double load =
        QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? load : -1;
}

void print(const QString &line)
{
    // One stream serves every line, and Qt::endl flushes after each.
    static QTextStream out(stdout);
    out << line << Qt::endl;
}

} // namespace Benchmark
