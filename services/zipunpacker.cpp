// SPDX-License-Identifier: MIT
#include "services/zipunpacker.h"

#include "services/archivelimits.h"
#include "services/serviceslog.h"
#include "services/ziplisting.h"
#include "storage/filecommit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <array>

#include <fcntl.h>

namespace {

constexpr qint64 ReadChunk = 1024 * 1024;
// How long a killed unzip may take to go before we stop waiting for it.
constexpr int KillWaitMs = 5000;
// How often the wait for unzip's output looks whether its thread was asked to stop.
constexpr qint64 StopPollMs = 100;

/// The CRC-32 (as ZIP uses it) of `bytes`, continuing from `crc` (0 to start).
quint32 updateCrc32(quint32 crc, const char *bytes, qint64 length)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < length; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

/**
 * Writes the stream of `unzip -p`, the members' bytes one after the other in the order
 * of the archive's directory, into the files of the members: each takes exactly the bytes
 * the directory declares for it, and must then match the CRC-32 declared for it. So no
 * file ever grows past its declared size, and a member that unpacks to more (or fewer)
 * bytes than declared is caught at the latest where its declared size ends.
 */
class MemberWriter
{
public:
    MemberWriter(const QString &folder, const QList<ZipListing::Member> &members)
        : m_folder(folder), m_members(members)
    {}

    /// Takes the next bytes of the stream; false, with the reason, when they cannot be
    /// the archive's.
    bool write(const char *bytes, qint64 length, QString *reason)
    {
        while (true) {
            if (!m_open && !startNext(reason))
                return false;
            if (length == 0)
                return true;
            if (m_index >= m_members.size()) {
                *reason = QStringLiteral("the archive unpacks to more than it lists");
                return false;
            }
            const qint64 piece = std::min(length, m_remaining);
            if (m_file.write(bytes, piece) != piece) {
                *reason = QStringLiteral("%1: %2").arg(current().name, m_file.errorString());
                return false;
            }
            m_crc = updateCrc32(m_crc, bytes, piece);
            m_remaining -= piece;
            bytes += piece;
            length -= piece;
            if (m_remaining == 0 && !finishCurrent(reason))
                return false;
        }
    }

    /**
     * The member whose bytes stopped coming part of the way through, when the stream ended
     * inside one: the archive holds fewer of its bytes than it lists. Empty otherwise.
     */
    QString memberCutShort() const
    {
        return m_open && m_remaining < qint64(current().unpackedSize) ? current().name : QString();
    }

    /// Whether every member was written whole; the reason when not.
    bool finish(QString *reason)
    {
        if (!m_open && !startNext(reason))
            return false;
        if (m_index < m_members.size()) {
            *reason =
                QStringLiteral("the archive is cut short: %1 is not whole").arg(current().name);
            return false;
        }
        return true;
    }

private:
    const ZipListing::Member &current() const { return m_members.at(m_index); }

    /// Opens the file of the next member, and finishes right away the folders and empty
    /// files, which have no bytes in the stream.
    bool startNext(QString *reason)
    {
        while (m_index < m_members.size()) {
            const ZipListing::Member &member = current();
            const QString path = m_folder + QLatin1Char('/') + member.name;
            if (member.name.endsWith(QLatin1Char('/'))) {
                if (member.unpackedSize != 0 || !QDir().mkpath(path)) {
                    *reason = QStringLiteral("the folder %1 cannot be unpacked").arg(member.name);
                    return false;
                }
                ++m_index;
                continue;
            }
            if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
                *reason = QStringLiteral("the folder of %1 cannot be created").arg(member.name);
                return false;
            }
            m_file.setFileName(path);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                *reason = QStringLiteral("%1: %2").arg(member.name, m_file.errorString());
                return false;
            }
            m_open = true;
            m_crc = 0;
            m_remaining = qint64(member.unpackedSize);
            if (m_remaining > 0)
                return true;
            if (!finishCurrent(reason))
                return false;
        }
        return true;
    }

    bool finishCurrent(QString *reason)
    {
        m_open = false;
        QString error;
        if (!FileCommit::close(m_file, &error)) {
            *reason = QStringLiteral("%1: %2").arg(current().name, error);
            return false;
        }
        if (m_crc != current().crc32) {
            *reason = QStringLiteral("bad CRC or size of %1: it does not unpack to what the "
                                     "archive lists")
                          .arg(current().name);
            return false;
        }
        ++m_index;
        return true;
    }

    QString m_folder;
    QList<ZipListing::Member> m_members;
    qsizetype m_index = 0;
    QFile m_file;
    bool m_open = false;
    qint64 m_remaining = 0;
    quint32 m_crc = 0;
};

} // namespace

