/*
 * Builds the file list box with the MR additions, passing only its parent.
 */
#include "components/mrfilelistbox.h"

TMRFileListBox::TMRFileListBox(QWidget* parent) : TMRControl<TFileListBox>(parent) {}
