/*
 * The button maps QAbstractButton's checked state onto the speed button's down state.
 * setGroupIndex makes it checkable only for a non-zero group. nextCheckState keeps a down button
 * down unless AllowAllUp is set. The toggled connection raises checked buttons of the same group
 * under the same parent. paintEvent draws a style panel and hands glyph, caption and a state
 * derived from enabled, pressed and checked to ButtonGlyph.
 */
#include "components/speedbutton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    // Clicking the button does not move keyboard focus away from the window's other controls.
    setFocusPolicy(Qt::NoFocus);
    // Only a change to down raises siblings. Siblings set unchecked toggle to false, so they do
    // not raise others in turn.
    connect(this, &QAbstractButton::toggled, this, [this](bool down) {
        if (down) {
            raiseGroupSiblings();
        }
    });
}

void TSpeedButton::setGroupIndex(int index)
{
    m_groupIndex = index;
    // Group 0 makes the button uncheckable, so it never stays down.
    setCheckable(index != 0);
}

void TSpeedButton::setGlyph(const QPixmap& glyph)
{
    m_glyph.setGlyph(glyph);
    updateGeometry();
    update();
}

void TSpeedButton::setNumGlyphs(int count)
{
    m_glyph.setNumGlyphs(count);
    updateGeometry();
    update();
}

void TSpeedButton::setGlyphLayout(TButtonLayout layout)
{
    m_layout = layout;
    updateGeometry();
    update();
}

void TSpeedButton::setMargin(int pixels)
{
    // Negative margins other than -1 are raised to -1, which is also the default.
    m_margin = std::max(pixels, -1);
    update();
}

void TSpeedButton::setSpacing(int pixels)
{
    // Negative spacing is raised to 0.
    m_spacing = std::max(pixels, 0);
    updateGeometry();
    update();
}

void TSpeedButton::nextCheckState()
{
    // The button that is down in a group stays down, unless the group may be all up.
    if (isChecked() && !m_allowAllUp) {
        // Returning without a change leaves the down button down, so clicking it again does
        // nothing.
        return;
    }
    setChecked(!isChecked());
}

void TSpeedButton::raiseGroupSiblings()
{
    if (m_groupIndex == 0 || parentWidget() == nullptr) {
        return;
    }
    // Only direct children of the same parent are searched. Buttons in different containers
    // therefore form separate groups even with equal GroupIndex.
    const auto siblings = parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly);
    for (TSpeedButton* sibling : siblings) {
        if (sibling != this && sibling->m_groupIndex == m_groupIndex && sibling->isChecked()) {
            sibling->setChecked(false);
        }
    }
}

QSize TSpeedButton::sizeHint() const
{
    const QSize contents = m_glyph.contentSize(this, text(), m_layout, m_spacing);
    // Example: glyph and text needing 40 x 16 give a hint of 48 x 22.
    return contents + QSize(8, 6);
}

void TSpeedButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    const bool sunken = isDown() || isChecked();
    option.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    if (isChecked()) {
        option.state |= QStyle::State_On;
    }
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);

    // The face is inset 2 pixels on each side; a sunken button moves it one pixel right and down,
    // so its glyph and text shift with the press.
    QRect face = rect().adjusted(2, 2, -2, -2);
    if (sunken) {
        face.translate(1, 1);
    }
    // Precedence is disabled, then pressed by the mouse, then checked. A checked button while
    // being pressed therefore shows the Clicked image.
    const ButtonGlyph::State state = !isEnabled()  ? ButtonGlyph::Disabled
                                     : isDown()    ? ButtonGlyph::Clicked
                                     : isChecked() ? ButtonGlyph::Down
                                                   : ButtonGlyph::Up;
    m_glyph.paint(painter, face, text(), m_layout, m_margin, m_spacing, state, this);
}
