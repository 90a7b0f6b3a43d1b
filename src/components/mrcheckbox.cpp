/*
 * Only forwards the parent to the MR wrapper around a check box.
 */
#include "components/mrcheckbox.h"

TMRCheckBox::TMRCheckBox(QWidget* parent) : TMRControl<QCheckBox>(parent) {}
