#pragma once
// What the engine applies: the filter chain in order and the preamp. Pure value; copies share their list
// (implicit sharing), so handing one to the mixer thread under a lock copies no filters. Any thread.
#include "Dsp/EqFilter.h"

#include <QList>

struct EqParams {
    QList<EqFilter> filters;
    float preampDb = 0;

    friend bool operator==(const EqParams &, const EqParams &) = default;
};
