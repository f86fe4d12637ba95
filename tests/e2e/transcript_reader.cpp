// transcript_reader.cpp: reading the lines of a transcript back into bytes, frames and texts.
#include "transcript_reader.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The text of an event line starts here; a text's further lines are indented to it.
const size_t TEXT_COLUMN = 22;

// Takes groups of three characters, a space and two hex digits: " 41 0a" gives the bytes 0x41 and
// 0x0a. The callers check first that the length is a multiple of three. The bound adds to both
// sides because size() - 2 would wrap around for an empty text.
void AddBytes(const std::string& strHex, std::string* pBytes)
{
    for (size_t i = 0; i + 2 < strHex.size() + 1; i += 3)
        *pBytes += static_cast<char>(std::stoi(strHex.substr(i + 1, 2), nullptr, 16));
}

}  // namespace

void Transcript::AddBadLine(const std::string& strLine)
{
    // Every bad line is counted, but only the first five are kept.
    if (nBadLines++ < 5)
        firstBadLines += strLine + "\n";
}

// Reads the title line, then header fields up to the first empty line, then events. Each event
// line is sorted by its kind: texts go to their lists, while write, read and frame lines add their
// bytes to the two streams in file order. A line that breaks the format is recorded and skipped,
// and reading goes on. A file that cannot be opened gives an empty Transcript with no bad lines,
// so callers need to check firstLine or the contents too.
Transcript ReadTranscript(const std::string& strPath)
{
    static const std::regex HEADER("^([a-z]+) +(.*)$");
    static const std::regex EVENT("^ *([0-9]+) ms  (read|write|wait|frame|status|message|question|answer|note) +(.*)$");
    // For example "2/64 41 42  |AB|": two counts, the bytes in hex, the same bytes as characters.
    static const std::regex TRANSFER("^([0-9]+)/([0-9]+)((?: [0-9a-f]{2})*)  \\|(.*)\\|$");
    static const std::regex WAIT("^nothing for [0-9]+ ms, [0-9]+ reads?$");
    // Group 6, the answering byte, stays unmatched for "no answer"; group 8 is the time in ms.
    static const std::regex FRAME("^([0-9]+) try ([1-4])  ([0-9]+)/([0-9]+)((?: [0-9a-f]{2})*)  "
                                  "(?:answer ([0-9a-f]{2}) (accepted|refused)|no answer) after ([0-9]+) ms$");
    Transcript transcript;
    std::ifstream file(strPath, std::ios::binary);
    std::getline(file, transcript.firstLine);
    std::string strLine;
    bool bInHeader = true;
    unsigned long ulLastMs = 0;
    // The list that took the latest text, for its further lines to join; null when the line before
    // was no text.
    std::vector<std::string>* pLastText = nullptr;
    while (std::getline(file, strLine)) {
        ++transcript.nLines;
        std::smatch match;
        if (bInHeader) {
            if (strLine.empty())
                bInHeader = false;
            else if (std::regex_match(strLine, match, HEADER))
                transcript.header[match[1]] = match[2];
            else
                transcript.AddBadLine(strLine);
            continue;
        }
        // These lines carry no time, so they are taken out before the event pattern could reject
        // them. 10 is the length of "update on ".
        if (strLine.rfind("update on ", 0) == 0) {
            transcript.updates.push_back(strLine.substr(10));
            pLastText = nullptr;
            continue;
        }
        // A continuation has exactly 22 leading spaces and follows a text. For a message it
        // becomes an entry of its own, for the other kinds it is joined to the last entry with a
        // newline. pLastText stays set, so a third line works as well.
        if (strLine.size() > TEXT_COLUMN && strLine.find_first_not_of(' ') == TEXT_COLUMN && pLastText) {
            if (pLastText == &transcript.messages)
                pLastText->push_back(strLine.substr(TEXT_COLUMN));
            else
                pLastText->back() += "\n" + strLine.substr(TEXT_COLUMN);
            continue;
        }
        pLastText = nullptr;
        // The time stands right-aligned in 8 characters, the kind in 8 more.
        if (!std::regex_match(strLine, match, EVENT) || strLine.find(" ms  ") != 8 || strLine[TEXT_COLUMN - 1] != ' ') {
            transcript.AddBadLine(strLine);
            continue;
        }
        unsigned long ulMs = std::stoul(match[1]);
        // Once false it stays false; equal times count as in order.
        transcript.bTimesInOrder = transcript.bTimesInOrder && ulMs >= ulLastMs;
        ulLastMs = ulMs;
        const std::string strKind = match[2];
        // Cut by column, not taken from the match, whose " +" would swallow leading spaces of the
        // text. Columns 0 to 7 hold the time, 8 to 12 " ms  ", 13 to 20 the kind, 21 a space.
        const std::string strRest = strLine.substr(TEXT_COLUMN);
        std::map<std::string, std::vector<std::string>*> texts = {{"status", &transcript.statuses},
                                                                  {"message", &transcript.messages},
                                                                  {"question", &transcript.questions},
                                                                  {"answer", &transcript.answers},
                                                                  {"note", &transcript.notes}};
        if (texts.count(strKind)) {
            pLastText = texts[strKind];
            pLastText->push_back(strRest);
            continue;
        }
        std::smatch parts;
        if (strKind == "wait") {
            if (!std::regex_match(strRest, parts, WAIT))
                transcript.AddBadLine(strLine);
            continue;
        }
        if (strKind == "frame") {
            // Three characters per byte: a frame given as 20 bytes must show 60 characters of hex.
            if (!std::regex_match(strRest, parts, FRAME) || parts[5].length() != 3 * std::stol(parts[3])) {
                transcript.AddBadLine(strLine);
                continue;
            }
            TranscriptFrame frame;
            frame.number = std::stoi(parts[1]);
            frame.attempt = std::stoi(parts[2]);
            frame.bytes = std::stoul(parts[3]);
            frame.ms = std::stoul(parts[8]);
            // Each try adds its bytes again, so a frame sent three times stands three times in
            // written, as it went over the line.
            AddBytes(parts[5], &transcript.written);
            if (parts[6].matched) {
                frame.answer = std::stoi(parts[6], nullptr, 16);
                // The answer appears only on the frame line, so it has to join the read stream
                // here.
                transcript.read += static_cast<char>(frame.answer);
            }
            transcript.frames.push_back(frame);
            continue;
        }
        // A byte is " xx", and each shows among the characters.
        if (!std::regex_match(strRest, parts, TRANSFER) || parts[3].length() != 3 * std::stol(parts[1]) ||
            std::stol(parts[1]) > std::stol(parts[2]) || parts[4].length() != std::stol(parts[1])) {
            transcript.AddBadLine(strLine);
            continue;
        }
        // Only write and read are left at this point.
        AddBytes(parts[3], strKind == "write" ? &transcript.written : &transcript.read);
    }
    return transcript;
}
