/*
 * Builds the directory list box with the MR additions, passing only its parent.
 */
#include "components/mrdirectorylistbox.h"

TMRDirectoryListbox::TMRDirectoryListbox(QWidget* parent) : TMRControl<TDirectoryListBox>(parent) {}
