// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <utility>
#include <vector>

/**
 * A reply of the notes sync service read one record at a time: a JSON object whose member
 * `arrayKey` holds the records (the "changes" of a pull, the "notebooks" or "attachments"
 * of a list) beside a few small members ("timestamp").
 *
 * The reply is scanned once for where each record lies; a record is parsed only when it is
 * taken, so that beside the reply's own bytes at most one record is held in its parsed
 * form, however many the reply brings. A record that is not valid JSON comes back as an
 * undefined value, for the caller to count as refused; a reply whose frame is not such an
 * object is refused whole (error()). An empty reply holds no records.
 */
class RecordStream
{
public:
    RecordStream(QByteArray reply, QLatin1String arrayKey);

    /// Why the reply cannot be read; empty when it can.
    QString error() const { return m_error; }
    /// A member of the object other than the records, parsed; undefined when absent.
    QJsonValue member(QLatin1String key) const { return m_members.value(key); }
    /// The number of records.
    qsizetype count() const { return qsizetype(m_records.size()); }
    bool atEnd() const { return m_next >= m_records.size(); }
    /// The next record; undefined when it is not valid JSON.
    QJsonValue next();

private:
    class Scanner;
    void scan(QLatin1String arrayKey);

    QByteArray m_reply;
    std::vector<std::pair<qsizetype, qsizetype>> m_records; ///< start and length of each
    size_t m_next = 0;
    QJsonObject m_members;
    QString m_error;
};
