// SPDX-License-Identifier: MIT
#include "platform/forms.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/longrun.h"
#include "platform/stdctrls.h"

#include <QAbstractNativeEventFilter>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {
// A form is a window of its own: a screen reader meets it as a frame with its caption (as a
// dialog while it is shown modally), not as an anonymous pane. While a long run goes on it reads
// busy: it takes no input then, and a reader (or a test) knows when it does again.
class FormAccessible : public QAccessibleWidget
{
public:
    explicit FormAccessible(QWidget *form) : QAccessibleWidget(form, QAccessible::Window) {}
    QAccessible::Role role() const override
    {
        return widget()->windowModality() != Qt::NonModal ? QAccessible::Dialog : QAccessible::Window;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = LongRun::running();
        return s;
    }
};

// A combo box given a name: a screen reader meets it by that name, its value apart. (Qt's own names
// a combo box on Linux by its value, so the drive box would be read as "/".)
class NamedComboAccessible : public QAccessibleWidget
{
public:
    explicit NamedComboAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == box()->view())
            return 0;
        if (child && box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *focusChild() const override { return box()->isEditable() ? child(1) : nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return box()->accessibleName();
        if (t == QAccessible::Value)
            return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TForm") && object->isWidgetType())
        return new FormAccessible(static_cast<QWidget *>(object));
    if (className == QLatin1String("QComboBox")) {
        auto *box = qobject_cast<QComboBox *>(object);
        if (box && !box->accessibleName().isEmpty())
            return new NamedComboAccessible(box);
    }
    return nullptr;
}

// An X window manager tells a new frame (the borders it drops on maximising, puts back on
// restoring) in a property of the window, often after the new size: Qt then only notes that the
// frame must be read again and sends no event. Each property change of a form's window has it
// look at its outer size again, once Qt has seen the change.
class FramePropertyWatch : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        // The X protocol's PropertyNotify event: its code, then the window it is about.
        struct PropertyNotify {
            quint8 responseType;
            quint8 pad;
            quint16 sequence;
            quint32 window;
        };
        constexpr quint8 propertyNotifyCode = 28;
        const auto *e = static_cast<const PropertyNotify *>(message);
        if ((e->responseType & 0x7f) != propertyNotifyCode)
            return false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TForm *>(w))
                if (form->internalWinId() == WId(e->window))
                    QMetaObject::invokeMethod(form, &TForm::outerSizeMayHaveChanged, Qt::QueuedConnection);
        return false;
    }
};
} // namespace

void installAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(formAccessible);
        static FramePropertyWatch frameWatch;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(&frameWatch);
        return true;
    }();
    Q_UNUSED(installed);
}

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    installAccessibleInterfaces();
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_client = new TFormClient(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_scroll->setWidget(m_client);
    layout->addWidget(m_scroll);
    SetAutoScroll(false);
}

TForm::~TForm() = default;

void TForm::loadDesign()
{
    for (QWidget *w : m_client->findChildren<QWidget *>())
        if (auto *hook = dynamic_cast<TLoadHook *>(w))
            hook->Loaded();
}

void TForm::setFormBounds(const QRect &bounds)
{
    if (windowType() == Qt::Dialog)
        move(bounds.topLeft());
    else
        SetDesignBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
}

QSize TForm::dialogClientSize() const
{
    return windowType() == Qt::Dialog ? size() : QSize();
}

void TForm::setColor(const QString &name)
{
    m_color = name;
    setControlColor(this, name);
}

void TFormClient::setColor(const QString &name)
{
    m_color = name;
    setControlColor(this, name);
    m_form->setColor(name);
}

void TFormClient::setFontHeight(int height)
{
    m_fontHeight = height;
    setDesignFont(this, m_fontHeight, m_fontBold);
}

void TFormClient::setFontBold(bool on)
{
    m_fontBold = on;
    setDesignFont(this, m_fontHeight, m_fontBold);
}

QSize TForm::frameDelta() const
{
    // The window's own record of the frame, which reads the window manager's anew once it has
    // told of a new one; the widget's copy is brought up to date only by a move or a resize.
    if (const QWindow *window = windowHandle(); window && isVisible()) {
        const QMargins m = window->frameMargins();
        return {m.left() + m.right(), m.top() + m.bottom()};
    }
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return {outer.width() - inner.width(), outer.height() - inner.height()};
}

int TForm::Left() const
{
    return frameGeometry().x();
}
int TForm::Top() const
{
    return frameGeometry().y();
}
int TForm::Width() const
{
    return width() + frameDelta().width();
}
int TForm::Height() const
{
    return height() + frameDelta().height();
}
int TForm::ClientWidth() const
{
    return width();
}
int TForm::ClientHeight() const
{
    return height();
}

