// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <vector>

// The names of a listing: their characters in one buffer, the masks that choose among them and
// the order they are listed in. Qt Core alone.

// The names of a list: their characters in one buffer and, per entry in list order, where its name
// lies in it. One allocation for a whole folder instead of one per name keeps reading, freeing and
// the memory of a big list small; a name becomes a QString only when it is asked for. The buffer
// is shared between copies (a folder's reading and the listings made from it hold the same
// characters once).
struct FileNames {
    struct Row {
        quint32 offset;
        quint32 size;
    };
    QList<char16_t> text;
    std::vector<Row> rows;

    QStringView view(const Row &r) const { return QStringView(text.data() + r.offset, qsizetype(r.size)); }
    QString at(qsizetype i) const { return view(rows[size_t(i)]).toString(); }
    QStringList toList() const
    {
        QStringList list;
        list.reserve(qsizetype(rows.size()));
        for (const Row &r : rows)
            list.append(view(r).toString());
        return list;
    }
    // A name after the others.
    void append(const char16_t *u, qsizetype size)
    {
        const quint32 offset = quint32(text.size());
        text.resize(text.size() + size);
        std::copy(u, u + size, text.data() + offset);
        rows.push_back({offset, quint32(size)});
    }
};

// A mask: patterns separated by ";". "*" stands for any run of characters; every other character
// stands for itself (so "?" and "[" in a name's extension are no wildcards), letters compared
// without regard to case. "*.*" matches every name, also one without a dot; "." matches nothing.
class MaskMatcher
{
public:
    explicit MaskMatcher(const QString &mask);

    // True when no name that may be listed can match, so the folder's entries need not be read.
    bool findsNothing() const;

    // How many of the patterns match: a name of ASCII characters.
    int countAscii(const char16_t *name, qsizetype size) const;
    // Any other name, case folded.
    int count(const QString &folded) const;

private:
    struct Pattern {
        enum Kind { All, Exact, Suffix, Glob } kind = All;
        QString text; // case folded; without the leading "*" for Suffix
        bool canMatchListed = true;
    };

    template <class C, class Fold> int countIn(const C *s, qsizetype n, Fold fold) const;

    std::vector<Pattern> m_patterns;
};

// Sort keys for the C locale, where QCollator's sort keys would not ignore case: the case folded
// name in UTF-8 (code point order), all in one buffer, with its first 16 bytes packed into integers
// so that most comparisons never touch the buffer (names often share a long start: "IMG_0", "DSC0").
struct FoldedKey {
    quint64 head[2];
    quint32 offset;
    quint32 size;
    quint32 entry;
};

// The entries of one folder under one mask, in directory order, with the keys for the C locale
// built on the way when they are wanted.
struct Listing {
    FileNames names;
    std::vector<FoldedKey> keys;
    QByteArray keyBytes;
    bool wantKeys = false;

    void add(const FileNames::Row &row, int count, const char *key, qsizetype keySize);
};

// The names that match the mask, a name matching two patterns twice, in directory order, with
// their sort keys where the collator that will order them is the C locale's (see sortNames).
Listing filterNames(const FileNames &raw, const MaskMatcher &matcher, const QCollator &collator);

// Ascending, case ignored, in the user's locale, digits compared as characters. Names equal under
// that order (differing in case only) keep a fixed order among themselves: by their characters.
void sortNames(Listing &listing, const QCollator &collator);

// The order of the names under the collator (any but the C locale's); each system's own.
void collatedOrder(const FileNames &names, const QCollator &collator, std::vector<quint32> &order);

// By their characters: the fixed order among names the collation takes as equal.
inline bool textBefore(const FileNames &names, quint32 a, quint32 b)
{
    return names.view(names.rows[a]).compare(names.view(names.rows[b])) < 0;
}
