// SPDX-License-Identifier: MIT
#include "platform/dirctrls.h"
#include "platform/dirctrls_p.h"
#include "core/folderreader.h"
#include "platform/pictures.h"

#include "platform/application.h"
#include "platform/forms.h"
#include "core/sysutils.h"

#include <QAccessibleWidget>
#include <QCollator>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace DirCtrlsPrivate {

QString folderErrorMessage(const QString &folder, int error)
{
    return QStringLiteral("Cannot read the folder %1: %2")
        .arg(displayName(QDir::toNativeSeparators(folder)), QString::fromLocal8Bit(strerror(error)));
}

} // namespace DirCtrlsPrivate

using namespace DirCtrlsPrivate;

namespace {

QString resolvePath(const QString &text)
{
    // The current folder as its bytes give it: QDir::current() would change a path that is no
    // valid UTF-8 into another one.
    return QDir::cleanPath(QDir(currentFolder()).absoluteFilePath(QDir::fromNativeSeparators(text)));
}

// Draws each entry indented by its level in the tree path, at the list's item height.
class DirEntryDelegate : public QStyledItemDelegate
{
public:
    static constexpr int Indent = 8;
    static constexpr int Margin = 2;

    explicit DirEntryDelegate(TDirectoryListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        o.rect.setLeft(o.rect.left() + offset(index));
        QStyledItemDelegate::paint(painter, o, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += offset(index);
        s.setHeight(m_list->ItemHeight());
        return s;
    }

private:
    static int offset(const QModelIndex &index)
    {
        return Margin + index.data(TDirectoryListBox::LevelRole).toInt() * Indent;
    }

    TDirectoryListBox *m_list;
};

// One entry of the folder list. Its picture, level, kind and path it answers from members of its
// own (five stored values each made a big folder slow to list), the path of a sub-folder from the
// open folder's path, shared by all of them, and its name. A level of the tree path has its text
// as item data; a sub-folder answers its name from the reading's text, shared by all of them, so
// that filling the list makes no string per entry, only those painted or asked for. The name is
// kept as read; it is shown with a replacement character for a byte that is no UTF-8.
class DirEntry : public QListWidgetItem
{
public:
    DirEntry(const QString &text, const QIcon &icon, const QString &path, int level,
             TDirectoryListBox::EntryKind kind)
        : QListWidgetItem(text), m_icon(icon), m_path(path), m_level(level), m_kind(kind)
    {}
    DirEntry(const FileNames &names, const FileNames::Row &row, const QIcon &icon, const QString &parent,
             int level)
        : m_icon(icon), m_parent(parent), m_names(names.text), m_name(row), m_level(level),
          m_kind(TDirectoryListBox::SubFolderEntry)
    {}

    QVariant data(int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
            return displayName(name());
        case Qt::EditRole:
            return name();
        case Qt::DecorationRole:
            return m_icon;
        case TDirectoryListBox::PathRole:
            return QDir::toNativeSeparators(m_parent.isEmpty() ? m_path : m_parent + name());
        case TDirectoryListBox::LevelRole:
            return m_level;
        case TDirectoryListBox::KindRole:
            return int(m_kind);
        default:
            return QListWidgetItem::data(role);
        }
    }

private:
    QString name() const
    {
        if (!m_parent.isEmpty())
            return QString(reinterpret_cast<const QChar *>(m_names.constData() + m_name.offset),
                           qsizetype(m_name.size));
        return QListWidgetItem::data(Qt::DisplayRole).toString();
    }

    QIcon m_icon;
    QString m_path;          // a level of the tree path
    QString m_parent;        // a sub-folder's: the open folder's path with its separator
    QList<char16_t> m_names; // a sub-folder's: the text of all the names read with it
    FileNames::Row m_name{};
    int m_level;
    TDirectoryListBox::EntryKind m_kind;
};

// The sub-folders of a folder, hidden ones left out, sorted by name as the file lists sort theirs
// (sort keys, not a collator comparison per pair). Raises EInOutError naming the folder, as the
// file lists do, when it cannot be read.
FileNames readSubFolders(const QString &folder)
{
    FolderReading subFolders;
    subFolders.folders = true;
    FolderEntries raw = readFolder(folder, subFolders);
    const QCollator collator = nameCollator();
    Listing listing = filterNames(raw.folders, MaskMatcher(QStringLiteral("*")), collator);
    raw.folders = FileNames();
    sortNames(listing, collator);
    return std::move(listing.names);
}

} // namespace

