#pragma once

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QPointer>

class EqGui;
class QActionGroup;
class UiStyle;

// The draggable marker of one EQ band on the EQ plot's canvas: its numbered
// picture stands at the band's frequency and gain (at -3 dB for low and high
// passes, at 0 dB for allpasses), grows into its hover picture under the
// pointer, and has a context menu that switches the band and changes its type.
class EqMarker : public QLabel
{
    Q_OBJECT

public:
    // A marker for band `index` (0-based; also the icon number) on the plot's
    // canvas, hidden until the plot places it.
    EqMarker(int index, const UiStyle &style, EqGui *plot);
    ~EqMarker() override;

    int index() const { return m_index; }
    int type() const { return m_type; }
    bool isHovered() const { return m_hovered; }
    // Highlighted from outside, or a quality drag runs on the band.
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // One checkable type action per name (property "typeId" = its position);
    // choosing one sets the band's type through the plot.
    void setTypeNames(const QStringList &names);
    // The band's type position; checks its action (none for a position
    // outside the names).
    void setType(int type);
    QActionGroup *typeGroup() const { return m_typeGroup; }
    // The plot's "EQ %1" action of this band, shown first in the menu.
    void setActiveAction(QAction *action) { m_activeAction = action; }
    QAction *activeAction() const { return m_activeAction; }

    // Moves the marker's centre to the frequency (Hz) and gain (dB) of a band
    // of its type, on the plot's x axis and marker axis.
    void placeAt(double frequency, double gain);
    // The band frequency the marker's centre stands at, in whole hertz.
    double frequencyFromPosition() const;
    // The band gain the marker's centre stands for, in steps of 0.1 dB: -6 for
    // the 6 dB passes, -12 for the 12 dB passes, 0 for allpasses.
    double gainFromPosition() const;
    // From the marker's top-left corner to its centre (11 for 21 pixels).
    QPoint centreOffset() const;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showNormalPicture();

    int m_index;
    int m_type = 9;
    bool m_hovered = false;
    bool m_selected = false;
    EqGui *m_plot;
    QActionGroup *m_typeGroup = nullptr;
    QPointer<QAction> m_activeAction;
    QIcon m_icon;
    const UiStyle &m_style;
};
