#pragma once
// The speed button of tool bars: a flat button that never takes the focus, shows a glyph (up,
// disabled, clicked and down images) and can stay down. Speed buttons of one parent with the same
// non-zero GroupIndex act as one group: pressing one raises the others, and the one that is down
// stays down when clicked again unless AllowAllUp. "Down" is Qt's checked state (setChecked);
// a button with GroupIndex 0 never stays down.

#include "components/buttonglyph.h"

#include <QAbstractButton>

class TSpeedButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent);

    int GroupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index);
    bool AllowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool allow) { m_allowAllUp = allow; }

    QPixmap Glyph() const { return m_glyph.glyph(); }
    void setGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return m_glyph.numGlyphs(); }
    void setNumGlyphs(int count);
    TButtonLayout GlyphLayout() const { return m_layout; }
    void setGlyphLayout(TButtonLayout layout);
    int Margin() const { return m_margin; }
    void setMargin(int pixels);
    int Spacing() const { return m_spacing; }
    void setSpacing(int pixels);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void raiseGroupSiblings();

    int m_groupIndex = 0;
    bool m_allowAllUp = false;
    ButtonGlyph m_glyph;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
};
