// soak_scenarios.h: the faults of the soak, drawn at random from the simulator's list, and the end
// that each of them must bring.
#ifndef PELMORA_SOAK_SCENARIOS_H
#define PELMORA_SOAK_SCENARIOS_H

#include "instrument.h"

#include <random>
#include <string>
#include <vector>

// One update of the soak: the instrument and its fault, the user's answer, and what must follow.
struct SSoakScenario {
    std::string strDescription;
    zr614::Options instrument;
    bool bAttached = true;   // false: no instrument behind the port, which fails to open
    bool bAnswerYes = false;  // the answer to the downgrade question
    std::string strEndMessage;
    unsigned nFramesAccepted = 0;  // frames that the instrument took in the end
    bool bSucceeds = false;
};

// Draws one scenario for an image of these frame offsets (the last offset is the image length).
SSoakScenario DrawScenario(std::mt19937& random, const std::vector<size_t>& frameOffsets);

#endif
