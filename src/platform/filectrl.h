#pragma once

#include "controls.h"
#include "events.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

class TFileListModel;

// A list of the files of one folder that match a mask, sorted by name (case ignored, in the
// user's locale). Reads the folder again when Mask or the folder (ApplyFilePath) changes, and
// always on Update. Folders and hidden files are never listed. OnClick fires whenever the user
// changes the selection, never on a read.
class TFileListBox : public TControl<QListView>
{
    Q_OBJECT
public:
    explicit TFileListBox(QWidget *parent = nullptr);
    ~TFileListBox() override;

    // The list's entries (bare names, in list order).
    class TStrings
    {
    public:
        explicit TStrings(const TFileListBox *owner) : m_owner(owner) {}
        int Count() const;
        QString operator[](int index) const;
        QStringList toList() const;

    private:
        const TFileListBox *m_owner;
    };
    TStrings Items() const { return TStrings(this); }

    QString Directory() const { return m_directory; }
    void SetDirectory(const QString &folder);
    QString Mask() const { return m_mask; }
    void SetMask(const QString &mask);
    void ApplyFilePath(const QString &path);
    void Update();
    void DeleteSelected();

    bool MultiSelect() const;
    void SetMultiSelect(bool on);
    void SetItemHeight(int h);

    TNotifyEvent OnClick;

    // Does the name match the mask (patterns separated by ";")? How many times is it listed?
    static int matchCount(const QString &mask, const QString &name);

private:
    void read();

    TFileListModel *m_model;
    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
    bool m_reading = false;
};
