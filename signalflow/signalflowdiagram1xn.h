#pragma once

#include "abstractsignalflowdiagram.h"

#include <QList>

// The diagram of one input and the outputs it feeds:
//
//   Input -> Master/Room EQ -+-> Crossover -> Channel EQ + Delay -> Limiter -> Speaker
//                            +-> ...  (one chain per fed output)
//
// Boxes are 120 apart across; the chains 75 apart down, centred on the
// input's row. The channel-EQ box and the speaker box of an output form its
// Speaker group.
class SignalFlowDiagram1xn : public AbstractSignalFlowDiagram
{
    Q_OBJECT

public:
    using AbstractSignalFlowDiagram::AbstractSignalFlowDiagram;

    // `outputs`: the output indices the input feeds, in the order drawn
    // (top to bottom); the links of list position i take the colour of
    // output i, whatever output they lead to. The input box carries
    // {Input, 0} for every input; the master EQ box {MasterEq, inputIndex}.
    // Call once, on an empty diagram.
    void build(int inputIndex, const QList<int> &outputs, const QString &inputName);
};
