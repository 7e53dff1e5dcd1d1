// SPDX-License-Identifier: MIT
#pragma once

#include <ZentFeedback/config.h>
#include <ZentUpdate/config.h>

#include <QApplication>
#include <QPointer>
#include <QString>

class AppState;
class ArchiveJobs;
class MainWindow;
class NoteWindows;
class SingleInstance;

/**
 * The program's application object: its identity (names, version, the
 * embedded fonts, the window icon) and the start-up sequence. A starting
 * process first hands its launch message ("new-note", "note:<id>" or "focus")
 * to a running instance and ends; otherwise it builds the application state
 * and the main window, opens the note windows of the command line and of the
 * last quit with the to-do window when it was open then, shows What's New
 * after an upgrade, checks for updates 1500 ms into the event loop, and runs
 * that loop.
 *
 * It owns what start() builds: the single-instance guard, the registry of the
 * archive jobs (ArchiveJobs), the application state, the note windows' keeper
 * (NoteWindows, which closes them as the state shuts down) and the main window.
 * When the program ends, the jobs still running end first (each after the batch
 * it is writing), before the state shuts down and the note windows save, and
 * the main window, which has no parent, is destroyed before the state: no
 * thread of a job and no window outlives the store it writes to.
 */
class Application : public QApplication
{
    Q_OBJECT

public:
    /// The local socket the running instance listens on for launch messages.
    static constexpr char InstanceServerName[] = "zentrio-notes-instance";
    /// How long after the event loop starts the update check runs.
    static constexpr int UpdateCheckDelayMs = 1500;

    Application(int &argc, char **argv);
    /// Ends the jobs still running and destroys the main window, while the state lives.
    ~Application() override;

    /// The running version, "major.minor.patch".
    static QString version();

    /// What a second process sends to the running instance, from the command line.
    QString buildLaunchMessage() const;
    /// Acts on a launch message from a later process.
    void handleInstanceMessage(const QString &message);

    /// The start-up sequence and the event loop; the process's exit code.
    int run();
    /**
     * The start-up sequence up to the event loop. False when the process is to
     * end now, with `exitCode` set: 0 when a running instance took the launch
     * message, 1 when the database could not be opened (after telling the user).
     */
    bool start(int &exitCode);

    /**
     * Hands the state what it needs of the layers above it: the welcome notes
     * of a first start. start() calls it before initialising the state; tests
     * that build a state of their own call it too.
     */
    static void prepareState(AppState *state);

    /// The update library's configuration for this application, made afresh.
    static ZentUpdate::Config updateConfig();
    /// The feedback library's configuration for this application, made afresh.
    static ZentFeedback::Config feedbackConfig();

    /// What start() built; null before, and once deleted.
    AppState *state() const;
    ArchiveJobs *jobs() const;
    NoteWindows *noteWindows() const;
    MainWindow *mainWindow() const;
    SingleInstance *singleInstance() const;

protected:
    /// The application state start() initialises; tests hand theirs a token store.
    virtual AppState *createState();
    /// The command line that the launch message and the start-up options come from:
    /// the process's arguments, the program first. Tests give other ones.
    virtual QStringList launchArguments() const;

private:
    /// The options of a command line: a new note, or the note to open.
    struct LaunchOptions
    {
        bool newNote = false;
        QString noteId;
    };
    static LaunchOptions launchOptions(const QStringList &arguments);

    /**
     * Starts the account client, and lets the store's file be read ahead again, once the main
     * window has painted its list, or at once when the window is not shown.
     */
    void afterFirstScreen();
    /// Writes a line on the standard output once the note list is on the screen.
    void reportFirstPaint();
    void reopenNoteWindows();
    void reopenTodosWindow();
    void showWhatsNewAfterUpgrade();
    void startUpdateCheck();
    /// A signal asked the program to end: it ends as Quit ends it, without questions.
    void endOnRequest();

    QPointer<AppState> m_state;
    QPointer<ArchiveJobs> m_jobs;
    QPointer<NoteWindows> m_noteWindows;
    QPointer<MainWindow> m_mainWindow;
    QPointer<SingleInstance> m_instance;
    /// An end was asked for before the main window was there: it comes once it is.
    bool m_endRequested = false;
};
