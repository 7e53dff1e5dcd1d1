// SPDX-License-Identifier: MIT
#include <QTest>
class TestArchiveTools : public QObject
{
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestArchiveTools)
#include "tst_archivetools.moc"
