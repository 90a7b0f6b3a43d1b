/*
 * Builds the radio button; TMRControl takes only the parent here.
 */
#include "components/mrradiobutton.h"

TMRRadioButton::TMRRadioButton(QWidget* parent) : TMRControl<QRadioButton>(parent) {}
