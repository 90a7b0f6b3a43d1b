/*
 * Builds the file-type box with the MR additions, passing only its parent.
 */
#include "components/mrfiltercombobox.h"

TMRFilterCombobox::TMRFilterCombobox(QWidget* parent) : TMRControl<TFilterComboBox>(parent) {}
