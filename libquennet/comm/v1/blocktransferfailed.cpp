/*
 * Builds the exception by handing its message to ZevException unchanged.
 */
#include "blocktransferfailed.h"

BlockTransferFailed::BlockTransferFailed(const QString &message)
    : ZevException(message)
{
}
