// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"
#include "platform/events.h"

#include <QListView>
#include <QStringList>

#include <memory>
#include <vector>

class TFileListModel;
class TFileListDelegate;

// A list of the files of one folder that match a mask, sorted by name (case ignored, in the
// user's locale). Reads the folder again when Mask or the folder (ApplyFilePath) changes, and on
// Update unless the folder is provably unchanged since the last reading. Folders and hidden files are never
// listed. OnClick fires whenever the user changes the selection, never on a read.
//
// The reading operations raise EInOutError when the folder cannot be read; the list then keeps
// its entries, folder and mask. They are meant to be called from handlers, so the error reaches
// the dispatch point; nothing here throws from a Qt virtual or slot.
class TFileListBox : public TControl<QListView>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE setItemHeight)
    Q_PROPERTY(bool multiSelect READ MultiSelect WRITE setMultiSelect)
    Q_PROPERTY(QString designMask READ Mask WRITE setDesignMask)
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
    // Moves to the folder and reads it.
    void SetDirectory(const QString &folder);
    QString Mask() const { return m_mask; }
    // Reads again when the text differs (case counts).
    void SetMask(const QString &mask);
    // An empty text does nothing; the same folder does nothing; any other folder is read.
    void ApplyFilePath(const QString &path);
    // Reads again with the current folder and mask (from the disk only when a reading could
    // differ from what the list shows).
    void Update();
    // Takes the selected entries out of the list; the files are not touched.
    void DeleteSelected();

    bool Selected(int index) const;
    int SelCount() const;

    bool MultiSelect() const;
    void SetMultiSelect(bool on);
    void setMultiSelect(bool on) { SetMultiSelect(on); }
    int ItemHeight() const;
    void SetItemHeight(int h);
    void setItemHeight(int h) { SetItemHeight(h); }

    // The mask a form description gives, taken while the form is still being built: nothing has
    // been read yet, so nothing is read now either.
    void setDesignMask(const QString &mask) { m_mask = mask; }

    TNotifyEvent OnClick;

    // How many times any list has read a folder's entries from the disk (for tests).
    static int folderReads() { return s_folderReads; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct TFolderCache;
    void read(const QString &folder, const QString &mask);
    bool cacheHolds(const QString &folder) const;
    template <class F> bool userInput(F &&deliver);
    void fireClick();

    // The current entry while the list has no focus: screen readers take a current entry for the
    // focused one, so the list keeps none while the focus is elsewhere.
    QPersistentModelIndex m_currentWhileAway;

    TFileListModel *m_model;
    TFileListDelegate *m_delegate;
    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
    // The folder's files as last read, while a look at the folder can tell they are still its
    // files; and whether the list shows exactly them under the mask (nothing expelled).
    std::unique_ptr<TFolderCache> m_cache;
    bool m_pristine = false;
    static int s_folderReads;

    // Selection changes made while the user's input is being delivered, and the press of the
    // mouse gesture in progress.
    int m_inputDepth = 0;
    bool m_selectionChanged = false;
    bool m_gestureFired = false;
    bool m_pressedOnItem = false;
    int m_pressedRow = -1;
};
