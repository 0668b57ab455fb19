/*
 * Registers PresetAddr with Qt's meta-type system and prints one as its device pointer and row,
 * leaving the stream's settings unchanged.
 */
#include "orvpresetaddr.h"

#include <QDebug>

namespace Orv {

void registerPresetAddrMetaType()
{
    qRegisterMetaType<PresetAddr>("Orv::PresetAddr");
}

} // namespace Orv

QDebug operator<<(QDebug debug, const Orv::PresetAddr &addr)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "(" << static_cast<const void *>(addr.device) << ", " << addr.row << ")";
    return debug;
}
