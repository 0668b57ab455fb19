/*
 * Implements the change-reporting setters and the field-by-field comparison of one routing
 * connection.
 */
#include "routingitem.h"

namespace {

template<typename T>
bool assignChanged(T &field, T value)
{
    // Deliberately ==, not a fuzzy compare: a NaN must count as a change.
    const bool changed = !(field == value);
    // Stored even when equal: writing -0.0 over 0.0 returns false, yet the sign changes.
    field = value;
    return changed;
}

} // namespace

bool RoutingItem::setActive(bool active)
{
    return assignChanged(m_active, active);
}

bool RoutingItem::setExclude(bool exclude)
{
    return assignChanged(m_exclude, exclude);
}

bool RoutingItem::setGain(double gain)
{
    return assignChanged(m_gain, gain);
}

bool RoutingItem::setDelay(double delay)
{
    return assignChanged(m_delay, delay);
}

// An item whose gain or delay is NaN is unequal even to itself.
bool RoutingItem::operator==(const RoutingItem &other) const
{
    return m_active == other.m_active && m_exclude == other.m_exclude
           && m_gain == other.m_gain && m_delay == other.m_delay;
}
