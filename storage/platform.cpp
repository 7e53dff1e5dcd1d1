// SPDX-License-Identifier: MIT
#include "storage/platform.h"

#include "storage/filecommit.h"
#include "storage/storagelog.h"
#include "storage/uuidgenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// Works out every path the program keeps data under, starting from one root. dataDir() takes
// $NOTES_DATA_DIR or the generic data location, and the client id file, the attachments folder and
// the database file are all built under it. Nothing is held between calls, so the environment and
// the disk are read again on each call. clientId() reads or makes the identifier that names the
// database file, and databasePath() depends on it, so an unusable id gives no database path rather
// than a new one. foldersAreWritable() tests both folders by making a temporary file in each.
QString Platform::dataDir()
{
    const QString fromEnvironment = QString::fromUtf8(qgetenv("NOTES_DATA_DIR"));
    if (!fromEnvironment.isEmpty()) {
        QDir().mkpath(fromEnvironment);
        return fromEnvironment;
    }
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/zentrio/notes");
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString Platform::clientIdPath()
{
    return dataDir() + QStringLiteral("/client_id");
}

QString Platform::clientId()
{
    const QString path = clientIdPath();

    QFile file(path);
    if (file.exists()) {
        // The file names the user's database: when it cannot be read, any other id would
        // silently switch to a new, empty database, so there is no id at all.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qCWarning(lcStorage).noquote()
                << "Platform: cannot read" << path << "-" << file.errorString();
            return QString();
        }
        const QByteArray content = file.readAll();
        // readAll() gives no failure sign of its own. Checking error() tells a failed read apart
        // from an empty file, which would otherwise reach the code below and overwrite the stored
        // id with a new one.
        if (file.error() != QFileDevice::NoError) {
            qCWarning(lcStorage).noquote()
                << "Platform: cannot read" << path << "-" << file.errorString();
            return QString();
        }
        // Trimming drops surrounding white space such as a trailing newline, so "<uuid>\n" reads
        // as the bare uuid.
        const QString id = QString::fromUtf8(content).trimmed();
        // A file that is empty or holds only white space falls through and gets a new id, just as
        // a missing file does.
        if (!id.isEmpty()) {
            if (UuidGenerator::isUuid(id))
                return id;
            qCWarning(lcStorage).noquote()
                << "Platform:" << path << "does not hold a valid client identifier";
            return QString();
        }
        file.close();
    }

    const QString id = UuidGenerator::create();
    QString reason;
    // If the write fails, the new id is dropped: handing it out would open a database that the
    // next start could not find.
    if (!FileCommit::writeFile(path, id.toUtf8(), &reason)) {
        qCWarning(lcStorage).noquote()
            << "Platform: cannot store the client identifier in" << path << "-" << reason;
        return QString();
    }
    return id;
}

QString Platform::databasePath()
{
    const QString id = clientId();
    if (id.isEmpty())
        return QString();
    // For example, id "<uuid>" gives dataDir() + "/zentrio_notes_<uuid>.db".
    return dataDir() + QStringLiteral("/zentrio_notes_%1.db").arg(id);
}

QString Platform::attachmentsDir()
{
    const QString path = dataDir() + QStringLiteral("/attachments");
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

bool Platform::foldersAreWritable()
{
    // The data directory is tried first, and the first folder that refuses ends the loop with
    // false.
    for (const QString &folder : {dataDir(), attachmentsDir()}) {
        // The XXXXXX becomes random characters, and QTemporaryFile deletes the probe when it goes
        // out of scope, so a successful test leaves nothing behind.
        QTemporaryFile probe(folder + QStringLiteral("/.write-probe-XXXXXX"));
        if (!probe.open()) {
            qCCritical(lcStorage).noquote()
                << "Folder cannot be written:" << folder << "-" << probe.errorString();
            return false;
        }
    }
    return true;
}
