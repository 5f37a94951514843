// SPDX-License-Identifier: MIT
#include "platform/filectrl.h"
#include "core/folderreader.h"

#include "platform/application.h"
#include "platform/workers.h"
#include "core/sysutils.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

class TFileListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    FileNames names;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(names.rows.size());
    }
    // Names only, no icons; the tooltip gives the whole name, which the list's width may cut off.
    // Both show a byte that is no UTF-8 as a replacement character; the entries the program
    // reads (Items) keep it.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && index.isValid() &&
            size_t(index.row()) < names.rows.size())
            return displayName(names.at(index.row()));
        return {};
    }
    void reset(FileNames n)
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

struct TFileListBox::TFolderCache {
    QString folder;
    FolderStamp stamp;
    FolderEntries raw;
};

int TFileListBox::TStrings::Count() const
{
    return int(m_owner->m_model->names.rows.size());
}

QString TFileListBox::TStrings::operator[](int index) const
{
    const FileNames &names = m_owner->m_model->names;
    return index >= 0 && size_t(index) < names.rows.size() ? names.at(index) : QString();
}

QStringList TFileListBox::TStrings::toList() const
{
    return m_owner->m_model->names.toList();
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
    m_directory = currentFolder();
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
    std::unique_ptr<TFolderCache> fresh;
    if (!cacheHolds(folder)) {
        m_cache.reset();
        m_pristine = false;
        if (matcher.findsNothing()) {
            // Nothing to list, but the folder must be there as for any reading.
            checkReadable(folder);
            m_directory = folder;
            m_mask = mask;
            m_model->reset(FileNames());
            return;
        }
        fresh = std::make_unique<TFolderCache>();
        fresh->folder = folder;
    }
    // Reading, choosing and ordering touch no widget: in a big folder they go on off the window's
    // thread while the window is served as during a run, and the list changes only once they are
    // done, so what the handler does next sees the new entries.
    Listing listing;
    const TFolderCache *source = fresh ? fresh.get() : m_cache.get();
    Workers::runServed([&] {
        if (fresh) {
            FolderReading files;
            files.files = true;
            fresh->raw = readFolder(folder, files, &fresh->stamp);
        }
        const QCollator collator = nameCollator();
        listing = filterNames(source->raw.files, matcher, collator);
        sortNames(listing, collator);
    });
    if (fresh) {
        ++s_folderReads;
        m_cache = std::move(fresh);
    }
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
        FileNames kept;
        kept.text = m_model->names.text;
        const std::vector<FileNames::Row> &rows = m_model->names.rows;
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
