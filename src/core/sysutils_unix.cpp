// SPDX-License-Identifier: MIT
#include "core/sysutils.h"

// Takes "/" as the sole separator and compares paths exactly.
bool isPathDelimiter(QChar c)
{
    return c == u'/';
}

QChar PathDelim()
{
    return u'/';
}

bool samePath(const QString &a, const QString &b)
{
    return a == b;
}
