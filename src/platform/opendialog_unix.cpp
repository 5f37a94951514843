// SPDX-License-Identifier: MIT
#include "platform/opendialog.h"
#include "platform/opendialog_p.h"

#include "core/folderreader.h"
#include "platform/forms.h"
#include "platform/pictures.h"
#include "platform/workers.h"
#include "core/sysutils.h"
#include "core/volumes.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyle>
#include <QTableView>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Threads: the window, its model and its completers belong to the window's thread. A reading (or
// a look through a big listing for completions) runs on a thread of its own with a copy of what
// it asks for, builds a listing nobody else sees, and hands it over whole; once handed over a
// listing is never changed, so the window and a later look may share it.

namespace {

// What the dialog keeps for the rest of the program's run, in memory only: the folders shown (the
// "Look in" history) and whether hidden files are shown.
QStringList &sessionHistory()
{
    static QStringList folders;
    return folders;
}
bool showHiddenFiles = false;

// The dialog's readings hand their results to the window's thread through one object there.
QObject &readingsReceiver()
{
    // Made by whichever thread asks first, it lives on the window's thread.
    static QObject *const receiver = [] {
        auto *o = new QObject;
        o->moveToThread(QCoreApplication::instance()->thread());
        return o;
    }();
    return *receiver;
}

// Runs a reading on a thread of its own, or at once here where no thread can be started; either
// way its result reaches the window's thread as a posted call, so the window sees the same order
// of events. Nobody waits for a reading: one that never returns (a dead network share) keeps
// neither the window nor the program's end waiting.
void startReading(const std::function<void()> &work)
{
    if (!Workers::startDetached(work))
        work();
}

// Hands a result to the window's thread, after whatever the window is doing now.
template <class F> void deliver(F &&f)
{
    QMetaObject::invokeMethod(&readingsReceiver(), std::forward<F>(f), Qt::QueuedConnection);
}

// One reading of a folder, shared by the list and the reading that may still look at it: its
// sub-folders, then its files, each in the file list's order, and the order the list shows them
// in (empty: that order).
struct Listing {
    QString folder;
    FileNames folders, files;
    std::vector<quint32> order;

    quint32 count() const { return quint32(folders.rows.size() + files.rows.size()); }
    bool isFolder(quint32 entry) const { return entry < folders.rows.size(); }
    QStringView view(quint32 entry) const
    {
        return isFolder(entry) ? folders.view(folders.rows[entry])
                               : files.view(files.rows[entry - folders.rows.size()]);
    }
    quint32 entryAt(int row) const { return order.empty() ? quint32(row) : order[size_t(row)]; }
};

enum Column { NameColumn, SizeColumn, TypeColumn, ModifiedColumn, ColumnCount };

QString typeOf(QStringView name, bool folder)
{
    if (folder)
        return QStringLiteral("Folder");
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot + 1 == name.size())
        return QStringLiteral("File");
    return displayName(name.mid(dot + 1).toString()).toUpper() + QStringLiteral(" File");
}

// What a reading asks for: the folder, the mask of its files, the order, and a name whose row it
// looks up.
struct Request {
    QString folder, mask;
    bool hidden = false;
    int column = NameColumn;
    Qt::SortOrder order = Qt::AscendingOrder;
    QString wanted;
};

struct Reading {
    std::shared_ptr<const Listing> listing;
    int wantedRow = -1;
    bool failed = false;
};

