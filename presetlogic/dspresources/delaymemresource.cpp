/*
 * Adds up the delay memory from three parts: output delays, FIR lengths and input delays.
 * channelGroups() sorts the outputs by the input channels they draw on, and used() takes the
 * maxima per channel from these groups, while input delays are simply summed.
 */
#include "delaymemresource.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "orvinputtypes.h"
#include "resourceset.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "treeitemsearch.h"

#include <QMap>

namespace {

const QString delayTag = QStringLiteral("delay");
const QString inputTypeTag = QStringLiteral("inputtype");

// An enumerated input type counts by its position in the value list; a value
// that does not convert counts as 0.
int inputTypeOf(const TreeItem *inputType)
{
    if (inputType->description()->type() == TreeItemDescription::EnumType)
        return inputType->binaryValue();
    return inputType->value().toInt();
}

int itemDelay(const TreeItem *item)
{
    return item->childValue(delayTag).toInt();
}

} // namespace

OutputGroups DelayMemResource::channelGroups() const
{
    const QList<TreeItem *> outputs =
        m_set->preset()->deviceItem()->children(QStringLiteral("output"));
    QMap<int, OutputGroup> byChannel;
    for (int k = 0; k < outputs.size(); ++k) {
        const TreeItem *output = outputs.at(k);
        if (!output->hasChild(inputTypeTag))
            continue;
        // An output on two channels enters both groups, so its delay can count twice.
        for (int channel : Orv::sourceInputs(inputTypeOf(output->child(inputTypeTag))))
            byChannel[channel].insert(k);
    }
    // The map is ordered by key, which gives the groups in ascending channel order.
    return byChannel.values();
}

int DelayMemResource::used() const
{
    const DevicePreset *preset = m_set->preset();
    const TreeItem *device = preset->deviceItem();
    const QList<TreeItem *> outputs = device->children(QStringLiteral("output"));
    const OutputGroups groups = channelGroups();
    const int outputDelays = sumOfGroupMaxima(outputs, groups, itemDelay);
    // Taken apart from the delays, since the two maxima may come from different outputs: delays
    // 100 and 40 with 0 and 512 taps on one channel need 100 + 512 = 612.
    const int firDelays = sumOfGroupMaxima(outputs, groups, activeFirTapCount);
    int inputDelays = 0;
    const TreeItemDescription *input = preset->itemDescription(QStringLiteral("input"));
    // Inputs count only if the preset's description of them exists and permits a delay.
    if (input && input->allowsChild(delayTag)) {
        for (const TreeItem *item : device->children(QStringLiteral("input")))
            inputDelays += itemDelay(item);
    }
    return outputDelays + inputDelays + firDelays;
}
