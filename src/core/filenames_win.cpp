// SPDX-License-Identifier: MIT
#include "core/filenames.h"

#include <algorithm>

void collatedOrder(const FileNames &names, const QCollator &collator, std::vector<quint32> &order)
{
    const auto byText = [&names](quint32 a, quint32 b) { return textBefore(names, a, b); };
    // The system's comparison itself, as its sorted list box orders strings: Wine's sort keys
    // (LCMapStringEx) order "." after digits, its CompareStringEx and Windows before them.
    order.resize(names.rows.size());
    for (quint32 i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const int c = collator.compare(names.view(names.rows[a]), names.view(names.rows[b]));
        return c != 0 ? c < 0 : byText(a, b);
    });
}
