#pragma once
// The bitmap button of the programs' windows: a push button with a glyph beside its caption and a
// kind (OK, Cancel, ...) that gives it a standard caption, glyph and modal result. A cancel button
// is clicked by Escape anywhere in its window; a button with a modal result ends its dialog with
// that result when clicked, and a Close button closes its window.

#include "components/buttonglyph.h"

#include <QPushButton>

class QShortcut;

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// The results with which a button ends a dialog (QDialog::result() after the click).
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8
};

class TBitBtn : public QPushButton {
    Q_OBJECT

public:
    explicit TBitBtn(QWidget* parent);

    TBitBtnKind Kind() const { return m_kind; }
    // Sets the kind's caption, glyph, modal result and its cancel or default role; a caption or
    // glyph set afterwards replaces the kind's.
    void setKind(TBitBtnKind kind);

    QPixmap Glyph() const { return m_glyph.glyph(); }
    void setGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return m_glyph.numGlyphs(); }
    void setNumGlyphs(int count);
    TButtonLayout GlyphLayout() const { return m_layout; }
    void setGlyphLayout(TButtonLayout layout);
    int Margin() const { return m_margin; }
    void setMargin(int pixels); // -1 centres glyph and caption
    int Spacing() const { return m_spacing; }
    void setSpacing(int pixels);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    bool Cancel() const { return m_cancelShortcut != nullptr; }
    void setCancel(bool cancel);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finishClick();

    TBitBtnKind m_kind = bkCustom;
    ButtonGlyph m_glyph;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
    int m_modalResult = mrNone;
    QShortcut* m_cancelShortcut = nullptr; // child of this button while it is a cancel button
};
