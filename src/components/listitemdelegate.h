#pragma once
// Draws the rows of the file and directory lists: every row the same height (ItemHeight; 0 keeps
// the style's), and indented by kIndentRole steps, so that a flat list can show a folder tree.

#include <QStyledItemDelegate>

#include <algorithm>

class ListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The model's role that holds a row's indentation, in steps.
    static constexpr int kIndentRole = Qt::UserRole + 100;

    explicit ListItemDelegate(QObject* parent);

    int itemHeight() const { return m_itemHeight; }
    void setItemHeight(int pixels) { m_itemHeight = std::max(pixels, 0); }
    int indentStep() const { return m_indentStep; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_itemHeight = 0;
    int m_indentStep = 12;
};
