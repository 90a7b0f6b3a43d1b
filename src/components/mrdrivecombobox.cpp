/*
 * Builds the drive box with the MR additions, passing only its parent.
 */
#include "components/mrdrivecombobox.h"

TMRDriveCombobox::TMRDriveCombobox(QWidget* parent) : TMRControl<TDriveComboBox>(parent) {}
