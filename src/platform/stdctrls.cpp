// SPDX-License-Identifier: MIT
#include "platform/stdctrls.h"

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/forms.h"

#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <limits>
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace {

// A caption as a screen reader reads it: no accelerator marks, "&&" as one ampersand.
QString withoutAccelerator(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A mark is skipped and the character after it copied as it is: "&Apply" gives "Apply", "A
        // && B" gives "A & B". A final ampersand has nothing to mark and is kept.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

// Qt's own check-box interface reports, and reacts on, only the box and its caption; the control
// is its whole rectangle.
class CheckBoxAccessible : public QAccessibleWidget
{
public:
    explicit CheckBoxAccessible(TCheckBox *box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    TCheckBox *box() const { return static_cast<TCheckBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget itself wins over the caption; the other kinds of text stay with
        // Qt.
        if (t == QAccessible::Name && box()->accessibleName().isEmpty())
            return withoutAccelerator(box()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = box()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        // Toggle and press both end in click(), so the box changes state first and OnClick runs
        // through the connection made in the constructor. On a disabled box the action is
        // swallowed, not passed on.
        if (name == toggleAction() || name == pressAction()) {
            if (box()->isEnabled())
                box()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// A disabled group box keeps its children's own looks (see TGroupBox), so Qt's interface would
// call it enabled; it is told as it is drawn.
class GroupBoxAccessible : public QAccessibleWidget
{
public:
    explicit GroupBoxAccessible(TGroupBox *group) : QAccessibleWidget(group, QAccessible::Grouping) {}

    TGroupBox *group() const { return static_cast<TGroupBox *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && group()->accessibleName().isEmpty())
            return withoutAccelerator(group()->title());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // SetEnabled keeps its own flag and leaves the widget enabled for Qt, so the state has to
        // be corrected from that flag.
        if (!group()->Enabled()) {
            s.disabled = true;
            s.focusable = false;
        }
        return s;
    }
};

// Qt asks with the object's class name and then with those of its base classes, so a derived check
// box or group box is served too. A null answer lets Qt go on to its own interfaces, and Qt owns
// the object returned.
QAccessibleInterface *controlAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TCheckBox"))
        return new CheckBoxAccessible(static_cast<TCheckBox *>(object));
    if (className == QLatin1String("TGroupBox"))
        return new GroupBoxAccessible(static_cast<TGroupBox *>(object));
    return nullptr;
}

void installControlAccessible()
{
    // Each check box and group box calls this as it is built; the static initialiser runs once, so
    // the factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// Tells a screen reader a text it speaks without moving the focus: the accessibility bus's
// announcement event, from the control's own object. Qt has no such event of its own here, so it
// goes out on Qt's connection to that bus under the path Qt gives the control's object there.
void announce(QWidget *source, const QString &text)
{
#ifdef Q_OS_LINUX
    if (!QAccessible::isActive())
        return;
    // This constructor opens no bus, it only looks up a connection already made under that name;
    // without one the text is dropped.
    QDBusConnection bus(QStringLiteral("a11y"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(source);
    if (!bus.isConnected() || !iface)
        return;
    const QString path =
        QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("Announcement"));
    // Kind, politeness (polite), unused, the text, no properties.
    signal << QString() << 1 << 0 << QVariant::fromValue(QDBusVariant(text)) << QVariantMap();
    bus.send(signal);
#else
    Q_UNUSED(source);
    Q_UNUSED(text);
#endif
}

} // namespace

// ---- TLabel ----------------------------------------------------------------------------------

TLabel::TLabel(QWidget *parent) : TControl<QLabel>(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString &caption)
{
    // Compared before setText, since text() gives the new caption afterwards. Setting the same
    // caption again still resizes the label but is not spoken again.
    const bool changed = caption != text();
    setText(caption);
    if (m_autoSize)
        resize(sizeHint());
    if (changed && m_announced && !caption.isEmpty() && isVisible())
        announce(this, caption);
}

void TLabel::SetAutoSize(bool on)
{
    m_autoSize = on;
    if (on)
        resize(sizeHint());
}

// ---- TEdit -----------------------------------------------------------------------------------

TEdit::TEdit(QWidget *parent) : TControl<QLineEdit>(parent)
{
    SetMaxLength(0);
    // textEdited comes from the user's edits and not from setText, so SetText calls OnChange
    // itself and the handler runs once per change either way.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (OnChange)
            dispatchEvent([this] { OnChange(this); });
    });
}

void TEdit::SetText(const QString &value)
{
    if (value == text())
        return;
    setText(value);
    // As the system's edit does with a text set by code: the caret at the start, so a text longer
    // than the field shows its beginning.
    setCursorPosition(0);
    // Called directly, not through dispatchEvent: the handler has finished when SetText returns,
    // and an exception it throws reaches the caller.
    if (OnChange)
        OnChange(this);
}

void TEdit::SetMaxLength(int length)
{
    m_maxLength = length;
    // QLineEdit has no value for "no limit", so zero and below become the largest int, while
    // MaxLength() still reports the number given.
    setMaxLength(length > 0 ? length : std::numeric_limits<int>::max());
}

QChar TEdit::typedChar(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const int key = e->key();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(char16_t(key - Qt::Key_A + 1));
    switch (key) {
    case Qt::Key_Backspace:
        return QChar(char16_t(8));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(char16_t(13));
    case Qt::Key_Escape:
        return QChar(char16_t(27));
    default:
        break;
    }
    // Ctrl+Alt with a text is AltGr as Windows reports it: that types its character. Any other
    // chord with Ctrl, Alt or Meta types nothing.
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    if (!altGr && (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return QChar();
    const QString t = e->text();
    if (t.size() == 1 && (t[0].unicode() >= 0x20 && t[0].unicode() != 0x7F))
        return t[0];
    return QChar();
}

bool TEdit::isStrayChord(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    // Alt with the keypad's digits is how Windows users type a character by its code: left to
    // the system as before.
    if (altGr || (mods & Qt::KeypadModifier) || !(mods & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QString t = e->text();
    return !t.isEmpty() && t[0].isPrint();
}

QString TEdit::filterTyped(const QString &text)
{
    if (!OnKeyPress)
        return text;
    QString kept;
    for (QChar c : text) {
        QChar key = c;
        dispatchEvent([&] { OnKeyPress(this, key); });
        if (!key.isNull())
            kept += key;
    }
    return kept;
}

void TEdit::keyPressEvent(QKeyEvent *e)
{
    // An Alt or Meta chord that reaches the field is an accelerator no control took (the window
    // takes its own first): it is no character. Qt's edit would insert its letter.
    if (isStrayChord(e)) {
        e->accept();
        MessageBeep(0xFFFF);
        return;
    }
    if (OnKeyPress) {
        const QChar typed = typedChar(e);
        if (!typed.isNull()) {
            QChar key = typed;
            dispatchEvent([&] { OnKeyPress(this, key); });
            if (key.isNull()) {
                e->accept();
                return;
            }
            if (key != typed) {
                QKeyEvent replaced(e->type(), 0, Qt::NoModifier, QString(key));
                QLineEdit::keyPressEvent(&replaced);
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TEdit::inputMethodEvent(QInputMethodEvent *e)
{
    // An input method's commit is typing: each of its characters passes the key-press filter.
    if (!OnKeyPress || e->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    const QString kept = filterTyped(e->commitString());
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(kept, e->replacementStart(), e->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    e->accept();
}

// A field that filters its typed characters takes no dropped text, which would pass around the
// filter; the drop goes on to the window (a dropped file is still taken there).
void TEdit::dragEnterEvent(QDragEnterEvent *e)
{
    if (OnKeyPress)
        e->ignore();
    else
        QLineEdit::dragEnterEvent(e);
}

void TEdit::dragMoveEvent(QDragMoveEvent *e)
{
    if (OnKeyPress)
        e->ignore();
    else
        QLineEdit::dragMoveEvent(e);
}

void TEdit::dropEvent(QDropEvent *e)
{
    if (OnKeyPress)
        e->ignore();
    else
        QLineEdit::dropEvent(e);
}

void TEdit::doEnter(bool byMouse)
{
    if (!byMouse) {
        if (m_autoSelect)
            selectAll();
        else
            deselect(); // Qt's edit selects everything on Tab by itself
    }
    // Runs after the selection is set, so a handler can replace it with its own.
    if (OnEnter)
        OnEnter(this);
}

void TEdit::doExit()
{
    if (OnExit)
        OnExit(this);
}

void TEdit::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_leftPressedInside = true;
    QLineEdit::mousePressEvent(e);
}

void TEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The edit handles the release first, so OnClick finds the caret and selection settled.
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    // Qt sends the release to the widget that took the press even when the pointer has left it,
    // hence the test of the position. In a field 100 wide, a release at x = 120 is no click.
    const bool click = m_leftPressedInside && rect().contains(e->position().toPoint());
    m_leftPressedInside = false;
    if (click && OnClick)
        dispatchEvent([this] { OnClick(this); });
}

// ---- TButton ---------------------------------------------------------------------------------

TButton::TButton(QWidget *parent) : TControl<QPushButton>(parent)
{
    // Enter presses the focused button, as on the original platform.
    setAutoDefault(true);
    connect(this, &QAbstractButton::clicked, this, &TButton::clickedByUser);
}

void TButton::clickedByUser()
{
    // Both steps share one dispatch: an exception from OnClick skips the modal result, and the
    // form stays open. The result is read after the handler, so the handler may still change it.
    dispatchEvent([this] {
        if (OnClick)
            OnClick(this);
        if (m_modalResult != mrNone)
            if (TForm *form = parentForm(this))
                form->SetModalResult(m_modalResult);
    });
}

void TButton::Click()
{
    if (isEnabled() && isVisible())
        clickedByUser();
}

bool TButton::event(QEvent *e)
{
    // An accelerator presses the button without moving the focus to it, so the control being left
    // gets no exit event.
    if (e->type() == QEvent::Shortcut) {
        if (isEnabled())
            clickedByUser();
        // Taken even when the button is disabled, so that Qt's own shortcut handling does not act
        // on it as well.
        return true;
    }
    return QPushButton::event(e);
}

// ---- TCheckBox -------------------------------------------------------------------------------

TCheckBox::TCheckBox(QWidget *parent) : TControl<QCheckBox>(parent)
{
    installControlAccessible();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            dispatchEvent([this] { OnClick(this); });
    });
}

int TCheckBox::neededWidth() const
{
    // Where the focus frame around the caption ends, laid out with room to spare.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect.setWidth(QWIDGETSIZE_MAX / 2);
    // right() is the last pixel inside the rectangle, so one is added to get a width: 99 means 100
    // pixels.
    return style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this).right() + 1;
}

void TCheckBox::Loaded()
{
    // In a parent 200 wide, a box at x = 20 has room for 178: a need of 190 is cut to 178. The box
    // only grows; without a parent the room is its present width and nothing changes.
    const int room = parentWidget() ? parentWidget()->width() - x() - 2 : width();
    const int wanted = qMin(neededWidth(), room);
    if (wanted > width())
        resize(wanted, height());
}

bool TCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void TCheckBox::SetChecked(bool value)
{
    if (value == isChecked())
        return;
    {
        // Blocks the signals setChecked sends to others; the block ends before OnClick, so the
        // handler runs with signals working again.
        const QSignalBlocker blocker(this);
        setChecked(value);
    }
    if (OnClick)
        OnClick(this);
}

// ---- TGroupBox -------------------------------------------------------------------------------

TGroupBox::TGroupBox(QWidget *parent) : TControl<QGroupBox>(parent)
{
    installControlAccessible();
}

void TGroupBox::SetEnabled(bool on)
{
    // Disabling twice must stop here: a second pass would save NoFocus as each child's policy, and
    // enabling would then restore that.
    if (on == m_enabled)
        return;
    m_enabled = on;
    // The search is recursive, so controls nested in panels inside the group are covered too.
    const QList<QWidget *> children = findChildren<QWidget *>();
    if (!on) {
        for (QWidget *child : children) {
            child->installEventFilter(this);
            m_policies.insert(child, child->focusPolicy());
            child->setFocusPolicy(Qt::NoFocus);
        }
    } else {
        for (QWidget *child : children) {
            child->removeEventFilter(this);
            // A child that was not there when the group was disabled has no saved policy and keeps
            // the one it has.
            if (m_policies.contains(child))
                child->setFocusPolicy(m_policies.value(child));
        }
        m_policies.clear();
    }
    update();
    QAccessible::State changed;
    // The event names which state changed, not its new value, so the flag is set in both
    // directions; a reader gets the value from GroupBoxAccessible::state().
    changed.disabled = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

bool TGroupBox::eventFilter(QObject *watched, QEvent *e)
{
    if (!m_enabled) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
            // Returning true ends the event before the child sees it. Painting and other events
            // pass, which lets the child keep its look.
            return true;
        default:
            break;
        }
    }
    return QGroupBox::eventFilter(watched, e);
}

void TGroupBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    if (!m_enabled) {
        // Qt still takes the group for enabled, so the option is turned to the disabled look by
        // hand, the title colour included.
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
        option.textColor = option.palette.color(QPalette::Disabled, QPalette::WindowText);
    }
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

// ---- TMemo -----------------------------------------------------------------------------------

TMemo::TMemo(QWidget *parent) : TControl<QPlainTextEdit>(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
}

QStringList TMemo::Lines() const
{
    // An empty panel gives a list of one empty line, not an empty list.
    return toPlainText().split(u'\n');
}

void TMemo::SetLines(const QStringList &lines)
{
    setPlainText(lines.join(u'\n'));
}

void TMemo::condenseToFit()
{
    const QStringList lines = Lines();
    const int room = width() - 2 * frameWidth() - 2;
    QFont f = font();
    // Tries one percent less each time and stops at the first stretch where every line fits. With
    // room for 198 pixels, a line of 210 fits at about 94 if widths scale evenly. If even 80 is
    // too wide, 80 is used and lines may still wrap.
    for (int stretch = 100; stretch >= 80; --stretch) {
        f.setStretch(stretch);
        const QFontMetrics fm(f);
        bool fits = true;
        for (const QString &line : lines)
            if (fm.horizontalAdvance(line) > room) {
                fits = false;
                break;
            }
        if (fits)
            break;
    }
    // A fit at 100 leaves the font alone. The test for 100 is separate because a font with no
    // stretch set need not report 100.
    if (f.stretch() != font().stretch() && f.stretch() != 100)
        setFont(f);
}
