// SPDX-License-Identifier: MIT
// Preloaded into a process of the program under test (LD_PRELOAD): notes every opening of a
// file of the notes store (the database and its -wal, -shm and -journal files) that does not
// come from the SQLite library itself. Closing a descriptor of such a file would end every
// lock the process's SQLite connections hold on it. Each such opening is written as a line
// "<function> <path> from <object>" to the file that STORE_OPEN_WATCH_LOG names.

// The functions are defined here under their own names, whatever the build asks for.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

namespace {

bool endsWith(const char *text, const char *end)
{
    const size_t textLength = strlen(text);
    const size_t endLength = strlen(end);
    return textLength >= endLength && strcmp(text + textLength - endLength, end) == 0;
}

bool isStoreFile(const char *path)
{
    if (!path)
        return false;
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (strncmp(name, "zentrio_notes_", 14) != 0)
        return false;
    for (const char *end : {".db", ".db-wal", ".db-shm", ".db-journal"}) {
        if (endsWith(name, end))
            return true;
    }
    return false;
}

/// Whether the code at `address` belongs to the SQLite library.
bool isSqlite(const void *address)
{
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname && strstr(info.dli_fname, "libsqlite3");
}

void note(const char *function, const char *path, const void *caller)
{
    const char *log = getenv("STORE_OPEN_WATCH_LOG");
    if (!log || !*log)
        return;
    Dl_info info;
    const char *object =
        dladdr(caller, &info) != 0 && info.dli_fname ? info.dli_fname : "an unknown object";
    char line[4096];
    const int length = snprintf(line, sizeof line, "%s %s from %s\n", function, path, object);
    if (length <= 0)
        return;
    // Through the system call itself: the wrappers below must not be entered again.
    using OpenFunction = int (*)(const char *, int, ...);
    static const auto realOpen = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    const int fd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const size_t size = size_t(length) < sizeof line ? size_t(length) : sizeof line - 1;
    if (write(fd, line, size) < 0) {
        // Nothing to be done: the test finds the log shorter than it should be.
    }
    close(fd);
}

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

/// The mode argument of an opening that may create the file.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

#define NOTE_IF_STORE_FILE(function, path)                                                         \
    do {                                                                                           \
        const void *caller = __builtin_return_address(0);                                          \
        if (isStoreFile(path) && !isSqlite(caller))                                                \
            note(function, path, caller);                                                          \
    } while (false)

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    NOTE_IF_STORE_FILE("open", path);
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    NOTE_IF_STORE_FILE("open64", path);
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    NOTE_IF_STORE_FILE("openat", path);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    NOTE_IF_STORE_FILE("openat64", path);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    NOTE_IF_STORE_FILE("open", path);
    static const auto real = next<int (*)(const char *, int)>("__open_2");
    return real(path, flags);
}

int __open64_2(const char *path, int flags)
{
    NOTE_IF_STORE_FILE("open64", path);
    static const auto real = next<int (*)(const char *, int)>("__open64_2");
    return real(path, flags);
}

FILE *fopen(const char *path, const char *mode)
{
    NOTE_IF_STORE_FILE("fopen", path);
    static const auto real = next<FILE *(*)(const char *, const char *)>("fopen");
    return real(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    NOTE_IF_STORE_FILE("fopen64", path);
    static const auto real = next<FILE *(*)(const char *, const char *)>("fopen64");
    return real(path, mode);
}

} // extern "C"
