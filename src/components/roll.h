#pragma once
// The rolling list: a drum of choices showing the current one in the middle and its neighbours
// squeezed to half height above and below. A left-button press in the upper half rolls the texts
// up so that the next choice becomes current; in the lower half it rolls them down to the
// previous one. The list wraps around at both ends.
//
// Each of the three texts is drawn in a strip image the control's width wide and half its height
// high; the strips of the neighbours are squeezed into the top and bottom quarters. A roll draws
// every step of the movement at once, without timing, and then sets ItemIndex.

#include "components/alignable.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class TRoll : public TAlignable<QWidget> {
    Q_OBJECT

public:
    explicit TRoll(QWidget* parent);

    QStringList Items() const { return m_items; }
    void setItems(const QStringList& items);
    std::int16_t ItemIndex() const { return m_itemIndex; }
    // Wraps beyond either end; 0 when there are no items.
    void setItemIndex(int index);
    std::int16_t previousIndex() const { return m_previousIndex; }
    std::int16_t nextIndex() const { return m_nextIndex; }

    // The text colour (the font itself is the widget's font).
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color);
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);
    bool Text3d() const { return m_text3d; }
    void setText3d(bool text3d);
    QColor Text3dColor() const { return m_text3dColor; }
    void setText3dColor(const QColor& color);

signals:
    void clicked();
    void mouseDown(Qt::MouseButton button, QPoint point);
    void mouseUp(Qt::MouseButton button, QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString itemText(int index) const;
    void drawStrip(QImage& strip, const QString& text, int line) const;
    void drawStrips(int previous, int current, int next, int line);
    void compose();
    void rollUp();
    void rollDown();

    QStringList m_items;
    std::int16_t m_itemIndex = 0;
    std::int16_t m_previousIndex = 0;
    std::int16_t m_nextIndex = 0;
    QColor m_fontColor{0, 255, 0};
    QColor m_color{Qt::black};
    bool m_text3d = true;
    QColor m_text3dColor{192, 192, 192};
    // Off-screen images of the previous, current and next choice.
    QImage m_previousStrip;
    QImage m_currentStrip;
    QImage m_nextStrip;
    bool m_rolling = false; // the strips hold a step of a roll, to be shown as they are
    bool m_pressed = false; // the left button went down on the control
};
