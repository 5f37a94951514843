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

namespace {
// Keys the button never sees on the original platform: the window moves the focus with Tab and
// the arrows, and Enter presses the focused button.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}
} // namespace

void TBitBtn::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if (k == Qt::Key_Left || k == Qt::Key_Up || k == Qt::Key_Right || k == Qt::Key_Down) {
        focusNextPrevChild(k == Qt::Key_Right || k == Qt::Key_Down);
        return;
    }
    if (OnKeyDown && !isNavigationKey(k)) {
        int key = k;
        dispatchEvent([&] { OnKeyDown(this, key, e->modifiers()); });
    }
    TButton::keyPressEvent(e);
}

void TBitBtn::keyReleaseEvent(QKeyEvent *e)
{
    // A held key repeats its key-down only; the repeat's synthetic releases are not releases.
    if (OnKeyUp && !e->isAutoRepeat() && !isNavigationKey(e->key())) {
        int key = e->key();
        dispatchEvent([&] { OnKeyUp(this, key, e->modifiers()); });
    }
    TButton::keyReleaseEvent(e);
}

void TBitBtn::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        TButton::mousePressEvent(e); // presses the button, takes the focus, captures the mouse
    else
        e->accept(); // other buttons are seen but neither press nor capture
    if (OnMouseDown) {
        const QPoint p = e->position().toPoint();
        dispatchEvent([&] { OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y()); });
    }
}

void TBitBtn::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        TButton::mouseReleaseEvent(e);
    } else {
        e->accept();
        // Uncaptured: the release belongs to whatever lies under the pointer.
        if (!rect().contains(p))
            return;
    }
    if (OnMouseUp)
        dispatchEvent([&] { OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y()); });
}