// ---- TDriveComboBox ----------------------------------------------------------------------------

namespace {

// A screen reader on Linux reads a combo box by its name and hears a change of the choice as a
// change of that name (Qt's bridge tells it so on each change of the current entry): the name is
// the drive shown, and what the box is for is its description. Its list is its one child.
class DriveBoxAccessible : public QAccessibleWidget
{
public:
    explicit DriveBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Value:
            return box()->currentText();
        case QAccessible::Description:
            return box()->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *driveBoxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TDriveComboBox"))
        if (auto *box = qobject_cast<QComboBox *>(object))
            return new DriveBoxAccessible(box);
    return nullptr;
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget *parent) : TControl<QComboBox>(parent)
{
    setIconSize(QSize(16, 16));
    // The entries drop down below the box, as a drive box's do, instead of opening over it.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setAccessibleDescription(QStringLiteral("Drive"));
    installAccessibleInterfaces();
    static const bool installed = [] {
        QAccessible::installFactory(driveBoxAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    m_drive = volumeOf(currentFolder());
    // activated comes only from the user's choice, by mouse, keyboard or wheel.
    connect(this, &QComboBox::activated, this, &TDriveComboBox::chosenByUser);
}

void TDriveComboBox::showEvent(QShowEvent *e)
{
    build();
    TControl<QComboBox>::showEvent(e);
}

void TDriveComboBox::build()
{
    if (m_built)
        return;
    m_built = true;
    m_volumes = mountedVolumes();
    const QSignalBlocker blocker(this);
    clear();
    for (const Volume &v : m_volumes)
        addItem(volumeIcon(v.kind), volumeText(v));
    setCurrentIndex(entryOf(m_drive));
}

int TDriveComboBox::entryOf(const QString &drive) const
{
    for (int i = 0; i < m_volumes.size(); ++i)
        if (sameDrive(m_volumes[i].drive, drive))
            return i;
    return -1;
}

void TDriveComboBox::SetDrive(const QString &drive)
{
    build();
    const int entry = entryOf(drive);
    if (entry < 0 || (sameDrive(drive, m_drive) && currentIndex() == entry))
        return;
    m_drive = m_volumes[entry].drive;
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(entry);
    }
    if (OnChange)
        OnChange(this);
}

void TDriveComboBox::chosenByUser(int index)
{
    if (index < 0 || index >= m_volumes.size())
        return;
    m_drive = m_volumes[index].drive;
    dispatchEvent([this] {
        if (OnChange)
            OnChange(this);
    });
}

// ---- TDirectoryListBox -------------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : TControl<QListWidget>(parent)
{
    setItemDelegate(new DirEntryDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setAccessibleName(QStringLiteral("Folders"));
    m_directory = resolvePath(currentFolder());
    m_drive = volumeOf(m_directory);
    // Until the program has been elsewhere on its volume, the start-up folder is that volume's
    // current folder.
    setDriveStartFolder(m_drive, m_directory);
    // The start-up folder's sub-folders are read when they are first needed: at the first showing,
    // unless the list has opened another folder by then. A start in a folder of many sub-folders
    // does not wait for a list nobody sees yet (the dialog opens on the destination anyway).
    fill(FileNames());
    m_subFoldersPending = true;
}

void TDirectoryListBox::fillPendingSubFolders()
{
    if (!m_subFoldersPending)
        return;
    m_subFoldersPending = false;
    // Shown as far as it can be read, as the start-up folder always was: nothing is raised for it.
    FileNames subFolders;
    try {
        subFolders = readSubFolders(m_directory);
    } catch (const Exception &) {
    }
    fill(subFolders);
}

void TDirectoryListBox::showEvent(QShowEvent *e)
{
    TControl<QListWidget>::showEvent(e);
    // After whatever opens with the showing (the dialog's activation sets its folder at once): a
    // folder opened by then makes the reading needless.
    if (m_subFoldersPending)
        QMetaObject::invokeMethod(
            this, [this] { fillPendingSubFolders(); }, Qt::QueuedConnection);
}

QString TDirectoryListBox::Directory() const
{
    return QDir::toNativeSeparators(m_directory);
}

void TDirectoryListBox::SetDirectory(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QString full = resolvePath(folder);
    if (samePath(full, m_directory)) {
        // Still the start-up folder: the folder is the same, but its entries are wanted now.
        fillPendingSubFolders();
        return;
    }
    open(full, volumeOf(full));
}

QString TDirectoryListBox::Drive() const
{
    return m_drive;
}

void TDirectoryListBox::SetDrive(const QString &drive)
{
    if (drive.isEmpty() || sameDrive(drive, m_drive))
        return;
    // Opened as the drive's own even where the list shows that folder already as a folder of
    // another drive's tree (a mount point it was opened through).
    open(resolvePath(driveCurrentFolder(drive)), drive);
}

void TDirectoryListBox::SetItemHeight(int height)
{
    m_itemHeight = height;
    doItemsLayout();
}

void TDirectoryListBox::open(const QString &folder, const QString &drive)
{
    // Read first, then enter: a failure at either step leaves list and current folder as they were.
    const FileNames subFolders = readSubFolders(folder);
    enterFolder(folder);
    m_directory = folder;
    m_drive = drive;
    m_subFoldersPending = false;
    setDriveCurrentFolder(drive, folder);
    fill(subFolders);
}

void TDirectoryListBox::fill(const FileNames &subFolders)
{
    const QSignalBlocker blocker(this);
    clear();
    // Each entry is complete before it joins the list: data set on an entry in the list tells the
    // view of a change, which lays out every entry again, and a list filled that way costs the
    // square of its length.
    const QString root = treeRootOf(m_directory, m_drive);
    const QString rootText = shownRoot(QDir::toNativeSeparators(root));
    const QStringList parts = m_directory.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    auto level = [this](const QString &text, const QString &path, int depth, EntryKind kind) {
        auto *item = new DirEntry(text, folderIcon(kind), path, depth, kind);
        addItem(item);
        return item;
    };
    QListWidgetItem *open = level(rootText, root, 0, parts.isEmpty() ? OpenEntry : PathEntry);
    QString path = root;
    for (int i = 0; i < parts.size(); ++i) {
        path = path.endsWith(u'/') ? path + parts[i] : path + u'/' + parts[i];
        open = level(parts[i], path, i + 1, i + 1 == parts.size() ? OpenEntry : PathEntry);
    }
    const int subLevel = int(parts.size()) + 1;
    const QString parent = path.endsWith(u'/') ? path : path + u'/';
    const QIcon closed = folderIcon(SubFolderEntry);
    {
        // Told to the view at once afterwards (a reset) instead of row by row.
        const QSignalBlocker quiet(model());
        for (const FileNames::Row &row : subFolders.rows)
            addItem(new DirEntry(subFolders, row, closed, parent, subLevel));
    }
    reset();
    setCurrentItem(open);
    scrollToItem(open);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *e)
{
    fillPendingSubFolders(); // the keys move among the entries the user is about to see
    // Enter belongs to the form: it presses the default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->ignore();
        return;
    }
    // Space and Right open the highlighted entry, as a double-click does, so that the keyboard
    // alone can go down and up the tree.
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Right) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (const QListWidgetItem *item = currentItem())
            openEntry(item);
        e->accept();
        return;
    }
    TControl<QListWidget>::keyPressEvent(e);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    fillPendingSubFolders();
    TControl<QListWidget>::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    if (const QListWidgetItem *item = itemAt(e->position().toPoint()))
        openEntry(item);
}

void TDirectoryListBox::openEntry(const QListWidgetItem *item)
{
    const QString path = item->data(PathRole).toString();
    // Opening an entry never changes the drive: a volume mounted on a folder of this drive's tree
    // opens as an ordinary folder of it.
    dispatchEvent([this, path] {
        const QString full = resolvePath(path);
        if (!samePath(full, m_directory))
            open(full, m_drive);
    });
}
