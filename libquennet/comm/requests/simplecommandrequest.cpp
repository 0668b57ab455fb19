/*
 * Runs the stored builder when the commands are wanted, then only counts answers against the
 * number of commands.
 */
#include "simplecommandrequest.h"

SimpleCommandRequest::SimpleCommandRequest(Device *device, CommandBuilder builder)
    : DeviceRequest(device)
    , m_builder(std::move(builder))
{
}

SimpleCommandRequest::~SimpleCommandRequest() = default;

QList<DeviceCommand> SimpleCommandRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    // An empty builder throws std::bad_function_call, which fails the request.
    return m_builder(factory);
}

void SimpleCommandRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    // Equality rather than >=, so that a surplus answer cannot emit finished() again.
    if (++m_answered == commandCount())
        emit finished();
}
