#include "components/thehintwindow.h"

#include <QPainter>

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

TTheHintWindow::TTheHintWindow(QWidget* parent)
    : QWidget(parent,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    // Like a disabled window: never activated, and the mouse goes through it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont hintFont(QStringLiteral("MS Sans Serif"), 8, QFont::Bold);
    hintFont.setStyleHint(QFont::SansSerif);
    setFont(hintFont);
}

void TTheHintWindow::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TTheHintWindow::setFontColor(const QColor& color)
{
    m_fontColor = color;
    update();
}

QRect TTheHintWindow::calcHintRect(int maxWidth, const QString& hint) const
{
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), kTextFlags, hint);
    // Room for the edge and a little air on both sides of the text.
    return {0, 0, text.width() + 6, text.height() + 2};
}

void TTheHintWindow::activateHint(const QRect& screenRect, const QString& hint)
{
    m_hint = hint;
    setGeometry(screenRect);
    // A tool-tip window is stacked above the others as it appears.
    show();
    update();
}

void TTheHintWindow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const int width = this->width();
    const int height = this->height();
    painter.fillRect(rect(), m_color);
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    painter.fillRect(QRect(0, 0, 1, height), light);
    painter.fillRect(QRect(0, 0, width - 1, 1), light);
    painter.fillRect(QRect(0, height - 1, width - 1, 1), shadow);
    painter.fillRect(QRect(width - 1, 1, 1, height - 1), shadow);
    painter.setPen(m_fontColor);
    painter.drawText(rect().adjusted(1, 0, 0, 0), kTextFlags, m_hint);
}
