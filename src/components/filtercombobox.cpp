/*
 * Parses the filter text into combo entries, each holding its mask as item data. The chosen
 * entry's mask is pushed into the linked file list whenever the choice, the filter or the list
 * changes.
 */
#include "components/filtercombobox.h"

#include "components/filelistbox.h"

namespace {

const QString kAllFiles = QStringLiteral("*.*");

} // namespace

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, &TFilterComboBox::applyMask);
    setFilter(QStringLiteral("All files (*.*)|*.*"));
}

void TFilterComboBox::setFilter(const QString& filter)
{
    m_filter = filter;
    const QStringList parts = filter.split(u'|');
    {
        // With signals blocked, clear and addItem do not set the mask at every step; applyMask
        // runs once, after the first entry is chosen.
        const QSignalBlocker quiet(this);
        clear();
        for (qsizetype i = 0; i < parts.size(); i += 2) {
            // "A|*.a|" splits into "A", "*.a" and "", so the empty last piece adds no entry;
            // "A|*.a|B" adds B with "*.*".
            if (parts[i].isEmpty() && i + 1 >= parts.size()) {
                break; // a trailing '|'
            }
            const QString mask =
                i + 1 < parts.size() && !parts[i + 1].trimmed().isEmpty() ? parts[i + 1].trimmed() : kAllFiles;
            addItem(parts[i], mask);
        }
        setCurrentIndex(count() > 0 ? 0 : -1);
    }
    applyMask();
}

QString TFilterComboBox::Mask() const
{
    const QString mask = currentData().toString();
    return mask.isEmpty() ? kAllFiles : mask;
}

void TFilterComboBox::setFileList(TFileListBox* fileList)
{
    m_fileList = fileList;
    applyMask();
}

void TFilterComboBox::applyMask()
{
    // Comparing first keeps the list from being given the same mask again.
    if (m_fileList != nullptr && m_fileList->Mask() != Mask()) {
        m_fileList->setMask(Mask());
    }
}
