#include "filectrl.h"

#include "application.h"
#include "sysutils.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

class TFileListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    QStringList names;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(names.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.isValid() && index.row() < names.size())
            return names.at(index.row());
        return {};
    }
    void reset(QStringList n)
    {
        beginResetModel();
        names = std::move(n);
        endResetModel();
    }
};

int TFileListBox::TStrings::Count() const
{
    return int(m_owner->m_model->names.size());
}

QString TFileListBox::TStrings::operator[](int index) const
{
    return m_owner->m_model->names.value(index);
}

QStringList TFileListBox::TStrings::toList() const
{
    return m_owner->m_model->names;
}

TFileListBox::TFileListBox(QWidget *parent) : TControl<QListView>(parent), m_model(new TFileListModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_directory = QDir::currentPath();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_reading && OnClick)
            dispatchEvent([this] { OnClick(this); });
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // Moving the current item in single selection also selects it.
    });
}

TFileListBox::~TFileListBox() = default;

bool TFileListBox::MultiSelect() const
{
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TFileListBox::SetMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TFileListBox::SetItemHeight(int h)
{
    setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(h));
}

static bool matchesPattern(const QString &pattern, const QString &name)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                    pattern, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name, 0, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() && m.capturedLength() == name.size();
}

int TFileListBox::matchCount(const QString &mask, const QString &name)
{
    int count = 0;
    for (const QString &pattern : mask.split(u';', Qt::SkipEmptyParts))
        if (pattern != QLatin1String(".") && matchesPattern(pattern, name))
            ++count;
    return count;
}

void TFileListBox::read()
{
    const QByteArray folder = QFile::encodeName(m_directory);
    DIR *dir = opendir(folder.constData());
    if (!dir) {
        const int err = errno;
        throw EInOutError(QStringLiteral("Cannot read the folder %1: %2")
                              .arg(QDir::toNativeSeparators(m_directory), QString::fromLocal8Bit(strerror(err))));
    }
    QStringList names;
    const int fd = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, and "." / ".."
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFile = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!isFile)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        for (int n = matchCount(m_mask, name); n > 0; --n)
            names.append(name);
    }
    closedir(dir);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    m_reading = true;
    m_model->reset(std::move(names));
    m_reading = false;
}

void TFileListBox::SetDirectory(const QString &folder)
{
    m_directory = folder;
    read();
}

void TFileListBox::SetMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    read();
}

void TFileListBox::ApplyFilePath(const QString &path)
{
    if (path.isEmpty())
        return;
    if (QString::compare(path, m_directory, Qt::CaseInsensitive) == 0) {
        m_directory = path;
        return;
    }
    const QString previous = m_directory;
    m_directory = path;
    try {
        read();
    } catch (...) {
        m_directory = previous;
        throw;
    }
}

void TFileListBox::Update()
{
    read();
}

void TFileListBox::DeleteSelected()
{
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() > b.row(); });
    QStringList names = m_model->names;
    for (const QModelIndex &i : rows)
        names.removeAt(i.row());
    m_reading = true;
    m_model->reset(std::move(names));
    m_reading = false;
}