// The list's order for a column: sub-folders first, then files, each by the column's value, names
// in the file list's order where values are equal. Only a size or date order looks at each entry.
void orderBy(Listing &l, int column, Qt::SortOrder order)
{
    if (column == NameColumn && order == Qt::AscendingOrder)
        return;
    const quint32 n = l.count(), folders = quint32(l.folders.rows.size());
    l.order.resize(n);
    for (quint32 i = 0; i < n; ++i)
        l.order[i] = i;
    std::vector<qint64> value;
    if (column == SizeColumn || column == ModifiedColumn) {
        value.assign(n, 0);
        const int dir = ::open(toSystemName(l.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (quint32 i = 0; dir >= 0 && i < n; ++i) {
            struct stat st;
            if (fstatat(dir, toSystemName(l.view(i).toString()).constData(), &st, 0) != 0)
                continue;
            value[i] = column == SizeColumn ? (l.isFolder(i) ? 0 : qint64(st.st_size))
                                            : qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        if (dir >= 0)
            ::close(dir);
    }
    const bool down = order == Qt::DescendingOrder;
    auto sortRange = [&](quint32 begin, quint32 end) {
        auto first = l.order.begin() + begin, last = l.order.begin() + end;
        if (column == NameColumn) {
            std::reverse(first, last);
        } else if (column == TypeColumn) {
            auto ext = [&l](quint32 e) {
                const QStringView name = l.view(e);
                const qsizetype dot = name.lastIndexOf(u'.');
                return dot <= 0 ? QStringView() : name.mid(dot + 1);
            };
            std::stable_sort(first, last, [&](quint32 a, quint32 b) {
                const int c = ext(a).compare(ext(b), Qt::CaseInsensitive);
                return down ? c > 0 : c < 0;
            });
        } else {
            std::stable_sort(first, last, [&](quint32 a, quint32 b) {
                return down ? value[b] < value[a] : value[a] < value[b];
            });
        }
    };
    sortRange(0, folders);
    sortRange(folders, n);
}

Reading readListing(const Request &r)
{
    auto l = std::make_shared<Listing>();
    l->folder = r.folder;
    Reading out;
    OpenDialogPrivate::readingBegins(r.folder);
    try {
        readFolderEntries(r.folder, r.mask, l->folders, l->files, r.hidden);
    } catch (const std::exception &) {
        // A folder that cannot be read, or too little memory for its names: shown empty.
        l->folders = FileNames();
        l->files = FileNames();
        out.failed = true;
    }
    orderBy(*l, r.column, r.order);
    if (!r.wanted.isEmpty()) {
        const quint32 n = l->count();
        for (quint32 row = 0; row < n; ++row)
            if (l->view(l->entryAt(int(row))) == r.wanted) {
                out.wantedRow = int(row);
                break;
            }
    }
    out.listing = std::move(l);
    return out;
}

// What a path names, looked up by its bytes: QFileInfo would look up another name where the path
// is no valid UTF-8.
bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(toSystemName(path).constData(), &st) == 0;
}
bool isFolderPath(const QString &path)
{
    struct stat st;
    return ::stat(toSystemName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFilePath(const QString &path)
{
    struct stat st;
    return ::stat(toSystemName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The one name of the lists that displayName shows as text; null when none or several are.
QString shownAs(const QString &text, std::initializer_list<const FileNames *> lists)
{
    QString found;
    for (const FileNames *names : lists)
        for (const FileNames::Row &r : names->rows) {
            // displayName keeps the length.
            if (qsizetype(r.size) != text.size())
                continue;
            QString name = names->view(r).toString();
            if (displayName(name) != text)
                continue;
            if (!found.isNull())
                return QString();
            found = std::move(name);
        }
    return found;
}

// The fields show names as displayName does, a byte that is no UTF-8 as a replacement character,
// and what the user types comes back that way. The path a typed (absolute, clean) path stands for:
// the path itself where it exists; else each part that holds a replacement character and does not
// exist as typed stands for the one entry of its folder shown so (where none or several are, the
// part stays as typed and the path is found to be missing). The folder shown (may be empty) and
// its listing (may be null) are looked at first; another folder is read only for such a part.
QString typedPath(const QString &path, const QString &shownFolder, const Listing *shown)
{
    if (!path.contains(QChar(QChar::ReplacementCharacter)) || entryExists(path))
        return path;
    QString done = QStringLiteral("/");
    QString rest = path;
    // A name typed in the folder shown follows that folder's path as it is, a path typed in full
    // follows it as shown.
    for (const QString &folder : {shownFolder, displayName(shownFolder)}) {
        if (folder.isEmpty())
            continue;
        if (path == folder)
            return shownFolder;
        if (path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/')) {
            done = shownFolder;
            rest = path.mid(folder.size());
            break;
        }
    }
    for (const QString &part : rest.split(u'/', Qt::SkipEmptyParts)) {
        const QString next = joined(done, part);
        if (!part.contains(QChar(QChar::ReplacementCharacter)) || entryExists(next)) {
            done = next;
            continue;
        }
        QString match;
        if (shown && shown->folder == done)
            match = shownAs(part, {&shown->folders, &shown->files});
        if (match.isNull()) {
            FolderReading all;
            all.files = all.folders = all.hidden = true;
            try {
                const FolderEntries entries = readFolder(done, all);
                match = shownAs(part, {&entries.folders, &entries.files});
            } catch (const Exception &) {
            }
        }
        done = joined(done, match.isNull() ? part : match);
    }
    return done;
}

// Starts a reading of a folder; done gets its result on the window's thread. A folder typed by the
// user is first found as the fields show folders (typedPath), on the reading's thread.
template <class Done> void startFolderReading(const Request &r, Done done, bool typed = false)
{
    OpenDialogPrivate::readingStarted();
    startReading([r, done, typed] {
        Request lossless = r;
        if (typed)
            lossless.folder = typedPath(r.folder, QString(), nullptr);
        const Reading reading = readListing(lossless);
        deliver([done, reading] { done(reading); });
    });
}

// The list's rows: Name, Size, Type, Modified. Size and date are looked up only for the rows a
// view asks for, that is the rows on screen, so a folder of a million files costs no more than
// its names.
class FolderModel : public QAbstractTableModel
{
public:
    explicit FolderModel(QObject *parent) : QAbstractTableModel(parent) {}

    QIcon folderIcon, fileIcon;

    const std::shared_ptr<const Listing> &listing() const { return m_listing; }
    void show(std::shared_ptr<const Listing> l)
    {
        beginResetModel();
        m_listing = std::move(l);
        m_details.clear();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_listing ? 0 : int(m_listing->count());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        static const char *const titles[] = {"Name", "Size", "Type", "Modified"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const quint32 e = m_listing->entryAt(index.row());
        const bool folder = m_listing->isFolder(e);
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case NameColumn:
                return displayName(m_listing->view(e).toString());
            case SizeColumn:
                return folder ? QString() : QLocale().formattedDataSize(details(e).size);
            case TypeColumn:
                return typeOf(m_listing->view(e), folder);
            case ModifiedColumn: {
                const Details &d = details(e);
                return d.known ? QLocale().toString(d.modified, QLocale::ShortFormat) : QString();
            }
            }
            return {};
        case Qt::ToolTipRole:
            // The full name, also where the column shows it elided.
            return index.column() == NameColumn ? displayName(m_listing->view(e).toString()) : QVariant();
        case Qt::DecorationRole:
            return index.column() == NameColumn ? (folder ? folderIcon : fileIcon) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        }
        return {};
    }
    bool isFolder(int row) const { return m_listing->isFolder(m_listing->entryAt(row)); }
    QString name(int row) const { return m_listing->view(m_listing->entryAt(row)).toString(); }
    // How many entries the details were looked up for since the listing was shown.
    qsizetype detailsLookedUp() const { return m_details.size(); }

private:
    struct Details {
        bool known = false;
        qint64 size = 0;
        QDateTime modified;
    };
    const Details &details(quint32 e) const
    {
        auto it = m_details.find(e);
        if (it != m_details.end())
            return it.value();
        Details d;
        struct stat st;
        const QByteArray path = toSystemName(m_listing->folder + u'/' + m_listing->view(e).toString());
        if (::stat(path.constData(), &st) == 0) {
            d.known = true;
            d.size = qint64(st.st_size);
            d.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                                        st.st_mtim.tv_nsec / 1000000);
        }
        return m_details.insert(e, d).value();
    }

    std::shared_ptr<const Listing> m_listing;
    mutable QHash<quint32, Details> m_details;
};

// Completion of a typed path's last part from the names in its folder, read off the window's
// thread; names of the folder the window shows come from its own listing, also while that is
// still being read. Each folder is read once however many keys are typed meanwhile.
class PathCompleter : public QObject
{
public:
    using Base = std::function<QString()>;
    using Shown = std::function<std::shared_ptr<const Listing>()>;
    using Reading = std::function<bool(const QString &folder)>;

    PathCompleter(QLineEdit *edit, bool foldersOnly, Base base, Shown shown, Reading windowReads)
        : QObject(edit), m_edit(edit), m_foldersOnly(foldersOnly), m_base(std::move(base)),
          m_shown(std::move(shown)), m_windowReads(std::move(windowReads))
    {
        m_completer = new QCompleter(&m_model, this);
        m_completer->setCaseSensitivity(Qt::CaseInsensitive);
        m_completer->setCompletionMode(QCompleter::PopupCompletion);
        m_completer->setMaxVisibleItems(12);
        m_completer->setWidget(edit);
        connect(m_completer, qOverload<const QString &>(&QCompleter::activated), edit,
                [edit](const QString &text) { edit->setText(text); });
        connect(edit, &QLineEdit::textEdited, this, &PathCompleter::edited);
    }
    QCompleter *completer() const { return m_completer; }

    // The window shows a new listing: completions that waited for it are made now.
    void windowShown()
    {
        if (std::exchange(m_waitingForWindow, false))
            edited(m_edit->text());
    }

    // Enter pressed while the completions are open and none of them is chosen: the open list
    // takes that key, so the field would need a second Enter; this runs what the first means.
    void onEnter(const std::function<void()> &enter)
    {
        connect(m_edit, &QLineEdit::returnPressed, this, [this, enter] {
            QAbstractItemView *list = m_completer->popup();
            if (list->isVisible() && !list->currentIndex().isValid())
                QMetaObject::invokeMethod(this, enter, Qt::QueuedConnection);
        });
    }

private:
    void edited(const QString &text)
    {
        const qsizetype slash = text.lastIndexOf(u'/');
        const QString head = text.left(slash + 1);
        m_prefix = text.mid(slash + 1);
        m_head = head;
        m_waitingForWindow = false;
        if (m_prefix.isEmpty()) {
            ++m_generation;
            m_completer->popup()->hide();
            return;
        }
        QString folder = head;
        if (folder == QLatin1String("~/") || folder.startsWith(QLatin1String("~/")))
            folder = QDir::homePath() + folder.mid(1);
        folder =
            QDir::cleanPath(QDir(m_base()).absoluteFilePath(folder.isEmpty() ? QStringLiteral(".") : folder));
        // The typed folder is as the fields show folders.
        m_folder = folder;
        const std::shared_ptr<const Listing> shown = m_shown();
        if (shown && (shown->folder == folder || displayName(shown->folder) == folder)) {
            m_names = shown;
            complete();
            return;
        }
        // The window's own reading of the folder is under way: its listing serves when it comes.
        if (m_windowReads(folder)) {
            ++m_generation;
            m_waitingForWindow = true;
            return;
        }
        const bool hidden = showHiddenFiles || m_prefix.startsWith(u'.');
        if (m_names && (m_names->folder == folder || displayName(m_names->folder) == folder) &&
            (m_namesHidden || !hidden)) {
            complete();
            return;
        }
        // A reading of this folder under way serves the keys typed meanwhile: it completes what
        // the field holds once it comes.
        if (m_pendingFolder == folder && (m_pendingHidden || !hidden))
            return;
        Request r;
        r.folder = folder;
        r.mask = m_foldersOnly ? QStringLiteral(".") : QStringLiteral("*");
        r.hidden = hidden;
        ++m_generation;
        const int token = ++m_readings;
        m_pendingFolder = folder;
        m_pendingHidden = hidden;
        QPointer<PathCompleter> self(this);
        startFolderReading(r, [self, token, hidden](const ::Reading &reading) {
            // A reading superseded by one of another folder is dropped.
            if (!self || token != self->m_readings)
                return;
            self->m_pendingFolder.clear();
            self->m_names = reading.listing;
            self->m_namesHidden = hidden;
            if (!self->m_waitingForWindow && !self->m_prefix.isEmpty() &&
                (self->m_folder == reading.listing->folder ||
                 self->m_folder == displayName(reading.listing->folder)))
                self->complete();
        });
    }

    // The names that start with the typed part, at most 200, in the listing's order, as the field
    // shows names.
    static QStringList matching(const Listing &names, bool foldersOnly, const QString &head,
                                const QString &prefix)
    {
        QStringList matches;
        const quint32 n = foldersOnly ? quint32(names.folders.rows.size()) : names.count();
        // Most names differ from the typed part in their first letter, which is compared first.
        const char16_t first = QChar(prefix.front()).toCaseFolded().unicode();
        for (quint32 e = 0; e < n && matches.size() < 200; ++e) {
            const QStringView name = names.view(e);
            if (name.isEmpty())
                continue;
            // A kept byte (a low surrogate, never the start of a pair) shows as a replacement character.
            const QChar front =
                name.front().isLowSurrogate() ? QChar(QChar::ReplacementCharacter) : name.front();
            if (front.toCaseFolded().unicode() != first)
                continue;
            const QString shown = displayName(name.toString());
            if (shown.startsWith(prefix, Qt::CaseInsensitive))
                matches << head + shown;
        }
        return matches;
    }

    // A big folder is looked through off the window's thread, so that typing never waits for it;
    // one look at a time, the keys typed meanwhile looked for once it is done.
    void complete()
    {
        if (m_names->count() <= 20000) {
            offer(matching(*m_names, m_foldersOnly, m_head, m_prefix));
            return;
        }
        const int generation = ++m_generation;
        if (m_matching) {
            m_matchAgain = true;
            return;
        }
        m_matching = true;
        QPointer<PathCompleter> self(this);
        startReading([self, names = m_names, foldersOnly = m_foldersOnly, head = m_head, prefix = m_prefix,
                      generation] {
            QStringList matches;
            try {
                matches = matching(*names, foldersOnly, head, prefix);
            } catch (const std::exception &) {
                // Too little memory for the matches: none offered.
            }
            deliver([self, matches, generation] {
                if (!self)
                    return;
                self->m_matching = false;
                if (std::exchange(self->m_matchAgain, false) && generation != self->m_generation) {
                    // Keys typed meanwhile: looked for now, if the field still asks for this folder.
                    if (self->m_names && self->m_names->folder == self->m_folder && !self->m_prefix.isEmpty())
                        self->complete();
                    return;
                }
                if (generation == self->m_generation)
                    self->offer(matches);
            });
        });
    }

    void offer(const QStringList &matches)
    {
        m_model.setStringList(matches);
        // The field of an editable combo box has its focus through the box.
        auto *box = qobject_cast<QComboBox *>(m_edit->parentWidget());
        const bool focused = m_edit->hasFocus() || (box && box->hasFocus());
        if (matches.isEmpty() || !focused) {
            m_completer->popup()->hide();
            return;
        }
        m_completer->setCompletionPrefix(m_edit->text());
        m_completer->complete();
    }

    QLineEdit *m_edit;
    bool m_foldersOnly;
    Base m_base;
    Shown m_shown;
    Reading m_windowReads;
    QCompleter *m_completer;
    QStringListModel m_model;
    std::shared_ptr<const Listing> m_names;
    bool m_namesHidden = false;
    // The folder of this completer's own reading under way, if any.
    QString m_pendingFolder;
    bool m_pendingHidden = false;
    bool m_waitingForWindow = false;
    bool m_matching = false, m_matchAgain = false;
    QString m_folder, m_head, m_prefix;
    int m_generation = 0;
    int m_readings = 0;
};

// One entry of the file-type list: its text and the mask its patterns make for the file list's
// reader ("*.*" there matches every name, also one without a dot).
struct FilterEntry {
    QString text;
    QString mask;
};

QList<FilterEntry> filterEntries(const QString &filter)
{
    // "text|patterns|text|patterns…"; a filter without "|" is one entry that is its own pattern.
    const QStringList parts = filter.split(u'|');
    QList<FilterEntry> entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString &text = parts.at(i);
        QStringList patterns;
        for (const QString &p :
             (i + 1 < parts.size() ? parts.at(i + 1) : text).split(u';', Qt::SkipEmptyParts))
            patterns.append(p.trimmed());
        entries.append({text, patterns.isEmpty() ? QStringLiteral("*") : patterns.join(u';')});
    }
    return entries;
}

// A folder the user's file manager has among its places.
struct Bookmark {
    QString name; // empty: the folder's own name
    QString path;
};

// The local folder a bookmarked URL names, its percent-encoded bytes decoded losslessly; empty
// for anything else (sftp:, smb:, trash:, a file: URL of another host).
QString bookmarkPath(const QByteArray &uri)
{
    const QUrl url = QUrl::fromEncoded(uri.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return QString();
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return QString();
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes.startsWith('/'))
        return QString();
    return QDir::cleanPath(fromSystemName(bytes));
}

// GTK's bookmarks: one "URI[ label]" a line.
QList<Bookmark> gtkBookmarks(const QString &file)
{
    QList<Bookmark> marks;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return marks;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        const qsizetype blank = line.indexOf(' ');
        const QString path = bookmarkPath(blank < 0 ? line : line.left(blank));
        if (!path.isEmpty())
            marks.append({blank < 0 ? QString() : QString::fromUtf8(line.mid(blank + 1)).trimmed(), path});
    }
    return marks;
}

// KDE's places (XBEL): each bookmark's href and title; those KDE hides are left out.
QList<Bookmark> kdePlaces(const QString &file)
{
    QList<Bookmark> marks;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return marks;
    QXmlStreamReader xml(&f);
    int depth = 0, bookmarkDepth = -1;
    QByteArray href;
    QString title;
    bool hidden = false;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("bookmark") && bookmarkDepth < 0) {
                bookmarkDepth = depth;
                href = xml.attributes().value(QLatin1String("href")).toUtf8();
                title.clear();
                hidden = false;
            } else if (bookmarkDepth > 0 && depth == bookmarkDepth + 1 &&
                       xml.name() == QLatin1String("title")) {
                title = xml.readElementText().trimmed();
                --depth; // readElementText consumed the end of the element
            } else if (bookmarkDepth > 0 &&
                       xml.name().compare(QLatin1String("IsHidden"), Qt::CaseInsensitive) == 0) {
                hidden = xml.readElementText().trimmed() == QLatin1String("true");
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == bookmarkDepth) {
                const QString path = bookmarkPath(href);
                if (!hidden && !path.isEmpty())
                    marks.append({title, path});
                bookmarkDepth = -1;
            }
            --depth;
        }
    }
    return marks;
}

