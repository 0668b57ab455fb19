/*
 * Hands the message to ZevException and adds no state.
 */
#include "filterdesignerror.h"

namespace ZevAlgo {

FilterDesignError::FilterDesignError(const QString &message)
    : ZevException(message)
{
}

}
