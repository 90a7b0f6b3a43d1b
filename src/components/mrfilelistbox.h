#pragma once
// A file list box with the MR additions (see TMRControl).

#include "components/filelistbox.h"
#include "components/mrcontrol.h"

class TMRFileListBox : public TMRControl<TFileListBox> {
    Q_OBJECT

public:
    explicit TMRFileListBox(QWidget* parent);
};
