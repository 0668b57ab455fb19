/*
 * Answers a preset's questions about its project by translating context addresses into calls on
 * the project database. value() and has() read the database on each call and keep no copy, so
 * presets learn of a change only through valueChanged(), which the two notification methods emit.
 * Whoever changes the device settings or the amplifier characteristic must see that the matching
 * method is called, or values derived from the old state remain.
 */
#include "orvpresetcontext.h"

#include "abstractmeasurementlist.h"
#include "abstractprojectdatabase.h"
#include "amplifiercharacteristic.h"
#include "orvdevicemodels.h"
#include "orvpresethelpers.h"

#include <QDebug>

namespace {

const QString deviceTypeIdTag = QStringLiteral("device-type-id");
const QString availableInputsTag = QStringLiteral("available-inputs");
const QString amplifierCharacteristicTag = QStringLiteral("amplifier-characteristic");
const QString measurementDelayTag = QStringLiteral("measurement-delay");
const QString measurementVoltageTag = QStringLiteral("measurement-voltage");

} // namespace

OrvPresetContext::OrvPresetContext(const AbstractProjectDatabase *database)
    : PresetContext(nullptr)
    , m_database(database)
{
}

OrvPresetContext::~OrvPresetContext() = default;

TreeItemAddress OrvPresetContext::deviceTypeIdAddress()
{
    return Orv::contextAddress().subAddress(deviceTypeIdTag);
}

TreeItemAddress OrvPresetContext::availableInputsAddress()
{
    return Orv::contextAddress().subAddress(availableInputsTag);
}

TreeItemAddress OrvPresetContext::amplifierCharacteristicAddress()
{
    return Orv::contextAddress().subAddress(amplifierCharacteristicTag);
}

TreeItemAddress OrvPresetContext::measurementDelayAddress(int measurementId)
{
    return Orv::contextAddress().subAddress(measurementDelayTag, measurementId);
}

TreeItemAddress OrvPresetContext::measurementVoltageAddress(int measurementId)
{
    return Orv::contextAddress().subAddress(measurementVoltageTag, measurementId);
}

QVariant OrvPresetContext::value(const TreeItemAddress &address) const
{
    if (!m_database || address.isEmpty())
        return {};

    // The three project-wide keys are compared as whole addresses, index included, before the
    // measurement keys, which are recognised by their last tag alone.
    if (address == deviceTypeIdAddress())
        return m_database->projectDeviceTypeId();
    if (address == availableInputsAddress())
        return QVariant::fromValue(Orv::availableInputs(m_database->projectDeviceTypeId()));
    if (address == amplifierCharacteristicAddress()) {
        // The static initialiser registers the pointer type once, at the first request for it.
        static const int registered =
            qRegisterMetaType<const AmplifierCharacteristic *>("const AmplifierCharacteristic*");
        Q_UNUSED(registered)
        return QVariant::fromValue(m_database->amplifierCharacteristic());
    }

    const QString tag = address.lastTag();
    const AbstractMeasurementList *measurements = m_database->measurementList();
    // The last index is the measurement's id, not its row in the list. Without a measurement list
    // both keys fall through to the invalid QVariant at the end.
    if (measurements && tag == measurementDelayTag)
        return measurements->offsetMsForId(address.lastIndex());
    if (measurements && tag == measurementVoltageTag)
        return measurements->measurementVoltageForId(address.lastIndex());
    return {};
}

bool OrvPresetContext::has(const TreeItemAddress &address) const
{
    if (!m_database || address.isEmpty())
        return false;

    const QString tag = address.lastTag();
    if (tag == measurementDelayTag || tag == measurementVoltageTag) {
        const AbstractMeasurementList *measurements = m_database->measurementList();
        // The id is looked up in the list, and a negative row means that there is no such
        // measurement.
        return measurements && measurements->rowForId(address.lastIndex()) >= 0;
    }
    if (tag == availableInputsTag || tag == amplifierCharacteristicTag)
        return address.parentAddress() == Orv::contextAddress();
    return false;
}

void OrvPresetContext::onProjectSettingChanged(const QString &column)
{
    qDebug() << "Column" << column << "has changed";
    if (column == QLatin1String("device_configuration")) {
        emit valueChanged(availableInputsAddress());
    } else if (column == QLatin1String("device_type_id")) {
        // The available inputs are computed from the device type id, so a new type changes both
        // keys. Columns other than these two are logged and announce nothing.
        emit valueChanged(deviceTypeIdAddress());
        emit valueChanged(availableInputsAddress());
    }
}

void OrvPresetContext::notifyAmplifierCharacteristicChanged()
{
    emit valueChanged(amplifierCharacteristicAddress());
}
