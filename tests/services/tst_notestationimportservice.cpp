// SPDX-License-Identifier: MIT
#include <QTest>
class Testnotestationimportservice : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(Testnotestationimportservice)
#include "tst_notestationimportservice.moc"