ZipUnpacker::Outcome ZipUnpacker::unpack(const QString &archivePath, const QString &folder,
                                         int timeoutMs)
{
    Outcome outcome;
    ZipListing listing;
    if (!listing.read(archivePath, &outcome.reason) || !listing.isSafeToUnpack(&outcome.reason))
        return outcome;
    QHash<QString, int> listed;
    for (const ZipListing::Member &member : listing.members()) {
        const int times = ++listed[member.name];
        if (times > 1)
            outcome.repeatedNames.insert(member.name, times);
    }

    // unzip takes the archive's name for a pattern, and no quoting stops it ("b[1].zip"
    // would unpack "b1.zip" beside it): it reads the archive through a descriptor that only
    // it inherits, under a name without pattern characters.
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly)) {
        outcome.reason =
            QStringLiteral("the archive cannot be opened (%1)").arg(archive.errorString());
        return outcome;
    }
    const int descriptor = archive.handle();
    const QString archiveName = QStringLiteral("/dev/fd/%1").arg(descriptor);

    // unzip unpacks the members to its output, and the files are written here: no size or
    // name that the archive claims is taken on trust by anything but this code.
    QProcess process;
    process.setProgram(QStringLiteral("unzip"));
    process.setArguments({QStringLiteral("-p"), archiveName});
    process.setChildProcessModifier([descriptor] { ::fcntl(descriptor, F_SETFD, 0); });
    const QDeadlineTimer deadline(timeoutMs);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        outcome.reason =
            QStringLiteral("unzip could not be started (%1)").arg(process.errorString());
        return outcome;
    }
    process.closeWriteChannel();

    const auto stop = [&process](const QString &reason, Outcome *stopped) {
        process.kill();
        process.waitForFinished(KillWaitMs);
        stopped->reason = reason;
        return *stopped;
    };
    MemberWriter writer(folder, listing.members());
    QByteArray chunk;
    while (true) {
        if (deadline.hasExpired()) {
            return stop(
                QStringLiteral("unzip did not finish within %1 seconds").arg(timeoutMs / 1000.0),
                &outcome);
        }
        if (QThread::currentThread()->isInterruptionRequested())
            return stop(QStringLiteral("unzip was stopped"), &outcome);
        if (process.bytesAvailable() == 0) {
            if (process.state() == QProcess::NotRunning)
                break;
            process.waitForReadyRead(
                int(std::clamp<qint64>(deadline.remainingTime(), 1, StopPollMs)));
            continue;
        }
        chunk = process.read(ReadChunk);
        QString reason;
        if (!writer.write(chunk.constData(), chunk.size(), &reason))
            return stop(reason, &outcome);
    }
    process.waitForFinished(KillWaitMs);
    const QByteArray standardError = process.readAllStandardError();
    if (process.exitStatus() == QProcess::CrashExit) {
        outcome.reason = QStringLiteral("unzip stopped unexpectedly");
        return outcome;
    }
    if (process.exitCode() != 0) {
        const QString said = QString::fromUtf8(standardError)
                                 .replace(archiveName, QFileInfo(archivePath).fileName())
                                 .trimmed();
        // A member whose bytes end before its listed size does: unzip's words for it (a bad
        // checksum, components that overlap) name no cause the user would know; the log
        // keeps them.
        const QString cutShort = writer.memberCutShort();
        if (!cutShort.isEmpty()) {
            qCWarning(lcServices).noquote()
                << "ZipUnpacker:" << QFileInfo(archivePath).fileName() << "is cut short in"
                << cutShort << "- unzip said:" << said;
            outcome.reason =
                QStringLiteral("the archive is cut short: %1 is not whole").arg(cutShort);
            return outcome;
        }
        outcome.exitedWithError = true;
        outcome.reason = said;
        if (outcome.reason.isEmpty())
            outcome.reason =
                QStringLiteral("unzip ended with exit code %1").arg(process.exitCode());
        return outcome;
    }
    QString reason;
    if (!writer.finish(&reason)) {
        outcome.reason = reason;
        return outcome;
    }

    QString offending;
    if (!holdsOnlyPlainFiles(folder, &offending)) {
        outcome.reason =
            QStringLiteral("the archive holds a link, which is not unpacked: %1").arg(offending);
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

QByteArray ZipUnpacker::readFile(const QString &folder, const QString &name)
{
    const QString path = filePath(folder, name);
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString ZipUnpacker::filePath(const QString &folder, const QString &name)
{
    if (!ArchiveLimits::isInsideFolder(name))
        return QString();
    const QFileInfo info(folder + QLatin1Char('/') + name);
    if (info.isSymLink() || !info.isFile() || info.size() == 0)
        return QString();
    // No part of the way there may be a link either.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !info.canonicalFilePath().startsWith(root + QLatin1Char('/')))
        return QString();
    return info.filePath();
}

bool ZipUnpacker::holdsOnlyPlainFiles(const QString &folder, QString *offending)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || (!info.isFile() && !info.isDir())) {
            *offending = QDir(folder).relativeFilePath(info.filePath());
            return false;
        }
    }
    return true;
}
