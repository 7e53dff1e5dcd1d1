// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

namespace AccountTest {

/**
 * Turns on the debug lines of the library's "zentaccount" category, which the
 * test environment switches off (QT_LOGGING_RULES), so that a test can expect
 * them with QTest::ignoreMessage.
 */
inline void enableAccountDebugLog()
{
    static QLoggingCategory::CategoryFilter previous = nullptr;
    previous = QLoggingCategory::installFilter([](QLoggingCategory *category) {
        if (previous)
            previous(category);
        if (qstrcmp(category->categoryName(), "zentaccount") == 0)
            category->setEnabled(QtDebugMsg, true);
    });
}

} // namespace AccountTest
