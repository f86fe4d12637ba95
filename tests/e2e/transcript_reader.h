// transcript_reader.h: a transcript of pelmora-cli --trace taken apart, for tests to compare with what the simulator saw.
#ifndef PELMORA_E2E_TRANSCRIPT_READER_H
#define PELMORA_E2E_TRANSCRIPT_READER_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct TranscriptFrame {
    int number = 0;
    int attempt = 0;
    size_t bytes = 0;
    int answer = -1;  // the byte that answered, -1 for none
    unsigned long ms = 0;
};

// The bytes of its write, read and frame lines, its texts, and the lines that are not in its format
// (the first few of them: a broken format breaks hundreds).
struct Transcript {
    std::string firstLine;
    std::map<std::string, std::string> header;  // "program" gives "pelmora-cli 1.0"
    std::vector<std::string> updates;           // the ports of its "update on" lines
    std::string written;
    std::string read;
    std::vector<TranscriptFrame> frames;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;  // each line of each message
    std::vector<std::string> questions;  // each question on one line
    std::vector<std::string> answers;
    std::vector<std::string> notes;
    size_t nLines = 0;
    size_t nBadLines = 0;
    std::string firstBadLines;
    bool bTimesInOrder = true;

    void AddBadLine(const std::string& strLine);
};

Transcript ReadTranscript(const std::string& strPath);

#endif
