#ifndef FILTERDESIGNERROR_H
#define FILTERDESIGNERROR_H

#include "zevexception.h"

namespace ZevAlgo {

// A filter that cannot be designed from its parameters (an unknown biquad type
// or characteristic).
class FilterDesignError : public ZevException
{
public:
    explicit FilterDesignError(const QString &message);
};

}

#endif // FILTERDESIGNERROR_H
