// SPDX-License-Identifier: MIT
#include "http/replyreader.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace ZentAccount {

namespace {

// Picks the largest whole unit. 120000 gives "2 minutes", 90000 gives "90 seconds" because it is
// not whole minutes, 1500 gives "1500 ms", and 0 gives "0 seconds".
QString durationText(int milliseconds)
{
    if (milliseconds >= 60000 && milliseconds % 60000 == 0) {
        const int minutes = milliseconds / 60000;
        return minutes == 1 ? QStringLiteral("1 minute")
                            : QStringLiteral("%1 minutes").arg(minutes);
    }
    if (milliseconds % 1000 == 0) {
        const int seconds = milliseconds / 1000;
        return seconds == 1 ? QStringLiteral("1 second")
                            : QStringLiteral("%1 seconds").arg(seconds);
    }
    return QStringLiteral("%1 ms").arg(milliseconds);
}

} // namespace

// The parent is the reply, so the reader dies with it. The read buffer is capped at PieceBytes so
// that data moves into m_body in pieces the size check sees. A deadline exists only for deadlineMs
// > 0, and upload progress restarts it too.
ReplyReader::ReplyReader(QNetworkReply *reply, qint64 maxBytes, int deadlineMs)
    : QObject(reply), m_reply(reply), m_maxBytes(maxBytes), m_deadlineMs(deadlineMs)
{
    m_sent.start();
    reply->setReadBufferSize(PieceBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyReader::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyReader::onReadyRead);
    if (m_deadlineMs > 0) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] { fail(Failure::Deadline); });
        connect(reply, &QNetworkReply::uploadProgress, this,
                [this](qint64 sent, qint64) { onProgress(sent); });
        restartDeadline();
    }
}

// After a failure the body was cleared and nothing more is read. std::exchange leaves the held
// body empty, so a second call returns only data that arrived since.
QByteArray ReplyReader::takeBody()
{
    if (m_failure == Failure::None && m_reply->isReadable())
        m_body.append(m_reply->readAll());
    return std::exchange(m_body, QByteArray());
}

QString ReplyReader::failureText() const
{
    switch (m_failure) {
    case Failure::None:
        break;
    case Failure::Deadline:
        return QStringLiteral("no complete answer within %1").arg(durationText(m_deadlineMs));
    case Failure::TooLarge:
        return QStringLiteral("the answer is larger than %1, the most this program takes")
            .arg(sizeText(m_maxBytes));
    }
    return QString();
}

// Uses binary units, and only for exact multiples: 2097152 gives "2 MB", 2048 gives "2 KB", and
// 1536 gives "1536 bytes".
QString ReplyReader::sizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 MB").arg(bytes / MiB);
    if (bytes >= KiB && bytes % KiB == 0)
        return QStringLiteral("%1 KB").arg(bytes / KiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

void ReplyReader::onMetaData()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Without a Content-Length, as with chunked replies, only the per-read check in onReadyRead
    // limits the size.
    if (!length.isValid())
        return;
    const qint64 announced = length.toLongLong();
    if (m_maxBytes > 0 && announced > m_maxBytes) {
        // No need to wait for what would be thrown away.
        fail(Failure::TooLarge);
        return;
    }
    // One allocation for the whole body instead of a growing one.
    if (m_maxBytes > 0 && announced > m_body.capacity())
        m_body.reserve(announced);
}

void ReplyReader::onReadyRead()
{
    if (m_failure != Failure::None)
        return;
    const qint64 available = m_reply->bytesAvailable();
    // The check counts what is held plus what is waiting. With a maximum of 1024, 1000 held and
    // 100 available, 1100 > 1024 fails. A maximum of 0 or less sets no limit.
    if (m_maxBytes > 0 && m_body.size() + available > m_maxBytes) {
        fail(Failure::TooLarge);
        return;
    }
    // Straight into the body, in the room reserved for it where the length was announced.
    const qsizetype at = m_body.size();
    m_body.resize(at + available);
    const qint64 read = m_reply->read(m_body.data() + at, available);
    // A negative read, which signals an error, shrinks the body back to its old size instead of
    // keeping the unread room.
    m_body.resize(at + std::max<qint64>(read, 0));
    // Download progress restarts the deadline, with the upload count left as last reported.
    onProgress(m_uploaded);
}

void ReplyReader::onProgress(qint64 uploaded)
{
    m_uploaded = uploaded;
    if (m_deadline)
        restartDeadline();
}

void ReplyReader::restartDeadline()
{
    // Every byte moved so far earns the time it takes at the minimum rate.
    const qint64 moved = m_uploaded + m_body.size();
    // The time is measured from when the request was sent, not from the last progress. Each byte
    // moved adds 1000/MinimumBytesPerSecond ms to the base deadline, so a transfer slower than
    // that rate eventually runs out.
    const qint64 allowed = qint64(m_deadlineMs) + moved * 1000 / MinimumBytesPerSecond;
    const qint64 left = allowed - m_sent.elapsed();
    if (left <= 0) {
        fail(Failure::Deadline);
        return;
    }
    // Clamped to int's maximum, because QTimer takes an int number of milliseconds.
    m_deadline->start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
}

void ReplyReader::fail(Failure failure)
{
    // Only the first failure counts, and a reply that has already finished is not aborted, so a
    // late timer does nothing.
    if (m_failure != Failure::None || m_reply->isFinished())
        return;
    m_failure = failure;
    if (m_deadline)
        m_deadline->stop();
    // The partial body is freed at once. abort then makes the reply finish, so its finished
    // handler sees this failure.
    m_body.clear();
    m_body.squeeze();
    m_reply->abort();
}

} // namespace ZentAccount
