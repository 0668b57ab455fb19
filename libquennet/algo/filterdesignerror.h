#ifndef FILTERDESIGNERROR_H
#define FILTERDESIGNERROR_H

#include <QByteArray>
#include <QException>

namespace ZevAlgo {

// Raised when a filter cannot be designed from its parameters (an unknown
// biquad type or characteristic). A QException, so that it crosses from a
// thread-pool task to the thread that waits on the future.
class FilterDesignError : public QException
{
public:
    explicit FilterDesignError(const QByteArray &message);
    ~FilterDesignError() override;

    const char *what() const noexcept override;
    void raise() const override;
    FilterDesignError *clone() const override;

private:
    QByteArray m_message;
};

}

#endif // FILTERDESIGNERROR_H
