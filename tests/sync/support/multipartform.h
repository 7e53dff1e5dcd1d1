// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace SyncFake {

/// One part of a multipart/form-data body, which Qt's HTTP server does not take apart.
struct FormPart
{
    QByteArray name;
    std::optional<QString> fileName;
    QByteArray contentType;
    QByteArray body;
};

/// The parts of a multipart/form-data body; nothing when the body or its boundary is malformed.
std::optional<QList<FormPart>> parseForm(const QByteArray &contentType, const QByteArray &body);

} // namespace SyncFake