// The bookmarks of the user's file managers, GTK's first, each folder once.
QList<Bookmark> userBookmarks()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QList<Bookmark> marks = gtkBookmarks(config + QLatin1String("/gtk-3.0/bookmarks"));
    marks += kdePlaces(data + QLatin1String("/user-places.xbel"));
    return marks;
}

// Keeps the list's columns within its width, so that it never opens scrolled sideways with the
// names out of view: Name takes what the details leave, at least two fifths of the width; where
// the details do not fit beside that, they share the rest in proportion, their texts elided.
class ColumnFit : public QObject
{
public:
    ColumnFit(QTableView *view, const QList<int> &details) : QObject(view), m_view(view), m_details(details)
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit()
    {
        QHeaderView *header = m_view->horizontalHeader();
        const int width = m_view->viewport()->width();
        const int room = qMax(0, width - qMax(width * 2 / 5, header->minimumSectionSize()));
        int wanted = 0;
        for (int w : m_details)
            wanted += w;
        for (int i = 0; i < m_details.size(); ++i) {
            const int w = wanted <= room ? m_details[i] : int(qint64(m_details[i]) * room / qMax(1, wanted));
            header->resizeSection(SizeColumn + i, qMax(header->minimumSectionSize(), w));
        }
        m_view->horizontalScrollBar()->setValue(0);
    }

