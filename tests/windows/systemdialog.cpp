// SPDX-License-Identifier: MIT
#include "systemdialog.h"

#include <windows.h>

#include <commctrl.h>

using namespace Qt::StringLiterals;

namespace {

// Ids of the common dialog's controls in the system's dialog templates.
constexpr int fileNameEdit = 1152;
constexpr int fileTypeCombo = 1136;
// Looked up by answerBox() in the box that opens over the dialog, not in the dialog itself.
constexpr int messageText = 0xFFFF;

// Limits one message in send() and, separately, one whole wait in waitUntil(). A condition that
// sends messages can outlast the wait's limit, as the clock is read only between polls.
constexpr int patienceMs = 120000;

HWND hwnd(quintptr h)
{
    return reinterpret_cast<HWND>(h);
}

// Blocks until the window's thread answers, is found hung or runs out of time. `result` starts at
// 0, so a send that yields nothing reads as an empty text, no items or a null handle.
LRESULT send(HWND h, UINT message, WPARAM w, LPARAM l)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(h, message, w, l, SMTO_ABORTIFHUNG, patienceMs, &result);
    return LRESULT(result);
}

QString windowText(HWND h)
{
    wchar_t text[1024] = {};
    const auto copied = int(send(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text)));
    return QString::fromWCharArray(text, copied);
}

// A failed call gives length 0 and so an empty name, which matches no class searched for here.
QString className(HWND h)
{
    wchar_t name[128] = {};
    const int n = GetClassNameW(h, name, 128);
    return QString::fromWCharArray(name, n);
}

// The first visible dialog-class window of this process that `owner` owns (any owner: ownedBy
// false).
HWND ownedDialog(HWND owner, bool ownedBy = true)
{
    struct Search {
        HWND owner;
        bool ownedBy;
        HWND found = nullptr;
    } search{owner, ownedBy};
    // The callback captures nothing, as it must convert to a plain function pointer; `search`
    // travels through the LPARAM instead and outlives the call, which returns only when the
    // enumeration ends.
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            DWORD process = 0;
            GetWindowThreadProcessId(h, &process);
            // The enumeration covers other programs' windows too, and their dialogs share this
            // class, hence the process check.
            if (process == GetCurrentProcessId() && IsWindowVisible(h) && className(h) == u"#32770"_s &&
                GetWindow(h, GW_OWNER) == s->owner) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first descendant of `parent` of the class `name`.
HWND descendant(HWND parent, const QString &name)
{
    struct Search {
        QString name;
        HWND found = nullptr;
    } search{name};
    // Reaches children nested at any depth, where GetDlgItem sees only direct ones.
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            auto *s = reinterpret_cast<Search *>(p);
            if (className(h) == s->name) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whatever is not FileName maps to the type list, so a new Control needs a case here.
int controlId(SystemDialog::Control control)
{
    return control == SystemDialog::FileName ? fileNameEdit : fileTypeCombo;
}

HTREEITEM treeItem(HWND tree, UINT which, HTREEITEM from)
{
    return reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(from)));
}

QString label(HWND tree, HTREEITEM it)
{
    wchar_t text[512] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = it;
    item.pszText = text;
    item.cchTextMax = 512;
    send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return QString::fromWCharArray(text).trimmed();
}

// Goes depth first over `first`, its later siblings and all they hold: with "My Computer" under a
// root "Desktop", the root's label differs, the call for its children matches. Only items already
// in the tree are found; a null `first` ends the recursion.
HTREEITEM findItem(HWND tree, HTREEITEM first, const QString &name)
{
    for (HTREEITEM it = first; it; it = treeItem(tree, TVGN_NEXT, it)) {
        if (label(tree, it) == name)
            return it;
        if (HTREEITEM below = findItem(tree, treeItem(tree, TVGN_CHILD, it), name))
            return below;
    }
    return nullptr;
}

} // namespace

// Tests `ready` at least once, even if it holds at the start. It sleeps without handling messages,
// so on the thread that runs the dialog it would stall the very change it waits for.
bool waitUntil(const std::function<bool()> &ready)
{
    const ULONGLONG end = GetTickCount64() + patienceMs;
    while (!ready()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(20);
    }
    return true;
}

// False for a hidden window and for a destroyed one, so either counts as closed.
bool SystemDialog::isShown() const
{
    return IsWindowVisible(hwnd(m_hwnd));
}

// A modal dialog disables its owner, so false is the expected answer while it is open.
bool SystemDialog::ownerTakesInput() const
{
    return IsWindowEnabled(GetWindow(hwnd(m_hwnd), GW_OWNER));
}

QString SystemDialog::text(Control control) const
{
    return windowText(GetDlgItem(hwnd(m_hwnd), controlId(control)));
}

