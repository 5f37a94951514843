// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"
#include "platform/events.h"
#include "core/filenames.h"
#include "core/volumes.h"

#include <QComboBox>
#include <QList>
#include <QListWidget>
#include <QString>

// ---- The drive box -----------------------------------------------------------------------------
// Lists the volumes with a picture for their kind. The list is built at the first showing and not
// rebuilt afterwards, so a volume mounted later does not appear.
//  - SetDrive from code selects that volume's entry and runs OnChange inside the assignment; the
//    drive it already shows, or one it has no entry for, changes nothing and runs nothing.
//  - Choosing an entry with the mouse or the keyboard sets Drive and runs OnChange through the
//    dispatch point.
class TDriveComboBox : public TControl<QComboBox>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
public:
    explicit TDriveComboBox(QWidget *parent = nullptr);

    QString Drive() const { return m_drive; }
    void SetDrive(const QString &drive);

    TNotifyEvent OnChange;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void build();
    int entryOf(const QString &drive) const;
    void chosenByUser(int index);

    QList<Volume> m_volumes;
    QString m_drive;
    bool m_built = false;
};

// ---- The folder list ---------------------------------------------------------------------------
// Shows Directory as a tree path: one entry per level from its volume's root down to the folder,
// with open-folder pictures, the folder itself selected with its own picture, then its
// sub-folders sorted by name (case ignored) with closed-folder pictures; hidden folders are left
// out. A double-click, Space or Right opens an entry; a single click or the arrow keys only
// highlight it. Enter is left to the form (it presses the default button).
//  - At construction the list is on the process's current folder; that folder's sub-folders are
//    read at the first showing (or when SetDirectory names that folder), unless another folder has
//    been opened by then.
//  - SetDirectory: an empty text or the folder already shown changes nothing; any other text is
//    resolved against the current folder and opened. Opening makes the folder the process's
//    current folder. A folder that cannot be read or entered raises EInOutError with the
//    system's message, and the list keeps its folder.
//  - Drive: the volume the list shows Directory on: set from code, Directory's own volume; opening
//    a folder by double-click keeps the drive, so a volume mounted on a folder of the tree opens
//    as an ordinary folder of it. Setting another volume opens that volume's current folder.
class TDirectoryListBox : public TControl<QListWidget>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE setItemHeight)
public:
    // What each entry carries besides its text and picture.
    enum EntryRole { PathRole = Qt::UserRole, LevelRole, KindRole };
    enum EntryKind { PathEntry, OpenEntry, SubFolderEntry };

    explicit TDirectoryListBox(QWidget *parent = nullptr);

    QString Directory() const;
    void SetDirectory(const QString &folder);
    QString Drive() const;
    void SetDrive(const QString &drive);

    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);
    void setItemHeight(int height) { SetItemHeight(height); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void open(const QString &folder, const QString &drive);
    void fill(const FileNames &subFolders);
    void fillPendingSubFolders();
    void openEntry(const QListWidgetItem *item);

    QString m_directory; // with '/' separators, no trailing one except at a root
    QString m_drive;
    int m_itemHeight = 16;
    bool m_subFoldersPending = false; // the start-up folder's, not read yet
};
