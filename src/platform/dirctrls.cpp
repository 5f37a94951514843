#include "dirctrls.h"
#include "dirctrls_p.h"
#include "folderreader.h"

#include "application.h"
#include "sysutils.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

namespace {

VolumeSource &volumeSource()
{
    static VolumeSource source;
    return source;
}

// The folder the program was last in, per volume, the start-up folder's volume included.
QHash<QString, QString> &driveFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

} // namespace

namespace DirCtrlsPrivate {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Is path the folder root or inside it?
bool isInside(const QString &path, const QString &root)
{
    if (root.endsWith(u'/'))
        return path.startsWith(root, Qt::CaseSensitive) || path == root.chopped(1);
    return path == root || path.startsWith(root + u'/');
}

} // namespace DirCtrlsPrivate

using namespace DirCtrlsPrivate;

namespace {

QString resolvePath(const QString &text)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(text)));
}

QStringList sortedByName(QStringList names)
{
    const QCollator collator = nameCollator();
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

// ---- Pictures ----------------------------------------------------------------------------------

// A 16 x 16 picture drawn on demand at the size asked for: on a screen with a pixel ratio of 2 it
// is drawn with twice the pixels, not enlarged, and at any other ratio at that ratio's size.
class DrawnPictureEngine : public QIconEngine
{
public:
    using Draw = std::function<void(QPainter &)>;
    explicit DrawnPictureEngine(Draw draw) : m_draw(std::move(draw)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            const qreal scale = qMin(size.width(), size.height()) / 16.0;
            // Whole multiples keep the pictures' hard pixel edges; in between, edges are smoothed
            // rather than drawn one or two pixels wide at random.
            p.setRenderHint(QPainter::Antialiasing, scale != std::floor(scale));
            p.scale(scale, scale);
            m_draw(p);
        }
        // The picture keeps its colours on a highlighted entry; only a disabled one is greyed.
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device()->devicePixelRatio();
        QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), pm);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new DrawnPictureEngine(m_draw); }

private:
    Draw m_draw;
};

QIcon drawnPicture(DrawnPictureEngine::Draw draw)
{
    return QIcon(new DrawnPictureEngine(std::move(draw)));
}

const QColor folderLine(0x80, 0x60, 0x10);

void drawFolderBack(QPainter &p, const QColor &fill)
{
    p.setPen(folderLine);
    p.setBrush(fill);
    p.drawRect(1, 2, 5, 2);
    p.drawRect(1, 4, 13, 10);
}

QIcon folderIcon(TDirectoryListBox::EntryKind kind)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(kind);
    if (it != icons.end())
        return it.value();
    QIcon icon = drawnPicture([kind](QPainter &p) {
        if (kind == TDirectoryListBox::SubFolderEntry) {
            drawFolderBack(p, QColor(0xF0, 0xC8, 0x50));
            p.setPen(QColor(0xFF, 0xF0, 0xB0));
            p.drawLine(2, 5, 13, 5);
            return;
        }
        drawFolderBack(p, QColor(0xD0, 0xA0, 0x30));
        if (kind == TDirectoryListBox::OpenEntry) {
            // The open folder itself shows a sheet inside.
            p.setPen(QColor(0x70, 0x70, 0x70));
            p.setBrush(Qt::white);
            p.drawRect(3, 3, 8, 7);
            p.setPen(QColor(0x30, 0x60, 0xC0));
            p.drawLine(5, 5, 9, 5);
            p.drawLine(5, 7, 9, 7);
        }
        QPainterPath flap;
        flap.moveTo(3.5, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(13.5, 14.5);
        flap.lineTo(1.5, 14.5);
        flap.closeSubpath();
        p.setPen(folderLine);
        p.setBrush(QColor(0xF8, 0xE0, 0x88));
        p.drawPath(flap);
    });
    return icons.insert(kind, icon).value();
}

