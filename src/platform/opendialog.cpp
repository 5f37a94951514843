#include "opendialog.h"

#include "folderreader.h"
#include "forms.h"
#include "sysutils.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
TOpenDialog::Presenter &presenter()
{
    static TOpenDialog::Presenter p;
    return p;
}

// A folder's sub-folders, then its files, each in the file list's order; names in two buffers,
// so that a folder of a million files costs two allocations, not a million.
class FolderModel : public QAbstractListModel
{
public:
    explicit FolderModel(QObject *parent) : QAbstractListModel(parent) {}

    TFileNames folders, files;
    QIcon folderIcon, fileIcon;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(folders.rows.size() + files.rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::DisplayRole)
            return name(index.row());
        if (role == Qt::DecorationRole)
            return isFolder(index.row()) ? folderIcon : fileIcon;
        return {};
    }
    bool isFolder(int row) const { return size_t(row) < folders.rows.size(); }
    QString name(int row) const
    {
        return isFolder(row) ? folders.at(row) : files.at(row - qsizetype(folders.rows.size()));
    }
    // The row of the file with exactly this name, or -1.
    int fileRow(const QString &name) const
    {
        for (size_t i = 0; i < files.rows.size(); ++i)
            if (files.view(files.rows[i]) == name)
                return int(folders.rows.size() + i);
        return -1;
    }
    void show(TFileNames d, TFileNames f)
    {
        beginResetModel();
        folders = std::move(d);
        files = std::move(f);
        endResetModel();
    }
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

// The open-file window: the folder it shows, its sub-folders and files, a name field, the
// file-type list, Open and Cancel. It reads a folder with the file list's reader, at once and in
// one go, so that it shows a big folder complete and answers as soon as it is up. It only picks a
// file: there is nothing in it that renames, deletes or creates anything.
class OpenFileWindow : public QDialog
{
public:
    OpenFileWindow(const TOpenDialog &settings) : m_settings(settings)
    {
        setWindowTitle(QStringLiteral("Open"));
        setWindowModality(Qt::ApplicationModal);
        setSizeGripEnabled(settings.Options().contains(TOpenDialog::ofEnableSizing));

        m_lookIn = new QLineEdit(this);
        m_lookIn->setObjectName(QStringLiteral("lookInEdit"));
        m_lookIn->setReadOnly(true);
        m_lookIn->setFocusPolicy(Qt::ClickFocus);
        m_up = new QToolButton(this);
        m_up->setObjectName(QStringLiteral("toParentButton"));
        m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
        m_up->setToolTip(QStringLiteral("Parent Directory"));
        m_up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
        m_up->setAutoRaise(true);

        m_model = new FolderModel(this);
        m_model->folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
        m_model->fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
        m_view = new QListView(this);
        m_view->setObjectName(QStringLiteral("listView"));
        m_view->setModel(m_model);
        m_view->setUniformItemSizes(true);
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);

        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("fileNameEdit"));
        m_types = new QComboBox(this);
        m_types->setObjectName(QStringLiteral("fileTypeCombo"));
        for (const FilterEntry &e : filterEntries(settings.Filter()))
            m_types->addItem(e.text, e.mask);
        m_types->setCurrentIndex(qBound(1, settings.FilterIndex(), m_types->count()) - 1);

        auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
        buttons->setObjectName(QStringLiteral("buttonBox"));
        m_open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QDialogButtonBox::Cancel);
        m_open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
        m_open->setDefault(true);

        auto *lookInLabel = new QLabel(QStringLiteral("Look in:"), this);
        auto *nameLabel = new QLabel(QStringLiteral("File &name:"), this);
        nameLabel->setBuddy(m_name);
        auto *typesLabel = new QLabel(QStringLiteral("Files of type:"), this);
        typesLabel->setBuddy(m_types);

        auto *grid = new QGridLayout(this);
        grid->addWidget(lookInLabel, 0, 0);
        grid->addWidget(m_lookIn, 0, 1);
        grid->addWidget(m_up, 0, 2);
        grid->addWidget(m_view, 1, 0, 1, 3);
        grid->addWidget(nameLabel, 2, 0);
        grid->addWidget(m_name, 2, 1);
        grid->addWidget(typesLabel, 3, 0);
        grid->addWidget(m_types, 3, 1);
        grid->addWidget(buttons, 2, 2, 2, 1);
        grid->setColumnStretch(1, 1);
        resize(560, 380);

        connect(buttons, &QDialogButtonBox::accepted, this, &OpenFileWindow::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(m_up, &QToolButton::clicked, this, [this] { showFolder(parentOf(m_folder)); });
        connect(m_view, &QListView::activated, this, &OpenFileWindow::activate);
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) {
                    if (current.isValid() && !m_model->isFolder(current.row()))
                        m_name->setText(m_model->name(current.row()));
                });
        connect(m_types, qOverload<int>(&QComboBox::activated), this, [this] {
            m_typedMask.clear();
            showFolder(m_folder);
        });

        // It starts in a dropped folder, else from the last chosen file, or from its folder when the
        // file is gone.
        const QString last = settings.FileName();
        const QFileInfo info(last);
        QString start = QDir::currentPath();
        if (!settings.DroppedFolder().isEmpty())
            start = settings.DroppedFolder();
        else if (!last.isEmpty() && info.absoluteDir().exists())
            start = info.absolutePath();
        showFolder(start);
        if (settings.DroppedFolder().isEmpty() && !last.isEmpty() && info.isFile()) {
            m_name->setText(info.fileName());
            const int row = m_model->fileRow(info.fileName());
            if (row >= 0) {
                const QModelIndex index = m_model->index(row);
                m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
            }
        }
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
        // A pattern typed in the name field lists what it matches.
        if (text.contains(u'*')) {
            m_typedMask = text;
            showFolder(m_folder);
            return;
        }
        QString path = text;
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        const QFileInfo info(QDir(m_folder).absoluteFilePath(path));
        if (info.isDir()) {
            showFolder(info.absoluteFilePath());
            m_name->clear();
            return;
        }
        const bool mustExist = m_settings.Options().contains(TOpenDialog::ofFileMustExist);
        const bool pathMustExist = mustExist || m_settings.Options().contains(TOpenDialog::ofPathMustExist);
        if ((mustExist && !info.isFile()) || (pathMustExist && !info.absoluteDir().exists())) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("%1\nFile not found.\nPlease verify the correct file name "
                                                "was given.")
                                     .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
            return;
        }
        // The program's paths use the system's separator.
        m_chosen = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
        QDialog::accept();
    }

