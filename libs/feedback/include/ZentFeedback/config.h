// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace ZentFeedback {

/** What the program tells the feedback library about its feedback page. */
struct Config
{
    /** Value of the query item "tags"; the program passes its application id. */
    QString tags;
    /** Base address of the feedback site. */
    QUrl url;
};

} // namespace ZentFeedback
