#pragma once

#include "zevexception.h"

// A protocol generation cannot go on with a block transfer; the engine gives
// the command up.
class BlockTransferFailed : public ZevException
{
public:
    explicit BlockTransferFailed(const QString &message);
};
