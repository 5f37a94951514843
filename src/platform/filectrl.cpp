#include "filectrl.h"
#include "filectrl_p.h"

#include "application.h"
#include "sysutils.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QDir>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStringDecoder>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

class TFileListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    TFileNames names;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(names.rows.size());
    }
    // Names only: no icons, no tooltips.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid() && size_t(index.row()) < names.rows.size())
            return names.at(index.row());
        return {};
    }
    void reset(TFileNames n)
    {
        beginResetModel();
        names = std::move(n);
        endResetModel();
    }
    void removeRange(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        names.rows.erase(names.rows.begin() + first, names.rows.begin() + last + 1);
        endRemoveRows();
    }
};

// The item height of the form description, without a style sheet (which would style every item
// of a big list through the style-sheet machinery).
class TFileListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int height = 0;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (height > 0)
            size.setHeight(height);
        return size;
    }
};

namespace FileListPrivate {

EInOutError readError(const QString &folder, int err)
{
    return EInOutError(QStringLiteral("Cannot read the folder %1: %2")
                           .arg(QDir::toNativeSeparators(folder), readErrorMessage(err)));
}

void appendName(TFileNames &names, const char16_t *u, qsizetype size)
{
    const quint32 offset = quint32(names.text.size());
    names.text.insert(names.text.end(), u, u + size);
    names.rows.push_back({offset, quint32(size)});
}

} // namespace FileListPrivate

using namespace FileListPrivate;

