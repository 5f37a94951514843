// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The open-file dialog. Execute shows it (through the replaceable presenter, else the real dialog,
// a Qt dialog of our own, application-modal) and answers whether the user chose a file; FileName
// is kept between calls, so each showing starts from the last chosen file. FilterIndex counts
// from 1; 0 means the first entry.
class TOpenDialog : public QObject
{
    Q_OBJECT
public:
    enum TOpenOption { ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing };

    explicit TOpenDialog(QObject *owner = nullptr);

    QString Filter() const { return m_filter; }
    void SetFilter(const QString &filter) { m_filter = filter; }
    int FilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int index) { m_filterIndex = index; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &name) { m_fileName = name; }
    QSet<TOpenOption> Options() const { return m_options; }
    void SetOptions(const QSet<TOpenOption> &options) { m_options = options; }

    bool Execute();

    // A file or folder dropped on the window, for the next Execute only: a file is its answer
    // without showing the dialog, as if picked there; a folder is where the dialog opens.
    void SetDropped(const QString &path);
    QString DroppedFolder() const { return m_droppedFolder; }

    // What a presenter is asked: the dialog's settings; it answers the chosen path or an empty
    // text for Cancel.
    using Presenter = std::function<QString(const TOpenDialog &dialog)>;
    static Presenter setPresenter(Presenter presenter);

    // The real dialog, bypassing any presenter.
    QString execReal() const;

    // Test seams: how many readings of a folder's entries the real dialog has started (its list
    // and its completions together), and a hook run on the reading's thread as each one begins
    // (it may block, standing for a slow disk; it is set while no reading is under way).
    static int folderReadings();
    using ReadingHook = std::function<void(const QString &folder)>;
    static ReadingHook setReadingHook(ReadingHook hook);

private:
    QString m_filter;
    int m_filterIndex = 0;
    QString m_fileName;
    QSet<TOpenOption> m_options;
    QString m_droppedFile;
    QString m_droppedFolder;
};
