/*
 * Paints each row shifted right by its indent steps and widens its size hint by the same amount,
 * forcing the height to the fixed item height when one is set.
 */
#include "components/listitemdelegate.h"

ListItemDelegate::ListItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row with indent 2 and the default step of 12 starts 24 pixels in; a row without the role
    // reads as 0 and paints unchanged.
    const int indent = index.data(kIndentRole).toInt() * m_indentStep;
    if (indent == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + indent);
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += index.data(kIndentRole).toInt() * m_indentStep;
    if (m_itemHeight > 0) {
        size.setHeight(m_itemHeight);
    }
    return size;
}
