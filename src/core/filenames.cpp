// SPDX-License-Identifier: MIT
#include "core/filenames.h"

#include "core/sysutils.h"

#include <algorithm>
#include <cstring>

namespace {

// The text t must be folded already; s is folded one character at a time as it is read. Lengths
// are not compared here, so the caller makes sure both hold m characters.
template <class C, class Fold> bool equal(const char16_t *t, const C *s, qsizetype m, Fold fold)
{
    for (qsizetype i = 0; i < m; ++i)
        if (t[i] != fold(s[i]))
            return false;
    return true;
}

// "*" against any run; backtracks only to the last star, so it stays linear in practice.
template <class C, class Fold> bool glob(const char16_t *p, qsizetype pn, const C *s, qsizetype sn, Fold fold)
{
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < sn) {
        if (pi < pn && p[pi] == u'*') {
            // Records where to resume: the pattern just after the star, and the name position up
            // to which the star has swallowed. The star test comes first, so a star in the pattern
            // is never compared as a plain character.
            starP = ++pi;
            starS = si;
        } else if (pi < pn && p[pi] == fold(s[si])) {
            ++pi;
            ++si;
        } else if (starP >= 0) {
            // A mismatch lets the last star take one more character. With "a*bc" on "abbc", the
            // first "b" matches but "c" meets the second "b"; the star then swallows the first "b"
            // and "bc" fits the rest.
            pi = starP;
            si = ++starS;
        } else {
            return false;
        }
    }
    // Stars left over once the name is used up match nothing, so "ab*" accepts "ab".
    while (pi < pn && p[pi] == u'*')
        ++pi;
    return pi == pn;
}

// Case folded, a byte kept from a name that is no valid UTF-8 (a lone surrogate) kept as it is:
// Qt's folding would turn it into a replacement character, and two names or a name and a mask that
// differ in such a byte would pass for the same.
QString folded(const QString &text)
{
    QString out;
    // Start of the stretch not yet folded; it is folded as a whole when a lone surrogate or the
    // end of the text closes it.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a pair: one character beyond the first plane
            continue;
        }
        if (!c.isSurrogate())
            continue;
        out += text.mid(from, i - from).toCaseFolded();
        out += c;
        from = i + 1;
    }
    // Still zero only if no lone surrogate turned up, since each one moves it to at least 1.
    if (from == 0)
        return text.toCaseFolded();
    out += text.mid(from).toCaseFolded();
    return out;
}

// Packs eight bytes, first byte highest, so comparing two numbers orders them as comparing the
// bytes would. Places past the end count as zero: "ab" from 0 gives 0x6162000000000000. The uchar
// cast keeps bytes from 0x80 up from being sign-extended.
quint64 packHead(const char *p, qsizetype n, int from)
{
    quint64 h = 0;
    for (int k = from; k < from + 8; ++k)
        h = (h << 8) | (k < n ? uchar(p[k]) : 0u);
    return h;
}

} // namespace

// Splits the mask at semicolons and sorts each part into the cheapest kind of test that fits it:
// "*.TXT" becomes the suffix ".txt", "a*b" needs the full glob. Only "*" is a wildcard.
MaskMatcher::MaskMatcher(const QString &mask)
{
    for (const QString &text : mask.split(u';')) {
        if (text.isEmpty() || text == QLatin1String("."))
            continue;
        Pattern p;
        p.text = folded(text);
        const qsizetype stars = p.text.count(u'*');
        // "*.*" also takes names without a dot. Parts made of stars alone are caught here, so the
        // suffix case below always keeps at least one character after its star is removed.
        if (text == QLatin1String("*.*") || stars == p.text.size()) {
            p.kind = Pattern::All;
        } else if (stars == 0) {
            p.kind = Pattern::Exact;
        } else if (stars == 1 && p.text.front() == u'*') {
            p.kind = Pattern::Suffix;
            p.text.remove(0, 1);
        } else {
            p.kind = Pattern::Glob;
        }
        // Listed names never start with "."; a pattern that must start with one finds nothing.
        p.canMatchListed = p.kind == Pattern::All || p.text.front() != u'.' || p.kind == Pattern::Suffix;
        m_patterns.push_back(std::move(p));
    }
}

// Also true when no pattern was kept, as for a mask of only semicolons.
bool MaskMatcher::findsNothing() const
{
    return std::none_of(m_patterns.begin(), m_patterns.end(),
                        [](const Pattern &p) { return p.canMatchListed; });
}

// Returns how many patterns match, not just whether one does: "a.txt" under "*.txt;a*" gives 2,
// and add() then lists it twice.
template <class C, class Fold> int MaskMatcher::countIn(const C *s, qsizetype n, Fold fold) const
{
    int count = 0;
    for (const Pattern &p : m_patterns) {
        const char16_t *t = reinterpret_cast<const char16_t *>(p.text.constData());
        const qsizetype m = p.text.size();
        switch (p.kind) {
        case Pattern::All:
            ++count;
            break;
        case Pattern::Exact:
            count += n == m && equal(t, s, m, fold);
            break;
        case Pattern::Suffix:
            // The length test must come first; for a shorter name s + (n - m) would point before
            // its start.
            count += n >= m && equal(t, s + (n - m), m, fold);
            break;
        case Pattern::Glob:
            count += glob(t, m, s, n, fold);
            break;
        }
    }
    return count;
}

