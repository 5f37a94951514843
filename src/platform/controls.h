// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QFocusEvent;
class TForm;

// What a control does when the focus enters or leaves it. The form it lies on decides when that
// is (TForm::focusArrived): a move of the focus between two of its controls, never the window
// merely losing and regaining activation.
class TFocusHooks
{
public:
    virtual ~TFocusHooks() = default;
    // byMouse: the focus came with a mouse press (a click or a right click), not by keyboard or
    // from the program.
    virtual void doEnter(bool /*byMouse*/) {}
    virtual void doExit() {}
};

// What a control does once its form is built from the stored description: every control exists
// with its design values and its parent has its final size. The form runs it once for each of its
// controls (TForm::loadDesign).
class TLoadHook
{
public:
    virtual ~TLoadHook() = default;
    virtual void Loaded() {}
};

// The focus tracking's two ways in: Qt delivered the focus to a control, or the program moved it
// there (SetFocus).
void controlFocusIn(QWidget *control, QFocusEvent *e);
void controlSetFocus(QWidget *control);

// Gives the control a font of its own: the pixel height (negative as a form description gives
// it; 0 keeps the height it has) and the weight, set even where it is the parent's, so that the
// control no longer follows the parent's weight.
void setDesignFont(QWidget *w, int height, bool bold);

// The background colour a named colour stands for.
QColor vclColor(const QString &name, const QWidget *w);
// Gives the control that background. A fixed colour (not one of the system's) keeps a text
// colour that reads on it: the palette's text where that has a contrast of 4.5:1 or more,
// otherwise black or white, whichever reads better.
void setControlColor(QWidget *w, const QString &name);
// Gives the control's text a named colour: "clMenuText" is the palette's window text, anything
// else a colour name or #rrggbb value.
void setControlTextColor(QWidget *w, const QString &name);

// The design values every control takes from a form description, for each control's class to
// declare to the meta-object (the generated form code calls the setters directly):
//  - fontHeight: the font's pixel height, negative as the description gives it; fontBold: its
//    weight. Either one gives the control a font of its own, which no longer follows the parent's
//    weight (not bold unless fontBold says so).
//  - color: the background ("clBtnFace", "clSilver", "clWindow" or a #rrggbb value), see
//    setControlColor; textColor: the text's ("clMenuText" or a #rrggbb value), kept whatever the
//    background set before or after it.
//  - hidden: the control starts hidden.
// The generated code names a setter after its property (setItemHeight); where a control has its
// own setter for the value (SetItemHeight), the property's hands over to it.
#define TCONTROL_DESIGN_PROPERTIES                                                                           \
    Q_PROPERTY(int fontHeight READ fontHeight WRITE setFontHeight)                                           \
    Q_PROPERTY(bool fontBold READ fontBold WRITE setFontBold)                                                \
    Q_PROPERTY(QString color READ color WRITE setColor)                                                      \
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor)                                          \
    Q_PROPERTY(bool hidden READ isHidden WRITE setHidden)

// Geometry and state of a control in the component library's terms: Left/Top/Width/Height within
// the parent's client area (sizes stay within the control's own min/max constraints), Visible and
// Enabled as the control's own flags.
template <class Base> class TControl : public Base, public TFocusHooks, public TLoadHook
{
public:
    using Base::Base;

    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int v) { this->move(v, this->y()); }
    void SetTop(int v) { this->move(this->x(), v); }
    void SetWidth(int v) { this->resize(v, this->height()); }
    void SetHeight(int v) { this->resize(this->width(), v); }

    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool v) { this->setVisible(v); }
    bool Enabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool v) { this->setEnabled(v); }

    // Moves the focus here from the program; the exit of the control that had it and the entry
    // here run inside the call, also while the window is not active (a modal dialog just closed).
    void SetFocus() { controlSetFocus(this); }

    // The design values (TCONTROL_DESIGN_PROPERTIES).
    int fontHeight() const { return m_fontHeight; }
    void setFontHeight(int height)
    {
        m_fontHeight = height;
        setDesignFont(this, m_fontHeight, m_fontBold);
    }
    bool fontBold() const { return m_fontBold; }
    void setFontBold(bool on)
    {
        m_fontBold = on;
        setDesignFont(this, m_fontHeight, m_fontBold);
    }
    QString color() const { return m_color; }
    void setColor(const QString &name)
    {
        m_color = name;
        setControlColor(this, name);
        if (!m_textColor.isEmpty())
            setControlTextColor(this, m_textColor);
    }
    QString textColor() const { return m_textColor; }
    void setTextColor(const QString &name)
    {
        m_textColor = name;
        setControlTextColor(this, name);
    }

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        Base::focusInEvent(e);
        controlFocusIn(this, e);
    }

private:
    int m_fontHeight = 0;
    bool m_fontBold = false;
    QString m_color;
    QString m_textColor;
};

// The contrast ratio of two colours (1 to 21) by their relative luminance, as accessibility
// guidelines measure it.
qreal contrastRatio(const QColor &a, const QColor &b);

// The accelerator letter of a caption ("&Apply" gives 'a'; "&&" is a plain ampersand), or a null
// character when it has none.
QChar accelChar(const QString &caption);

// The form a control lies on.
TForm *parentForm(const QWidget *w);
