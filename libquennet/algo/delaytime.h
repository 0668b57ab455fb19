#ifndef DELAYTIME_H
#define DELAYTIME_H

namespace UnitConverters {

// A delay as the preset side hands it to the algorithms.
struct DelayTime
{
    double time = 0.0;            // s
    double temperature = 20.0;    // degrees Celsius, for distance conversions
    double sampleRate = 48000.0;  // Hz
};

}

#endif // DELAYTIME_H
