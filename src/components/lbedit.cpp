/*
 * Shows a ListEditModel in a QListView. The list comes from setItems, or is the box's own
 * m_ownItems when that is null. LBEditItemModel hands the view only the text. The selection and
 * the current item live in the ListEditModel and are copied both ways: itemsChanged copies list to
 * view while m_showingModel is set, and the selection model's signals copy view to list otherwise.
 * Every editing command acts on the list and then calls itemsChanged, so a change made to the list
 * directly needs itemsChanged too before the view shows it.
 */
#include "components/lbedit.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

// The rows of a ListEditModel as Qt's views read them: the text only. Selection and the current
// item are mirrored by the box itself.
class LBEditItemModel : public QAbstractListModel {
public:
    // The model keeps the pointer without owning it; the list must stay alive until show replaces
    // it.
    LBEditItemModel(ListEditModel* items, QObject* parent) : QAbstractListModel(parent), m_items(items) {}

    // The reset makes the view drop every row along with its selection, which is why itemsChanged
    // rebuilds the selection afterwards.
    void show(ListEditModel* items)
    {
        beginResetModel();
        m_items = items;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_items->count(); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_items->count())
            return {};
        return QString::fromStdString(m_items->text(index.row()));
    }

private:
    ListEditModel* m_items;
};

namespace {

// Paints one item as a raised button (unselected) or a flat highlighted bar (selected), with its
// number in the top-left corner and its name centred, as the box's switches say.
class LBEditDelegate : public QStyledItemDelegate {
public:
    explicit LBEditDelegate(TLBEdit& box) : QStyledItemDelegate(&box), m_box(box) {}

    // Every row is as wide as the viewport and as high as itemHeight gives; with uniform item
    // sizes set, the view can use one answer for all rows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {m_box.viewport()->width(), m_box.itemHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = m_box.palette();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // Edges as the item's rectangle gives them, right and bottom exclusive.
        const int left = option.rect.left();
        const int top = option.rect.top();
        const int right = option.rect.left() + option.rect.width();
        const int bottom = option.rect.top() + option.rect.height();
        const QColor fill = palette.color(selected ? QPalette::Highlight : QPalette::Button);

        painter->save();
        // The clip keeps borders and text inside this row, off its neighbours.
        painter->setClipRect(option.rect);
        painter->fillRect(option.rect, fill);
        if (!selected) {
            QPen pen(Qt::white);
            pen.setWidth(m_box.BTNBorderWidth); // 0 is a one-pixel line
            painter->setPen(pen);
            // Light top and left edges with dark right and bottom edges give the raised look;
            // selected rows skip both and stay flat.
            painter->drawPolyline(QPolygon({QPoint(left, bottom), QPoint(left, top), QPoint(right - 1, top)}));
            pen.setColor(Qt::black);
            painter->setPen(pen);
            painter->drawPolyline(
                QPolygon({QPoint(right - 1, top), QPoint(right - 1, bottom - 1), QPoint(left, bottom - 1)}));
        }
        painter->setFont(m_box.font());
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        // Opaque mode, with the fill as background, lets the text cover whatever lies under it,
        // borders included.
        painter->setBackgroundMode(Qt::OpaqueMode);
        painter->setBackground(fill);
        const QFontMetrics metrics(m_box.font());
        const int textHeight = metrics.height();
        const QString number = QString::number(index.row() + 1);

        if (m_box.ShowItems()) {
            const QString name = index.data(Qt::DisplayRole).toString();
            // Example: right 200 and a name 60 px wide give x = 100 - 30 = 70.
            int x = right / 2 - metrics.horizontalAdvance(name) / 2;
            // Example: top 0, bottom 10 and text 16 high give y = 5 + 0 - 8 = -3, which the next
            // line raises to 4.
            int y = (bottom - top) / 2 + top - textHeight / 2;
            y = std::max(y, 4);
            QRect clip;
            if (m_box.ShowIndex()) {
                // Keeps the name to the right of the number, which is drawn from left + 6.
                x = std::max(x, metrics.horizontalAdvance(number) + 16);
                // The clip keeps a long name off the borders: 16 px on the left when the number is
                // shown (6 otherwise), 6 on the right and 4 at the top and bottom. Intersecting
                // with the row below keeps it inside the row as well.
                clip = QRect(QPoint(left + 16, top + 4), QPoint(right - 6 - 1, bottom - 4 - 1));
            } else {
                x = std::max(x, 6);
                clip = QRect(QPoint(left + 6, top + 4), QPoint(right - 6 - 1, bottom - 4 - 1));
            }
            painter->save();
            painter->setClipRect(clip.intersected(option.rect));
            drawText(*painter, metrics, x, y, name);
            painter->restore();
        }
        if (m_box.ShowIndex()) {
            if (m_box.ShowItems()) {
                // With both switches on, the number sits in the top-left corner; shown alone, it
                // is centred the way the name is.
                drawText(*painter, metrics, left + 6, top + 6, number);
            } else {
                const int x = right / 2 - metrics.horizontalAdvance(number) / 2;
                const int y = (bottom - top) / 2 + top - textHeight / 2;
                drawText(*painter, metrics, x, y, number);
            }
        }
        painter->restore();
    }

private:
    // Text with its top-left corner at (x, y), on an opaque background in the fill colour.
    static void drawText(QPainter& painter, const QFontMetrics& metrics, int x, int y, const QString& text)
    {
        // Filling the text's own box first blanks anything already drawn beneath it.
        const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
        painter.fillRect(box, painter.background());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }

