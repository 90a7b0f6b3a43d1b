/*
 * Keeps each child's alignment as a property on the child, and in setGeometry places the visible
 * docked children one kind at a time in kDockingOrder, each cutting its size off the rectangle
 * that is left. Each Entry remembers the size the widget claims (own) and the size the layout last
 * gave it (assigned). Any size differing from assigned, seen by the event filter or at the start
 * of setGeometry, becomes the new own size. m_arranging marks the layout's own placing, so the
 * resize, show and hide events it causes do not start another pass.
 */
#include "components/alignlayout.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// The alignment is kept on the widget itself so that it survives a parent that has no AlignLayout.
constexpr char kAlignProperty[] = "Align";

constexpr TAlign kDockingOrder[] = {alTop, alBottom, alLeft, alRight, alClient};

} // namespace

AlignLayout::AlignLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AlignLayout::~AlignLayout()
{
    // The layout owns its items but not the widgets: each widget stops being watched and only its
    // item is deleted.
    for (Entry& entry : m_entries) {
        if (QWidget* widget = entry.item->widget()) {
            widget->removeEventFilter(this);
        }
        delete entry.item;
    }
}

void AlignLayout::setAlign(QWidget* widget, TAlign align)
{
    if (widget == nullptr) {
        return;
    }
    // Stored first, so the alignment is kept even when no AlignLayout takes it.
    widget->setProperty(kAlignProperty, static_cast<int>(align));
    QWidget* parent = widget->parentWidget();
    if (parent == nullptr) {
        return;
    }
    auto* layout = qobject_cast<AlignLayout*>(parent->layout());
    if (layout == nullptr) {
        // Another kind of layout is never replaced, and alNone never creates a layout.
        if (parent->layout() != nullptr || align == alNone) {
            return;
        }
        layout = new AlignLayout(parent);
    }
    layout->dock(widget, align);
}

TAlign AlignLayout::align(const QWidget* widget)
{
    const QVariant value = widget->property(kAlignProperty);
    return value.isValid() ? static_cast<TAlign>(value.toInt()) : alNone;
}

void AlignLayout::dock(QWidget* widget, TAlign align)
{
    const int index = indexOf(widget);
    if (align == alNone) {
        // takeAt also stops watching the widget; the widget stays where it is.
        if (index >= 0) {
            delete takeAt(index);
        }
        return;
    }
    if (index >= 0) {
        // A widget already docked keeps its place in the list and its own size; only its kind
        // changes.
        m_entries[static_cast<std::size_t>(index)].align = align;
    } else {
        addChildWidget(widget);
        // Its present size becomes its own; assigned stays empty until the first placement.
        m_entries.push_back({new QWidgetItem(widget), align, widget->size(), QSize()});
        // A docked widget that someone else resizes (a window restoring a height, the user
        // dragging an edge) moves its neighbours, as it would when docked by hand.
        widget->installEventFilter(this);
    }
    invalidate();
    rearrange();
}

int AlignLayout::indexOf(const QWidget* widget) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].item->widget() == widget) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void AlignLayout::addItem(QLayoutItem* item)
{
    // Items added through the plain QLayout interface fill the client area.
    m_entries.push_back({item, alClient, item->widget() != nullptr ? item->widget()->size() : QSize(), QSize()});
    if (QWidget* widget = item->widget()) {
        widget->installEventFilter(this);
    }
    invalidate();
}

int AlignLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QLayoutItem* AlignLayout::itemAt(int index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return m_entries[static_cast<std::size_t>(index)].item;
}

QLayoutItem* AlignLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_entries[static_cast<std::size_t>(index)].item;
    // The caller now owns the returned item.
    m_entries.erase(m_entries.begin() + index);
    if (QWidget* widget = item->widget()) {
        widget->removeEventFilter(this);
    }
    invalidate();
    return item;
}

void AlignLayout::rearrange()
{
    // Skipped while placing, so a resize caused by placing does not start a nested pass.
    if (QWidget* parent = parentWidget(); parent != nullptr && !m_arranging) {
        setGeometry(parent->contentsRect());
    }
}

void AlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_arranging) {
        return;
    }
    m_arranging = true;
    // A widget resized since the layout last placed it (while hidden its resize event comes only
    // when it is shown, after this) keeps that size as its own.
    for (Entry& entry : m_entries) {
        if (QWidget* widget = entry.item->widget(); widget != nullptr && widget->size() != entry.assigned) {
            entry.own = widget->size();
        }
    }
    QRect rest = rect;
    for (TAlign kind : kDockingOrder) {
        for (Entry& entry : m_entries) {
            QWidget* widget = entry.item->widget();
            if (entry.align != kind || widget == nullptr || !widget->isVisibleTo(parentWidget())) {
                continue;
            }
            // A dock takes its own size but never more than is left, and never a negative size
            // once the rest is used up. Example: in 100 rows, a top dock of 30 takes rows 0 to 29
            // and leaves 70.
            const int height = std::min(entry.own.height(), std::max(rest.height(), 0));
            const int width = std::min(entry.own.width(), std::max(rest.width(), 0));
            switch (kind) {
            case alTop:
                widget->setGeometry(rest.left(), rest.top(), std::max(rest.width(), 0), height);
                rest.setTop(rest.top() + height);
                break;
            case alBottom:
                // QRect's bottom is inclusive: with rows 30 to 99 left and a 20-high dock, the
                // widget starts at 99 + 1 - 20 = 80 and the rest ends at 79.
                widget->setGeometry(rest.left(), rest.bottom() + 1 - height, std::max(rest.width(), 0), height);
                rest.setBottom(rest.bottom() - height);
                break;
            case alLeft:
                widget->setGeometry(rest.left(), rest.top(), width, std::max(rest.height(), 0));
                rest.setLeft(rest.left() + width);
                break;
            case alRight:
                widget->setGeometry(rest.right() + 1 - width, rest.top(), width, std::max(rest.height(), 0));
                rest.setRight(rest.right() - width);
                break;
            // The rest is not shrunk, so several client widgets share one rectangle.
            case alClient:
                widget->setGeometry(rest.left(), rest.top(), std::max(rest.width(), 0), std::max(rest.height(), 0));
                break;
            case alNone:
                break;
            }
            // Recorded so a late resize from this placing, or the check at the next pass, is not
            // taken as the widget's own size.
            entry.assigned = widget->size();
        }
    }
    m_arranging = false;
}

QSize AlignLayout::sizeHint() const
{
    // Built from the inside out: the client widgets, then the side docks around them.
    int width = 0;
    int height = 0;
    for (const Entry& entry : m_entries) {
        if (entry.align == alClient && !entry.item->isEmpty()) {
            width = std::max(width, entry.item->sizeHint().width());
            height = std::max(height, entry.item->sizeHint().height());
        }
    }
    for (const Entry& entry : m_entries) {
        const QWidget* widget = entry.item->widget();
        if (widget == nullptr || entry.item->isEmpty()) {
            continue;
        }
        // Side docks count the widget's current size. Example: a 200x100 client, a left dock 50
        // wide and 80 high, and a top dock 30 high and 250 wide give 250 x 130.
        if (entry.align == alLeft || entry.align == alRight) {
            width += widget->width();
            height = std::max(height, widget->height());
        }
    }
    for (const Entry& entry : m_entries) {
        const QWidget* widget = entry.item->widget();
        if (widget == nullptr || entry.item->isEmpty()) {
            continue;
        }
        if (entry.align == alTop || entry.align == alBottom) {
            height += widget->height();
            width = std::max(width, widget->width());
        }
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize AlignLayout::minimumSize() const
{
    // No minimum: the parent may shrink to nothing, and setGeometry clips the docks instead.
    return {0, 0};
}

bool AlignLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && !m_arranging) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const int index = widget != nullptr ? indexOf(widget) : -1;
        if (index >= 0) {
            // A resize the layout did not make (its own may arrive late, for hidden widgets) is
            // the widget's new size of its own.
            Entry& entry = m_entries[static_cast<std::size_t>(index)];
            if (widget->size() != entry.assigned) {
                entry.own = widget->size();
            }
            rearrange();
        }
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !m_arranging) {
        rearrange();
    }
    // The event is passed on, never swallowed.
    return QLayout::eventFilter(watched, event);
}
