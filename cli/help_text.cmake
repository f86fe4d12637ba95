# help_text.cmake: writes help_text.cpp, pelmora-cli's usage line and --help text, from the one
# reference of its options and exit statuses (docs/cli-reference.md): the text of its block, with
# one line per row of its exit status table in place of @EXIT_STATUS@.
#   cmake -DREFERENCE=docs/cli-reference.md -DOUTPUT=help_text.cpp [-DSYSTEM=Windows] -P cli/help_text.cmake
cmake_minimum_required(VERSION 3.16)

# The text of --help wraps here.
set(WIDTH 88)

file(READ "${REFERENCE}" reference)
string(REPLACE "\r" "" reference "${reference}")
# Lists split at semicolons and pair brackets: the texts hold both.
string(REPLACE ";" "@SEMICOLON@" reference "${reference}")
string(REPLACE "[" "@OPEN@" reference "${reference}")
string(REPLACE "]" "@CLOSE@" reference "${reference}")

string(FIND "${reference}" "\n```text\n" block_start)
if(block_start LESS 0)
  message(FATAL_ERROR "${REFERENCE}: no ```text block of --help")
endif()
math(EXPR block_start "${block_start} + 9")
string(SUBSTRING "${reference}" ${block_start} -1 help)
string(FIND "${help}" "\n```" block_end)
string(SUBSTRING "${help}" 0 ${block_end} help)

# On Windows (-DSYSTEM=Windows) the block of the section "--help on Windows" changes the text: each
# of its paragraphs takes the place of the option entry or the paragraph that begins with the same
# two words, the paragraphs that say "(not on Windows)" go, and the exit statuses say what ends a
# Windows session where the table says SIGTERM.
if(SYSTEM STREQUAL "Windows")
  string(FIND "${reference}" "\n## --help on Windows\n" windows_start)
  if(windows_start LESS 0)
    message(FATAL_ERROR "${REFERENCE}: no section --help on Windows")
  endif()
  string(SUBSTRING "${reference}" ${windows_start} -1 windows)
  string(FIND "${windows}" "\n```text\n" block_start)
  math(EXPR block_start "${block_start} + 9")
  string(SUBSTRING "${windows}" ${block_start} -1 windows)
  string(FIND "${windows}" "\n```" block_end)
  string(SUBSTRING "${windows}" 0 ${block_end} windows)
  string(REPLACE "\n\n" ";" pieces "${windows}")
  foreach(piece IN LISTS pieces)
    string(REGEX MATCH "^ *[^ \n]+ +[^ \n]+" key "${piece}")
    string(FIND "\n${help}" "\n${key}" start)
    if(NOT key OR start LESS 0)
      message(FATAL_ERROR "${REFERENCE}: the text of --help has no entry that begins as \"${key}\"")
    endif()
    string(SUBSTRING "${help}" ${start} -1 rest)
    # The entry ends at a blank line or at the next option.
    string(FIND "${rest}" "\n\n" paragraph_end)
    string(FIND "${rest}" "\n  --" option_end)
    string(LENGTH "${rest}" end)
    foreach(candidate IN ITEMS ${paragraph_end} ${option_end})
      if(candidate GREATER 0 AND candidate LESS end)
        set(end ${candidate})
      endif()
    endforeach()
    string(SUBSTRING "${help}" 0 ${start} before)
    string(SUBSTRING "${rest}" ${end} -1 after)
    set(help "${before}${piece}${after}")
  endforeach()
  string(REPLACE "\n\n" ";" paragraphs "${help}")
  list(FILTER paragraphs EXCLUDE REGEX "\\(not on Windows\\)")
  list(JOIN paragraphs "\n\n" help)
endif()

# Rows of the table: "| STATUS | the run ends ... | what the output says last |".
string(REGEX MATCHALL "\n\\| [0-9] \\| [^|\n]+ \\|" rows "${reference}")
if(NOT rows)
  message(FATAL_ERROR "${REFERENCE}: no rows of exit statuses")
endif()
set(exit_status "Exit status, by how the run ends:")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\n\\| ([0-9]) \\| (.+) \\|$" matched "${row}")
  set(line "  ${CMAKE_MATCH_1} ")
  string(REPLACE "`" "" text "${CMAKE_MATCH_2}")
  if(SYSTEM STREQUAL "Windows")
    string(REPLACE "SIGTERM" "a closed console, a logoff or a shutdown" text "${text}")
  endif()
  string(REGEX MATCHALL "[^ ]+" words "${text}")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER WIDTH)
      string(APPEND exit_status "\n${line}")
      set(line "    ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND exit_status "\n${line}")
endforeach()
string(REPLACE "@EXIT_STATUS@" "${exit_status}" help "${help}")

string(REPLACE "@SEMICOLON@" ";" help "${help}")
string(REPLACE "@OPEN@" "[" help "${help}")
string(REPLACE "@CLOSE@" "]" help "${help}")
string(FIND "${help}" "\n\n" usage_end)
string(SUBSTRING "${help}" 0 ${usage_end} usage)

file(WRITE "${OUTPUT}.new"
  "// help_text.cpp: pelmora-cli's usage line and --help text, written by cli/help_text.cmake from\n"
  "// docs/cli-reference.md: change them there.\n"
  "#include \"command_line.h\"\n"
  "\n"
  "const char* const USAGE_LINE = R\"help(${usage})help\";\n"
  "\n"
  "const char* const HELP_TEXT = R\"help(${help}\n)help\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
