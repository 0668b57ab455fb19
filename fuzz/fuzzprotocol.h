#pragma once

// What the targets of the protocol engines share: a transport that checks
// every send of an engine, and one command in flight whose end is checked.
// Targets that include this link quennet_comm.

#include "fuzzsupport.h"

#include "abstractdataexchanger.h"
#include "abstractdeprotocol.h"
#include "abstractheader.h"
#include "devicecommand.h"

#include <QObject>

#include <functional>
#include <utility>

namespace Fuzz {

// A transport that moves no bytes: what the engine sends passes the target's
// check and goes through; commands that fail for good are counted.
class CheckingExchanger : public AbstractDataExchanger
{
public:
    using Check = std::function<void(const QByteArray &bytes)>;

    explicit CheckingExchanger(Check check) : m_check(std::move(check)) {}

    bool transmit(AbstractDEProtocol *, const QByteArray &bytes) override
    {
        m_check(bytes);
        return true;
    }
    bool reachable(AbstractDEProtocol *) override { return true; }
    void reportCmdTimeout(const DeviceCommand &) override { ++m_timedOut; }
    void rememberRoute(AbstractDEProtocol *, const DeviceCommand &) override {}

    int timedOut() const { return m_timedOut; }

private:
    Check m_check;
    int m_timedOut = 0;
};

// One command queued on an engine without connection supervision; each
// answer the engine reports goes to the target's check. end() checks that
// the command ends exactly once: at most one answer came, and failing what
// is still pending times it out only when none came.
class CommandInFlight
{
public:
    using Check = std::function<void(const AbstractHeaderPtr &header, const QByteArray &blockData)>;

    CommandInFlight(AbstractDEProtocol &protocol, const CheckingExchanger &exchanger, const DeviceCommand &command,
                    Check check)
        : m_protocol(protocol)
        , m_exchanger(exchanger)
    {
        protocol.disableConnectionSupervision();
        m_connection = QObject::connect(&protocol, &AbstractDEProtocol::receivedResponse,
                                        [this, check = std::move(check)](const DeviceCommand &,
                                                                         const AbstractHeaderPtr &header,
                                                                         const QByteArray &blockData) {
                                            ++m_responses;
                                            check(header, blockData);
                                        });
        protocol.queueCmd(command);
    }
    ~CommandInFlight() { QObject::disconnect(m_connection); }
    CommandInFlight(const CommandInFlight &) = delete;
    CommandInFlight &operator=(const CommandInFlight &) = delete;

    void end()
    {
        FUZZ_CHECK(m_responses <= 1);
        m_protocol.failAllCmds();
        FUZZ_CHECK(!m_protocol.isBusy());
        FUZZ_CHECK(m_exchanger.timedOut() == (m_responses == 0 ? 1 : 0));
    }

private:
    AbstractDEProtocol &m_protocol;
    const CheckingExchanger &m_exchanger;
    QMetaObject::Connection m_connection;
    int m_responses = 0;
};

} // namespace Fuzz
