// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <functional>

/**
 * The shared frame of the benchmark program: each area registers a section (a file of
 * its own, e.g. storagebenchmark.cpp); main() runs the sections named on the command
 * line, or all of them. Sections print their figures as they go.
 */
namespace Benchmark {

struct Options
{
    QList<int> sizes; ///< store sizes asked for with --sizes; empty means the section's own
    int repeats = 5;  ///< timed runs per figure (--repeat)
};

struct Section
{
    QString name;
    QString description;
    std::function<bool(const Options &)> run; ///< false when the section could not run
};

/// Adds a section; call it from a static Registration object in the section's file.
void registerSection(const Section &section);
QList<Section> sections();

struct Registration
{
    Registration(const char *name, const char *description,
                 std::function<bool(const Options &)> run);
};

/// Timings of one figure over several runs, in milliseconds of wall-clock time, with the
/// processor time of the thread beside them (on a shared machine the two part ways).
class Samples
{
public:
    void add(double milliseconds, double cpuMilliseconds);
    double median() const { return medianOf(m_values); }
    double best() const;
    double worst() const;
    double cpuMedian() const { return medianOf(m_cpu); }

private:
    static double medianOf(QList<double> values);

    QList<double> m_values;
    QList<double> m_cpu;
};

/// Runs `work` `repeats` times and returns the timings. `before`, when given, runs before
/// each timed run without being timed (for instance to drop the previous run's results).
Samples measure(int repeats, const std::function<void()> &work,
                const std::function<void()> &before = {});

/// Which of a figure's runs is held against its target.
enum class Judged {
    ByMedian, ///< the usual run: start-up, a search, a save
    ByWorst,  ///< every run: keystrokes, where one slow key is what the user feels
};

/**
 * The figure's median, best and worst run with the machine's load average beside them and,
 * when it has one (a target of 0 or less means none), its target on the line below, with
 * "MISSED" when the judged run is over it. On a shared machine the load tells how far a
 * figure can be trusted.
 */
void report(const QString &label, const Samples &samples, double targetMilliseconds,
            const QString &note = QString(), Judged judged = Judged::ByMedian);

/// The load average of the last minute, as the system counts it; -1 when unknown.
double loadAverage();

/// A line of text, flushed at once so that long runs show progress.
void print(const QString &line);

} // namespace Benchmark
