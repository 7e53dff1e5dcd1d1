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

/// One line of output: the figure's median, best and worst run, and its target when it has
/// one (a target of 0 or less means none); a figure meets its target by its median.
void report(const QString &label, const Samples &samples, double targetMilliseconds,
            const QString &note = QString());

/// A line of text, flushed at once so that long runs show progress.
void print(const QString &line);

} // namespace Benchmark
