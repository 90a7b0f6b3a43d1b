/*
 * Shows the files of one folder through a FileListModel. The box keeps the folder, the mask and
 * the file type; each setter stores its value and calls rescan, which loads the model again with
 * all three. Row numbers are turned into model indexes, and the selection is read and set through
 * the view's selection model; single and multiple selection differ in how setItemIndex and
 * setSelected treat the other rows. Both a change of selection and a move of the current row emit
 * changed.
 */
#include "components/filelistbox.h"

#include "components/listitemdelegate.h"

#include <QDir>

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent), m_directory(QDir::currentPath()), m_model(new FileListModel(this)),
      m_delegate(new ListItemDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Every row is as high as the first, so the view never measures the rows it does not show.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFileListBox::changed);
    // A move of the current row that leaves the selection alone still reports; one click can
    // therefore emit changed twice.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TFileListBox::changed);
    rescan();
}

void TFileListBox::setDirectory(const QString& directory)
{
    // A relative name is resolved against the process's current folder.
    m_directory = QDir::cleanPath(QDir(directory).absolutePath());
    rescan();
}

void TFileListBox::setMask(const QString& mask)
{
    m_mask = FileMask(mask);
    rescan();
}

void TFileListBox::setFileType(TFileType type)
{
    m_fileType = type;
    rescan();
}

void TFileListBox::setMultiSelect(bool multiSelect)
{
    m_multiSelect = multiSelect;
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int TFileListBox::ItemHeight() const
{
    return m_delegate->itemHeight();
}

void TFileListBox::setItemHeight(int pixels)
{
    m_delegate->setItemHeight(pixels);
    scheduleDelayedItemsLayout();
}

void TFileListBox::rescan()
{
    m_model->load(m_directory, m_mask, m_fileType);
}

QStringList TFileListBox::Items() const
{
    QStringList items;
    items.reserve(count());
    for (int row = 0; row < count(); ++row) {
        items.append(item(row));
    }
    return items;
}

int TFileListBox::ItemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFileListBox::setItemIndex(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    // A row outside the list, such as -1, leaves no current row; single selection also clears the
    // selection, while multiple selection keeps it.
    if (!index.isValid()) {
        selectionModel()->setCurrentIndex({},
                                          m_multiSelect ? QItemSelectionModel::NoUpdate : QItemSelectionModel::Clear);
        return;
    }
    // With multiple selection, moving the current row does not select it; with single selection
    // that row becomes the only one selected.
    selectionModel()->setCurrentIndex(index, m_multiSelect ? QItemSelectionModel::NoUpdate
                                                           : QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

bool TFileListBox::Selected(int row) const
{
    return selectionModel()->isSelected(m_model->index(row, 0));
}

void TFileListBox::setSelected(int row, bool selected)
{
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid()) {
        return;
    }
    // Deselecting works the same way in both modes; selecting replaces the whole selection unless
    // multiple selection is on.
    if (!selected) {
        selectionModel()->select(index, QItemSelectionModel::Deselect);
    } else {
        selectionModel()->select(index,
                                 m_multiSelect ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    }
}

int TFileListBox::SelCount() const
{
    return static_cast<int>(selectionModel()->selectedRows().size());
}

QString TFileListBox::FileName() const
{
    const int row = ItemIndex();
    // The name is joined to the box's folder; with no current row the result is empty.
    return row < 0 ? QString() : QDir(m_directory).filePath(m_model->fileName(row));
}