void TForm::SetWidth(int w)
{
    resize(qMax(w, m_minOuter.width()) - frameDelta().width(), height());
}

void TForm::SetHeight(int h)
{
    resize(width(), qMax(h, m_minOuter.height()) - frameDelta().height());
}

void TForm::SetDesignBounds(int left, int top, int width, int height)
{
    m_designSize = QSize(width, height);
    m_designSizePending = true;
    move(left, top);
    const QSize d = frameDelta();
    resize(width - d.width(), height - d.height());
}

void TForm::SetConstraints(int minWidth, int minHeight)
{
    m_minOuter = QSize(minWidth, minHeight);
    const QSize d = frameDelta();
    setMinimumSize(qMax(0, minWidth - d.width()), qMax(0, minHeight - d.height()));
}

void TForm::SetDialogBorder(int clientWidth, int clientHeight)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(clientWidth, clientHeight);
    m_designSizePending = false;
}

void TForm::SetAutoScroll(bool on)
{
    m_autoScroll = on;
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_scroll->setHorizontalScrollBarPolicy(policy);
    m_scroll->setVerticalScrollBarPolicy(policy);
}

void TForm::updateScrollExtent()
{
    // The client area is at least as large as what its controls cover, so the scroll area shows
    // scroll bars exactly when they do not fit.
    const QRect covered = m_client->childrenRect();
    m_client->setMinimumSize(m_autoScroll ? QSize(qMax(0, covered.right() + 1), qMax(0, covered.bottom() + 1))
                                          : QSize(0, 0));
}

