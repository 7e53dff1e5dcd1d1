// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace AccountTest {

// What a lived-in account looks like, for the page tests and the preview:
// the user (account "acc-1") owns a group of four with two open invitations,
// has three devices and three sessions.
QJsonObject sampleGroup();
QJsonArray sampleDevices(const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
QJsonArray sampleSessions(const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());

} // namespace AccountTest