QIcon volumeIcon(TVolume::Kind kind, const QStyle *style)
{
    switch (kind) {
    case TVolume::Removable:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case TVolume::CDRom:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case TVolume::Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case TVolume::RamDisk:
        // A memory module: a green board with black chips.
        return drawnPicture([](QPainter &p) {
            p.setPen(QColor(0x10, 0x50, 0x10));
            p.setBrush(QColor(0x30, 0xA0, 0x40));
            p.drawRect(0, 4, 15, 7);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (int x = 2; x < 14; x += 4)
                p.drawRect(x, 6, 3, 3);
            p.setBrush(QColor(0xD0, 0xB0, 0x30));
            for (int x = 1; x < 15; x += 2)
                p.drawRect(x, 12, 1, 2);
        });
    case TVolume::Fixed:
        break;
    }
    return style->standardIcon(QStyle::SP_DriveHDIcon);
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

// The sub-folders of a folder, hidden ones left out, sorted by name. Raises EInOutError with the
// system's message when the folder cannot be read.
QStringList readSubFolders(const QString &folder)
{
    TFolderReading subFolders;
    subFolders.folders = true;
    // A name shown must open the same folder again.
    subFolders.sameBytesOnly = true;
    subFolders.errorNamesFolder = false;
    return sortedByName(readFolder(folder, subFolders).folders.toList());
}

} // namespace

// ---- Volumes -----------------------------------------------------------------------------------

VolumeSource setVolumeSource(VolumeSource source)
{
    VolumeSource previous = std::move(volumeSource());
    volumeSource() = std::move(source);
    return previous;
}

QList<TVolume> mountedVolumes()
{
    return volumeSource() ? volumeSource()() : systemVolumes();
}

bool sameDrive(const QString &a, const QString &b)
{
    return driveKey(a) == driveKey(b);
}

QString driveCurrentFolder(const QString &drive)
{
    const auto it = driveFolders().constFind(driveKey(drive));
    if (it != driveFolders().constEnd())
        return it.value();
    QString current = QDir::currentPath();
    if (sameDrive(volumeOf(current), drive))
        return current;
    for (const TVolume &v : mountedVolumes())
        if (sameDrive(v.drive, drive))
            return v.root;
    return driveFallbackFolder(drive);
}

QString volumeText(const TVolume &volume)
{
    QString text = driveText(volume.drive);
    if (volume.name.isEmpty() || volume.kind == TVolume::Removable)
        return text;
    // The box shows names in small letters, a network volume's share as it is named, in brackets
    // the label of any other.
    if (volume.kind == TVolume::Network)
        return text + u' ' + volume.name.toLower();
    return text + QStringLiteral(" [") + volume.name.toLower() + u']';
}

static QString decodeMountField(const QByteArray &field)
{
    // The kernel writes space, tab, newline and backslash as \ooo.
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> mounts;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional fields] - type source options
        const int separator = int(fields.indexOf("-", 6));
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size())
            continue;
        MountEntry m;
        m.mountPoint = decodeMountField(fields[4]);
        m.fsType = decodeMountField(fields[separator + 1]);
        m.source = decodeMountField(fields[separator + 2]);
        mounts.append(m);
    }
    return mounts;
}

int volumeKindOf(const MountEntry &mount, bool removableDevice)
{
    const QString &at = mount.mountPoint;
    const QString &type = mount.fsType;
    if (at == QLatin1String("/"))
        return TVolume::Fixed;
    auto under = [&at](const char *folder) { return isInside(at, QLatin1String(folder)); };
    // The system's own folders: kernel interfaces, run-time state, boot files, snaps and the
    // internals of container engines.
    if (under("/proc") || under("/sys") || under("/dev") || under("/var/run") || under("/var/lock") ||
        under("/var/lib") || under("/snap") || under("/boot") || (under("/run") && !under("/run/media")))
        return -1;
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),       QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("mqueue"),      QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),      QStringLiteral("bpf"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),      QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),  QStringLiteral("nsfs"),        QStringLiteral("selinuxfs"),
        QStringLiteral("overlay"),     QStringLiteral("aufs"),        QStringLiteral("squashfs"),
        QStringLiteral("rootfs"),      QStringLiteral("nfsd"),        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs"),  QStringLiteral("fuse.snapfuse"),
    };
    if (pseudo.contains(type))
        return -1;
    static const QSet<QString> network = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),  QStringLiteral("smbfs"),      QStringLiteral("ncpfs"),
        QStringLiteral("afs"),   QStringLiteral("ceph"),       QStringLiteral("glusterfs"),
        QStringLiteral("9p"),    QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.rclone"),
        QStringLiteral("davfs"),
    };
    if (network.contains(type))
        return TVolume::Network;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf") ||
        mount.source.startsWith(QLatin1String("/dev/sr")) ||
        mount.source.startsWith(QLatin1String("/dev/cdrom")))
        return TVolume::CDRom;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return TVolume::RamDisk;
    if (removableDevice || under("/media") || under("/run/media"))
        return TVolume::Removable;
    static const QSet<QString> local = {QStringLiteral("zfs"), QStringLiteral("btrfs")};
    if (mount.source.startsWith(QLatin1String("/dev/")) || local.contains(type))
        return TVolume::Fixed;
    return -1;
}

