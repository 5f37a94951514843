// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"
#include "platform/events.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

// A static text drawn on its parent. With AutoSize on it takes the size of its caption. A status
// line (announced) tells a screen reader each new caption it shows, as it shows it.
class TLabel : public TControl<QLabel>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
    Q_PROPERTY(bool autoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool announced READ announced WRITE setAnnounced)
public:
    explicit TLabel(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    void setAutoSize(bool on) { SetAutoSize(on); }
    bool announced() const { return m_announced; }
    void setAnnounced(bool on) { m_announced = on; }

    // The caption a form description gives may come after AutoSize.
    void Loaded() override { SetAutoSize(m_autoSize); }

private:
    bool m_autoSize = true;
    bool m_announced = false;
};

// A one-line edit field.
//  - SetText from code runs OnChange inside the assignment when the text changes; typing,
//    deleting, pasting and cutting run it through the dispatch point. It leaves the caret at the
//    start, so a text longer than the field shows its beginning.
//  - OnKeyPress gets every typed character, control characters included (Ctrl+letter gives
//    1 to 26); setting the character to 0 drops it. An input method's commit passes it character
//    by character; a field with OnKeyPress takes no dropped text. An Alt or Meta chord that no
//    accelerator took types nothing and beeps (AltGr, Ctrl+Alt on Windows, types its character).
//  - OnClick when the left button is pressed and released inside the field.
//  - OnEnter / OnExit when the focus moves into / out of the field from / to another control of
//    the same window (the form's focus tracking); not when the window loses or regains activation.
//  - AutoSelect: entering the field by keyboard or from the program selects its whole text; off,
//    entering selects nothing. Entering with the mouse leaves the caret where the press put it.
class TEdit : public TControl<QLineEdit>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
    Q_PROPERTY(bool autoSelect READ AutoSelect WRITE setAutoSelect)
public:
    explicit TEdit(QWidget *parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString &value);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length); // 0: no limit
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }
    void setAutoSelect(bool on) { SetAutoSelect(on); }

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;

    // The character a key press types, as the field's key-press event sees it; null for keys that
    // type nothing.
    static QChar typedChar(const QKeyEvent *e);
    // An Alt or Meta chord with a printable text (not AltGr): no character, refused with a beep.
    static bool isStrayChord(const QKeyEvent *e);

    void doEnter(bool byMouse) override;
    void doExit() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // The characters of a text that OnKeyPress lets through, each passed as if typed.
    QString filterTyped(const QString &text);

    int m_maxLength = 0;
    bool m_autoSelect = true;
    bool m_leftPressedInside = false;
};

// A push button. OnClick on a click, Space, Enter while focused, its Alt+letter accelerator, or the
// letter alone while another button or check box has the focus. A button with a ModalResult ends
// its modal form with it. Default/Cancel: pressed by Enter/Escape anywhere on the form.
class TButton : public TControl<QPushButton>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
public:
    explicit TButton(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int r) { m_modalResult = r; }
    bool Default() const { return m_default; }
    void SetDefault(bool on) { m_default = on; }
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool on) { m_cancel = on; }

    // Presses the button as the user would: runs OnClick through the dispatch point.
    void Click();

    TNotifyEvent OnClick;

protected:
    bool event(QEvent *e) override;

private:
    void clickedByUser();

    int m_modalResult = mrNone;
    bool m_default = false;
    bool m_cancel = false;
};

// A check box without a grey state. SetChecked from code runs OnClick at once when, and only when,
// the state changes, also on a disabled box; a user's click anywhere in its rectangle toggles it
// and then runs OnClick.
class TCheckBox : public TControl<QCheckBox>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
public:
    explicit TCheckBox(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value);

    // The captions were sized for a narrower font; a caption that would be clipped widens its box
    // as far as the parent allows, to where the caption and its focus frame end.
    void Loaded() override;
    int neededWidth() const;

    TNotifyEvent OnClick;

protected:
    bool hitButton(const QPoint &pos) const override;
};

// A group box. Disabled, its children take no input whatever their own Enabled flags; each child
// keeps the look of its own flag.
class TGroupBox : public TControl<QGroupBox>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
public:
    explicit TGroupBox(QWidget *parent = nullptr);

    QString Caption() const { return title(); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_enabled = true;
    QHash<QWidget *, Qt::FocusPolicy> m_policies;
};

// A multi-line text panel: read-only, no border, no scroll bars, word wrap.
class TMemo : public TControl<QPlainTextEdit>
{
    Q_OBJECT
    TCONTROL_DESIGN_PROPERTIES
public:
    explicit TMemo(QWidget *parent = nullptr);

    QStringList Lines() const;
    void SetLines(const QStringList &lines);

    // The lines were laid out for a narrower font than this platform has: condenses the font just
    // enough that no line wraps within the panel's width.
    void condenseToFit();
    void Loaded() override { condenseToFit(); }
};
