#pragma once

#include <QMetaType>

// One connection of the routing matrix, from one input to one output.
// Default: inactive, not excluded, gain 0, delay 0.
class RoutingItem
{
public:
    bool isActive() const { return m_active; }
    bool isExcluded() const { return m_exclude; }
    double gain() const { return m_gain; }
    double delay() const { return m_delay; }

    // The setters return whether the value changed; doubles compare with ==,
    // so a NaN always counts as a change.
    bool setActive(bool active);
    bool setExclude(bool exclude);
    bool setGain(double gain);
    bool setDelay(double delay);

    bool operator==(const RoutingItem &other) const;
    bool operator!=(const RoutingItem &other) const { return !(*this == other); }

private:
    bool m_active = false;
    bool m_exclude = false;
    double m_gain = 0.0;
    double m_delay = 0.0;
};

Q_DECLARE_TYPEINFO(RoutingItem, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RoutingItem)