// ---- TDriveComboBox ----------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget *parent) : TControl<QComboBox>(parent)
{
    setIconSize(QSize(16, 16));
    // The entries drop down below the box, as a drive box's do, instead of opening over it.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    m_drive = volumeOf(QDir::currentPath());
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
    for (const TVolume &v : m_volumes)
        addItem(volumeIcon(v.kind, style()), volumeText(v));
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
    m_directory = resolvePath(QDir::currentPath());
    m_drive = volumeOf(m_directory);
    // Until the program has been elsewhere on its volume, the start-up folder is that volume's
    // current folder.
    if (!driveFolders().contains(driveKey(m_drive)))
        driveFolders().insert(driveKey(m_drive), m_directory);
    // The start-up folder is shown as far as it can be read; nothing is raised while the form is built.
    QStringList subFolders;
    try {
        subFolders = readSubFolders(m_directory);
    } catch (const Exception &) {
    }
    fill(subFolders);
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
    if (samePath(full, m_directory))
        return;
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
    const QStringList subFolders = readSubFolders(folder);
    enterFolder(folder);
    m_directory = folder;
    m_drive = drive;
    driveFolders().insert(driveKey(drive), folder);
    fill(subFolders);
}

void TDirectoryListBox::fill(const QStringList &subFolders)
{
    const QSignalBlocker blocker(this);
    clear();
    auto add = [this](const QString &text, const QString &path, int level, EntryKind kind) {
        auto *item = new QListWidgetItem(folderIcon(kind), text, this);
        item->setData(PathRole, QDir::toNativeSeparators(path));
        item->setData(LevelRole, level);
        item->setData(KindRole, kind);
        return item;
    };
    const QString root = treeRootOf(m_directory, m_drive);
    const QString rootText = shownRoot(QDir::toNativeSeparators(root));
    const QStringList parts = m_directory.mid(root.size()).split(u'/', Qt::SkipEmptyParts);
    QListWidgetItem *open = add(rootText, root, 0, parts.isEmpty() ? OpenEntry : PathEntry);
    QString path = root;
    for (int i = 0; i < parts.size(); ++i) {
        path = path.endsWith(u'/') ? path + parts[i] : path + u'/' + parts[i];
        open = add(parts[i], path, i + 1, i + 1 == parts.size() ? OpenEntry : PathEntry);
    }
    const int subLevel = int(parts.size()) + 1;
    for (const QString &name : subFolders)
        add(name, path.endsWith(u'/') ? path + name : path + u'/' + name, subLevel, SubFolderEntry);
    setCurrentItem(open);
    scrollToItem(open);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *e)
{
    // Enter belongs to the form: it presses the default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->ignore();
        return;
    }
    TControl<QListWidget>::keyPressEvent(e);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    TControl<QListWidget>::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QListWidgetItem *item = itemAt(e->position().toPoint());
    if (!item)
        return;
    const QString path = item->data(PathRole).toString();
    // Opening by double-click never changes the drive: a volume mounted on a folder of this
    // drive's tree opens as an ordinary folder of it.
    dispatchEvent([this, path] {
        const QString full = resolvePath(path);
        if (!samePath(full, m_directory))
            open(full, m_drive);
    });
}
