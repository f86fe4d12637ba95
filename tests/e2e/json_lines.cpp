// json_lines.cpp: python3 reads the file and prints each object's fields, one object a line.
#include "json_lines.h"

#include "simulator_run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Prints each object of the file on one line, its fields as name=value joined by tabs: strings
// with Python's unicode_escape (so "\r\n" shows as \r\n, a byte sent as \u00ff as \xff), other
// values as JSON, an object's fields as object.field. Fails on the first line that is not a
// whole JSON object.
const char* const READ_JSON_LINES = R"(
import json, sys
for number, raw in enumerate(open(sys.argv[1], 'rb'), 1):
    if not raw.endswith(b'\n'):
        sys.exit('line %d has no line end' % number)
    value = json.loads(raw.decode('utf-8'))
    if not isinstance(value, dict):
        sys.exit('line %d is no object' % number)
    def shown(v):
        return v.encode('unicode_escape').decode('ascii') if isinstance(v, str) else json.dumps(v)
    fields = []
    for key, v in value.items():
        if isinstance(v, dict):
            fields += ['%s.%s=%s' % (key, k, shown(w)) for k, w in v.items()]
        else:
            fields.append('%s=%s' % (key, shown(v)))
    print('\t'.join(fields))
)";

const std::chrono::milliseconds READER_LIMIT(20000);

}  // namespace

std::vector<Fields> ReadJsonLines(const std::string& strPath)
{
    ChildProcess reader;
    std::string strError;
    EXPECT_TRUE(reader.Start({"/usr/bin/env", "python3", "-c", READ_JSON_LINES, strPath}, &strError)) << strError;
    EXPECT_EQ(reader.Wait(READER_LIMIT), 0) << "python3 reads the JSON lines: " << Joined(reader.Errors());
    std::vector<Fields> objects;
    for (const TimedLine& line : reader.Output()) {
        Fields fields;
        std::istringstream in(line.text);
        std::string strField;
        while (std::getline(in, strField, '\t')) {
            std::string::size_type nEquals = strField.find('=');
            fields[strField.substr(0, nEquals)] = nEquals == std::string::npos ? "" : strField.substr(nEquals + 1);
        }
        objects.push_back(fields);
    }
    return objects;
}

