#include "controls.h"

#include "buttons.h"
#include "dirctrls.h"
#include "filectrl.h"
#include "forms.h"
#include "stdctrls.h"

#include <QFocusEvent>
#include <QPalette>
#include <QVariant>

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

void setControlColor(QWidget *w, const QString &name)
{
    const QColor c = vclColor(name, w);
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, c);
        pal.setColor(g, QPalette::Window, c);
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
