// SPDX-License-Identifier: MIT
#include "platform/controls.h"

#include "platform/forms.h"

#include <QFocusEvent>
#include <QPalette>

#include <cmath>

// Resolves colour names into palette entries, keeps text readable on fixed backgrounds and routes
// keyboard focus through the form around a control. setControlColor takes its colour from vclColor
// and lets contrastRatio decide whether the text must change. setControlTextColor makes no such
// check, and a later setControlColor with a fixed colour can replace the text colour it set. The
// focus functions find their form by walking up the parents.
QColor vclColor(const QString &name, const QWidget *w)
{
    const QPalette pal = w ? w->palette() : QPalette();
    if (name == QLatin1String("clBtnFace"))
        return pal.color(QPalette::Button);
    if (name == QLatin1String("clSilver"))
        return QColor(0xC0, 0xC0, 0xC0);
    if (name == QLatin1String("clWindow"))
        return pal.color(QPalette::Base);
    // Takes what QColor reads, such as "#rrggbb"; an unknown name gives an invalid colour.
    return QColor(name);
}

// The WCAG contrast ratio, the same in either argument order: 1 for equal colours, (1 + 0.05) / (0
// + 0.05) = 21 for black on white.
qreal contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

namespace {
// These two follow the palette, whose own text colours go with them, so setControlColor leaves the
// text alone.
bool isSystemColor(const QString &name)
{
    return name == QLatin1String("clBtnFace") || name == QLatin1String("clWindow");
}

// The palette's text colour where it reads on the background, else black or white.
QColor readableText(const QColor &text, const QColor &background)
{
    // White text on clSilver reaches only about 1.8, so it is replaced by black, which reaches
    // about 11.5.
    if (contrastRatio(text, background) >= 4.5)
        return text;
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}
} // namespace

void setControlColor(QWidget *w, const QString &name)
{
    const QColor c = vclColor(name, w);
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, c);
        pal.setColor(g, QPalette::Window, c);
    }
    if (!isSystemColor(name)) {
        // A system's dark scheme brings light text; on a fixed light background it would vanish.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            // The disabled group gets the new background but keeps its own text colour, so
            // disabled text still looks different.
            pal.setColor(g, QPalette::Text, readableText(pal.color(g, QPalette::Text), c));
            pal.setColor(g, QPalette::WindowText, readableText(pal.color(g, QPalette::WindowText), c));
        }
    }
    w->setPalette(pal);
    // Without this a plain child widget would not paint its Window colour.
    w->setAutoFillBackground(true);
}

void setControlTextColor(QWidget *w, const QString &name)
{
    QPalette pal = w->palette();
    const QColor c = name == QLatin1String("clMenuText") ? pal.color(QPalette::WindowText) : QColor(name);
    // Given no group, setColor changes all three, so disabled text takes this colour too.
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

void setDesignFont(QWidget *w, int height, bool bold)
{
    QFont f = w->font();
    // The sign is dropped: -11 and 11 both mean 11 pixels, and 0 keeps the current size.
    if (height != 0)
        f.setPixelSize(qAbs(height));
    f.setBold(bold);
    w->setFont(f);
}

QChar accelChar(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] == u'&') {
                // A doubled ampersand is a literal one, so both are passed over: "Cut && &Paste"
                // gives 'p'. An ampersand at the very end is never reached.
                ++i;
                continue;
            }
            return caption[i + 1].toLower();
        }
    }
    return QChar();
}

void controlFocusIn(QWidget *control, QFocusEvent *e)
{
    if (TForm *form = parentForm(control))
        form->focusArrived(control, e->reason(), false);
}

void controlSetFocus(QWidget *control)
{
    if (TForm *form = parentForm(control))
        form->setFocusByProgram(control);
    else
        control->setFocus(Qt::OtherFocusReason);
}

TForm *parentForm(const QWidget *w)
{
    // Starts at the parent, so a form is not its own parent form; with nested forms the nearest
    // wins.
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (TForm *f = qobject_cast<TForm *>(p))
            return f;
    return nullptr;
}
