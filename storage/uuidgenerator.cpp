// SPDX-License-Identifier: MIT
#include "storage/uuidgenerator.h"

#include <QUuid>

QString UuidGenerator::create()
{
    // WithoutBraces gives the 36-character form that isUuid accepts.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool UuidGenerator::isUuid(const QString &text)
{
    // The length is 32 hexadecimal digits plus four hyphens, in groups of 8-4-4-4-12, so the
    // hyphens fall at indexes 8, 13, 18 and 23.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}
