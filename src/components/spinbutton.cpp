/*
 * Two auto-repeating arrow tool buttons are stacked in a vertical layout with no margins or
 * spacing. Their clicked signals are forwarded as upClick and downClick.
 */
#include "components/spinbutton.h"

#include <QToolButton>
#include <QVBoxLayout>

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto arrow = [this, layout](Qt::ArrowType type, const QString& name) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setArrowType(type);
        // Expanding both ways lets the layout split the control's height between the two arrows.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // While an arrow is held it keeps emitting clicked, so upClick or downClick fires on each
        // repeat.
        button->setAutoRepeat(true);
        layout->addWidget(button);
        return button;
    };
    m_up = arrow(Qt::UpArrow, QStringLiteral("SpinUp"));
    m_down = arrow(Qt::DownArrow, QStringLiteral("SpinDown"));
    connect(m_up, &QToolButton::clicked, this, &TSpinButton::upClick);
    connect(m_down, &QToolButton::clicked, this, &TSpinButton::downClick);
}