    QTableView *m_view;
    QList<int> m_details; // Size, Type, Modified as their texts want them
};

// The open-file window: places, the folder it shows with Back, Forward and Up, its sub-folders
// and files with their details, a name field, the file-type list, Open and Cancel. A folder is
// read off the window's thread and shown when read, so the window answers at once even in a
// folder of a million files; the list follows the folder's changes while it is open. It only
// picks a file: there is nothing in it that renames, deletes or creates anything.
class OpenFileWindow : public QDialog
{
public:
    explicit OpenFileWindow(const TOpenDialog &settings) : m_settings(settings)
    {
        installAccessibleInterfaces();
        setWindowTitle(QStringLiteral("Open"));
        setWindowModality(Qt::ApplicationModal);
        setSizeGripEnabled(settings.Options().contains(TOpenDialog::ofEnableSizing));

        m_places = new QListWidget(this);
        m_places->setObjectName(QStringLiteral("placesList"));
        m_places->setAccessibleName(QStringLiteral("Places"));
        m_places->setIconSize(QSize(16, 16));
        m_places->setTextElideMode(Qt::ElideMiddle);
        m_places->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fillPlaces();

        m_lookIn = new QComboBox(this);
        m_lookIn->setObjectName(QStringLiteral("lookInCombo"));
        m_lookIn->setAccessibleName(QStringLiteral("Look in"));
        m_lookIn->setEditable(true);
        m_lookIn->setInsertPolicy(QComboBox::NoInsert);
        m_lookIn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_lookIn->setMinimumContentsLength(20);
        m_lookIn->lineEdit()->setObjectName(QStringLiteral("lookInEdit"));
        m_lookIn->lineEdit()->setAccessibleName(QStringLiteral("Look in"));
        m_lookIn->setCompleter(nullptr);
        auto *lookInLabel = new QLabel(QStringLiteral("&Look in:"), this);
        lookInLabel->setBuddy(m_lookIn);

        // Actions, not button shortcuts: a button's shortcut clicks it only after its animation.
        auto toolButton = [this](const char *name, QStyle::StandardPixmap icon, const char *text,
                                 const QKeySequence &key, void (OpenFileWindow::*go)()) {
            auto *action = new QAction(style()->standardIcon(icon), QLatin1String(text), this);
            action->setShortcut(key);
            action->setToolTip(
                QStringLiteral("%1 (%2)").arg(QLatin1String(text), key.toString(QKeySequence::NativeText)));
            connect(action, &QAction::triggered, this, [this, go] { (this->*go)(); });
            auto *b = new QToolButton(this);
            b->setObjectName(QLatin1String(name));
            b->setDefaultAction(action);
            b->setAccessibleName(QLatin1String(text));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::TabFocus);
            return b;
        };
        m_back = toolButton("backButton", QStyle::SP_ArrowBack, "Back", QKeySequence(Qt::ALT | Qt::Key_Left),
                            &OpenFileWindow::goBack);
        m_forward = toolButton("forwardButton", QStyle::SP_ArrowForward, "Forward",
                               QKeySequence(Qt::ALT | Qt::Key_Right), &OpenFileWindow::goForward);
        m_up = toolButton("toParentButton", QStyle::SP_FileDialogToParent, "Parent Directory",
                          QKeySequence(Qt::ALT | Qt::Key_Up), &OpenFileWindow::goUp);

