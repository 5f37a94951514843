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

// The focus tracking's two ways in: Qt delivered the focus to a control, or the program moved it
// there (SetFocus).
void controlFocusIn(QWidget *control, QFocusEvent *e);
void controlSetFocus(QWidget *control);

// Geometry and state of a control in the component library's terms: Left/Top/Width/Height within
// the parent's client area (sizes stay within the control's own min/max constraints), Visible and
// Enabled as the control's own flags.
template <class Base> class TControl : public Base, public TFocusHooks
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
    void SetBounds(int l, int t, int w, int h) { this->setGeometry(l, t, w, h); }

    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool v) { this->setVisible(v); }
    bool Enabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool v) { this->setEnabled(v); }

    // Moves the focus here from the program; the exit of the control that had it and the entry
    // here run inside the call, also while the window is not active (a modal dialog just closed).
    void SetFocus() { controlSetFocus(this); }

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        Base::focusInEvent(e);
        controlFocusIn(this, e);
    }
};

// Design values stored in a form description as dynamic properties, applied once the form's
// controls exist: "fontHeight" (the font's pixel height, negative as the description gives it),
// "fontBold", "color" ("clBtnFace", "clSilver", "clWindow" or a #rrggbb value).
void applyDesignProperties(QWidget *root);

// The background colour a named colour stands for.
QColor vclColor(const QString &name, const QWidget *w);
// Gives the control that background. A fixed colour (not one of the system's) keeps a text
// colour that reads on it: the palette's text where that has a contrast of 4.5:1 or more,
// otherwise black or white, whichever reads better.
void setControlColor(QWidget *w, const QString &name);

// The contrast ratio of two colours (1 to 21) by their relative luminance, as accessibility
// guidelines measure it.
qreal contrastRatio(const QColor &a, const QColor &b);

// The accelerator letter of a caption ("&Apply" gives 'a'; "&&" is a plain ampersand), or a null
// character when it has none.
QChar accelChar(const QString &caption);

// The form a control lies on.
TForm *parentForm(const QWidget *w);