private:
    static QString parentOf(const QString &folder)
    {
        QDir d(folder);
        return d.cdUp() ? d.absolutePath() : folder;
    }

    void activate(const QModelIndex &index)
    {
        if (!index.isValid())
            return;
        const QString name = m_model->name(index.row());
        if (m_model->isFolder(index.row())) {
            showFolder(QDir(m_folder).absoluteFilePath(name));
        } else {
            m_name->setText(name);
            accept();
        }
    }

    // Reads the folder and shows it; one that cannot be read shows empty.
    void showFolder(const QString &folder)
    {
        m_folder = QDir::cleanPath(QDir(folder).absolutePath());
        const QString mask = m_typedMask.isEmpty() ? m_types->currentData().toString() : m_typedMask;
        TFileNames folders, files;
        try {
            readFolderEntries(m_folder, mask, folders, files);
        } catch (const Exception &) {
            folders = TFileNames();
            files = TFileNames();
        }
        m_model->show(std::move(folders), std::move(files));
        m_lookIn->setText(QDir::toNativeSeparators(m_folder));
        m_up->setEnabled(!QDir(m_folder).isRoot());
        m_view->scrollToTop();
    }

    const TOpenDialog &m_settings;
    QLineEdit *m_lookIn;
    QToolButton *m_up;
    FolderModel *m_model;
    QListView *m_view;
    QLineEdit *m_name;
    QComboBox *m_types;
    QPushButton *m_open;
    QString m_folder;
    QString m_typedMask;
    QString m_chosen;
};
} // namespace

TOpenDialog::TOpenDialog(QObject *owner) : QObject(owner) {}

TOpenDialog::Presenter TOpenDialog::setPresenter(Presenter p)
{
    Presenter old = std::move(presenter());
    presenter() = std::move(p);
    return old;
}

QString TOpenDialog::execReal() const
{
    QString chosen;
    {
        OpenFileWindow dialog(*this);
        const ActivationReturn back(&dialog);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.chosen();
    }
#ifdef __GLIBC__
    // The names of a big folder are gone with the window; hand their pages back to the system.
    malloc_trim(0);
#endif
    return chosen;
}

void TOpenDialog::SetDropped(const QString &path)
{
    const QFileInfo info(path);
    m_droppedFile = info.isFile() ? path : QString();
    m_droppedFolder = info.isDir() ? path : QString();
}

bool TOpenDialog::Execute()
{
    if (!m_droppedFile.isEmpty()) {
        m_fileName = std::exchange(m_droppedFile, QString());
        return true;
    }
    const QString chosen = presenter() ? presenter()(*this) : execReal();
    m_droppedFolder.clear();
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen;
    return true;
}