        m_model = new FolderModel(this);
        m_model->folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
        m_model->fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
        m_view = new QTableView(this);
        m_view->setObjectName(QStringLiteral("listView"));
        m_view->setAccessibleName(QStringLiteral("Files"));
        m_view->setModel(m_model);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setShowGrid(false);
        m_view->setWordWrap(false);
        m_view->setTextElideMode(Qt::ElideMiddle);
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        m_view->setTabKeyNavigation(false);
        m_view->setIconSize(QSize(16, 16));
        m_view->setSortingEnabled(false);
        // Every row is as high as the first: the view never asks the other rows for their size.
        QHeaderView *rows = m_view->verticalHeader();
        rows->hide();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setDefaultSectionSize(fontMetrics().height() + 4);
        QHeaderView *columns = m_view->horizontalHeader();
        columns->setSectionsClickable(true);
        columns->setSortIndicatorShown(true);
        columns->setSortIndicator(NameColumn, Qt::AscendingOrder);
        columns->setHighlightSections(false);
        columns->setStretchLastSection(false);
        columns->setSectionResizeMode(QHeaderView::Interactive);
        columns->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
        // Wide enough for the longest size and date the locale writes, so that neither is cut.
        const int pad = 3 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 12;
        const QString longestDate =
            QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
        const QList<int> details = {
            fontMetrics().horizontalAdvance(QLocale().formattedDataSize(1023 * 1024 + 920)) + pad,
            fontMetrics().horizontalAdvance(QStringLiteral("JPEG File")) + pad,
            fontMetrics().horizontalAdvance(longestDate) + pad};
        new ColumnFit(m_view, details);

