#include "filterdesignerror.h"

namespace ZevAlgo {

FilterDesignError::FilterDesignError(const QByteArray &message)
    : m_message(message)
{
}

FilterDesignError::~FilterDesignError() = default;

const char *FilterDesignError::what() const noexcept
{
    return m_message.constData();
}

void FilterDesignError::raise() const
{
    throw *this;
}

FilterDesignError *FilterDesignError::clone() const
{
    return new FilterDesignError(*this);
}

}
