// SPDX-License-Identifier: MIT
#include "sync/recordstream.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

// One JSON value parsed on its own: the frame of the reply is checked by the scanner, the
// values in it by Qt's parser.
std::optional<QJsonValue> parseValue(const QByteArray &bytes)
{
    QJsonParseError error{};
    // QJsonDocument::fromJson takes only an object or an array as the whole text, so the bytes are
    // wrapped in brackets and a bare string or number parses as the one element of an array.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArrayLiteral("[") + bytes + QByteArrayLiteral("]"), &error);
    // Exactly one element is required: bytes such as `1,2` parse as two elements, and blank bytes
    // as none, and both are refused.
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

} // namespace

/// Finds the bounds of JSON values without building them.
class RecordStream::Scanner
{
public:
    explicit Scanner(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    qsizetype position() const { return m_position; }
    bool atEnd() const { return m_position >= m_size; }
    // At the end it gives '\0', which matches no character the callers look for, so they need no
    // bounds check of their own.
    char peek() const { return atEnd() ? '\0' : m_data[m_position]; }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_data[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    // Leading whitespace is skipped even when the character does not match; the expected character
    // is consumed only when it matches.
    bool take(char expected)
    {
        skipSpace();
        if (peek() != expected)
            return false;
        ++m_position;
        return true;
    }

    /// Past one value of any kind; false when the text ends inside it.
    bool skipValue()
    {
        skipSpace();
        const char first = peek();
        if (first == '"')
            return skipString();
        if (first == '{' || first == '[')
            return skipNested();
        // A number or a literal: up to the next delimiter; the parser judges it.
        const qsizetype start = m_position;
        while (!atEnd()) {
            const char c = m_data[m_position];
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                break;
            ++m_position;
        }
        // Nothing before the delimiter means a missing value, as in `[1,,2]`, and counts as
        // failure.
        return m_position > start;
    }

    // The caller must stand on the opening quote. A backslash also steps over the byte after it,
    // so an escaped quote does not end the string.
    bool skipString()
    {
        ++m_position; // the opening quote
        while (!atEnd()) {
            const char c = m_data[m_position++];
            if (c == '\\')
                ++m_position;
            else if (c == '"')
                return m_position <= m_size;
        }
        return false;
    }

private:
    // The depth counts both bracket kinds together and does not pair them, so it only finds where
    // a value ends. Brackets inside strings are stepped over. Whether the brackets match is judged
    // by the parser when the record is taken.
    bool skipNested()
    {
        int depth = 0;
        while (!atEnd()) {
            const char c = m_data[m_position];
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_position;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return true;
            }
        }
        return false;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_position = 0;
};

RecordStream::RecordStream(QByteArray reply, QLatin1String arrayKey) : m_reply(std::move(reply))
{
    // On any error the record bounds found so far are dropped, so count() is 0 and atEnd() is
    // true.
    scan(arrayKey);
    if (!m_error.isEmpty())
        m_records.clear();
}

void RecordStream::scan(QLatin1String arrayKey)
{
    Scanner scanner(m_reply);
    scanner.skipSpace();
    // A reply that is empty or only whitespace is not an error; it simply holds no records.
    if (scanner.atEnd())
        return; // no body: nothing in it
    const QString notJson = QStringLiteral("the reply is not the JSON object it should be");
    if (!scanner.take('{')) {
        m_error = notJson;
        return;
    }
    if (scanner.take('}')) {
        scanner.skipSpace();
        if (!scanner.atEnd())
            m_error = notJson;
        return;
    }
    for (;;) {
        scanner.skipSpace();
        const qsizetype keyStart = scanner.position();
        if (scanner.peek() != '"' || !scanner.skipString()) {
            m_error = notJson;
            return;
        }
        // The key goes through Qt's parser so that escapes are decoded, and an escaped spelling of
        // `arrayKey` matches it too.
        const std::optional<QJsonValue> key =
            parseValue(m_reply.mid(keyStart, scanner.position() - keyStart));
        if (!key || !key->isString() || !scanner.take(':')) {
            m_error = notJson;
            return;
        }
        scanner.skipSpace();
        if (key->toString() == arrayKey && scanner.peek() == '[') {
            // The records: where each lies, read later one by one.
            m_records.clear();
            scanner.take('[');
            if (!scanner.take(']')) {
                for (;;) {
                    scanner.skipSpace();
                    const qsizetype start = scanner.position();
                    if (!scanner.skipValue()) {
                        m_error = notJson;
                        return;
                    }
                    m_records.emplace_back(start, scanner.position() - start);
                    if (scanner.take(','))
                        continue;
                    if (scanner.take(']'))
                        break;
                    m_error = notJson;
                    return;
                }
            }
            // This drops a member of the same name that came earlier and was not a list, so the
            // check at the end does not see it.
            m_members.remove(arrayKey);
        } else {
            const qsizetype start = scanner.position();
            if (!scanner.skipValue()) {
                m_error = notJson;
                return;
            }
            const std::optional<QJsonValue> value =
                parseValue(m_reply.mid(start, scanner.position() - start));
            if (!value) {
                m_error = notJson;
                return;
            }
            m_members.insert(key->toString(), *value);
            // A later member of the record key that is not a list replaces an earlier list, and
            // the check after the loop turns it into an error.
            if (key->toString() == arrayKey)
                m_records.clear(); // a member of that name that is no list
        }
        if (scanner.take(','))
            continue;
        if (scanner.take('}'))
            break;
        m_error = notJson;
        return;
    }
    scanner.skipSpace();
    if (!scanner.atEnd()) {
        m_error = notJson;
        return;
    }
    const QJsonValue listed = m_members.value(arrayKey);
    // When the record key is absent or null, the reply holds no records and is not an error; any
    // other value that is not a list is refused.
    if (!listed.isUndefined() && !listed.isNull())
        m_error = QStringLiteral("the reply holds no list of %1").arg(arrayKey);
}

QJsonValue RecordStream::next()
{
    if (atEnd())
        return QJsonValue(QJsonValue::Undefined);
    // The index moves on even if parsing fails, so a bad record is counted once and skipped.
    const auto [start, length] = m_records[m_next++];
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(m_reply.constData() + start, length), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isObject())
        return document.object();
    return document.array();
}
