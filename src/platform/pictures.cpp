// SPDX-License-Identifier: MIT
#include "platform/pictures.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <functional>

namespace {

// A 16 x 16 picture drawn on demand at the size asked for: on a screen with a pixel ratio of 2 it
// is drawn with twice the pixels, not enlarged, and at any other ratio at that ratio's size.
class DrawnPictureEngine : public QIconEngine
{
public:
    using Draw = std::function<void(QPainter &)>;
    explicit DrawnPictureEngine(Draw draw) : m_draw(std::move(draw)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            const qreal scale = qMin(size.width(), size.height()) / 16.0;
            // Whole multiples keep the pictures' hard pixel edges; in between, edges are smoothed
            // rather than drawn one or two pixels wide at random.
            p.setRenderHint(QPainter::Antialiasing, scale != std::floor(scale));
            p.scale(scale, scale);
            m_draw(p);
        }
        // The picture keeps its colours on a highlighted entry; only a disabled one is greyed.
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device()->devicePixelRatio();
        QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), pm);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new DrawnPictureEngine(m_draw); }

private:
    Draw m_draw;
};

QIcon drawnPicture(DrawnPictureEngine::Draw draw)
{
    return QIcon(new DrawnPictureEngine(std::move(draw)));
}

const QColor folderLine(0x80, 0x60, 0x10);

void drawFolderBack(QPainter &p, const QColor &fill)
{
    p.setPen(folderLine);
    p.setBrush(fill);
    p.drawRect(1, 2, 5, 2);
    p.drawRect(1, 4, 13, 10);
}

} // namespace

QIcon folderIcon(TDirectoryListBox::EntryKind kind)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(kind);
    if (it != icons.end())
        return it.value();
    QIcon icon = drawnPicture([kind](QPainter &p) {
        if (kind == TDirectoryListBox::SubFolderEntry) {
            drawFolderBack(p, QColor(0xF0, 0xC8, 0x50));
            p.setPen(QColor(0xFF, 0xF0, 0xB0));
            p.drawLine(2, 5, 13, 5);
            return;
        }
        drawFolderBack(p, QColor(0xD0, 0xA0, 0x30));
        if (kind == TDirectoryListBox::OpenEntry) {
            // The open folder itself shows a sheet inside.
            p.setPen(QColor(0x70, 0x70, 0x70));
            p.setBrush(Qt::white);
            p.drawRect(3, 3, 8, 7);
            p.setPen(QColor(0x30, 0x60, 0xC0));
            p.drawLine(5, 5, 9, 5);
            p.drawLine(5, 7, 9, 7);
        }
        QPainterPath flap;
        flap.moveTo(3.5, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(13.5, 14.5);
        flap.lineTo(1.5, 14.5);
        flap.closeSubpath();
        p.setPen(folderLine);
        p.setBrush(QColor(0xF8, 0xE0, 0x88));
        p.drawPath(flap);
    });
    return icons.insert(kind, icon).value();
}

QIcon volumeIcon(Volume::Kind kind)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(kind);
    if (it != icons.end())
        return it.value();
    QIcon icon;
    switch (kind) {
    case Volume::Removable:
        // A memory stick: a grey body with a metal plug.
        icon = drawnPicture([](QPainter &p) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(QColor(0x70, 0x80, 0x90));
            p.drawRect(1, 4, 10, 7);
            p.setBrush(QColor(0xD8, 0xD8, 0xD8));
            p.drawRect(11, 5, 4, 5);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x40, 0x40, 0x40));
            p.drawRect(12, 6, 1, 1);
            p.drawRect(12, 8, 1, 1);
            p.setBrush(QColor(0x40, 0xC0, 0x40));
            p.drawRect(3, 7, 2, 1);
        });
        break;
    case Volume::CDRom:
        // A disc with its hole.
        icon = drawnPicture([](QPainter &p) {
            p.setPen(QColor(0x60, 0x60, 0x70));
            p.setBrush(QColor(0xC8, 0xD0, 0xE8));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(QColor(0xF0, 0xE8, 0xA0));
            p.drawEllipse(QRectF(5, 5, 6, 6));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
        });
        break;
    case Volume::Network:
        // A drive on a cable.
        icon = drawnPicture([](QPainter &p) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(QColor(0xB8, 0xB8, 0xB8));
            p.drawRect(1, 2, 14, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x30, 0xB0, 0x30));
            p.drawRect(12, 6, 2, 1);
            p.setBrush(QColor(0x20, 0x40, 0x90));
            p.drawRect(7, 9, 2, 3);
            p.drawRect(2, 12, 12, 2);
        });
        break;
    case Volume::RamDisk:
        // A memory module: a green board with black chips.
        icon = drawnPicture([](QPainter &p) {
            p.setPen(QColor(0x10, 0x50, 0x10));
            p.setBrush(QColor(0x30, 0xA0, 0x40));
            p.drawRect(0, 4, 15, 7);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (int x = 2; x < 14; x += 4)
                p.drawRect(x, 6, 3, 3);
            p.setBrush(QColor(0xD0, 0xB0, 0x30));
            for (int x = 1; x < 15; x += 2)
                p.drawRect(x, 12, 1, 2);
        });
        break;
    case Volume::Fixed:
        // A hard disk: a grey case with its light.
        icon = drawnPicture([](QPainter &p) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(QColor(0xB8, 0xB8, 0xB8));
            p.drawRect(1, 5, 14, 7);
            p.setPen(QColor(0xE8, 0xE8, 0xE8));
            p.drawLine(2, 6, 14, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x30, 0xB0, 0x30));
            p.drawRect(12, 9, 2, 1);
        });
        break;
    }
    icons.insert(kind, icon);
    return icon;
}
