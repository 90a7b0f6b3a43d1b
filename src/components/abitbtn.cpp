/*
 * Adds only alignment docking to the bitmap button.
 */
#include "components/abitbtn.h"

TABitbtn::TABitbtn(QWidget* parent) : TAlignable<TBitBtn>(parent) {}
