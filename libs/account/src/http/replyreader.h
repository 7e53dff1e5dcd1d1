// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QNetworkReply;
class QTimer;
QT_END_NAMESPACE

namespace ZentAccount {

/**
 * Watches one reply from the moment it is sent: gathers its body as it arrives, in the
 * pieces the network hands over (so the end of a large reply costs no copy of it all),
 * aborts it once it has grown beyond the size limit (or announces a length beyond it), and
 * aborts it once its deadline has passed.
 *
 * The deadline is an overall one: a server that sends its answer a byte at a time keeps a
 * transfer alive, which no pause time-out ends. It starts at `deadlineMs` from the sending
 * and grows, for a transfer that moves real amounts of data, by the time the bytes moved so
 * far take at MinimumBytesPerSecond: a large body on a slow but working line is never cut
 * off, a trickle is.
 *
 * A child of the reply, gone with it.
 */
class ReplyReader : public QObject
{
    Q_OBJECT

public:
    /// The rate below which a transfer earns no more time.
    static constexpr qint64 MinimumBytesPerSecond = 16 * 1024;
    /**
     * The most the network thread holds of a body for this one to take. It reads no more
     * until this one has taken it, so a fast server never piles up hundreds of MB for one
     * read, and one copy, on the thread this object lives in.
     */
    static constexpr qint64 PieceBytes = 1024 * 1024;

    enum class Failure {
        None,
        Deadline, ///< aborted: the deadline passed
        TooLarge, ///< aborted: the body grew, or was announced, beyond the limit
    };

    /// `maxBytes` or `deadlineMs` of 0 or less sets no limit of that kind.
    ReplyReader(QNetworkReply *reply, qint64 maxBytes, int deadlineMs);

    /// The body, including whatever the reply still holds; call once it has finished.
    QByteArray takeBody();
    Failure failure() const { return m_failure; }
    /// Why the reply was aborted, for the user; empty when it was not.
    QString failureText() const;

    /// The limit as the user reads it: "64 MB".
    static QString sizeText(qint64 bytes);

private:
    void onMetaData();
    void onReadyRead();
    void onProgress(qint64 bytes);
    void restartDeadline();
    void fail(Failure failure);

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    int m_deadlineMs;
    QTimer *m_deadline = nullptr;
    QElapsedTimer m_sent;
    QByteArray m_body;
    qint64 m_uploaded = 0;
    Failure m_failure = Failure::None;
};

} // namespace ZentAccount
