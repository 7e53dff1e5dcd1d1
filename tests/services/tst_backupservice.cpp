// SPDX-License-Identifier: MIT
#include <QTest>
class Testbackupservice : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(Testbackupservice)
#include "tst_backupservice.moc"
