#pragma once
// A directory list box with the MR additions (see TMRControl); windows let the user drag its lower edge.

#include "components/directorylistbox.h"
#include "components/mrcontrol.h"

class TMRDirectoryListbox : public TMRControl<TDirectoryListBox> {
    Q_OBJECT

public:
    explicit TMRDirectoryListbox(QWidget* parent);
};
