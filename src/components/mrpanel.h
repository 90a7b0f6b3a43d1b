#pragma once
// The programs' panel: a container with a caption, bevels and a coloured border drawn on chosen
// sides only, a one-pixel black line on other chosen sides, a caption that can sit at the top,
// middle or bottom, and the MR events (a window lets the user drag a panel's edge by answering
// its hit test with an edge code). Files dropped on it go to OnDroped when that is set.
//
// Children docked with Align sit inside the borders and bevels: the contents margins are kept at
// the room they take (see updateClientArea).

#include "components/mrcontrol.h"

#include <QColor>
#include <QString>
#include <QWidget>

class TMRPanel : public TMRControl<QWidget> {
    Q_OBJECT

public:
    explicit TMRPanel(QWidget* parent);

    TSides BevelSides() const { return m_bevelSides; }
    void setBevelSides(TSides sides);
    QColor BorderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    TSides BorderSides() const { return m_borderSides; }
    void setBorderSides(TSides sides);
    TVerticalAlignment VerticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(TVerticalAlignment alignment);

    TPanelBevel BevelInner() const { return m_bevelInner; }
    void setBevelInner(TPanelBevel bevel);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(TPanelBevel bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int pixels);
    int BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int pixels);
    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment alignment);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // The fill colour inside the bevels. The caption is drawn in the palette's window-text colour
    // with the widget's font.
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);

    // Called with the dropped files' names; while it is set the panel accepts file drops.
    void setOnDroped(TWMNDropFilesEvent handler);
    const TWMNDropFilesEvent& OnDroped() const { return m_onDroped; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void borderStyleChanged() override;

private:
    void updateClientArea();

    TSides m_bevelSides = kAllSides;
    QColor m_borderColor;
    TSides m_borderSides;
    TVerticalAlignment m_verticalAlignment = vaCenter;
    TPanelBevel m_bevelInner = bvNone;
    TPanelBevel m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TAlignment m_alignment = taCenter;
    QString m_caption;
    QColor m_color;
    TWMNDropFilesEvent m_onDroped;
};