// Takes the name unfolded and lowers A to Z on the fly, which is enough only for pure ASCII names.
int MaskMatcher::countAscii(const char16_t *name, qsizetype size) const
{
    return countIn(name, size,
                   [](char16_t c) { return char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
}

int MaskMatcher::count(const QString &folded) const
{
    return countIn(reinterpret_cast<const char16_t *>(folded.constData()), folded.size(),
                   [](char16_t c) { return c; });
}

// Appends the row once per matching pattern. The repeats share one copy of the key bytes, and each
// key's entry is the index its row is about to get.
void Listing::add(const FileNames::Row &row, int count, const char *key, qsizetype keySize)
{
    const quint32 keyOffset = quint32(keyBytes.size());
    if (wantKeys)
        keyBytes.append(key, keySize);
    for (int i = 0; i < count; ++i) {
        if (wantKeys)
            keys.push_back({{packHead(key, keySize, 0), packHead(key, keySize, 8)},
                            keyOffset,
                            quint32(keySize),
                            quint32(names.rows.size())});
        names.rows.push_back(row);
    }
}

Listing filterNames(const FileNames &raw, const MaskMatcher &matcher, const QCollator &collator)
{
    Listing out;
    // Byte keys give the order only for the C locale; for others sortNames() asks the collator and
    // no keys are stored.
    const bool wantKeys = collator.locale().language() == QLocale::C;
    out.wantKeys = wantKeys;
    char lowered[256]; // a name is at most 255 bytes
    for (const FileNames::Row &r : raw.rows) {
        const char16_t *s = raw.text.data() + r.offset;
        const qsizetype n = qsizetype(r.size);
        const bool isAscii = std::all_of(s, s + n, [](char16_t c) { return c < 0x80; });
        if (isAscii) {
            const int count = matcher.countAscii(s, n);
            if (count == 0)
                continue;
            const qsizetype keySize = std::min<qsizetype>(n, sizeof lowered);
            // Without keys the buffer stays unfilled, which is fine because add() then does not
            // read it.
            if (wantKeys)
                for (qsizetype i = 0; i < keySize; ++i)
                    lowered[i] = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + ('a' - 'A')) : char(s[i]);
            out.add(r, count, lowered, keySize);
        } else {
            const QString f = folded(QStringView(s, n).toString());
            const int count = matcher.count(f);
            if (count == 0)
                continue;
            // The name's own bytes: a byte that is no UTF-8 sorts by its value, never as "?".
            const QByteArray key = wantKeys ? toSystemName(f) : QByteArray();
            out.add(r, count, key.constData(), key.size());
        }
    }
    // The rows point into the folder's characters, which the listing shares.
    out.names.text = raw.text;
    return out;
}

void sortNames(Listing &listing, const QCollator &collator)
{
    FileNames &names = listing.names;
    // Settles names whose folded keys are equal, such as "A.txt" and "a.txt".
    const auto byText = [&names](quint32 a, quint32 b) { return textBefore(names, a, b); };
    std::vector<quint32> order;
    if (listing.wantKeys) {
        const char *bytes = listing.keyBytes.constData();
        std::sort(listing.keys.begin(), listing.keys.end(), [&](const FoldedKey &a, const FoldedKey &b) {
            if (a.head[0] != b.head[0])
                return a.head[0] < b.head[0];
            if (a.head[1] != b.head[1])
                return a.head[1] < b.head[1];
            // File names hold no zero byte, so equal heads mean equal starts (or equal names).
            if (a.size > 16 && b.size > 16) {
                const int c =
                    std::memcmp(bytes + a.offset + 16, bytes + b.offset + 16, std::min(a.size, b.size) - 16);
                if (c != 0)
                    return c < 0;
            }
            // One key is the start of the other here, so the shorter goes first.
            if (a.size != b.size)
                return a.size < b.size;
            return byText(a.entry, b.entry);
        });
        order.reserve(listing.keys.size());
        for (const FoldedKey &k : listing.keys)
            order.push_back(k.entry);
        // The keys are used up, so a listing with keys can be sorted only once: a second call
        // would build an empty order and lose the rows.
        listing.keys = {};
        listing.keyBytes = {};
    } else {
        collatedOrder(names, collator, order);
    }
    // The order holds indices into the unsorted rows, so the result is built in a separate vector
    // and moved in at the end.
    std::vector<FileNames::Row> sorted;
    sorted.reserve(order.size());
    for (quint32 i : order)
        sorted.push_back(names.rows[i]);
    names.rows = std::move(sorted);
}
