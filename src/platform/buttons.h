#pragma once

#include "stdctrls.h"

#include <QPixmap>
#include <QVector>

// A button with a picture. The glyph holds its faces side by side: normal, disabled, pressed;
// the colour of its bottom-left pixel is transparent. Kind bkOK / bkCancel give the standard
// caption, picture, modal result and default/cancel role.
class TBitBtn : public TButton
{
    Q_OBJECT
public:
    enum TBitBtnKind { bkCustom, bkOK, bkCancel };

    explicit TBitBtn(QWidget *parent = nullptr);

    // Loads the glyph (a file or resource path) and cuts it into numGlyphs faces.
    void SetGlyph(const QString &path, int numGlyphs);
    void SetGlyph(const QPixmap &glyph, int numGlyphs);
    int NumGlyphs() const { return m_faces.size(); }
    QPixmap face(int index) const { return m_faces.value(index); }
    // The face now shown: 0 normal, 1 disabled, 2 pressed.
    int currentFace() const;

    TBitBtnKind Kind() const { return m_kind; }
    void SetKind(TBitBtnKind kind);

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

    QVector<QPixmap> m_faces;
    TBitBtnKind m_kind = bkCustom;
    int m_shownFace = -1;
};
