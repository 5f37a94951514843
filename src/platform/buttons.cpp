// SPDX-License-Identifier: MIT
#include "platform/buttons.h"

#include "platform/application.h"

#include <QBitmap>
#include <QFileInfo>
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
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString path2x = dot > path.lastIndexOf(u'/')
                               ? path.left(dot) + QStringLiteral("@2x") + path.mid(dot)
                               : path + QStringLiteral("@2x");
    SetGlyph(QPixmap(path), numGlyphs, QFileInfo::exists(path2x) ? QPixmap(path2x) : QPixmap());
    m_glyphPath = path;
}

void TBitBtn::setGlyph(const QString &path)
{
    SetGlyph(path, m_numGlyphs);
}

void TBitBtn::setNumGlyphs(int numGlyphs)
{
    if (m_glyphPath.isEmpty())
        m_numGlyphs = numGlyphs;
    else
        SetGlyph(m_glyphPath, numGlyphs);
}

namespace {
// The glyph with its transparent colour (the bottom-left pixel's) made transparent, cut into faces.
QVector<QPixmap> cutFaces(const QPixmap &glyph, int numGlyphs)
{
    QVector<QPixmap> faces;
    if (glyph.isNull() || numGlyphs < 1)
        return faces;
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
        faces.append(QPixmap::fromImage(image.copy(i * faceWidth, 0, faceWidth, image.height())));
    return faces;
}

// The face with a white rim of `width` pixels around its motif: white is the pictures' own
// background, so on a dark button the motif sits on a trace of it.
QPixmap withRim(const QPixmap &face, int width)
{
    QImage image = face.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int pass = 0; pass < width; ++pass) {
        const QImage before = image;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(before.pixel(x, y)) != 0)
                    continue;
                bool touches = false;
                for (int dy = -1; dy <= 1 && !touches; ++dy)
                    for (int dx = -1; dx <= 1 && !touches; ++dx)
                        touches = before.valid(x + dx, y + dy) && qAlpha(before.pixel(x + dx, y + dy)) != 0;
                if (touches)
                    image.setPixel(x, y, qRgb(255, 255, 255));
            }
    }
    return QPixmap::fromImage(image);
}
} // namespace

void TBitBtn::SetGlyph(const QPixmap &glyph, int numGlyphs, const QPixmap &glyph2x)
{
    m_glyphPath.clear();
    m_numGlyphs = numGlyphs;
    m_faces = cutFaces(glyph, numGlyphs);
    m_faces2x = cutFaces(glyph2x, numGlyphs);
    if (m_faces2x.size() != m_faces.size() ||
        (!m_faces.isEmpty() && m_faces2x.first().size() != 2 * m_faces.first().size()))
        m_faces2x.clear();
    if (m_faces.isEmpty())
        return;
    setIconSize(m_faces.first().size());
    m_shownFace = -1;
    updateFace();
}

bool TBitBtn::needsRim() const
{
    // Black on the button face below the 3:1 that a picture's parts need to be told apart.
    return contrastRatio(Qt::black, palette().color(QPalette::Button)) < 3.0;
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
    const bool rim = needsRim();
    if (f == m_shownFace && rim == m_shownRim)
        return;
    m_shownFace = f;
    m_shownRim = rim;
    QIcon icon;
    // The face is drawn as given in every state; the disabled face is a picture of its own. The
    // icon picks the version that suits the screen's pixel ratio.
    QPixmap face = rim ? withRim(m_faces[f], 1) : m_faces[f];
    QPixmap face2x;
    if (f < m_faces2x.size())
        face2x = rim ? withRim(m_faces2x[f], 2) : m_faces2x[f];
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        icon.addPixmap(face, mode);
        if (!face2x.isNull())
            icon.addPixmap(face2x, mode);
    }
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
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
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
