/*
 * Builds a small preset structure for tests in its constructor: first the elements with their
 * types, defaults and limits, then the rules that nest them. A write through setValue passes the
 * checks made here before the base class sees it, and a refusal returns false without touching the
 * preset. recommendedRange and dependentAddresses belong together: the first reads the headroom to
 * bound the gain, the second names the gain as the element affected when the headroom changes. The
 * static address helpers give the overrides and the tests the same addresses.
 */
#pragma once

#include "devicepreset.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <memory>

// A small family for the preset binding tests:
// configuration -> device -> name, mute, polarity, limiter-active (bools),
// gain (double -80..20 dB), headroom (double 0..20 dB), taps (int 0..64),
// delay (int 0..9548 samples), mode (value list "Off", "On", "Auto"),
// inputtype (int 0..255), colour (text from the list "red", "green"), notes
// (text), output (1..2) -> level (double -60..0 dB), characteristic (value
// list "Critical", "Bessel", "Butterworth", "Linkwitz-Riley").
//
// Its rules refuse a number outside its element's range and a name that
// DevicePreset::isValidName refuses; a colour outside its list throws
// IllegalItemData. The gain is recommended between -40 dB and the headroom,
// so a headroom change moves the gain's recommended range.
class TestPresetDescription : public PresetDescription
{
public:
    TestPresetDescription()
    {
        setRootItemTag(QStringLiteral("configuration"));
        setHasRoutingMatrix(false);
        // The three containers carry no value of their own: their type is Void and they get no
        // default.
        add("Configuration", "configuration", QMetaType::Void);
        add("Device", "device", QMetaType::Void);
        add("Output", "output", QMetaType::Void);
        add("Name", "name", QMetaType::QString, QStringLiteral("Test"));
        add("Notes", "notes", QMetaType::QString, QStringLiteral("first line"));
        add("Mute", "mute", QMetaType::Bool, false);
        add("Polarity", "polarity", QMetaType::Bool, false);
        add("Limiter", "limiter-active", QMetaType::Bool, true);
        TreeItemDescription *gain = add("Gain", "gain", QMetaType::Double, 0.0);
        gain->setMin(-80);
        gain->setMax(20);
        gain->setTransformFactor(10);
        gain->setUnit(QStringLiteral("dB"));
        // While the headroom stands at its default of 6 dB, a gain between 6 and 20 dB is allowed
        // but lies outside the recommended range.
        TreeItemDescription *headroom = add("Headroom", "headroom", QMetaType::Double, 6.0);
        headroom->setMin(0);
        headroom->setMax(20);
        headroom->setTransformFactor(10);
        TreeItemDescription *taps = add("Taps", "taps", QMetaType::Int, 16);
        taps->setMin(0);
        taps->setMax(64);
        TreeItemDescription *delay = add("Delay", "delay", QMetaType::Int, 0);
        delay->setMin(0);
        delay->setMax(9548);
        TreeItemDescription *inputType = add("Input type", "inputtype", QMetaType::Int, 1);
        inputType->setMin(0);
        inputType->setMax(255);
        TreeItemDescription *mode = add("Mode", "mode", TreeItemDescription::EnumType, QStringLiteral("Off"));
        mode->setValueList({QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto")});
        TreeItemDescription *colour = add("Colour", "colour", QMetaType::QString, QStringLiteral("red"));
        colour->setValueList({QStringLiteral("red"), QStringLiteral("green")});
        TreeItemDescription *level = add("Level", "level", QMetaType::Double, 0.0);
        level->setMin(-60);
        level->setMax(0);
        level->setTransformFactor(10);
        TreeItemDescription *characteristic =
            add("Characteristic", "characteristic", TreeItemDescription::EnumType, QStringLiteral("Butterworth"));
        characteristic->setValueList({QStringLiteral("Critical"), QStringLiteral("Bessel"),
                                      QStringLiteral("Butterworth"), QStringLiteral("Linkwitz-Riley")});

        // The rules refer to elements by the tags given to add, so a tag must be spelled the same
        // in both places. A minimum and maximum of 1 ask for exactly one child.
        rule("configuration", "device", 1, 1);
        for (const char *tag : {"name", "notes", "mute", "polarity", "limiter-active", "gain", "headroom",
                                "taps", "delay", "inputtype", "mode", "colour"})
            rule("device", tag, 1, 1);
        rule("device", "output", 1, 2);
        rule("output", "level", 1, 1);
        rule("output", "characteristic", 1, 1);
    }

    bool setValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        // The address must name an item that the preset holds; the description of that item
        // decides which checks apply.
        const TreeItemDescription *d = preset->item(address)->description();
        if (d->type() == QMetaType::Int || d->type() == QMetaType::Double) {
            bool ok = false;
            // Numeric text converts too, so "12" counts as 12, while "abc" clears ok and is
            // refused. Both limits are allowed values: a gain of 20 passes, 20.5 does not.
            const double x = value.toDouble(&ok);
            if (!ok || x < d->min() || x > d->max())
                return false;
        }
        if (d->xmlTag() == QLatin1String("name") && !DevicePreset::isValidName(value.toString()))
            return false;
        // The value lists are not looked at here, so a colour reaches the base class as given.
        return PresetDescription::setValue(preset, address, value);
    }

    QPair<double, double> recommendedRange(const DevicePreset *preset,
                                           const TreeItemAddress &address) const override
    {
        // The upper end is read from the preset at each call: -40 to 6 with a headroom of 6 dB,
        // -40 to 10 once the headroom is 10.
        if (address == gainAddress())
            return {-40.0, preset->value(headroomAddress()).toDouble()};
        return PresetDescription::recommendedRange(preset, address);
    }

    // The dependency runs one way: a headroom change names the gain, a gain change names nothing.
    // An element whose value recommendedRange reads must be covered here, or a caller is not told
    // that the range has moved.
    QList<TreeItemAddress> dependentAddresses(const TreeItemAddress &changed) const override
    {
        if (changed == headroomAddress())
            return {gainAddress()};
        return {};
    }

    static TreeItemAddress at(const char *tag) { return TreeItemAddress{"device", tag}; }
    static TreeItemAddress gainAddress() { return at("gain"); }
    static TreeItemAddress headroomAddress() { return at("headroom"); }
    // A device can hold two outputs, so the number n stands between the output's tag and the tag
    // of its child.
    static TreeItemAddress outputAt(int n, const char *tag) { return TreeItemAddress{"device", "output", n, tag}; }

private:
    TreeItemDescription *add(const char *name, const char *tag, int type, const QVariant &value = {})
    {
        TreeItemDescription *d = addItemDescription(QLatin1String(name), QLatin1String(tag), type);
        // Only an invalid QVariant means "no default"; false and 0 are valid and are set.
        if (value.isValid())
            d->setDefaultValue(value);
        return d;
    }
    void rule(const char *parent, const char *child, int minimum, int maximum)
    {
        addChildRule(QLatin1String(parent), QLatin1String(child), minimum, maximum);
    }
};
