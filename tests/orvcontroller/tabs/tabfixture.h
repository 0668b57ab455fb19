#pragma once

// What the controller tab tests share: monitoring messages in the device's
// format, what a meter shows, and a tab's surroundings on a recorded device
// (the window's synchronisation manager, and so its live synchroniser, on a
// user preset) into which a test brings base presets as a
// resynchronisation brings them.

#include "device.h"
#include "levelmeter.h"
#include "livesyncer.h"
#include "monitoringdata.h"
#include "scalelevelmeter.h"
#include "syncfixture.h"
#include "syncmanager.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <QWidget>
#include <QtEndian>

#include <memory>

namespace TabFixture {

// A monitoring message in the device's format: format byte, counts, option
// table, option data, levels, and one 12-byte status record per output when
// statuses are given (option 4).
inline QByteArray monitoringBytes(const QVector<float> &inputs, const QVector<float> &outputs,
                                  const QVector<tOutputStatus> &statuses = {}, quint8 format = 1)
{
    QByteArray message;
    message.append(char(format));
    message.append(char(inputs.size()));
    message.append(char(outputs.size()));
    const bool withStatus = !statuses.isEmpty();
    message.append(char(withStatus ? 1 : 0));
    if (withStatus)
        message.append(char(MonitoringData::statusOptionId)).append(char(8)).append(QByteArray(8, '\0'));
    const auto appendFloat = [&message](float value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        message.append(bytes, 4);
    };
    for (float level : inputs)
        appendFloat(level);
    for (float level : outputs)
        appendFloat(level);
    for (const tOutputStatus &status : statuses)
        message.append(reinterpret_cast<const char *>(&status), tOutputStatus::size);
    return message;
}

inline tOutputStatus status(float peak, float rms, quint8 temp)
{
    tOutputStatus record = tOutputStatus::neutral();
    record.peakLimiterGain = peak;
    record.rmsLimiterGain = rms;
    record.tempValue = temp;
    return record;
}

// The value a meter shows, back in the meter's own unit.
inline double shown(const ScaleLevelMeter *meter)
{
    return meter->rangeLow() + meter->meter()->level() * (meter->rangeHigh() - meter->rangeLow());
}

// "E" for each enabled widget, "d" for each disabled one, in order.
template<typename W>
QString enabledStates(const QList<W *> &widgets)
{
    QString states;
    for (const QWidget *widget : widgets)
        states += widget->isEnabled() ? QLatin1Char('E') : QLatin1Char('d');
    return states;
}

// The named child of the tab; null, with a warning that names it, where
// there is none.
template<typename T>
T *namedChild(const QObject *tab, const QString &name)
{
    T *found = tab->findChild<T *>(name);
    if (!found)
        qWarning("no widget %s", qPrintable(name));
    return found;
}

// A tab's surroundings: the recorded device (with these extension items),
// the user preset and the synchronisation manager on both. The rig that
// derives adds the tab, built on `user` and connected to `dev`.
struct TabRig
{
    explicit TabRig(const ORVDeviceConfigRepo &registry,
                    const QByteArray &extension = SyncFixture::extensionItems(2, 600, 0))
        : dev(registry, extension)
        , user(registry.createPreset(SyncFixture::UserType))
        , manager(user.get(), dev.device.get(), nullptr)
    {
    }

    // What a resynchronisation makes of the base preset and the device's
    // working preset (by default the base preset itself).
    void resync(std::unique_ptr<DevicePreset> base, const DevicePreset *working = nullptr)
    {
        std::unique_ptr<DevicePreset> copy(base->clone());
        manager.liveSyncer()->updateBasePreset(std::move(base), working ? working : copy.get(),
                                               PresetPosition(0, false));
    }
    void monitor(const QByteArray &message)
    {
        emit dev.device->receivedMonitoringData(dev.device.get(), MonitoringData(message), 0);
    }

    SyncFixture::RecordedDevice dev;
    std::unique_ptr<DevicePreset> user;
    SyncManager manager;
};

} // namespace TabFixture
