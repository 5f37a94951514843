// SPDX-License-Identifier: MIT
#pragma once

#include "platform/stdctrls.h"

#include <QPixmap>
#include <QVector>

// A button with a picture. The glyph holds its faces side by side: normal, disabled, pressed;
// the colour of its bottom-left pixel is transparent. A glyph file may come with a version of
// twice the pixels beside it ("name@2x.ext"), shown where the screen has that density. On a dark
// button face the motif keeps a light rim, so a black picture stays readable. Kind bkOK / bkCancel
// give the standard caption, picture, modal result and default/cancel role.
class TBitBtn : public TButton
{
    Q_OBJECT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph)
    Q_PROPERTY(int numGlyphs READ NumGlyphs WRITE setNumGlyphs)
    Q_PROPERTY(TBitBtnKind kind READ Kind WRITE setKind)
public:
    enum TBitBtnKind { bkCustom, bkOK, bkCancel };
    Q_ENUM(TBitBtnKind)

    explicit TBitBtn(QWidget *parent = nullptr);

    // Loads the glyph (a file or resource path, and its @2x version where there is one) and cuts
    // it into numGlyphs faces.
    void SetGlyph(const QString &path, int numGlyphs);
    void SetGlyph(const QPixmap &glyph, int numGlyphs, const QPixmap &glyph2x = QPixmap());
    // The faces cut from the glyph; none before a glyph is loaded.
    int NumGlyphs() const { return static_cast<int>(m_faces.size()); }
    // The glyph's path (empty for a glyph given as a picture) and its number of faces as a form
    // description gives them, one after the other in either order: each loads the glyph again
    // with both.
    QString glyph() const { return m_glyphPath; }
    void setGlyph(const QString &path);
    void setNumGlyphs(int numGlyphs);
    // A face as cut from the glyph (scale 1) or from its @2x version (scale 2; empty without one).
    QPixmap face(int index, int scale = 1) const { return (scale == 2 ? m_faces2x : m_faces).value(index); }
    // The face now shown: 0 normal, 1 disabled, 2 pressed.
    int currentFace() const;

    TBitBtnKind Kind() const { return m_kind; }
    void SetKind(TBitBtnKind kind);
    void setKind(TBitBtnKind kind) { SetKind(kind); }

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void updateFace();
    bool needsRim() const;

    QVector<QPixmap> m_faces;
    QVector<QPixmap> m_faces2x;
    TBitBtnKind m_kind = bkCustom;
    QString m_glyphPath;
    int m_numGlyphs = 0;
    int m_shownFace = -1;
    bool m_shownRim = false;
};