void TForm::syncFrame()
{
    // The window manager's frame becomes known only after the window is mapped; from then on the
    // outer size is what the constraints and the designed size refer to.
    // A maximised window has a frame of its own (the window manager drops the borders); the
    // constraints and the designed size refer to the normal frame, so they are left as they are.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QSize d = frameDelta();
    // The window manager tells the new state before it gives the window its normal frame back;
    // taken for the normal frame, the maximised one would raise the minimum size on the way back.
    if (m_leavingMaximised) {
        if (d == m_maximisedDelta)
            return;
        m_leavingMaximised = false;
    }
    if (d == m_lastDelta)
        return;
    m_lastDelta = d;
    if (!m_minOuter.isEmpty())
        setMinimumSize(qMax(0, m_minOuter.width() - d.width()), qMax(0, m_minOuter.height() - d.height()));
    if (m_designSizePending && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(m_designSize.width() - d.width(), m_designSize.height() - d.height());
}

bool TForm::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
        QTimer::singleShot(0, this, &TForm::syncFrame);
        break;
    case QEvent::Move:
        syncFrame();
        break;
    case QEvent::WindowStateChange:
        if ((static_cast<QWindowStateChangeEvent *>(e)->oldState() &
             (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
            !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            m_leavingMaximised = true;
            m_maximisedDelta = frameDelta();
        }
        break;
    case QEvent::WindowActivate:
        syncFrame();
        if (m_activationPending && !m_modalLoop) {
            m_activationPending = false;
            if (OnActivate)
                dispatchEvent([this] { OnActivate(this); });
        }
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (isVisible() && frameDelta() != QSize(0, 0))
        m_designSizePending = false;
    layOut();
}

void TForm::layOut()
{
    m_laidOutSize = QSize(Width(), Height());
    if (OnResize)
        dispatchEvent([this] { OnResize(this); });
    updateScrollExtent();
}

void TForm::outerSizeMayHaveChanged()
{
    // The same client size in a new frame is a new outer size all the same.
    if (!m_laidOutSize.isEmpty() && QSize(Width(), Height()) != m_laidOutSize)
        layOut();
}

void TForm::Activate()
{
    m_activationPending = false;
    if (OnActivate)
        OnActivate(this);
}

namespace {
TForm::ModalPresenter &modalPresenter()
{
    static TForm::ModalPresenter p;
    return p;
}
} // namespace

TForm::ModalPresenter TForm::setModalPresenter(ModalPresenter presenter)
{
    ModalPresenter old = std::move(modalPresenter());
    modalPresenter() = std::move(presenter);
    return old;
}

int TForm::ShowModal()
{
    if (modalPresenter())
        return modalPresenter()(*this);
    return execModal();
}

int TForm::execModal()
{
    if (m_modalLoop)
        return mrNone;
    const ActivationReturn back(this);
    m_modalResult = mrNone;
    m_activationPending = false;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    if (m_modalFocus && m_modalFocus->window() == this)
        m_modalFocus->setFocus(Qt::OtherFocusReason);
    activateWindow();
    QEventLoop loop;
    m_modalLoop = &loop;
    // The form is visible and no event has been processed since: the user cannot have acted yet.
    if (OnActivate)
        dispatchEvent([this] { OnActivate(this); });
    if (m_modalResult == mrNone)
        loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
    m_modalFocus = focusWidget();
    hide();
    setWindowModality(Qt::NonModal);
    return m_modalResult;
}

ActivationReturn::ActivationReturn(QWidget *modal) : m_previous(QApplication::activeWindow())
{
    // What a window manager reads: the dialog type, the decorations and functions of a dialog
    // with a close box (a fixed size stays fixed), and the window it belongs to.
    const Qt::WindowFlags fixed = modal->windowFlags() & Qt::MSWindowsFixedSizeDialogHint;
    modal->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | fixed);
    if (!m_previous || m_previous == modal)
        return;
    modal->winId();
    if (QWindow *window = modal->windowHandle())
        window->setTransientParent(m_previous->windowHandle());
}

ActivationReturn::~ActivationReturn()
{
    // Its activation record is kept, so it fires no OnActivate.
    if (m_previous && m_previous->isVisible() && QApplication::activeWindow() != m_previous)
        m_previous->activateWindow();
}

void TForm::setFocusByProgram(QWidget *control)
{
    {
        // Qt's own focus event for this move is left to this call, which runs the hooks itself.
        const QScopedValueRollback<bool> guard(m_settingFocus, true);
        control->setFocus(Qt::OtherFocusReason);
    }
    // While the window is not active Qt only records the control as the window's focus and sends
    // no event; when the activation comes back it names no move. Either way the move is now.
    // (A control that cannot take the focus leaves it where it was: no move.)
    if (QWidget *now = focusWidget())
        focusArrived(now, Qt::OtherFocusReason, true);
}

void TForm::focusArrived(QWidget *control, Qt::FocusReason reason, bool byProgram)
{
    if (m_settingFocus && !byProgram)
        return;
    // The same control again: the window got its activation back or a popup menu closed.
    if (control == m_focusControl)
        return;
    QPointer<QWidget> left = m_focusControl;
    m_focusControl = control;
    // A mouse press places the caret itself; only keyboard and program select on entry.
    const bool byMouse = reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason;
    auto *leftHooks = dynamic_cast<TFocusHooks *>(left.data());
    auto *enteredHooks = dynamic_cast<TFocusHooks *>(control);
    if (byProgram) {
        if (leftHooks)
            leftHooks->doExit();
        if (enteredHooks && m_focusControl == control)
            enteredHooks->doEnter(byMouse);
        return;
    }
    if (leftHooks)
        dispatchEvent([&] { leftHooks->doExit(); });
    QPointer<QWidget> entered = control;
    if (enteredHooks && entered && m_focusControl == control)
        dispatchEvent([&] { enteredHooks->doEnter(byMouse); });
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone && m_modalLoop)
        m_modalLoop->quit();
}

void TForm::closeEvent(QCloseEvent *e)
{
    if (m_modalLoop) {
        // Closing a modal form counts as Cancel; the form is hidden, not destroyed.
        e->ignore();
        SetModalResult(mrCancel);
        return;
    }
    QWidget::closeEvent(e);
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

bool TForm::pressButtonFor(QKeyEvent *e)
{
    const QList<TButton *> buttons = m_client->findChildren<TButton *>();
    auto usable = [](TButton *b) { return b->isVisible() && b->isEnabled(); };
    QWidget *focus = focusWidget();
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;

    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (qobject_cast<QPushButton *>(focus))
            return false; // the focused button presses itself
        for (TButton *b : buttons)
            if (b->Default() && usable(b)) {
                b->Click();
                return true;
            }
        return false;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        for (TButton *b : buttons)
            if (b->Cancel() && usable(b)) {
                b->Click();
                return true;
            }
        return false;
    }
    // A letter alone, while a button or check box (which take no typed characters) has the focus.
    if (!qobject_cast<QAbstractButton *>(focus) || (mods & ~Qt::ShiftModifier) || e->text().size() != 1)
        return false;
    const QChar letter = e->text()[0].toLower();
    if (!letter.isLetterOrNumber())
        return false;
    for (TButton *b : buttons)
        if (usable(b) && accelChar(b->text()) == letter) {
            b->Click();
            return true;
        }
    return false;
}

void TForm::keyPressEvent(QKeyEvent *e)
{
    if (pressButtonFor(e)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
