/*
 * Builds the alignable speed button on its parent.
 */
#include "components/aspeedbutton.h"

TASpeedButton::TASpeedButton(QWidget* parent) : TAlignable<TSpeedButton>(parent) {}
