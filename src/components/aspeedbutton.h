#pragma once
// A speed button that can be docked in its parent with Align.

#include "components/alignable.h"
#include "components/speedbutton.h"

class TASpeedButton : public TAlignable<TSpeedButton> {
    Q_OBJECT

public:
    explicit TASpeedButton(QWidget* parent);
};
