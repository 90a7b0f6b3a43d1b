#pragma once
// A button's glyph: one bitmap holding up to four images of equal width side by side (up,
// disabled, clicked, down), in which the colour of the bottom-left pixel is transparent; and the
// placement of the glyph and the caption on the face of a button.

#include <QPixmap>
#include <QString>

class QPainter;
class QWidget;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class ButtonGlyph {
public:
    enum State { Up, Disabled, Clicked, Down };

    QPixmap glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);
    int numGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int count); // 1..4

    bool isEmpty() const { return m_glyph.isNull(); }
    // The size of one image of the strip.
    QSize imageSize() const;
    // The image shown in `state`. A missing disabled image is a greyed copy of the up image, a
    // missing clicked image the up image, a missing down image the clicked one.
    QPixmap image(State state, const QWidget* widget) const;

    // Glyph and caption together, `spacing` pixels apart, centred in `face` when `margin` is -1,
    // else `margin` pixels from the side the layout puts the glyph on.
    void paint(QPainter& painter, const QRect& face, const QString& caption, TButtonLayout layout, int margin,
               int spacing, State state, const QWidget* widget) const;
    // The room glyph and caption need, for a button's size hint.
    QSize contentSize(const QWidget* widget, const QString& caption, TButtonLayout layout, int spacing) const;

private:
    QPixmap m_glyph; // with the transparent colour masked out
    int m_numGlyphs = 1;
};
