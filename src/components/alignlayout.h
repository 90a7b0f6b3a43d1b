#pragma once
// Docks child widgets to the sides of their parent's client area, the way the programs' windows
// are laid out: every alTop widget takes its own height from the top of what is left, then every
// alBottom widget from the bottom, alLeft and alRight widgets their own widths from the sides, and
// alClient widgets fill what remains. Within one kind, widgets dock in the order they were given
// their alignment. A docked widget keeps the height (top, bottom) or width (left, right) it has, so
// resizing one by hand rearranges the others at once. The client area is the parent's contents
// rectangle: a panel sets its contents margins to the room its borders and bevels take.

#include "components/componenttypes.h"

#include <QLayout>
#include <QSize>

#include <vector>

class AlignLayout : public QLayout {
    Q_OBJECT

public:
    // Installs itself as the layout of `parent`, which must not have one yet.
    explicit AlignLayout(QWidget* parent);
    ~AlignLayout() override;

    // Docks `widget` in its parent, installing an AlignLayout there when the parent has no layout.
    // alNone takes the widget out of the arrangement; it keeps its geometry. A parent that already
    // has another kind of layout is left alone: the alignment is only stored.
    static void setAlign(QWidget* widget, TAlign align);
    static TAlign align(const QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QLayoutItem* item;
        TAlign align;
        // The size the widget was given (docking, or a resize by anyone but this layout): what it
        // takes whenever there is room. A parent that is too small for a while clips the widget
        // without making the clipped size its own.
        QSize own;
        QSize assigned; // what this layout last gave it
    };
    void dock(QWidget* widget, TAlign align);
    void rearrange();
    int indexOf(const QWidget* widget) const;

    std::vector<Entry> m_entries;
    bool m_arranging = false;
};
