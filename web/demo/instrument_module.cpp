// instrument_module.cpp: the simulated ZR614 of zr614-sim as a module of its own for the page's
// demonstration, driven by the page's simulated port (page/simulated_port.js).
//
// Times are milliseconds as doubles, which JavaScript holds exactly far beyond any session; the
// instrument's time that never comes is -1 here.
#include "command_line.h"
#include "instrument.h"

#include <emscripten.h>

#include <string>
#include <vector>

namespace {

const double NO_TIME = -1.0;

double ToPage(zr614::Time at)
{
    return at == zr614::NEVER ? NO_TIME : static_cast<double>(at);
}

zr614::Time ToInstrument(double at)
{
    return at <= 0.0 ? 0 : static_cast<zr614::Time>(at);
}

}  // namespace

extern "C" {

// A new instrument with the faults of zr614-sim's options in pszOptions, words apart by blanks
// ("--version-text 3.10"); nullptr for options that zr614-sim would refuse.
EMSCRIPTEN_KEEPALIVE zr614::Instrument* zr614_create(const char* pszOptions)
{
    std::vector<std::string> words{"zr614-sim"};
    std::string word;
    for (const char* p = pszOptions;; ++p) {
        if (*p != ' ' && *p != '\0') {
            word += *p;
            continue;
        }
        if (!word.empty())
            words.push_back(word);
        word.clear();
        if (*p == '\0')
            break;
    }
    std::vector<const char*> argv;
    for (const std::string& strWord : words)
        argv.push_back(strWord.c_str());
    zr614::CommandLine line;
    std::string error;
    if (!zr614::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, &error))
        return nullptr;
    return new zr614::Instrument(line.instrument);
}

EMSCRIPTEN_KEEPALIVE void zr614_destroy(zr614::Instrument* pInstrument)
{
    delete pInstrument;
}

EMSCRIPTEN_KEEPALIVE void zr614_receive(zr614::Instrument* pInstrument, const uint8_t* pData, int n, double at)
{
    pInstrument->Receive(pData, static_cast<std::size_t>(n), ToInstrument(at));
}

EMSCRIPTEN_KEEPALIVE double zr614_next_output_time(zr614::Instrument* pInstrument)
{
    return ToPage(pInstrument->NextOutputTime());
}

EMSCRIPTEN_KEEPALIVE int zr614_take_output(zr614::Instrument* pInstrument)
{
    return pInstrument->TakeOutput();
}

EMSCRIPTEN_KEEPALIVE double zr614_hang_up_time(zr614::Instrument* pInstrument)
{
    return ToPage(pInstrument->HangUpTime());
}

// 0 intact, 1 incomplete, 2 corrupt, in the order of zr614::ImageState.
EMSCRIPTEN_KEEPALIVE int zr614_image_state(zr614::Instrument* pInstrument)
{
    return static_cast<int>(pInstrument->GetReport().image);
}

EMSCRIPTEN_KEEPALIVE unsigned zr614_frames_accepted(zr614::Instrument* pInstrument)
{
    return pInstrument->GetReport().frames;
}

}
