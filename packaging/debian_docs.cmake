# SPDX-License-Identifier: MIT
# cmake -P: writes OUT/copyright (Debian's machine-readable format, from LICENSE) and OUT/changelog
# (Debian's changelog format, from CHANGELOG.md), so that the licence and the release notes are
# written only once.
# In: LICENSE, CHANGELOG, OUT, PACKAGE, UPSTREAM_NAME, SOURCE, MAINTAINER.

# The lines of a file as a list; a ";" in them (CMake's list separator) is kept as the control
# character 1 until written.
string(ASCII 1 semicolon)
function(read_lines file out)
  file(READ ${file} text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(write_text file text)
  string(REPLACE "${semicolon}" ";" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()

# copyright: the holder from the licence's "Copyright (c) <years> <holder>" line, the terms
# (everything after that line) as the Expat licence text, blank lines as " .".
read_lines(${LICENSE} lines)
set(holder "")
set(terms "")
foreach(line IN LISTS lines)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder ${CMAKE_MATCH_1})
    endif()
  elseif(line STREQUAL "")
    string(APPEND terms " .\n")
  else()
    string(APPEND terms " ${line}\n")
  endif()
endforeach()
if(holder STREQUAL "")
  message(FATAL_ERROR "${LICENSE}: no 'Copyright (c) ...' line")
endif()
string(REGEX REPLACE "^( \\.\n)+" "" terms "${terms}") # blank lines around the terms
string(REGEX REPLACE "( \\.\n)+$" "" terms "${terms}")
write_text(${OUT}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${UPSTREAM_NAME}
Source: ${SOURCE}

Files: *
Copyright: ${holder}
License: Expat

License: Expat
${terms}")

# changelog: each "## <version> (<date>)" entry with its "- " items (continued on indented lines),
# the items wrapped to Debian's 80 columns.
function(wrap_item text out)
  string(REGEX REPLACE " +" ";" words "${text}")
  set(result "")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 79 AND NOT line STREQUAL "    ")
      string(APPEND result "${line}\n")
      set(line "    ${word}")
    elseif(line STREQUAL "    ")
      string(APPEND line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${result}${line}\n" PARENT_SCOPE)
endfunction()

read_lines(${CHANGELOG} lines)
set(log "")
set(entry "")
set(item "")
set(trailer "")
macro(close_item)
  if(NOT item STREQUAL "")
    wrap_item("${item}" wrapped)
    string(APPEND entry "${wrapped}")
    set(item "")
  endif()
endmacro()
macro(close_entry)
  close_item()
  if(NOT entry STREQUAL "")
    string(APPEND log "${entry}\n${trailer}")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9.]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    close_entry()
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:00:00" OUTPUT_VARIABLE when
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(entry "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer " -- ${MAINTAINER}  ${when}\n\n")
  elseif(NOT entry STREQUAL "" AND line MATCHES "^- (.*)$")
    close_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(NOT item STREQUAL "" AND line MATCHES "^  +(.*)$")
    string(APPEND item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
close_entry()
if(log STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: no '## <version> (<date>)' entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" log "${log}")
write_text(${OUT}/changelog "${log}")