namespace {

// A mask: patterns separated by ";". "*" stands for any run of characters; every other character
// stands for itself (so "?" and "[" in a name's extension are no wildcards), letters compared
// without regard to case. "*.*" matches every name, also one without a dot; "." matches nothing.
class MaskMatcher
{
public:
    explicit MaskMatcher(const QString &mask)
    {
        for (const QString &text : mask.split(u';')) {
            if (text.isEmpty() || text == QLatin1String("."))
                continue;
            Pattern p;
            p.text = text.toCaseFolded();
            const qsizetype stars = p.text.count(u'*');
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

    // True when no name that may be listed can match, so the folder's entries need not be read.
    bool findsNothing() const
    {
        return std::none_of(m_patterns.begin(), m_patterns.end(),
                            [](const Pattern &p) { return p.canMatchListed; });
    }

    // A name of ASCII characters.
    int countAscii(const char16_t *name, qsizetype size) const
    {
        return countIn(name, size,
                       [](char16_t c) { return char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    }
    // Any other name, case folded.
    int count(const QString &folded) const
    {
        return countIn(reinterpret_cast<const char16_t *>(folded.constData()), folded.size(),
                       [](char16_t c) { return c; });
    }

private:
    struct Pattern {
        enum Kind { All, Exact, Suffix, Glob } kind = All;
        QString text; // case folded; without the leading "*" for Suffix
        bool canMatchListed = true;
    };

    template <class C, class Fold> int countIn(const C *s, qsizetype n, Fold fold) const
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
                count += n >= m && equal(t, s + (n - m), m, fold);
                break;
            case Pattern::Glob:
                count += glob(t, m, s, n, fold);
                break;
            }
        }
        return count;
    }

    template <class C, class Fold> static bool equal(const char16_t *t, const C *s, qsizetype m, Fold fold)
    {
        for (qsizetype i = 0; i < m; ++i)
            if (t[i] != fold(s[i]))
                return false;
        return true;
    }

    // "*" against any run; backtracks only to the last star, so it stays linear in practice.
    template <class C, class Fold>
    static bool glob(const char16_t *p, qsizetype pn, const C *s, qsizetype sn, Fold fold)
    {
        qsizetype pi = 0, si = 0, starP = -1, starS = 0;
        while (si < sn) {
            if (pi < pn && p[pi] == u'*') {
                starP = ++pi;
                starS = si;
            } else if (pi < pn && p[pi] == fold(s[si])) {
                ++pi;
                ++si;
            } else if (starP >= 0) {
                pi = starP;
                si = ++starS;
            } else {
                return false;
            }
        }
        while (pi < pn && p[pi] == u'*')
            ++pi;
        return pi == pn;
    }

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

quint64 packHead(const char *p, qsizetype n, int from)
{
    quint64 h = 0;
    for (int k = from; k < from + 8; ++k)
        h = (h << 8) | (k < n ? uchar(p[k]) : 0u);
    return h;
}

// The entries of one folder under one mask, in directory order, with the keys for the C locale
// built on the way when they are wanted.
struct Listing {
    TFileNames names;
    std::vector<FoldedKey> keys;
    QByteArray keyBytes;
    bool wantKeys = false;

    void add(const TFileNames::Row &row, int count, const char *key, qsizetype keySize)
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
};

} // namespace

struct TFileListBox::TFolderCache {
    QString folder;
    TFolderStamp stamp;
    TRawFolder raw;
};

namespace {

// The names that match the mask, a name matching two patterns twice, in directory order, with
// their sort keys when wanted.
Listing filterNames(const TFileNames &raw, const MaskMatcher &matcher, bool wantKeys)
{
    Listing out;
    out.wantKeys = wantKeys;
    char lowered[256]; // a name is at most 255 bytes
    for (const TFileNames::Row &r : raw.rows) {
        const char16_t *s = raw.text.data() + r.offset;
        const qsizetype n = qsizetype(r.size);
        const bool isAscii = std::all_of(s, s + n, [](char16_t c) { return c < 0x80; });
        if (isAscii) {
            const int count = matcher.countAscii(s, n);
            if (count == 0)
                continue;
            const qsizetype keySize = std::min<qsizetype>(n, sizeof lowered);
            if (wantKeys)
                for (qsizetype i = 0; i < keySize; ++i)
                    lowered[i] = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + ('a' - 'A')) : char(s[i]);
            out.add(r, count, lowered, keySize);
        } else {
            const QString f = QStringView(s, n).toString().toCaseFolded();
            const int count = matcher.count(f);
            if (count == 0)
                continue;
            const QByteArray folded = wantKeys ? f.toUtf8() : QByteArray();
            out.add(r, count, folded.constData(), folded.size());
        }
    }
    // The rows point into the folder's characters.
    out.names.text = raw.text;
    return out;
}

// Ascending, case ignored, in the user's locale, digits compared as characters. Names equal under
// that order (differing in case only) keep a fixed order among themselves: by their characters.
void sortNames(Listing &listing, const QCollator &collator)
{
    TFileNames &names = listing.names;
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
            if (a.size != b.size)
                return a.size < b.size;
            return byText(a.entry, b.entry);
        });
        order.reserve(listing.keys.size());
        for (const FoldedKey &k : listing.keys)
            order.push_back(k.entry);
        listing.keys = {};
        listing.keyBytes = {};
    } else {
        collatedOrder(names, collator, order);
    }
    std::vector<TFileNames::Row> sorted;
    sorted.reserve(order.size());
    for (quint32 i : order)
        sorted.push_back(names.rows[i]);
    names.rows = std::move(sorted);
}

} // namespace

int TFileListBox::TStrings::Count() const
{
    return int(m_owner->m_model->names.rows.size());
}

QString TFileListBox::TStrings::operator[](int index) const
{
    const TFileNames &names = m_owner->m_model->names;
    return index >= 0 && size_t(index) < names.rows.size() ? names.at(index) : QString();
}

QStringList TFileListBox::TStrings::toList() const
{
    const TFileNames &names = m_owner->m_model->names;
    QStringList list;
    list.reserve(qsizetype(names.rows.size()));
    for (const TFileNames::Row &r : names.rows)
        list.append(names.view(r).toString());
    return list;
}

