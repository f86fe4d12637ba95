// json_lines.h: a file of JSON lines as the tests read it: through python3's json module, so that what a test accepts is what
// a reader of the log accepts: strict UTF-8, one object per line, each line ended.
#ifndef PELMORA_E2E_JSON_LINES_H
#define PELMORA_E2E_JSON_LINES_H

#include <map>
#include <string>
#include <vector>

// The fields of one object as name=value: strings with Python's unicode_escape (so "\r\n" shows
// as \r\n, a byte written as \u00ff as \xff), other values as JSON ("3.0", "null", "true"), the
// fields of an object within as object.field.
typedef std::map<std::string, std::string> Fields;

// The objects of a JSON Lines file; a line that is not a whole JSON object fails the test.
std::vector<Fields> ReadJsonLines(const std::string& strPath);

#endif