        auto *split = new QSplitter(this);
        split->setChildrenCollapsible(false);
        split->addWidget(m_places);
        split->addWidget(m_view);
        split->setStretchFactor(1, 1);
        // The sizes below are made for a font 13 pixels high; a larger font scales them, within
        // the screen.
        const qreal grow = qMax<qreal>(1, fontMetrics().height() / 13.0);
        split->setSizes({qRound(140 * grow), qRound(480 * grow)});

        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("fileNameEdit"));
        m_name->setAccessibleName(QStringLiteral("File name"));
        m_types = new QComboBox(this);
        m_types->setObjectName(QStringLiteral("fileTypeCombo"));
        m_types->setAccessibleName(QStringLiteral("Files of type"));
        for (const FilterEntry &e : filterEntries(settings.Filter()))
            m_types->addItem(e.text, e.mask);
        m_types->setCurrentIndex(qBound(1, settings.FilterIndex(), m_types->count()) - 1);

        auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
        buttons->setObjectName(QStringLiteral("buttonBox"));
        m_open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
        QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
        m_open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
        m_open->setDefault(true);
        m_open->setFocusPolicy(Qt::StrongFocus);
        cancel->setFocusPolicy(Qt::StrongFocus);

        auto *nameLabel = new QLabel(QStringLiteral("File &name:"), this);
        nameLabel->setBuddy(m_name);
        auto *typesLabel = new QLabel(QStringLiteral("Files of &type:"), this);
        typesLabel->setBuddy(m_types);

        auto *top = new QHBoxLayout;
        top->addWidget(lookInLabel);
        top->addWidget(m_lookIn, 1);
        top->addWidget(m_back);
        top->addWidget(m_forward);
        top->addWidget(m_up);
        auto *grid = new QGridLayout(this);
        grid->addLayout(top, 0, 0, 1, 3);
        grid->addWidget(split, 1, 0, 1, 3);
        grid->addWidget(nameLabel, 2, 0);
        grid->addWidget(m_name, 2, 1);
        grid->addWidget(typesLabel, 3, 0);
        grid->addWidget(m_types, 3, 1);
        grid->addWidget(buttons, 2, 2, 2, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(1, 1);
        QSize size = QSize(720, 440) * grow;
        if (const QScreen *on = screen())
            size = size.boundedTo(on->availableGeometry().size() * 9 / 10);
        resize(size);

        setTabOrder(m_places, m_lookIn);
        setTabOrder(m_lookIn, m_back);
        setTabOrder(m_back, m_forward);
        setTabOrder(m_forward, m_up);
        setTabOrder(m_up, m_view);
        setTabOrder(m_view, m_name);
        setTabOrder(m_name, m_types);
        setTabOrder(m_types, m_open);
        setTabOrder(m_open, cancel);

        m_hiddenAction = new QAction(QStringLiteral("Show &hidden files"), this);
        m_hiddenAction->setObjectName(QStringLiteral("showHiddenAction"));
        m_hiddenAction->setCheckable(true);
        m_hiddenAction->setChecked(showHiddenFiles);
        m_hiddenAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
        m_hiddenAction->setShortcutContext(Qt::WindowShortcut);
        addAction(m_hiddenAction);
        connect(m_hiddenAction, &QAction::toggled, this, [this](bool on) {
            showHiddenFiles = on;
            refresh();
        });
        connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            QMenu menu(this);
            menu.addAction(m_hiddenAction);
            menu.exec(m_view->viewport()->mapToGlobal(at));
        });
        auto *lookInKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
        connect(lookInKey, &QShortcut::activated, this, [this] {
            m_lookIn->setFocus(Qt::ShortcutFocusReason);
            m_lookIn->lineEdit()->selectAll();
        });

        auto shown = [this] { return m_model->listing(); };
        auto reads = [this](const QString &folder) { return m_underWay && m_underWayFolder == folder; };
        m_lookInCompletion = new PathCompleter(
            m_lookIn->lineEdit(), true, [this] { return m_folder; }, shown, reads);
        m_nameCompletion = new PathCompleter(
            m_name, false, [this] { return m_folder; }, shown, reads);
        m_nameCompletion->onEnter([this] { accept(); });
        m_lookInCompletion->onEnter([this] { openTyped(m_lookIn->lineEdit()->text()); });

        m_watcher = new QFileSystemWatcher(this);
        // Changes on disk are gathered: the list is read again a few times a second at most.
        m_changes.setSingleShot(true);
        m_changes.setInterval(300);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            if (!m_changes.isActive())
                m_changes.start();
        });
        connect(&m_changes, &QTimer::timeout, this, [this] { refresh(); });

        connect(buttons, &QDialogButtonBox::accepted, this, &OpenFileWindow::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(m_view, &QAbstractItemView::activated, this, &OpenFileWindow::activate);
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) {
                    if (!m_restoring && current.isValid() && !m_model->isFolder(current.row()))
                        showName(m_model->name(current.row()));
                });
        connect(columns, &QHeaderView::sectionClicked, this, [this, columns](int section) {
            const Qt::SortOrder order = m_sortColumn == section && m_sortOrder == Qt::AscendingOrder
                                            ? Qt::DescendingOrder
                                            : Qt::AscendingOrder;
            m_sortColumn = section;
            m_sortOrder = order;
            columns->setSortIndicator(section, order);
            refresh();
        });
        connect(m_types, qOverload<int>(&QComboBox::activated), this, [this] {
            m_typedMask.clear();
            refresh();
        });
        connect(m_lookIn, qOverload<int>(&QComboBox::activated), this,
                [this](int index) { showFolder(m_lookIn->itemData(index).toString()); });
        connect(m_places, &QListWidget::itemActivated, this,
                [this](QListWidgetItem *item) { openPlace(item); });
        connect(m_places, &QListWidget::itemClicked, this,
                [this](QListWidgetItem *item) { openPlace(item); });
        for (QWidget *w : {static_cast<QWidget *>(m_view), static_cast<QWidget *>(m_places),
                           static_cast<QWidget *>(m_lookIn)})
            w->installEventFilter(this);

        // It starts in a dropped folder, else from the last chosen file, or from its folder when the
        // file is gone.
        const QString current = currentFolder();
        const QString last = settings.FileName().isEmpty()
                                 ? QString()
                                 : QDir::cleanPath(QDir(current).absoluteFilePath(settings.FileName()));
        QString start = current;
        if (!settings.DroppedFolder().isEmpty())
            start = settings.DroppedFolder();
        else if (!last.isEmpty() && isFolderPath(ExtractFileDir(last)))
            start = ExtractFileDir(last);
        QString wanted;
        if (settings.DroppedFolder().isEmpty() && !last.isEmpty() && isFilePath(last)) {
            wanted = ExtractFileName(last);
            showName(wanted);
        }
        showFolder(start, wanted);
        m_name->setFocus();
        m_name->selectAll();
    }

    QString chosen() const { return m_chosen; }

    void accept() override
    {
        const QString text = m_name->text();
        if (text.isEmpty()) {
            const QModelIndex current = m_view->currentIndex();
            if (current.isValid() && m_model->isFolder(current.row()))
                activate(current);
            return;
        }
        // A pattern typed in the name field lists the files it matches; the sub-folders stay.
        if (text.contains(u'*')) {
            m_typedMask = text;
            refresh();
            return;
        }
        const QString path = typedName(text);
        if (isFolderPath(path)) {
            showFolder(path);
            m_name->clear();
            return;
        }
        const bool mustExist = m_settings.Options().contains(TOpenDialog::ofFileMustExist);
        const bool pathMustExist = mustExist || m_settings.Options().contains(TOpenDialog::ofPathMustExist);
        if ((mustExist && !isFilePath(path)) || (pathMustExist && !isFolderPath(ExtractFileDir(path)))) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("%1\nFile not found.\nPlease verify the correct file name "
                                                "was given.")
                                     .arg(displayName(QDir::toNativeSeparators(path))));
            return;
        }
        // The program's paths use the system's separator.
        m_chosen = QDir::toNativeSeparators(path);
        QDialog::accept();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, e);
        const auto *key = static_cast<QKeyEvent *>(e);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_lookIn) {
            // Enter opens the typed folder here instead of pressing Open.
            if (enter && plain) {
                openTyped(m_lookIn->lineEdit()->text());
                return true;
            }
            return false;
        }
        if (key->key() == Qt::Key_Backspace && plain) {
            goUp();
            return true;
        }
        if (enter && plain && watched == m_places) {
            openPlace(m_places->currentItem());
            return true;
        }
        if (enter && plain && watched == m_view) {
            // A folder opens; a file is taken, as a double-click takes it.
            activate(m_view->currentIndex());
            return true;
        }
        return QDialog::eventFilter(watched, e);
    }

