#pragma once
// The programs' hint window: a borderless pop-up that takes no input, filled with its Color (light
// yellow until the application's hint colour is applied), with a one-pixel raised edge (light on
// the left and top, shadow on the bottom and right) and the hint text in bold, word-wrapped,
// "&" shown as it is. ApplicationHints shows it for the control under the mouse.

#include <QColor>
#include <QString>
#include <QWidget>

class TTheHintWindow : public QWidget {
    Q_OBJECT

public:
    // A pop-up over `parent`'s window.
    explicit TTheHintWindow(QWidget* parent);

    QColor Color() const { return m_color; }
    void setColor(const QColor& color);
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color);
    QString hint() const { return m_hint; }

    // The screen rectangle that `hint` needs, at the origin, wrapped at `maxWidth` pixels.
    QRect calcHintRect(int maxWidth, const QString& hint) const;
    // Shows `hint` in `screenRect`.
    void activateHint(const QRect& screenRect, const QString& hint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color{255, 255, 128};
    QColor m_fontColor{Qt::white};
    QString m_hint;
};
