#pragma once

// What a box of the signal-flow view stands for, and the states a box is
// drawn in. The designer window and the signal-flow window keep the selected
// editor page and the selected box in step through ComponentId.
namespace SignalFlow {

// The component types; the numbers are those the designer window maps to its
// pages.
enum ComponentType {
    Input = 1,          // the input box of a diagram (index always 0)
    MasterEq = 2,       // the master and room EQ box of an input (input index)
    Crossover = 3,      // the crossover box of an output (output index)
    ChannelEqDelay = 4, // the channel EQ and delay box, a member of the output's Speaker group
    Limiter = 5,        // the limiter box of an output
    Speaker = 6,        // the speaker group of an output: its channel-EQ box and its speaker box
};

enum ElementState {
    Normal = 0,
    Highlighted = 1, // the mouse is over the box or over another box of its group
    Active = 2,      // the box belongs to the active component
};

// A component: its type (a ComponentType, kept as int so that any number
// travels unchanged) and its index. Passed by value through direct
// connections only; it is deliberately not a registered meta type.
struct ComponentId
{
    int type = 0;
    int index = 0;

    constexpr ComponentId() = default;
    constexpr ComponentId(int componentType, int componentIndex)
        : type(componentType), index(componentIndex)
    {
    }

    constexpr bool operator==(const ComponentId &other) const
    {
        return type == other.type && index == other.index;
    }
    constexpr bool operator!=(const ComponentId &other) const { return !(*this == other); }
};

} // namespace SignalFlow
