/*
 * Builds the alignable radio button on its parent.
 */
#include "components/aradiobtn.h"

TARadioBtn::TARadioBtn(QWidget* parent) : TAlignable<QRadioButton>(parent) {}