private:
    // A file's name in the name field, as the list shows it; the name itself is kept for when the
    // field still shows it, so that a name that is no UTF-8 (two of which may look alike) is taken
    // as it is.
    void showName(const QString &name)
    {
        m_shownName = name;
        m_name->setText(displayName(name));
    }

    // The path a text of the name field stands for (see typedPath).
    QString typedName(const QString &text) const
    {
        if (!m_shownName.isEmpty() && text == displayName(m_shownName)) {
            QString path = joined(m_folder, m_shownName);
            if (entryExists(path))
                return path;
        }
        return typedPath(QDir::cleanPath(QDir(m_folder).absoluteFilePath(expandHome(text))), m_folder,
                         m_model->listing().get());
    }

    static QString expandHome(const QString &path)
    {
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            return QDir::homePath() + path.mid(1);
        return path;
    }

    void fillPlaces()
    {
        auto add = [this](const QIcon &icon, const QString &text, const QString &path) {
            auto *item = new QListWidgetItem(icon, text, m_places);
            item->setData(Qt::UserRole, path);
            item->setToolTip(QDir::toNativeSeparators(path));
        };
        const QString home = QDir::homePath();
        add(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Home"), home);
        const QStandardPaths::StandardLocation places[] = {
            QStandardPaths::DesktopLocation,  QStandardPaths::DocumentsLocation,
            QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
            QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation};
        QStringList seen{QDir::cleanPath(home)};
        for (QStandardPaths::StandardLocation place : places) {
            const QString path = QDir::cleanPath(QStandardPaths::writableLocation(place));
            if (path.isEmpty() || seen.contains(path) || !QFileInfo(path).isDir())
                continue;
            seen << path;
            add(style()->standardIcon(place == QStandardPaths::DesktopLocation ? QStyle::SP_DesktopIcon
                                                                               : QStyle::SP_DirIcon),
                QDir(path).dirName(), path);
        }
        const QList<Volume> volumes = mountedVolumes();
        for (const Volume &v : volumes)
            seen << QDir::cleanPath(v.root);
        const int bookmarksRow = m_places->count();
        for (const Volume &v : volumes)
            add(volumeIcon(v.kind), volumeText(v), v.root);

        // The user's bookmarks go between the folders and the volumes. Whether each folder is
        // still there is asked off the window's thread (a bookmark may lie on a network share
        // that does not answer); those that are come in when the answer does.
        QList<Bookmark> marks;
        for (const Bookmark &b : userBookmarks()) {
            if (!seen.contains(b.path)) {
                seen << b.path;
                marks.append(b);
            }
        }
        if (marks.isEmpty())
            return;
        QPointer<OpenFileWindow> self(this);
        auto look = [self, marks, bookmarksRow] {
            QList<Bookmark> there;
            for (const Bookmark &b : marks) {
                struct stat st = {};
                if (::stat(toSystemName(b.path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    there.append(b);
            }
            deliver([self, there, bookmarksRow] {
                if (self)
                    self->addBookmarks(there, bookmarksRow);
            });
        };
        startReading(look);
    }

    void addBookmarks(const QList<Bookmark> &marks, int row)
    {
        for (const Bookmark &b : marks) {
            const QString own = QDir(b.path).dirName();
            const QString name = !b.name.isEmpty() ? b.name : displayName(own.isEmpty() ? b.path : own);
            auto *item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), name);
            item->setData(Qt::UserRole, b.path);
            item->setToolTip(displayName(QDir::toNativeSeparators(b.path)));
            m_places->insertItem(row++, item);
        }
    }

    void openPlace(const QListWidgetItem *item)
    {
        if (item)
            showFolder(item->data(Qt::UserRole).toString());
    }

    // A folder typed in "Look in": opened when it is one; else the field shows the folder again.
    void openTyped(const QString &text)
    {
        const QString path =
            typedPath(QDir::cleanPath(QDir(m_folder).absoluteFilePath(expandHome(text.trimmed()))), m_folder,
                      m_model->listing().get());
        if (!text.trimmed().isEmpty() && isFolderPath(path)) {
            showFolder(path);
            m_view->setFocus();
            return;
        }
        QApplication::beep();
        m_lookIn->lineEdit()->setText(displayName(QDir::toNativeSeparators(m_folder)));
        m_lookIn->lineEdit()->selectAll();
    }

    static QString parentOf(const QString &folder)
    {
        const QString up = QDir::cleanPath(folder + QStringLiteral("/.."));
        return isFolderPath(up) ? up : folder;
    }
    void goUp()
    {
        if (!QDir(m_folder).isRoot())
            showFolder(parentOf(m_folder), QDir(m_folder).dirName());
    }
    void goBack()
    {
        if (m_backStack.isEmpty())
            return;
        m_forwardStack.append(m_folder);
        showFolder(m_backStack.takeLast(), QString(), false);
    }
    void goForward()
    {
        if (m_forwardStack.isEmpty())
            return;
        m_backStack.append(m_folder);
        showFolder(m_forwardStack.takeLast(), QString(), false);
    }

    void activate(const QModelIndex &index)
    {
        if (!index.isValid())
            return;
        const QString name = m_model->name(index.row());
        if (m_model->isFolder(index.row())) {
            showFolder(QDir(m_folder).absoluteFilePath(name));
        } else {
            showName(name);
            accept();
        }
    }

    // Shows a folder: its path at once, its entries once read. A folder that cannot be read shows
    // empty. wanted: a name to select once it is listed.
    void showFolder(const QString &folder, const QString &wanted = QString(), bool remember = true)
    {
        const QString target = QDir::cleanPath(QDir(folder).absolutePath());
        if (target != m_folder) {
            if (remember && !m_folder.isEmpty()) {
                m_backStack.append(m_folder);
                m_forwardStack.clear();
            }
            if (!m_folder.isEmpty())
                m_watcher->removePath(m_folder);
            m_folder = target;
            m_watcher->addPath(m_folder);
            // The old entries go at once: a name in them would be taken in the new folder.
            m_model->show(nullptr);
            QStringList &history = sessionHistory();
            history.removeAll(m_folder);
            history.prepend(m_folder);
            while (history.size() > 30)
                history.removeLast();
            {
                const QSignalBlocker blocker(m_lookIn);
                m_lookIn->clear();
                for (const QString &f : history)
                    m_lookIn->addItem(displayName(QDir::toNativeSeparators(f)), f);
                m_lookIn->setCurrentIndex(0);
            }
        }
        m_lookIn->lineEdit()->setText(displayName(QDir::toNativeSeparators(m_folder)));
        m_up->defaultAction()->setEnabled(!QDir(m_folder).isRoot());
        m_back->defaultAction()->setEnabled(!m_backStack.isEmpty());
        m_forward->defaultAction()->setEnabled(!m_forwardStack.isEmpty());
        read(wanted, false);
    }

    // Reads the folder shown again, keeping the entry that is current and the scrolled place.
    void refresh()
    {
        const QModelIndex current = m_view->currentIndex();
        read(current.isValid() ? m_model->name(current.row()) : QString(), true);
    }

    void read(const QString &wanted, bool keepPlace)
    {
        Request r;
        r.folder = m_folder;
        r.mask = m_typedMask.isEmpty() ? m_types->currentData().toString() : m_typedMask;
        r.hidden = showHiddenFiles;
        r.column = m_sortColumn;
        r.order = m_sortOrder;
        r.wanted = wanted;
        // While the folder is being read, a new reading of it (its changes on disk, another
        // order) waits for that one to end, so that a folder is never read twice at once.
        if (m_underWay && m_underWayFolder == r.folder) {
            m_queued = std::make_unique<Queued>(Queued{r, keepPlace});
            return;
        }
        start(r, keepPlace);
    }

    void start(const Request &r, bool keepPlace)
    {
        const int generation = ++m_generation;
        m_underWay = true;
        m_underWayFolder = r.folder;
        m_queued.reset();
        QPointer<OpenFileWindow> self(this);
        startFolderReading(r, [self, generation, keepPlace](const Reading &reading) {
            if (self && generation == self->m_generation)
                self->readingDone(reading, keepPlace);
        });
    }

    void readingDone(const Reading &reading, bool keepPlace)
    {
        m_underWay = false;
        showReading(reading, keepPlace);
        if (m_queued) {
            const std::unique_ptr<Queued> next = std::move(m_queued);
            start(next->request, next->keepPlace);
        }
        m_nameCompletion->windowShown();
        m_lookInCompletion->windowShown();
    }

    void showReading(const Reading &reading, bool keepPlace)
    {
        const int scrolled = m_view->verticalScrollBar()->value();
        m_restoring = true;
        m_model->show(reading.listing);
        if (reading.wantedRow >= 0) {
            const QModelIndex index = m_model->index(reading.wantedRow, NameColumn);
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
            if (!keepPlace)
                m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
        }
        if (keepPlace)
            m_view->verticalScrollBar()->setValue(scrolled);
        else if (reading.wantedRow < 0)
            m_view->scrollToTop();
        m_restoring = false;
    }

    const TOpenDialog &m_settings;
    QListWidget *m_places;
    QComboBox *m_lookIn;
    QToolButton *m_back, *m_forward, *m_up;
    FolderModel *m_model;
    QTableView *m_view;
    QLineEdit *m_name;
    QComboBox *m_types;
    QPushButton *m_open;
    QAction *m_hiddenAction;
    PathCompleter *m_lookInCompletion, *m_nameCompletion;
    QFileSystemWatcher *m_watcher;
    QTimer m_changes;
    QString m_folder;
    QStringList m_backStack, m_forwardStack;
    QString m_typedMask;
    QString m_shownName; // the file whose name the name field was given
    QString m_chosen;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_generation = 0;
    // The window's reading under way, and the one that waits for it.
    bool m_underWay = false;
    QString m_underWayFolder;
    struct Queued {
        Request request;
        bool keepPlace;
    };
    std::unique_ptr<Queued> m_queued;
    bool m_restoring = false;
};

} // namespace

namespace OpenDialogPrivate {

QString showOpenDialog(const TOpenDialog &settings)
{
    QString chosen;
    {
        OpenFileWindow dialog(settings);
        const ActivationReturn back(&dialog);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.chosen();
    }
    // The results of readings done meanwhile, which no window takes now, go before the memory of
    // a big folder is handed back. Readings still under way are not waited for: one that never
    // returns (a dead network share) would keep the window waiting with it.
    QCoreApplication::sendPostedEvents(&readingsReceiver(), QEvent::MetaCall);
    return chosen;
}

} // namespace OpenDialogPrivate