TFileListBox::TFileListBox(QWidget *parent)
    : TControl<QListView>(parent), m_model(new TFileListModel(this)), m_delegate(new TFileListDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The list fills its background itself, under its frame, and the inner area leaves it be: at a
    // fractional scale factor the inner area's fill, rounded outwards, would paint over the
    // frame's right and bottom lines.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(false);
    m_directory = QDir::currentPath();
    // Only noted here; OnClick runs once the user's input has been delivered (see userInput).
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_inputDepth > 0)
            m_selectionChanged = true;
    });
}

TFileListBox::~TFileListBox() = default;

void TFileListBox::focusInEvent(QFocusEvent *event)
{
    // Back before the view looks at it, so keyboard and mouse go on from the same entry.
    if (m_currentWhileAway.isValid())
        selectionModel()->setCurrentIndex(m_currentWhileAway, QItemSelectionModel::NoUpdate);
    m_currentWhileAway = QPersistentModelIndex();
    TControl<QListView>::focusInEvent(event);
}

void TFileListBox::focusOutEvent(QFocusEvent *event)
{
    TControl<QListView>::focusOutEvent(event);
    m_currentWhileAway = currentIndex();
    // Only the current mark goes; the selection stays as it is.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

bool TFileListBox::MultiSelect() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TFileListBox::SetMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int TFileListBox::ItemHeight() const
{
    return m_delegate->height;
}

void TFileListBox::SetItemHeight(int h)
{
    m_delegate->height = h;
    scheduleDelayedItemsLayout();
}

bool TFileListBox::Selected(int index) const
{
    return selectionModel()->isSelected(m_model->index(index));
}

int TFileListBox::SelCount() const
{
    int count = 0;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        count += r.height();
    return count;
}

int TFileListBox::s_folderReads = 0;

bool TFileListBox::cacheHolds(const QString &folder) const
{
    return m_cache && !m_cache->raw.hasLinks && m_cache->folder == folder &&
           unchangedSince(folder, m_cache->stamp);
}

void TFileListBox::read(const QString &folder, const QString &mask)
{
    const MaskMatcher matcher(mask);
    const QCollator collator = nameCollator();
    const bool wantKeys = collator.locale().language() == QLocale::C;
    if (!cacheHolds(folder)) {
        m_cache.reset();
        m_pristine = false;
        if (matcher.findsNothing()) {
            // Nothing to list, but the folder must be there as for any reading.
            checkReadable(folder);
            m_directory = folder;
            m_mask = mask;
            m_model->reset(TFileNames());
            return;
        }
        auto fresh = std::make_unique<TFolderCache>();
        fresh->folder = folder;
        readFolder(folder, false, fresh->raw, &fresh->stamp);
        ++s_folderReads;
        m_cache = std::move(fresh);
    }
    Listing listing = filterNames(m_cache->raw.files, matcher, wantKeys);
    sortNames(listing, collator);
    // Only now that the folder has been read does the list change.
    m_directory = folder;
    m_mask = mask;
    m_model->reset(std::move(listing.names));
    m_pristine = true;
    // What cannot be compared later is not kept.
    if (!m_cache->stamp.comparable || m_cache->raw.hasLinks)
        m_cache.reset();
}

void TFileListBox::SetDirectory(const QString &folder)
{
    read(folder, m_mask);
}

void TFileListBox::SetMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    read(m_directory, mask);
}

void TFileListBox::ApplyFilePath(const QString &path)
{
    if (path.isEmpty())
        return;
    // The same folder as the file system sees it: where letter case counts, "/data/Photos" and
    // "/data/photos" are two folders and the list must move.
    if (samePath(path, m_directory)) {
        m_directory = path;
        return;
    }
    read(path, m_mask);
}

void TFileListBox::Update()
{
    // A reading lists what the folder's directory holds, and every change of it (an entry
    // created, removed or renamed; its permissions) moves the folder's change time. So while the
    // folder is the same one with the same times, on a file system whose times are exact, a new
    // reading would give exactly the entries the list shows: the list keeps them and does only
    // what a reading does to the view. Expelled entries, a changed mask or folder, links (whose
    // targets may change elsewhere), and network or FUSE file systems (whose times may be cached)
    // always mean a reading from the disk.
    if (m_pristine && cacheHolds(m_directory)) {
        selectionModel()->clear();
        m_currentWhileAway = QPersistentModelIndex();
        scrollToTop();
        return;
    }
    read(m_directory, m_mask);
}