    TLBEdit& m_box;
};

} // namespace

TLBEdit::TLBEdit(QWidget* parent) : QListView(parent), m_itemModel(new LBEditItemModel(m_items, this))
{
    setModel(m_itemModel);
    setItemDelegate(new LBEditDelegate(*this));
    // Shift and Ctrl clicks extend the selection; takeSelectionFromView then copies it into the
    // list.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    // Items are as wide as the box: a new width lays them out again.
    setResizeMode(QListView::Adjust);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // m_showingModel filters out the changes itemsChanged makes itself, so only the user's edits
    // reach the list and raise selectionEdited.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_showingModel) {
            takeSelectionFromView();
            emit selectionEdited();
        }
    });
    // The current row goes into the list as well, -1 when there is none.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!m_showingModel)
            m_items->setCurrentItem(current.isValid() ? current.row() : -1);
    });
}

TLBEdit::~TLBEdit() = default;

void TLBEdit::setItems(ListEditModel* items)
{
    // A null list falls back to the box's own list, so m_items is never null.
    m_items = items != nullptr ? items : &m_ownItems;
    itemsChanged();
}

void TLBEdit::itemsChanged()
{
    m_showingModel = true;
    // The scroll position is taken before the reset and set again afterwards, so an edit leaves
    // the rows where the user scrolled them.
    const int scrolled = verticalScrollBar()->value();
    m_itemModel->show(m_items);
    // The selection as ranges of neighbouring rows: one range for a block, however long.
    QItemSelection selection;
    const int count = m_items->count();
    // Example: selected rows 2, 3, 4 and 7 become the ranges 2–4 and 7–7.
    for (int row = 0; row < count; ++row) {
        if (!m_items->isSelected(row))
            continue;
        int last = row;
        while (last + 1 < count && m_items->isSelected(last + 1))
            ++last;
        selection.select(m_itemModel->index(row), m_itemModel->index(last));
        row = last;
    }
    // ClearAndSelect replaces whatever selection remains after the reset.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int current = m_items->currentItem();
    // NoUpdate moves the focus without touching the selection just set.
    selectionModel()->setCurrentIndex(current >= 0 ? m_itemModel->index(current) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(scrolled);
    m_showingModel = false;
}

void TLBEdit::takeSelectionFromView()
{
    // Every row is cleared first and only the view's ranges are set again; row < count skips any
    // range that reaches past the end of the list.
    const int count = m_items->count();
    for (int row = 0; row < count; ++row)
        m_items->setSelected(row, false);
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < count; ++row)
            m_items->setSelected(row, true);
}

void TLBEdit::setShowItems(bool show)
{
    m_showItems = show;
    viewport()->update();
}

void TLBEdit::setShowIndex(bool show)
{
    m_showIndex = show;
    viewport()->update();
}

int TLBEdit::itemHeight() const
{
    return QFontMetrics(font()).height() + ExtraHeight;
}

void TLBEdit::CopySelection()
{
    m_items->CopySelection();
}

void TLBEdit::DeleteSelection()
{
    m_items->DeleteSelection();
    // Each command that can change the rows or the selection redraws the whole view from the list
    // afterwards.
    itemsChanged();
}

void TLBEdit::CutSelection()
{
    m_items->CutSelection();
    itemsChanged();
}

void TLBEdit::SelectNone()
{
    m_items->SelectNone();
    itemsChanged();
}

void TLBEdit::SelectAll()
{
    m_items->SelectAll();
    itemsChanged();
}

void TLBEdit::PasteAt(int position)
{
    m_items->PasteAt(position);
    itemsChanged();
}

void TLBEdit::PasteAtCurrent()
{
    m_items->PasteAtCurrent();
    itemsChanged();
}

void TLBEdit::ReverseSelection()
{
    m_items->ReverseSelection();
    itemsChanged();
}

void TLBEdit::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the list's pop-up menu (cut, paste ...) and leaves the selection
    // as it is, so that the menu acts on what the user selected.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
    // Only a left click that lands on an item emits itemClicked; a click on the empty space below
    // the last row does not.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit itemClicked();
}

void TLBEdit::keyPressEvent(QKeyEvent* event)
{
    // A key emits itemClicked only when it moved the current row, as Down does and a lone Shift
    // does not.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    if (currentIndex() != before)
        emit itemClicked();
}

void TLBEdit::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // Every item is as high as the font's text, so a new font lays the rows out again.
    if (event->type() == QEvent::FontChange)
        scheduleDelayedItemsLayout();
}
