// SPDX-License-Identifier: MIT
// Runs the benchmark sections named on the command line, or all of them.

#include "benchmarks/benchmark.h"

#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>

// Returns 0 when every chosen section ran, 1 when any section's run returned false, and 2 for a
// bad option or an unknown section name; --list prints the sections and returns 0 before any
// option is checked.
int main(int argc, char *argv[])
{
    // The document, editor and note list sections lay text out and show widgets, which
    // need a widget application; the program runs headless unless a platform is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after QT_QPA_PLATFORM is set, because the application picks its platform plugin from
    // that variable when it is constructed.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("notes_benchmark"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the speed of Zentrio Notes."));
    parser.addHelpOption();
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("List the sections and exit."));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("Store sizes to measure, comma-separated."),
                                         QStringLiteral("n,..."));
    // "5" is the default: without --repeat, parser.value() returns it.
    const QCommandLineOption repeatOption(QStringLiteral("repeat"),
                                          QStringLiteral("Timed runs per figure (default 5)."),
                                          QStringLiteral("count"), QStringLiteral("5"));
    parser.addOptions({listOption, sizesOption, repeatOption});
    parser.addPositionalArgument(QStringLiteral("sections"),
                                 QStringLiteral("Sections to run (default: all)."),
                                 QStringLiteral("[section...]"));
    parser.process(app);

    const QList<Benchmark::Section> sections = Benchmark::sections();
    if (parser.isSet(listOption)) {
        for (const Benchmark::Section &section : sections)
            Benchmark::print(
                QStringLiteral("%1  %2").arg(section.name, -12).arg(section.description));
        return 0;
    }

    Benchmark::Options options;
    // toInt() gives 0 for text that is not a number, so "--repeat abc" fails the check below as
    // well as "--repeat 0".
    options.repeats = parser.value(repeatOption).toInt();
    if (options.repeats < 1) {
        Benchmark::print(QStringLiteral("--repeat needs a positive count"));
        return 2;
    }
    // Without --sizes the list stays empty, and each section picks its own sizes (the launch
    // section falls back to 10,000 and 100,000).
    if (parser.isSet(sizesOption)) {
        const QStringList sizes = parser.value(sizesOption).split(QLatin1Char(','));
        for (const QString &text : sizes) {
            bool ok = false;
            // Each piece is trimmed, so "1000, 5000" is accepted; "1000,,5000" is rejected because
            // the empty piece does not parse.
            const int size = text.trimmed().toInt(&ok);
            if (!ok || size < 1) {
                Benchmark::print(QStringLiteral("--sizes needs positive numbers: %1").arg(text));
                return 2;
            }
            options.sizes.append(size);
        }
    }

    QStringList wanted = parser.positionalArguments();
    // Every name is checked before any section starts, so a mistyped name ends the run at once
    // rather than after the earlier sections have run.
    for (const QString &name : std::as_const(wanted)) {
        const bool known = std::any_of(sections.cbegin(), sections.cend(),
                                       [&](const Benchmark::Section &s) { return s.name == name; });
        if (!known) {
            Benchmark::print(QStringLiteral("Unknown section: %1 (see --list)").arg(name));
            return 2;
        }
    }

    bool allRan = true;
    // Sections run in the order Benchmark::sections() gives them, not the order named on the
    // command line, and a name given twice still runs once.
    for (const Benchmark::Section &section : sections) {
        if (!wanted.isEmpty() && !wanted.contains(section.name))
            continue;
        Benchmark::print(QStringLiteral("== %1: %2").arg(section.name, section.description));
        // A section that cannot run is reported, and the later sections still run; only the exit
        // code records it.
        if (!section.run(options)) {
            Benchmark::print(QStringLiteral("== %1 could not run").arg(section.name));
            allRan = false;
        }
    }
    return allRan ? 0 : 1;
}