void readFolderEntries(const QString &folder, const QString &mask, TFileNames &folders, TFileNames &files)
{
    TRawFolder raw;
    readFolder(folder, true, raw, nullptr);
    const QCollator collator = nameCollator();
    const bool wantKeys = collator.locale().language() == QLocale::C;
    Listing f = filterNames(raw.files, MaskMatcher(mask), wantKeys);
    raw.files = TFileNames();
    sortNames(f, collator);
    files = std::move(f.names);
    Listing d = filterNames(raw.folders, MaskMatcher(QStringLiteral("*")), wantKeys);
    raw.folders = TFileNames();
    sortNames(d, collator);
    folders = std::move(d.names);
}

void TFileListBox::DeleteSelected()
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return;
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &r : selection)
        ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    ranges.swap(merged);
    if (ranges.size() <= 64) {
        // Row by row removal keeps the view where it was.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            m_model->removeRange(it->first, it->second);
    } else {
        // The kept rows still point into the same characters; the model gives them up only
        // inside its reset, so no view ever reads rows without their text.
        TFileNames kept;
        kept.text = m_model->names.text;
        const std::vector<TFileNames::Row> &rows = m_model->names.rows;
        int next = 0;
        for (const auto &[top, bottom] : ranges) {
            kept.rows.insert(kept.rows.end(), rows.begin() + next, rows.begin() + top);
            next = bottom + 1;
        }
        kept.rows.insert(kept.rows.end(), rows.begin() + next, rows.end());
        m_model->reset(std::move(kept));
    }
    m_pristine = false;
    selectionModel()->clearSelection();
}

// Delivers one piece of the user's input to the view and runs OnClick, through the dispatch
// point, after Qt's handling of it has finished, if the selection changed on the way.
template <class F> bool TFileListBox::userInput(F &&deliver)
{
    const bool outer = m_inputDepth == 0;
    if (outer)
        m_selectionChanged = false;
    ++m_inputDepth;
    deliver();
    --m_inputDepth;
    if (!outer || !m_selectionChanged)
        return false;
    m_selectionChanged = false;
    fireClick();
    return true;
}

void TFileListBox::fireClick()
{
    dispatchEvent([this] {
        if (OnClick)
            OnClick(this);
    });
}

void TFileListBox::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedOnItem = event->button() == Qt::LeftButton && index.isValid();
    m_pressedRow = index.row();
    m_gestureFired = userInput([&] { QListView::mousePressEvent(event); });
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click.
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedOnItem = event->button() == Qt::LeftButton && index.isValid();
    m_pressedRow = index.row();
    m_gestureFired = userInput([&] { QListView::mouseDoubleClickEvent(event); });
}

void TFileListBox::mouseMoveEvent(QMouseEvent *event)
{
    if (userInput([&] { QListView::mouseMoveEvent(event); }))
        m_gestureFired = true;
}

void TFileListBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool clickedItem = m_pressedOnItem && event->button() == Qt::LeftButton && index.isValid() &&
                             index.row() == m_pressedRow;
    const bool fired = userInput([&] { QListView::mouseReleaseEvent(event); });
    // A click on an entry chooses it even when it was selected already.
    if (clickedItem && !fired && !m_gestureFired)
        fireClick();
    m_pressedOnItem = false;
    m_gestureFired = false;
}

void TFileListBox::keyPressEvent(QKeyEvent *event)
{
    // Arrows, paging, select-all and type-ahead (keyboardSearch) all come this way.
    userInput([&] { QListView::keyPressEvent(event); });
}

void TFileListBox::inputMethodEvent(QInputMethodEvent *event)
{
    userInput([&] { QListView::inputMethodEvent(event); });
}
