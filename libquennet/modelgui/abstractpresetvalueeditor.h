#pragma once

#include <QVariant>
#include <QWidget>

// Base of the composite widgets that edit one preset value (a delay shown in
// several units, a limiter threshold in watts, volts and dBu), so that the
// widget connector binds them like a single box: one value in, a numeric
// range, and one signal for changes.
class AbstractPresetValueEditor : public QWidget
{
    Q_OBJECT

public:
    explicit AbstractPresetValueEditor(QWidget *parent = nullptr);

    // The current value as a number, for the connector's range check.
    virtual double value() const = 0;

public slots:
    // Shows a preset value.
    virtual void setValue(const QVariant &value) = 0;
    // Adapts to the element's range; editors that ignore ranges keep this one.
    virtual void setRange(double minimum, double maximum);

signals:
    void valueChanged(const QVariant &value);
};
