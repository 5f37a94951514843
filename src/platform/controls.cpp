#include "controls.h"

#include "buttons.h"
#include "dirctrls.h"
#include "filectrl.h"
#include "forms.h"
#include "stdctrls.h"

#include <QFocusEvent>
#include <QPalette>
#include <QVariant>

#include <cmath>

QColor vclColor(const QString &name, const QWidget *w)
{
    const QPalette pal = w ? w->palette() : QPalette();
    if (name == QLatin1String("clBtnFace"))
        return pal.color(QPalette::Button);
    if (name == QLatin1String("clSilver"))
        return QColor(0xC0, 0xC0, 0xC0);
    if (name == QLatin1String("clWindow"))
        return pal.color(QPalette::Base);
    return QColor(name);
}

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
bool isSystemColor(const QString &name)
{
    return name == QLatin1String("clBtnFace") || name == QLatin1String("clWindow");
}

// The palette's text colour where it reads on the background, else black or white.
QColor readableText(const QColor &text, const QColor &background)
{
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
            pal.setColor(g, QPalette::Text, readableText(pal.color(g, QPalette::Text), c));
            pal.setColor(g, QPalette::WindowText, readableText(pal.color(g, QPalette::WindowText), c));
        }
    }
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void applyDesignProperties(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        const QVariant height = w->property("fontHeight");
        const QVariant bold = w->property("fontBold");
        if (height.isValid() || bold.isValid()) {
            QFont f = w->font();
            if (height.isValid())
                f.setPixelSize(qAbs(height.toInt()));
            // A control with a font of its own does not inherit its parent's weight.
            f.setBold(bold.isValid() && bold.toBool());
            w->setFont(f);
        }
        const QVariant color = w->property("color");
        if (color.isValid())
            setControlColor(w, color.toString());
        const QVariant textColor = w->property("textColor");
        if (textColor.isValid()) {
            QPalette pal = w->palette();
            const QColor c = textColor.toString() == QLatin1String("clMenuText")
                                 ? pal.color(QPalette::WindowText)
                                 : QColor(textColor.toString());
            pal.setColor(QPalette::Text, c);
            pal.setColor(QPalette::WindowText, c);
            w->setPalette(pal);
        }
        if (auto *label = qobject_cast<TLabel *>(w)) {
            const QVariant autoSize = w->property("autoSize");
            label->SetAutoSize(!autoSize.isValid() || autoSize.toBool());
        }
        if (auto *edit = qobject_cast<TEdit *>(w)) {
            const QVariant autoSelect = w->property("autoSelect");
            if (autoSelect.isValid())
                edit->SetAutoSelect(autoSelect.toBool());
        }
        if (auto *list = qobject_cast<TFileListBox *>(w)) {
            const QVariant itemHeight = w->property("itemHeight");
            if (itemHeight.isValid())
                list->SetItemHeight(itemHeight.toInt());
            list->SetMultiSelect(w->property("multiSelect").toBool());
            // The form is still being built: the list takes its mask without reading its folder.
            const QVariant mask = w->property("mask");
            if (mask.isValid())
                list->setDesignMask(mask.toString());
        }
        if (auto *bitBtn = qobject_cast<TBitBtn *>(w)) {
            const QVariant glyph = w->property("glyph");
            if (glyph.isValid())
                bitBtn->SetGlyph(glyph.toString(), w->property("numGlyphs").toInt());
            const QString kind = w->property("kind").toString();
            if (kind == QLatin1String("bkOK"))
                bitBtn->SetKind(TBitBtn::bkOK);
            else if (kind == QLatin1String("bkCancel"))
                bitBtn->SetKind(TBitBtn::bkCancel);
        }
        if (auto *dirList = qobject_cast<TDirectoryListBox *>(w)) {
            const QVariant itemHeight = w->property("itemHeight");
            if (itemHeight.isValid())
                dirList->SetItemHeight(itemHeight.toInt());
        }
        if (auto *box = qobject_cast<TCheckBox *>(w)) {
            // The captions were sized for a narrower font; a caption that would be clipped widens its
            // box as far as the parent allows.
            const int room = w->parentWidget() ? w->parentWidget()->width() - w->x() - 2 : w->width();
            const int wanted = qMin(box->sizeHint().width(), room);
            if (wanted > w->width())
                w->resize(wanted, w->height());
        }
        if (auto *memo = qobject_cast<TMemo *>(w))
            memo->condenseToFit();
        if (w->property("hidden").toBool())
            w->setVisible(false);
    }
}

QChar accelChar(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] == u'&') {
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
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (TForm *f = qobject_cast<TForm *>(p))
            return f;
    return nullptr;
}
