// SPDX-License-Identifier: MIT
#include "core/filenames.h"

#include <algorithm>

// Orders the entries by index: builds one sort key per row, fills order with 0, 1, 2 and so on,
// and sorts those indexes by key, leaving names itself unchanged.
void collatedOrder(const FileNames &names, const QCollator &collator, std::vector<quint32> &order)
{
    const auto byText = [&names](quint32 a, quint32 b) { return textBefore(names, a, b); };
    // Keys computed once per entry; a collator whose keys keep case apart gets folded names.
    const bool keysIgnoreCase =
        collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("A"))) == 0;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.rows.size());
    for (const FileNames::Row &r : names.rows) {
        // Wraps the shared characters without copying them; names outlives each wrapper.
        const QString name = QString::fromRawData(
            reinterpret_cast<const QChar *>(names.text.data() + r.offset), qsizetype(r.size));
        keys.push_back(collator.sortKey(keysIgnoreCase ? name : name.toCaseFolded()));
    }
    order.resize(names.rows.size());
    for (quint32 i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const int c = keys[a].compare(keys[b]);
        // std::sort() is not stable, so equal keys need byText for a fixed order.
        return c != 0 ? c < 0 : byText(a, b);
    });
}
