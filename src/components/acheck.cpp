/*
 * Adds only alignment docking to the check box.
 */
#include "components/acheck.h"

TACheck::TACheck(QWidget* parent) : TAlignable<QCheckBox>(parent) {}
