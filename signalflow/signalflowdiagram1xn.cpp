/*
 * Lays out one input, its EQ box and a row of four boxes per output, then links them from left to
 * right. The boxes of the rows are kept in a list during the build, so that the links are drawn in
 * a second pass, once every position is set. With no outputs, only the first two boxes and their
 * link appear.
 */
#include "signalflowdiagram1xn.h"

#include "abstractsignalflowgroup.h"
#include "curvepens.h"
#include "signalflowelement.h"
#include "signalflowpictures.h"
#include "stylecolours.h"
#include "widgetresources.h"

#include <QPixmap>
#include <QStringList>
#include <QVector>

using namespace SignalFlow;

void SignalFlowDiagram1xn::build(int inputIndex, const QList<int> &outputs, const QString &inputName)
{
    initWidgetResources();
    const QString masterEqText = tr("Master/Room EQ");
    const QString crossoverText = tr("Crossover");
    const QString limiterText = tr("Limiter");
    // Output indices start at 0, the numbers shown at 1. The list runs parallel to the outputs and
    // is read by row below.
    QStringList speakerTexts;
    for (int h : outputs)
        speakerTexts.append(tr("Speaker %1").arg(h + 1));
    // The labels of the boxes that carry pictures must not wrap; the input's
    // name may.
    fitLabelFont(QStringList{masterEqText, crossoverText, limiterText} + speakerTexts);

    SignalFlowElement *input = addActiveElement(tr("Input\n%1").arg(inputName), QPointF(-240, 0), {Input, 0});
    SignalFlowElement *masterEq = addActiveElement(masterEqText, QPointF(-120, 0), {MasterEq, inputIndex});

    struct Chain
    {
        SignalFlowElement *crossover;
        SignalFlowElement *channelEq;
        SignalFlowElement *limiter;
        SignalFlowElement *speaker;
    };
    QVector<Chain> chains;
    chains.reserve(outputs.size());
    const QPicture speakerIcon = pixmapPicture(QPixmap(QStringLiteral("://resources/mono/speaker32.png")));
    const int n = outputs.size();
    for (int i = 0; i < n; ++i) {
        const int h = outputs.at(i);
        // Centres the rows on y = 0: three outputs lie at -75, 0 and 75, two at -37.5 and 37.5.
        // Dividing by 2.0 keeps the half step that integer division would drop.
        const qreal y = (i - (n - 1) / 2.0) * 75;
        Chain chain;
        chain.crossover = addActiveElement(crossoverText, QPointF(0, y), {Crossover, h});
        AbstractSignalFlowGroup *speakerGroup = addGroup({Speaker, h});
        chain.channelEq = addGroupElement(tr("Channel\nEQ + Delay"), QPointF(120, y), speakerGroup, {ChannelEqDelay, h});
        chain.limiter = addActiveElement(limiterText, QPointF(240, y), {Limiter, h});
        chain.speaker = addGroupElement(speakerTexts.at(i), QPointF(360, y), speakerGroup, {Speaker, h});
        chain.speaker->setPicture(speakerIcon);
        chains.append(chain);
    }

    connectElements(input, masterEq, totalInputCurvePen);
    for (int i = 0; i < n; ++i) {
        // The pen follows the row, not the output: for outputs 2 and 5 the rows take pens 0 and 1,
        // while their ids carry 2 and 5.
        const QPen pen = outputCurvePen(i);
        const Chain &chain = chains.at(i);
        connectElements(masterEq, chain.crossover, pen);
        connectElements(chain.crossover, chain.channelEq, pen);
        connectElements(chain.channelEq, chain.limiter, pen);
        connectElements(chain.limiter, chain.speaker, pen);
    }
}
