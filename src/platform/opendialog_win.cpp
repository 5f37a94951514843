// SPDX-License-Identifier: MIT
#include "platform/opendialog.h"
#include "platform/opendialog_p.h"

#include "platform/forms.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <string>
#include <vector>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace OpenDialogPrivate {

// The system's own common dialog, called directly: Qt's file dialog writes its state into the
// registry (HKCU\Software\QtProject) whenever it closes, and the program keeps nothing. Where the
// application asks for no native dialogs (the tests on the offscreen platform) Qt's widget twin
// stands in. The filter's entries become its file types; the last chosen file is where it starts,
// else the user's Documents.
namespace {

// The window the dialog belongs to: its owner's, else the active one. The system's dialog blocks
// only the window it is given, and the active window can be none for a moment (a click that
// lands while the window manager hands the activation on).
QWidget *ownerWindow(const TOpenDialog &settings)
{
    if (auto *owner = qobject_cast<QWidget *>(settings.parent()); owner && owner->isVisible())
        return owner->window();
    return QApplication::activeWindow();
}

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}

// Where the first Select File starts: Documents, else the profile folder (never the folder the
// program was started in, which after a Start-menu launch is its install folder).
QString firstFolder()
{
    for (const QString &folder : {knownFolder(FOLDERID_Documents), knownFolder(FOLDERID_Profile)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir::toNativeSeparators(folder);
    return QString();
}

// The folder and the name the dialog starts with.
struct Start {
    QString folder;
    QString name;
};

Start startOf(const TOpenDialog &settings)
{
    if (!settings.DroppedFolder().isEmpty())
        return {QDir::toNativeSeparators(settings.DroppedFolder()), QString()};
    const QString last = settings.FileName();
    if (!last.isEmpty()) {
        const QFileInfo info(last);
        if (info.absoluteDir().exists())
            return {QDir::toNativeSeparators(info.absolutePath()),
                    info.isFile() ? info.fileName() : QString()};
    }
    return {firstFolder(), QString()};
}

// "text|patterns|…"; a filter without "|" is one entry that is its own pattern.
struct FileType {
    QString text;
    QString patterns;
};

QList<FileType> fileTypes(const QString &filter)
{
    QList<FileType> types;
    if (filter.isEmpty())
        return types;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2)
        types.append({parts.at(i), i + 1 < parts.size() ? parts.at(i + 1) : parts.at(i)});
    return types;
}

QString chosenPath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Qt's widget dialog, for the offscreen tests.
QString showWidgetDialog(const TOpenDialog &settings, QWidget *owner)
{
    QFileDialog dialog(owner);
    const ActivationReturn back(&dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const bool mustExist = settings.Options().contains(TOpenDialog::ofFileMustExist);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList types;
    for (const FileType &t : fileTypes(settings.Filter()))
        types << (t.patterns == t.text
                      ? t.text
                      : t.text + QStringLiteral(" (") + QString(t.patterns).replace(u';', u' ') + u')');
    if (!types.isEmpty()) {
        dialog.setNameFilters(types);
        dialog.selectNameFilter(types.value(qBound(1, settings.FilterIndex(), int(types.size())) - 1));
    }
    const Start start = startOf(settings);
    if (!start.folder.isEmpty())
        dialog.setDirectory(start.folder);
    if (!start.name.isEmpty())
        dialog.selectFile(start.name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return chosenPath(dialog.selectedFiles().constFirst());
}

template <typename T> struct Released {
    T *p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
};

std::wstring wide(const QString &s)
{
    return s.toStdWString();
}

// The system's dialog, modal over `owner` (HWND) for as long as Show runs.
QString showSystemDialog(const TOpenDialog &settings, HWND owner)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct ComEnd {
        bool ours;
        ~ComEnd()
        {
            if (ours)
                CoUninitialize();
        }
    } comEnd{SUCCEEDED(com)};

    Released<IFileOpenDialog> dialog;
    if (FAILED(
            CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
        return QString();
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.p->GetOptions(&options);
    // One existing file system file; the read-only box is never offered; the current folder of
    // the program is not changed.
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN;
    options &= ~FILEOPENDIALOGOPTIONS(FOS_ALLOWMULTISELECT);
    if (settings.Options().contains(TOpenDialog::ofFileMustExist))
        options |= FOS_FILEMUSTEXIST;
    dialog.p->SetOptions(options);

    const QList<FileType> types = fileTypes(settings.Filter());
    std::vector<std::wstring> texts;
    texts.reserve(size_t(types.size()) * 2);
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const FileType &t : types) {
        texts.push_back(wide(t.text));
        const wchar_t *name = texts.back().c_str();
        texts.push_back(wide(t.patterns));
        specs.push_back({name, texts.back().c_str()});
    }
    if (!specs.empty()) {
        dialog.p->SetFileTypes(UINT(specs.size()), specs.data());
        dialog.p->SetFileTypeIndex(UINT(qBound(1, settings.FilterIndex(), int(specs.size()))));
    }

    const Start start = startOf(settings);
    if (!start.folder.isEmpty()) {
        Released<IShellItem> folder;
        if (SUCCEEDED(
                SHCreateItemFromParsingName(wide(start.folder).c_str(), nullptr, IID_PPV_ARGS(&folder.p))))
            dialog.p->SetFolder(folder.p);
    }
    if (!start.name.isEmpty())
        dialog.p->SetFileName(wide(start.name).c_str());

    if (FAILED(dialog.p->Show(owner)))
        return QString(); // cancelled or closed
    Released<IShellItem> result;
    if (FAILED(dialog.p->GetResult(&result.p)))
        return QString();
    PWSTR path = nullptr;
    QString chosen;
    if (SUCCEEDED(result.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path)
        chosen = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return chosenPath(chosen);
}

} // namespace

QString showOpenDialog(const TOpenDialog &settings)
{
    QWidget *owner = ownerWindow(settings);
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
        return showWidgetDialog(settings, owner);
    // A stand-in that Qt counts as the modal window while the system's dialog is up, as it does
    // for its own native dialogs: Qt's windows take no input meanwhile, and the activation goes
    // back to the owner afterwards.
    QDialog modal(owner);
    const ActivationReturn back(&modal);
    modal.setAttribute(Qt::WA_DontShowOnScreen);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.winId();
    modal.show();
    const HWND hwnd = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    const QString chosen = showSystemDialog(settings, hwnd);
    modal.hide();
    return chosen;
}

} // namespace OpenDialogPrivate
