#pragma once
// The frame list box: an ordered list of file names shown as a column of button-like items, each
// with its name and/or its one-based number, with the list-editing commands (cut, copy, paste,
// delete, the selection commands). Framestead's frame list and Splicery's list of movies to join.
//
// The items, their selection, the current item and the copy buffer live in a ListEditModel (the
// box's own, or one owned elsewhere, such as a FrameList's names); the box shows it and passes
// the user's clicks and keys into it. Whoever changes the model other than through the box calls
// itemsChanged(). Only the rows on screen are painted, so ten thousand names scroll as smoothly
// as ten.

#include "builder/listeditmodel.h"

#include <QListView>

#include <cstdint>

class LBEditItemModel;

class TLBEdit : public QListView {
    Q_OBJECT

public:
    explicit TLBEdit(QWidget* parent);
    ~TLBEdit() override;

    // The model shown; not owned when set here, and it must outlive the box (or be replaced).
    // Null goes back to the box's own.
    void setItems(ListEditModel* items);
    ListEditModel& items() { return *m_items; }
    const ListEditModel& items() const { return *m_items; }
    // Shows the model again after it was changed from outside: rows, selection, current item.
    // The scroll position stays where it was.
    void itemsChanged();

    bool ShowItems() const { return m_showItems; }
    void setShowItems(bool show);
    bool ShowIndex() const { return m_showIndex; }
    void setShowIndex(bool show);
    // Pen width of the raised border of unselected items (0 draws one-pixel lines).
    std::uint8_t BTNBorderWidth = 2;
    // Pixels added to the text height to give every item's height.
    std::uint8_t ExtraHeight = 10;

    // The editing commands, on the model, shown at once.
    void CopySelection();
    void DeleteSelection();
    void CutSelection();
    void SelectNone();
    void SelectAll();
    void PasteAt(int position);
    void PasteAtCurrent();
    void ReverseSelection();

    // The height every item has: the text height of "8" in the box's font plus ExtraHeight.
    int itemHeight() const;

signals:
    // The user clicked an item or moved the current item with the keyboard (the windows show
    // the current image then).
    void itemClicked();
    // The user changed which items are selected.
    void selectionEdited();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The view's selection and current index into the model, unless the box is showing the model.
    void takeSelectionFromView();

    ListEditModel m_ownItems;
    ListEditModel* m_items = &m_ownItems;
    LBEditItemModel* m_itemModel; // owned by the box (Qt parent)
    bool m_showItems = true;
    bool m_showIndex = true;
    bool m_showingModel = false;
};
