#pragma once
// A bitmap button that can be docked in its parent with Align.

#include "components/alignable.h"
#include "components/bitbtn.h"

class TABitbtn : public TAlignable<TBitBtn> {
    Q_OBJECT

public:
    explicit TABitbtn(QWidget* parent);
};
