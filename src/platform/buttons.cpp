#include "buttons.h"

#include "application.h"

#include <QBitmap>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

TBitBtn::TBitBtn(QWidget *parent) : TButton(parent)
{
    connect(this, &QAbstractButton::pressed, this, &TBitBtn::updateFace);
    connect(this, &QAbstractButton::released, this, &TBitBtn::updateFace);
}

void TBitBtn::SetGlyph(const QString &path, int numGlyphs)
{
    SetGlyph(QPixmap(path), numGlyphs);
}

void TBitBtn::SetGlyph(const QPixmap &glyph, int numGlyphs)
{
    m_faces.clear();
    if (glyph.isNull() || numGlyphs < 1)
        return;
    QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    const int faceWidth = image.width() / numGlyphs;
    for (int i = 0; i < numGlyphs; ++i)
        m_faces.append(QPixmap::fromImage(image.copy(i * faceWidth, 0, faceWidth, image.height())));
    setIconSize(m_faces.first().size());
    m_shownFace = -1;
    updateFace();
}

int TBitBtn::currentFace() const
{
    if (!isEnabled() && m_faces.size() > 1)
        return 1;
    if (isDown() && m_faces.size() > 2)
        return 2;
    return 0;
}

void TBitBtn::updateFace()
{
    if (m_faces.isEmpty())
        return;
    const int f = currentFace();
    if (f == m_shownFace)
        return;
    m_shownFace = f;
    QIcon icon;
    // The face is drawn as given in every state; the disabled face is a picture of its own.
    icon.addPixmap(m_faces[f], QIcon::Normal);
    icon.addPixmap(m_faces[f], QIcon::Disabled);
    icon.addPixmap(m_faces[f], QIcon::Active);
    setIcon(icon);
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    switch (kind) {
    case bkOK:
        setText(QStringLiteral("OK"));
        setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        SetModalResult(mrOk);
        SetDefault(true);
        setDefault(true); // drawn as the default button
        break;
    case bkCancel:
        setText(QStringLiteral("Cancel"));
        setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        SetModalResult(mrCancel);
        SetCancel(true);
        break;
    case bkCustom:
        break;
    }
}

void TBitBtn::changeEvent(QEvent *e)
{
    TButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        updateFace();
}

void TBitBtn::keyPressEvent(QKeyEvent *e)
{
    if (OnKeyDown) {
        int key = e->key();
        dispatchEvent([&] { OnKeyDown(this, key, e->modifiers()); });
    }
    TButton::keyPressEvent(e);
}

void TBitBtn::keyReleaseEvent(QKeyEvent *e)
{
    if (OnKeyUp) {
        int key = e->key();
        dispatchEvent([&] { OnKeyUp(this, key, e->modifiers()); });
    }
    TButton::keyReleaseEvent(e);
}

void TBitBtn::mousePressEvent(QMouseEvent *e)
{
    TButton::mousePressEvent(e);
    if (OnMouseDown) {
        const QPoint p = e->position().toPoint();
        dispatchEvent([&] { OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y()); });
    }
}

void TBitBtn::mouseReleaseEvent(QMouseEvent *e)
{
    TButton::mouseReleaseEvent(e);
    if (OnMouseUp) {
        const QPoint p = e->position().toPoint();
        dispatchEvent([&] { OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y()); });
    }
}
