#pragma once
// A file-type box with the MR additions (see TMRControl).

#include "components/filtercombobox.h"
#include "components/mrcontrol.h"

class TMRFilterCombobox : public TMRControl<TFilterComboBox> {
    Q_OBJECT

public:
    explicit TMRFilterCombobox(QWidget* parent);
};