// Replaces the whole text. Being sent, not posted, it is normally handled before a press() that
// follows is even queued.
void SystemDialog::type(Control control, const QString &text) const
{
    const std::wstring value = text.toStdWString();
    send(GetDlgItem(hwnd(m_hwnd), controlId(control)), WM_SETTEXT, 0,
         reinterpret_cast<LPARAM>(value.c_str()));
}

// Returns before the click is handled, so follow it with closes() or answerBox() to learn the
// outcome.
void SystemDialog::press(Button button) const
{
    const int id = button == Open ? IDOK : IDCANCEL;
    PostMessageW(hwnd(m_hwnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd(m_hwnd), id)));
}

void SystemDialog::closeBox() const
{
    PostMessageW(hwnd(m_hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void SystemDialog::escape() const
{
    // The keys go through the queue to a child control because a dialog's message loop turns
    // Escape into Cancel as it takes messages out; a sent key would bypass that loop.
    HWND edit = GetDlgItem(hwnd(m_hwnd), fileNameEdit);
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
    // The top two bits mark a key that was down and is now released; the low 1 is the repeat
    // count.
    PostMessageW(edit, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0000001));
}

bool SystemDialog::closes() const
{
    return waitUntil([&] { return !isShown(); });
}

QStringList SystemDialog::fileTypes() const
{
    HWND combo = GetDlgItem(hwnd(m_hwnd), fileTypeCombo);
    QStringList items;
    // On an error the count is CB_ERR, -1, and the loop runs no pass.
    const auto n = int(send(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t item[512] = {};
        send(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
        items << QString::fromWCharArray(item);
    }
    return items;
}

// Gives an empty list while there is no list view yet, so callers can poll until the names arrive.
// They come in the view's order.
QStringList SystemDialog::listed() const
{
    HWND view = descendant(hwnd(m_hwnd), u"SysListView32"_s);
    QStringList names;
    const int n = view ? int(send(view, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; ++i) {
        wchar_t name[512] = {};
        LVITEMW item{};
        item.pszText = name;
        item.cchTextMax = 512;
        send(view, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        names << QString::fromWCharArray(name);
    }
    return names;
}

QStringList SystemDialog::drives() const
{
    HWND tree = descendant(hwnd(m_hwnd), u"SysTreeView32"_s);
    if (!tree)
        return {};
    // Wine's name of the node; Windows 10 calls it "This PC".
    HTREEITEM computer = findItem(tree, treeItem(tree, TVGN_ROOT, nullptr), u"My Computer"_s);
    if (!computer)
        return {};
    // Opens the node before its children are read, as a tree may add them only then. TVE_EXPAND
    // leaves an open node open, so repeated polling does not fold it again.
    send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(computer));
    QStringList entries;
    for (HTREEITEM it = treeItem(tree, TVGN_CHILD, computer); it; it = treeItem(tree, TVGN_NEXT, it))
        entries << label(tree, it);
    return entries;
}

// `message` must not be null. It is filled before OK is posted, since the text goes away with the
// box.
bool SystemDialog::answerBox(QString *message) const
{
    HWND box = nullptr;
    if (!waitUntil([&] { return (box = ownedDialog(hwnd(m_hwnd))) != nullptr; }))
        return false;
    *message = windowText(GetDlgItem(box, messageText));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

void SystemDialog::paint() const
{
    RedrawWindow(hwnd(m_hwnd), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // WM_NULL does nothing in itself; waiting for its answer shows that the dialog's thread is
    // handling messages again.
    send(hwnd(m_hwnd), WM_NULL, 0, 0);
}

// The thread starts here, so build the driver before the click that opens the dialog: that click
// returns only after the dialog closes. The thread uses m_failures, which must stay declared
// before m_thread to exist by then.
DialogDriver::DialogDriver(quintptr owner, Steps steps)
    : m_thread([this, owner, steps = std::move(steps)] {
          HWND found = nullptr;
          if (!waitUntil([&] { return (found = ownedDialog(hwnd(owner))) != nullptr; })) {
              m_failures << u"no open dialog owned by the main window appeared"_s;
              // One the window does not own would block the test for ever: cancel it.
              if (HWND stray = ownedDialog(nullptr, false)) {
                  m_failures << u"but one owned by another window or none"_s;
                  SystemDialog(reinterpret_cast<quintptr>(stray)).press(SystemDialog::Cancel);
              }
              return;
          }
          const SystemDialog dialog(reinterpret_cast<quintptr>(found));
          // Runs on this helper thread; what the steps store for the caller may be read only after
          // finish().
          steps(dialog, m_failures);
          if (dialog.isShown()) {
              m_failures << u"the dialog was left open"_s;
              dialog.press(SystemDialog::Cancel);
          }
      })
{}

// The join is what makes m_failures readable without a lock. Call it once the modal loop has
// returned, or the dialog's thread would wait for steps that wait for it. The joinable() test lets
// the destructor call it again.
QStringList DialogDriver::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_failures;
}
