#pragma once
// A drive box with the MR additions (see TMRControl).

#include "components/drivecombobox.h"
#include "components/mrcontrol.h"

class TMRDriveCombobox : public TMRControl<TDriveComboBox> {
    Q_OBJECT

public:
    explicit TMRDriveCombobox(QWidget* parent);
};
